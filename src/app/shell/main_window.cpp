#include "app/shell/main_window.h"

#include "app/printing/printing.h"
#include "app/shell/setup_lock.h"
#include "app/shell/window_places.h"
#include "app/widgets/register_presentation.h"
#include "app/windows/account_window.h"
#include "app/windows/checkout_window.h"
#include "app/windows/duty_dialog.h"
#include "app/windows/operators_window.h"
#include "app/windows/owner_dialog.h"
#include "app/windows/sales_window.h"
#include "app/windows/shift_window.h"
#include "app/windows/statistics_window.h"
#include "common/text_rules.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace cuemora {

namespace {

QString trayToolTip() {
    return QStringLiteral("Brellix>>Cuemora1.0");
}

// On a screen narrower than the open page's three groups side by side (1280 pixels at a scale
// factor of 2), the number boxes of "开台" and "结账" stand under their captions and above their
// buttons: the groups narrow, and every button stays in sight. A screen of the usual width keeps
// the look of the form.
void stackNumberBoxesIfNarrow(QWidget* window, Ui::MainWindow& ui) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const int room = screen->availableGeometry().width() - 16; // the window's frame
    if (window->minimumSizeHint().width() <= room)
        return;
    for (QGroupBox* group : {ui.openNumberGroup, ui.checkoutNumberGroup}) {
        if (auto* row = qobject_cast<QBoxLayout*>(group->layout()))
            row->setDirection(QBoxLayout::TopToBottom);
    }
}

} // namespace

