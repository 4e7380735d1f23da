#include "room/room_server.h"

#include "checkout/checkout.h"
#include "common/messages.h"
#include "common/text_rules.h"
#include "goods/goods_stock.h"
#include "ledger/server_schema.h"
#include "payments/money.h"
#include "tables/table_register.h"

#include <QHash>

#include <algorithm>

namespace cuemora {

QDateTime ServerTimeClock::now() const {
    const QDateTime desk = m_desk.now();
    return m_link ? desk.addMSecs(m_link->clockOffset()) : desk;
}

RoomServer::RoomServer(const ServerAddress& address, const QString& counter, const Clock& deskClock,
                       LedgerDatabase& database)
    : m_address(address)
    , m_counter(counter)
    , m_deskClock(deskClock)
    , m_database(database)
    , m_store(database, counter) {
    // A checkout writes its session, its takings and the stock in one transaction, each table
    // announced: the reads they cause are folded into one.
    m_fold.setSingleShot(true);
    m_fold.setInterval(20);
    connect(&m_fold, &QTimer::timeout, this, &RoomServer::changed);
}

RoomServer::~RoomServer() = default;

bool RoomServer::open(QString* why) {
    // The link first: a change made between the first read and the first LISTEN would otherwise
    // reach nobody.
    m_link = std::make_unique<ServerLink>(m_address, m_deskClock);
    connect(m_link.get(), &ServerLink::changed, this, [this] { m_fold.start(); });
    connect(m_link.get(), &ServerLink::lost, this, [this](const QString& reason) {
        m_comeBack.stop();
        m_away = true;
        Q_EMIT lost(reason);
    });
    // The link is back, but the desk's own connection died with the server: it is made again before
    // anyone is told, so that what the desk does next reaches the server. A server that lets the
    // link in but not yet the desk (still starting up) is tried again each second: the link says
    // restored() only once, and the desk must not stay away for good.
    m_comeBack.setSingleShot(true);
    connect(&m_comeBack, &QTimer::timeout, this, [this] {
        QString reason;
        if (!m_link->isConnected())
            return; // lost again: its own restored() starts over
        if (!reopen(&reason)) {
            m_comeBack.start(1000);
            return;
        }
        m_away = false;
        Q_EMIT restored();
    });
    connect(m_link.get(), &ServerLink::restored, this, [this] { m_comeBack.start(0); });
    QString linkError;
    if (!m_link->start(&linkError)) {
        *why = linkError;
        return false;
    }
    return reopen(why);
}

bool RoomServer::reopen(QString* why) {
    m_database.close();
    LedgerLocation location = m_address.location;
    location.connectOptions = m_address.connectOptions();
    if (m_database.open(location, serverSchema()) != LedgerDatabase::OpenResult::Opened) {
        *why = m_database.notice().isEmpty() ? m_database.errorString() : m_database.notice();
        return false;
    }
    m_emptyRefused = false;
    if (m_keepEmpty && m_database.appliedSteps().isEmpty() && m_database.errorString().isEmpty()) {
        m_emptyRefused = true;
        *why = QStringLiteral("房间服务器上的数据库“%1”是空的，还没有房间；这个数据目录里的台也还没有搬上去。\n"
                              "请先在这台电脑上用“cuemora-grid import 数据目录 %2”把这个房间搬上服务器，"
                              "然后再启动收银台。数据库没有改动。")
                   .arg(location.databaseName, m_address.shown());
        m_database.close();
        return false;
    }
    if (!m_database.migrate() || !m_store.reload()) {
        *why = m_database.errorString().isEmpty() ? m_store.errorString() : m_database.errorString();
        m_database.close();
        return false;
    }
    return true;
}

std::optional<RoomSnapshot> RoomServer::read() {
    return m_store.snapshot(ServerBook::Takings::Without);
}

void showServerRoom(TableRegister& tables, const RoomSnapshot& room, qint64 slackSeconds) {
    GridStore& grid = tables.grid();
    const int count = static_cast<int>(room.tables.size());
    if (grid.rowCount() != count + 1)
        grid.setRowCount(count + 1);
    const auto put = [&grid](int row, int column, const QString& text) {
        if (grid.cellText(row, column) != text)
            grid.setCell(row, column, text);
    };
    for (int k = 0; k < count; ++k) {
        const ServerTable& table = room.tables[k];
        const int row = k + 1;
        put(row, RegisterColumn::Type, table.kind);
        put(row, RegisterColumn::Name, table.name);
        put(row, RegisterColumn::Price, fenToText(table.hourly));
        put(row, RegisterColumn::Rate, realToText(table.rate));
    }
    QHash<int, const RoomSnapshot::OpenSession*> open;
    for (const RoomSnapshot::OpenSession& session : room.sessions)
        open.insert(session.tableNumber, &session);
    const QDateTime serverNow = room.serverNow.toLocalTime();
    for (int row = 1; row <= count; ++row) {
        const RoomSnapshot::OpenSession* session = open.value(row);
        if (!session) {
            if (tables.isInUse(row) || !grid.cellText(row, RegisterColumn::Start).isEmpty())
                FreeTable(tables, row);
            continue;
        }
        const QDateTime start = session->openedAt.toLocalTime();
        const QString startText = dateTimeToText(start);
        const qint64 seconds = std::max<qint64>(1, start.secsTo(serverNow));
        const bool sameSession = grid.cellText(row, RegisterColumn::Start) == startText && tables.isInUse(row);
        const qint64 counted = grid.cellText(row, RegisterColumn::Seconds).toLongLong();
        if (!sameSession || std::abs(counted - seconds) > slackSeconds)
            put(row, RegisterColumn::Seconds, integerToText(seconds));
        put(row, RegisterColumn::Start, startText);
        if (!grid.isChecked(row, RegisterColumn::InUse))
            grid.setChecked(row, RegisterColumn::InUse, true);
        const bool charged = !session->goodsNames.isEmpty() || session->goods != 0;
        put(row, RegisterColumn::GoodsNames, charged ? session->goodsNames : QString());
        put(row, RegisterColumn::GoodsTotal, charged ? fenToText(session->goods) : QString());
    }
    tables.RenumberTables();
    tables.RefreshPictures();
}

bool showServerGoods(GoodsStock& goods, const RoomSnapshot& room, QString* why) {
    KeptMessages messages;
    goods.clearGoods();
    // New goods go on top: the last added is the first row, so the list runs by name.
    for (auto it = room.goods.crbegin(); it != room.goods.crend(); ++it) {
        if (!goods.AddGoods(it->name, integerToText(it->stock), fenToText(it->price), it->code, messages)) {
            *why =
                QStringLiteral("商品“%1”：%2").arg(it->name, messages.texts.value(0).section(QLatin1Char('\n'), 0, 0));
            return false;
        }
    }
    return true;
}

} // namespace cuemora
