#include "app/windows/chain_window.h"

#include "app/shell/message_box_service.h"
#include "app/shell/window_keys.h"
#include "app/widgets/span_chart.h"
#include "common/text_rules.h"
#include "ledger/server_schema.h"
#include "takings/receipt.h"
#include "ui_chain_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace cuemora {

namespace {

// The span the window opens on: the last week, today included.
constexpr int kOpeningSpanDays = 7;

double yuan(Fen amount) {
    return static_cast<double>(amount) / 100.0;
}

// The time a table has been in use, as the desk shows hours and minutes.
QString inUseText(const QDateTime& openedAt, const QDateTime& now) {
    const qint64 minutes = std::max<qint64>(0, openedAt.secsTo(now) / 60);
    return QStringLiteral("%1时%2分").arg(minutes / 60).arg(minutes % 60);
}

QStandardItem* figureItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ChainWindow::ChainWindow(const ServerAddress& address, MessageService& messages, const QDate& today, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ChainWindow>())
    , m_address(address)
    , m_messages(messages)
    , m_reader(m_db) {
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("连锁门店一览（只读）：%1").arg(m_address.shown()));
    m_ui->roomBox->addItem(QStringLiteral("全部门店"), QString());
    m_ui->fromEdit->setDate(today.addDays(1 - kOpeningSpanDays));
    m_ui->toEdit->setDate(today);
    m_ui->closeDayEdit->setDate(today);

    m_spanModel = new QStandardItemModel(this);
    m_ui->spanTable->setModel(m_spanModel);
    m_ui->spanTable->verticalHeader()->hide();
    m_ui->spanTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_chart = SpanChart::besideTable(m_ui->spanSplitter, 200);

    m_sessionsModel = new QStandardItemModel(this);
    m_ui->sessionsTable->setModel(m_sessionsModel);
    m_ui->sessionsTable->verticalHeader()->hide();

    m_ui->closeText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    connect(m_ui->refreshButton, &QPushButton::clicked, this, &ChainWindow::Refresh);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    closeOnEscape(this);
    // Another room, or a date typed and left: read again at once.
    connect(m_ui->roomBox, &QComboBox::activated, this, &ChainWindow::Refresh);
    for (QDateEdit* edit : {m_ui->fromEdit, m_ui->toEdit, m_ui->closeDayEdit})
        connect(edit, &QDateEdit::editingFinished, this, &ChainWindow::Refresh);
    m_ui->statusLabel->setText(QStringLiteral("尚未读取"));
}

ChainWindow::~ChainWindow() = default;

bool ChainWindow::connectToServer() {
    if (m_connected)
        return true;
    m_ui->statusLabel->setText(QStringLiteral("正在连接 %1 …").arg(m_address.shown()));
    m_ui->statusLabel->repaint();
    // Opened, never migrated: the owner's view makes nothing on the server, not even its tables.
    if (m_db.open(m_address.location, serverSchema()) != LedgerDatabase::OpenResult::Opened) {
        // The notice speaks of a room's payments; the owner is told of the server itself.
        return failed(QStringLiteral("连不上连锁的中心服务器 %1：%2").arg(m_address.shown(), m_db.errorString()));
    }
    if (!m_reader.check())
        return failed(m_reader.errorString());
    m_connected = true;
    return true;
}

bool ChainWindow::failed(const QString& why) {
    // The driver's text runs over several indented lines: one line reads better above the figures.
    QString text = why.simplified();
    // A driver's text may quote a connection string: the password is never shown.
    if (!m_address.location.password.isEmpty())
        text.replace(m_address.location.password, QStringLiteral("***"));
    // Qt's driver neither reconnects nor tells a lost connection: the next "刷新" connects anew.
    m_db.close();
    m_connected = false;
    m_ui->statusLabel->setText(text + QStringLiteral("\n下面显示的不是最新的数据；按“刷新”再试。"));
    m_ui->statusLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_messages.show(Message{text, MessageButtons::Ok, MessageIcon::Warning});
    return false;
}