MainWindow::MainWindow(Room& room, TrayCheck notificationAreaAvailable, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_room(room)
    , m_notificationAreaAvailable(notificationAreaAvailable ? std::move(notificationAreaAvailable)
                                                            : [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    // The program's icon as main() gave it to the application: its file holds every size, and
    // reading them all again would cost the start as much as the first time.
    , m_appIcon(QApplication::windowIcon().isNull() ? QIcon(QStringLiteral(":/icons/cuemora.ico"))
                                                    : QApplication::windowIcon()) {
    m_ui->setupUi(this);
    setWindowIcon(m_appIcon);
    move(50, 50);
    // The setup page's groups wait for a login: hidden, and disabled so that nothing (an
    // accessibility tool, a stray shortcut) can press their buttons before one.
    for (QGroupBox* group : {m_ui->setupGroup, m_ui->statisticsGroup}) {
        group->hide();
        group->setEnabled(false);
    }

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("时钟1"));
    m_clock->setTimerType(Qt::PreciseTimer);
    m_clock->setInterval(0);
    // The second timer of the old window stays, by its name, in its group; nothing starts it and
    // nothing here needs to reach it again.
    (new QTimer(m_ui->changeGroup))->setObjectName(QStringLiteral("时钟2"));

    m_trayMenu = new QMenu(QStringLiteral("菜单"), this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    // The window back from the notification area where a double-click is not known or not at hand.
    QAction* showAction = m_trayMenu->addAction(QStringLiteral("显示主窗口"));
    showAction->setObjectName(QStringLiteral("showAction"));
    connect(showAction, &QAction::triggered, this, &MainWindow::ShowFromTray);
    m_trayMenu->setDefaultAction(showAction);
    QAction* aboutAction = m_trayMenu->addAction(QStringLiteral("关于"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
    QAction* exitAction = m_trayMenu->addAction(QStringLiteral("退出"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    connect(exitAction, &QAction::triggered, this, &MainWindow::ExitProgram);

    // Set-up, in the order the rest of the program relies on; the room has loaded its files.
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::TrayIconActivated);
    PutIconInTray();
    m_ui->queryDateEdit->setText(dayText(m_room.clock().now().date()));
    // The presentation and the fitting first, so that the register's columns are laid out once, as
    // the grid comes, and not again for each.
    m_registerPresentation = std::make_unique<RegisterPresentation>(m_room.tables(), m_room.clock());
    m_ui->TableRegister->setPresentation(m_registerPresentation.get());
    m_ui->TableRegister->setFitColumnsToContents(true);
    // A column is at most as wide as the longest table name the register takes; a longer text
    // (the goods of a long evening) is cut and shows whole in its tooltip.
    m_ui->TableRegister->setMostFittedWidth(
        m_ui->TableRegister->fontMetrics().horizontalAdvance(QString(kMostTableNameCharacters, QChar(0x53F0))) + 12);
    m_ui->TableRegister->setStore(&m_room.tables().grid(), &m_room.tables().cursor());
    // No editor opens on a cell the operator may not change now: he is told why before he types.
    m_ui->TableRegister->setEditGuard(
        [this](int row, int column) { return m_room.tableDesk().mayEditInPlace(row, column); });
    // An edit lands only after the desk approved it, the owner asked here where a price changes.
    m_ui->TableRegister->setCommitGuard([this](int row, int column, const QString& text) {
        return m_room
            .asking([&](const DeskAnswers& reply) {
                return m_room.tableDesk().ApproveEditInPlace(row, column, text, reply);
            })
            .done;
    });
    m_printing = std::make_unique<Printing>(m_room.messages());
    // Every window comes back where the operator left it; the others open beside this one.
    m_places = new WindowPlaces(this, m_ui->TableRegister);
    connect(&m_room, &Room::unlocked, this, &MainWindow::UnlockSetupPage);
    connect(&m_room, &Room::locked, this, &MainWindow::LockSetupPage);
    if (m_room.staffDesk().loggedIn())
        UnlockSetupPage();
    m_setupLock = std::make_unique<SetupLock>(m_room);
    m_ownerPrompt = std::make_unique<OwnerDialogPrompt>();
    m_room.setOwnerPrompt(m_ownerPrompt.get());
    ConnectTables();
    ConnectCheckout();
    ConnectShortcuts();
    ConnectBoard();
    ConnectPause();
    ConnectPackages();
    ConnectMembers();
    ConnectShifts();
    ConnectServer();
    // Tables that came back in use after a power cut or a crash have had their seconds brought up to
    // their start times by the room as it opened; the clock counts on from there at once.
    connect(&m_room, &Room::clockStarted, this, &MainWindow::StartClock);
    if (m_room.clockRunning())
        StartClock();
    connect(&m_room, &Room::pendingTakingsChanged, this, &MainWindow::ShowPendingTakings);
    connect(m_ui->pendingTakingsButton, &QPushButton::clicked, this, &MainWindow::RetryPendingTakings);
    ShowPendingTakings(m_room.pendingTakingsRows());

    // Laid out whole (the board's button beside the tabs), the window fits the screen's width, and
    // then comes back where it was.
    stackNumberBoxesIfNarrow(this, *m_ui);
    m_places->restoreMain();

    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::GuardSetupPage);
    connect(m_ui->minimizeButton, &QPushButton::clicked, this, &MainWindow::HideToTray);
    connect(m_ui->sellButton, &QPushButton::clicked, this, [this] {
        SalesWindow* sales = salesWindow();
        sales->show();
        sales->raise();
        sales->activateWindow();
    });
}

void MainWindow::ShowPendingTakings(int rows) {
    m_ui->pendingTakingsButton->setText(
        QStringLiteral("有%1笔收入还没有存到磁盘（磁盘满了，或收入文件、数据库不能写），已暂存；腾出空间后按这里重试")
            .arg(rows));
    m_ui->pendingTakingsButton->setVisible(rows > 0);
}

void MainWindow::RetryPendingTakings() {
    m_room.recoveryDesk().RetryPendingTakings();
}

namespace {

// Makes a secondary window the first time it is asked for; the places look after it from then on.
template <typename Window, typename... Arguments>
Window* made(std::unique_ptr<Window>& window, WindowPlaces* places, Arguments&&... arguments) {
    if (!window) {
        window = std::make_unique<Window>(std::forward<Arguments>(arguments)...);
        places->manage(window.get());
    }
    return window.get();
}

} // namespace

CheckoutWindow* MainWindow::checkoutWindow() const {
    return made(m_checkout, m_places, m_room, *m_printing);
}

SalesWindow* MainWindow::salesWindow() const {
    return made(m_sales, m_places, m_room, *m_printing);
}

StatisticsWindow* MainWindow::statisticsWindow() const {
    if (!m_statistics) {
        made(m_statistics, m_places, m_room, *m_printing);
        m_statistics->setQuery([this] { return m_ui->queryDateEdit->text(); });
    }
    return m_statistics.get();
}

AccountWindow* MainWindow::accountWindow() const {
    return made(m_account, m_places, m_room, *m_setupLock);
}

void MainWindow::ConnectShortcuts() {
    // Each key brings the operator to the place where the job starts: the number box of "开台"
    // and of "结账" (Enter there does the rest), the sales window, the group "换台和销售".
    const auto onOpenPage = [this](QWidget* target) {
        m_ui->tabWidget->setCurrentWidget(m_ui->openPage);
        target->setFocus(Qt::ShortcutFocusReason);
        if (auto* box = qobject_cast<QLineEdit*>(target))
            box->selectAll();
    };
    const struct {
        Qt::Key key;
        std::function<void()> run;
        QList<QWidget*> told; // the buttons whose tooltips name the key
    } keys[] = {
        {Qt::Key_F2, [=, this] { onOpenPage(m_ui->openNumberEdit); }, {m_ui->空闲开台按钮, m_ui->输号开台按钮}},
        {Qt::Key_F3, [=, this] { onOpenPage(m_ui->checkoutNumberEdit); }, {m_ui->结账按钮, m_ui->输号结账按钮}},
        {Qt::Key_F4, [this] { m_ui->sellButton->click(); }, {m_ui->sellButton}},
        {Qt::Key_F5,
         [=, this] { onOpenPage(m_ui->单选框6->isChecked() ? m_ui->单选框6 : m_ui->单选框5); },
         {m_ui->换台按钮}},
    };
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.run);
        const QString name = QKeySequence(key.key).toString(QKeySequence::NativeText);
        for (QWidget* button : key.told) {
            const QString caption = qobject_cast<QAbstractButton*>(button)->text().remove(u' '); // "开台"
            button->setToolTip(QStringLiteral("%1（%2）").arg(caption, name));
        }
    }
}

MainWindow::~MainWindow() {
    m_ui->TableRegister->setEditGuard(nullptr);
    m_ui->TableRegister->setCommitGuard(nullptr);
    if (m_room.ownerPrompt() == m_ownerPrompt.get())
        m_room.setOwnerPrompt(nullptr);
    m_ui->TableRegister->setPresentation(nullptr);
    m_ui->TableRegister->setStore(nullptr);
}

void MainWindow::UnlockSetupPage() {
    for (QGroupBox* group : {m_ui->setupGroup, m_ui->statisticsGroup}) {
        group->setEnabled(true);
        group->show();
    }
}

void MainWindow::LockSetupPage() {
    for (QGroupBox* group : {m_ui->setupGroup, m_ui->statisticsGroup}) {
        group->hide();
        group->setEnabled(false);
    }
    // The page open in front of the operator asks for the login at once.
    if (isVisible() && !isMinimized())
        GuardSetupPage();
}

void MainWindow::PutIconInTray() {
    // Showing the one icon again only refreshes it: there is never a second one.
    m_tray->setIcon(m_appIcon);
    m_tray->setToolTip(trayToolTip());
    m_tray->show();
}

void MainWindow::HideToTray() {
    PutIconInTray();
    if (m_notificationAreaAvailable())
        hide();
    else
        showMinimized(); // with nowhere to hide, a hidden window could never be brought back
    m_room.staffDesk().LockSetup(StaffDesk::LockReason::Hidden);
}

void MainWindow::ShowFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    GuardSetupPage();
}

void MainWindow::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        ShowFromTray();
        break;
    case QSystemTrayIcon::Context:
        PopUpTrayMenu();
        break;
    case QSystemTrayIcon::Trigger: // a single left click does nothing
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void MainWindow::PopUpTrayMenu() {
    // Right-aligned at 5 pixels left of and above the cursor; Qt keeps it on the screen.
    QPoint at = QCursor::pos() - QPoint(5, 5);
    at.rx() -= m_trayMenu->sizeHint().width();
    m_trayMenu->popup(at);
}

void MainWindow::ShowAbout() {
    // Where the room's files are: beside the program, or in the user's data location when the
    // program is installed; the one place to look for them or to copy them from.
    Message about;
    about.title = QStringLiteral("关于 Cuemora");
    about.icon = MessageIcon::Information;
    about.text = QStringLiteral("Cuemora " CUEMORA_VERSION "\n桌球、麻雀室的前台程序\n\n数据目录：\n") +
                 QDir::toNativeSeparators(QDir::cleanPath(m_room.data().prefix()));
    m_room.messages().show(about);
}

void MainWindow::GuardSetupPage() {
    const bool setupPage = m_ui->tabWidget->currentWidget() == m_ui->setupPage;
    if (setupPage && m_ui->setupGroup->isHidden()) {
        AccountWindow* account = accountWindow();
        account->show();
        account->raise();
        account->activateWindow();
    } else if (m_account) {
        m_account->hide();
    }
}

void MainWindow::ExitProgram() {
    const QString refusal = m_room.exitRefusal();
    if (!refusal.isEmpty()) {
        m_room.messages().inform(refusal);
        return;
    }
    // Nothing is saved at exit: every list was saved when it changed, or is not kept at all.
    for (QWidget* window : std::initializer_list<QWidget*>{m_checkout.get(), m_sales.get(), m_statistics.get(),
                                                           m_account.get(), m_operators.get(), m_shift.get()}) {
        if (window)
            window->close();
    }
    m_ending = true;
    close();
    m_trayMenu->close();
    m_tray->hide();
    Q_EMIT ended();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        event->accept();
        return;
    }
    // The close box never ends the program: it lives on in the notification area.
    HideToTray();
    event->ignore();
}

} // namespace cuemora
