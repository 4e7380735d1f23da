// The play time of a table beyond its price: pausing its clock (the button beside "输号结账", the
// key F6, the board's menu), and opening it on prepaid time with its warnings.
#include "app/shell/main_window.h"

#include "app/shell/window_places.h"
#include "app/widgets/grid_view.h"
#include "app/widgets/table_board.h"
#include "app/windows/price_rules_window.h"
#include "tables/table_opening.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

namespace cuemora {

void MainWindow::ConnectPause() {
    m_pauseButton = new QPushButton(QStringLiteral("暂停/继续"), m_ui->checkoutNumberGroup);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pauseButton->setToolTip(QStringLiteral("暂停或继续输入序号的台：暂停时不计时，不收费 (F6)"));
    m_ui->checkoutNumberLayout->addWidget(m_pauseButton);
    connect(m_pauseButton, &QPushButton::clicked, this, &MainWindow::PauseByNumber);

    // F6 the table the operator is on: the board's current tile, or the register's current row;
    // else the number typed for "结账".
    auto* key = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(key, &QShortcut::activated, this, [this] {
        int n = 0;
        if (m_board->isVisible())
            n = m_board->currentTable();
        else if (m_ui->TableRegister->currentIndex().isValid())
            n = m_ui->TableRegister->currentIndex().row() + 1;
        if (n > 0)
            m_room.tableDesk().TogglePause(n);
        else
            PauseByNumber();
    });

    m_board->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_board, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::unique_ptr<QMenu> menu = tableMenu(m_board->tableAt(at));
        if (menu)
            menu->exec(m_board->viewport()->mapToGlobal(at));
    });
    // The register's rows offer the same.
    m_ui->TableRegister->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->TableRegister, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_ui->TableRegister->indexAt(at);
        const std::unique_ptr<QMenu> menu = index.isValid() ? tableMenu(index.row() + 1) : nullptr;
        if (menu)
            menu->exec(m_ui->TableRegister->viewport()->mapToGlobal(at));
    });

    // A paused table shows so on the board and in the register at once, not at the next tick.
    connect(&m_room, &Room::pauseChanged, this, [this] {
        m_board->viewport()->update();
        m_ui->TableRegister->viewport()->update();
    });
}

std::unique_ptr<QMenu> MainWindow::tableMenu(int n) {
    if (!m_room.tables().isTable(n))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    if (m_room.tables().isInUse(n)) {
        QAction* action =
            menu->addAction(m_room.tableDesk().isPaused(n) ? QStringLiteral("继续计时") : QStringLiteral("暂停计时"));
        connect(action, &QAction::triggered, this, [this, n] { m_room.tableDesk().TogglePause(n); });
        return menu;
    }
    // A free table opens on prepaid time as "套餐开台" opens the typed number: the same routine.
    const QList<Package> packages = m_room.pricing().rules.packages;
    if (packages.isEmpty())
        return nullptr;
    for (const Package& package : packages) {
        QAction* action = menu->addAction(QStringLiteral("套餐开台：") + package.name);
        connect(action, &QAction::triggered, this, [this, n, package] {
            m_room.asking([&](const DeskAnswers& reply) {
                return m_room.tableDesk().OpenTableOnPackage(QString::number(n), package, reply);
            });
        });
    }
    return menu;
}

void MainWindow::ConnectPackages() {
    m_packageList = new QComboBox(m_ui->openNumberGroup);
    m_packageList->setObjectName(QStringLiteral("packageList"));
    m_packageList->setAccessibleName(QStringLiteral("套餐"));
    m_packageButton = new QPushButton(QStringLiteral("套餐开台"), m_ui->openNumberGroup);
    m_packageButton->setObjectName(QStringLiteral("packageButton"));
    m_packageButton->setToolTip(QStringLiteral("按选中的套餐开输入序号的台：套餐时间内按套餐价，超出的时间按价格规则"));
    m_ui->openNumberLayout->addWidget(m_packageList);
    m_ui->openNumberLayout->addWidget(m_packageButton);
    FillPackageList();
    connect(m_packageButton, &QPushButton::clicked, this, &MainWindow::OpenTableOnPackage);
    connect(&m_room, &Room::packageWarning, this, &MainWindow::WarnOfPackage);
    connect(&m_room, &Room::priceRulesChanged, this, &MainWindow::FillPackageList);

    // "价格规则" on the setup page, behind the login as the rest of the page.
    auto* rules = new QPushButton(QStringLiteral("价格规则"), m_ui->setupGroup);
    rules->setObjectName(QStringLiteral("priceRulesButton"));
    rules->setToolTip(QStringLiteral("按时段、平日周末节假日、包夜、计费单位、起步价和取整收台费；套餐"));
    m_ui->setupButtons->insertWidget(1, rules);
    connect(rules, &QPushButton::clicked, this, [this] {
        if (!m_room.staffDesk().requireLogin())
            return;
        auto* window = findChild<PriceRulesWindow*>();
        if (window == nullptr) {
            window = new PriceRulesWindow(m_room, this);
            // Placed as the other windows are: beside the register, never over it at the corner.
            m_places->manage(window);
        }
        window->ShowRules();
    });
}

void MainWindow::FillPackageList() {
    const QList<Package> packages = m_room.pricing().rules.packages;
    m_packageList->clear();
    for (const Package& package : packages)
        m_packageList->addItem(package.name);
    // Rooms that sell no prepaid time see nothing of it.
    m_packageList->setVisible(!packages.isEmpty());
    m_packageButton->setVisible(!packages.isEmpty());
}

void MainWindow::OpenTableOnPackage() {
    const QList<Package> packages = m_room.pricing().rules.packages;
    const int chosen = m_packageList->currentIndex();
    const Package package = chosen >= 0 && chosen < packages.size() ? packages.at(chosen) : Package{};
    const OpenOutcome outcome = m_room.asking([&](const DeskAnswers& reply) {
        return m_room.tableDesk().OpenTableOnPackage(m_ui->openNumberEdit->text(), package, reply);
    });
    if (outcome.clearNumber)
        m_ui->openNumberEdit->clear();
}

void MainWindow::WarnOfPackage(int n, bool ended) {
    // The desk goes on: a sound, the row and the tile in colour, and one message that does not wait
    // for an answer; a later warning takes the place of the one before.
    QApplication::beep();
    const QString table = QStringLiteral("第%1台（%2）").arg(QString::number(n), m_room.tables().name(n));
    const QString text = ended ? table + QStringLiteral("的套餐时间到了。超出的时间按价格规则收费，请提醒客人。")
                               : table + QStringLiteral("的套餐还剩10分钟。");
    if (!m_packageNotice) {
        m_packageNotice =
            new QMessageBox(QMessageBox::Information, QStringLiteral("套餐提醒"), text, QMessageBox::Ok, this);
        m_packageNotice->setObjectName(QStringLiteral("packageNotice"));
        m_packageNotice->setWindowModality(Qt::NonModal);
    }
    m_packageNotice->setText(text);
    m_packageNotice->show();
    m_board->viewport()->update();
    m_ui->TableRegister->viewport()->update();
}

void MainWindow::PauseByNumber() {
    const QString typed = m_ui->checkoutNumberEdit->text();
    if (typed.isEmpty()) {
        m_room.messages().inform(QStringLiteral("请输入序号"));
        return;
    }
    const int n = typedTableNumber(m_room.tables(), typed);
    if (n == 0) {
        m_room.messages().inform(noSuchTableMessage(typed));
        return;
    }
    if (m_room.tableDesk().TogglePause(n))
        m_ui->checkoutNumberEdit->clear();
}

} // namespace cuemora