bool ChainWindow::Refresh() {
    // A message box of a failure runs its own event loop, in which a date edit losing the focus
    // would ask again.
    if (m_refreshing)
        return false;
    m_refreshing = true;
    const auto done = [this](bool ok) {
        m_refreshing = false;
        return ok;
    };
    const QDate from = m_ui->fromEdit->date();
    const QDate to = m_ui->toEdit->date();
    if (const QString refusal = spanRefusal(from, to); !refusal.isEmpty()) {
        m_messages.show(Message{refusal, MessageButtons::Ok, MessageIcon::Warning});
        return done(false);
    }
    if (!connectToServer())
        return done(false);
    const std::optional<QList<ChainRoom>> rooms = m_reader.rooms();
    if (!rooms)
        return done(failed(QStringLiteral("无法读取门店：%1").arg(m_reader.errorString())));
    showRooms(*rooms);
    const QString room = m_ui->roomBox->currentData().toString();
    const std::optional<QList<ChainDay>> days = m_reader.takings(room, from, to);
    if (!days)
        return done(failed(QStringLiteral("无法读取收入：%1").arg(m_reader.errorString())));
    const std::optional<ChainDayClose> close = m_reader.dayClose(room, m_ui->closeDayEdit->date(), kBestSellerCount);
    if (!close)
        return done(failed(QStringLiteral("无法读取日结：%1").arg(m_reader.errorString())));
    const std::optional<ChainSessions> open = m_reader.openSessions(room);
    if (!open)
        return done(failed(QStringLiteral("无法读取在用的台：%1").arg(m_reader.errorString())));
    showSpan(*days);
    showClose(*close);
    showSessions(*open);
    m_ui->statusLabel->setStyleSheet(QString());
    m_ui->statusLabel->setText(QStringLiteral("%1：%2 家门店，读于服务器时间 %3")
                                   .arg(m_address.shown())
                                   .arg(rooms->size())
                                   .arg(open->serverNow.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    return done(true);
}

void ChainWindow::showRooms(const QList<ChainRoom>& rooms) {
    // The room chosen stays chosen; a room gone from the server leaves "全部门店" chosen.
    const QString chosen = m_ui->roomBox->currentData().toString();
    m_roomNames.clear();
    QSignalBlocker quiet(m_ui->roomBox);
    m_ui->roomBox->clear();
    m_ui->roomBox->addItem(QStringLiteral("全部门店"), QString());
    for (const ChainRoom& room : rooms) {
        m_roomNames.insert(room.id, room.name);
        m_ui->roomBox->addItem(room.name, room.id);
    }
    m_ui->roomBox->setCurrentIndex(std::max(0, m_ui->roomBox->findData(chosen)));
}

QString ChainWindow::chosenRoomName() const {
    return m_ui->roomBox->currentIndex() <= 0 ? QStringLiteral("全部门店") : m_ui->roomBox->currentText();
}

void ChainWindow::showSpan(const QList<ChainDay>& days) {
    // The span as the statistics window of a room shows its files: the same table and chart.
    TakingsSpan span;
    span.from = m_ui->fromEdit->date();
    span.to = m_ui->toEdit->date();
    Fen time = 0;
    Fen goods = 0;
    for (const ChainDay& day : days) {
        SpanDay entry;
        entry.day = day.day;
        entry.state = day.time != 0 || day.goods != 0 ? DayFileState::Read : DayFileState::Missing;
        entry.time = yuan(day.time);
        entry.goods = yuan(day.goods);
        entry.total = yuan(day.total());
        time += day.time;
        goods += day.goods;
        span.days.append(entry);
    }
    // The totals are added in fen, exactly.
    span.time = yuan(time);
    span.goods = yuan(goods);
    span.total = yuan(time + goods);

    const QList<QStringList> table = spanTable(span);
    m_spanModel->clear();
    // The last column names files that could not be read: the server has no such files.
    m_spanModel->setHorizontalHeaderLabels(table.first().mid(0, 4));
    for (qsizetype r = 1; r < table.size(); ++r) {
        QList<QStandardItem*> items{new QStandardItem(table[r][0])};
        for (qsizetype c = 1; c <= 3; ++c)
            items.append(figureItem(table[r][c]));
        m_spanModel->appendRow(items);
    }
    m_ui->spanTable->resizeColumnsToContents();
    const int tableWidth = m_ui->spanTable->horizontalHeader()->length() + 2 * m_ui->spanTable->frameWidth() +
                           m_ui->spanTable->verticalScrollBar()->sizeHint().width();
    m_ui->spanSplitter->setSizes({tableWidth, std::max(m_ui->spanSplitter->width() - tableWidth, 240)});
    m_chart->setSpan(span);
    m_ui->pages->setTabText(0, QStringLiteral("每日收入 %1 至 %2").arg(dayText(span.from), dayText(span.to)));
    m_span = std::move(span);
}

void ChainWindow::showClose(const ChainDayClose& chain) {
    DayClose close;
    close.day = dayText(chain.day);
    close.file.state = chain.checkouts + chain.goodsLines > 0 ? DayFileState::Read : DayFileState::Missing;
    close.sums.time = yuan(chain.time);
    close.sums.goods = yuan(chain.goods);
    close.sums.total = yuan(chain.total());
    close.sums.hours = chain.hours;
    close.sums.checkouts = chain.checkouts;
    close.sums.goodsLines = chain.goodsLines;
    for (const ChainBestSeller& goods : chain.bestSellers)
        close.bestSellers.append({goods.name, goods.quantity, yuan(goods.takings)});
    // The close as a room prints it, under the room's name; no time of printing, for it is not printed.
    const Receipt receipt = dayCloseReceipt(close, chosenRoomName(), QDateTime());
    m_ui->closeText->setPlainText(
        receiptTextLines(receipt, paperCharacters(PaperWidth::Roll80mm)).join(QLatin1Char('\n')));
    m_ui->pages->setTabText(1, QStringLiteral("日结 %1").arg(close.day));
    m_close = std::move(close);
}

void ChainWindow::showSessions(const ChainSessions& open) {
    m_sessionsModel->clear();
    m_sessionsModel->setHorizontalHeaderLabels(
        {QStringLiteral("门店"), QStringLiteral("台"), QStringLiteral("开台时间"), QStringLiteral("已用"),
         QStringLiteral("收银台"), QStringLiteral("开台人"), QStringLiteral("记账商品")});
    QList<ChainSession> sessions = open.sessions;
    // By room as the chooser lists them, then by table.
    std::stable_sort(sessions.begin(), sessions.end(), [this](const ChainSession& a, const ChainSession& b) {
        const QString an = m_roomNames.value(a.roomId, a.roomId.left(8));
        const QString bn = m_roomNames.value(b.roomId, b.roomId.left(8));
        return an != bn ? an < bn : a.tableNumber < b.tableNumber;
    });
    for (const ChainSession& s : sessions) {
        QStringList goods;
        for (const auto& [name, quantity] : s.goods)
            goods.append(quantity == 1 ? name : QStringLiteral("%1×%2").arg(name).arg(quantity));
        const QString table = QStringLiteral("%1号台").arg(s.tableNumber) +
                              (s.tableName.isEmpty() ? QString() : QLatin1Char(' ') + s.tableName);
        m_sessionsModel->appendRow(
            {new QStandardItem(m_roomNames.value(s.roomId, s.roomId.left(8))), new QStandardItem(table),
             new QStandardItem(s.openedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
             figureItem(inUseText(s.openedAt, open.serverNow)), new QStandardItem(s.openedCounter),
             new QStandardItem(s.openedBy), new QStandardItem(goods.join(QStringLiteral("、")))});
    }
    m_ui->sessionsTable->resizeColumnsToContents();
    m_ui->pages->setTabText(2, QStringLiteral("在用的台（%1）").arg(sessions.size()));
}

int runChainView(const QString& url) {
    MessageBoxService messages;
    QString why;
    const std::optional<ServerAddress> address = ServerAddress::parse(url, &why);
    if (!address) {
        messages.show(Message{why, MessageButtons::Ok, MessageIcon::Warning});
        return 2;
    }
    // This window alone: closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(true);
    ChainWindow window(*address, messages, QDate::currentDate());
    window.show();
    // The window is up before the server is reached: a refusal is told over it.
    QTimer::singleShot(0, &window, &ChainWindow::Refresh);
    return QApplication::exec();
}

} // namespace cuemora
