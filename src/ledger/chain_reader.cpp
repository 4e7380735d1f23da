#include "ledger/chain_reader.h"

#include "common/text_rules.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace cuemora {

namespace {

// How many characters of a room's id name a room that has no name.
constexpr int kIdHead = 8;

// Every statement below narrows its rows to one room by this, or takes every room for an empty id.
const QString kRoomFilter = QStringLiteral("(CAST(? AS TEXT) = '' OR room_id = ?)");

// The distinct room ids of a table whose primary key begins with room_id, one index probe a room
// (a skip scan): a plain DISTINCT reads every row, about a second for a chain's five years.
QString roomIdsOf(const char* table) {
    return QStringLiteral("SELECT room_id FROM (WITH RECURSIVE ids AS ("
                          "(SELECT room_id FROM %1 ORDER BY room_id LIMIT 1) UNION ALL"
                          " SELECT (SELECT room_id FROM %1 WHERE room_id > ids.room_id ORDER BY room_id LIMIT 1)"
                          " FROM ids WHERE ids.room_id IS NOT NULL)"
                          " SELECT room_id FROM ids WHERE room_id IS NOT NULL) AS %1_ids")
        .arg(QLatin1String(table));
}

QString isoDay(const QDate& day) {
    return day.toString(Qt::ISODate);
}

} // namespace

ChainReader::ChainReader(LedgerDatabase& central)
    : m_db(central) {}

bool ChainReader::check() {
    m_db.setError(QString());
    const QStringList steps = m_db.appliedSteps();
    if (!m_db.errorString().isEmpty()) {
        m_error = QStringLiteral("无法读取服务器上的数据库：%1").arg(m_db.errorString());
        return false;
    }
    if (!steps.contains(QStringLiteral("server.1"))) {
        m_error = QStringLiteral("这个数据库不是连锁的中心服务器：里面没有门店的表。"
                                 "请先用 cuemora-grid chain-central 让它订阅各门店。");
        return false;
    }
    m_names = steps.contains(QStringLiteral("chain.1"));
    // The owner's view never changes the central server: the server itself refuses any change on
    // this connection, whatever a later statement would do.
    if (!m_db.run(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))) {
        m_error = m_db.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool ChainReader::read(const std::function<bool()>& work) {
    m_db.setError(QString());
    // One snapshot for the whole reading: a checkout replicated in between is either wholly in it
    // (its session closed and its takings row) or not at all.
    const bool done = m_db.inTransaction([&] {
        return m_db.run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY")) && work();
    });
    m_error = done ? QString() : m_db.errorString();
    if (!done && m_error.isEmpty())
        m_error = QStringLiteral("未知错误");
    return done;
}

std::optional<QList<ChainRoom>> ChainReader::rooms() {
    QList<ChainRoom> rooms;
    const bool done = read([&] {
        rooms.clear();
        QString ids = roomIdsOf("room_takings") + QStringLiteral(" UNION ") + roomIdsOf("room_sessions") +
                      QStringLiteral(" UNION ") + roomIdsOf("stock_movements");
        QString statement;
        if (m_names) {
            // A room subscribed but without a row yet is one of the chain as well.
            ids += QStringLiteral(" UNION SELECT room_id FROM chain_rooms");
            statement = QStringLiteral("SELECT r.room_id, COALESCE(n.name, '') FROM (%1) r"
                                       " LEFT JOIN chain_rooms n ON n.room_id = r.room_id")
                            .arg(ids);
        } else {
            statement = QStringLiteral("SELECT r.room_id, '' FROM (%1) r").arg(ids);
        }
        QSqlQuery query = m_db.prepare(statement);
        if (!m_db.exec(query))
            return false;
        while (query.next()) {
            const QString id = query.value(0).toString();
            const QString name = query.value(1).toString();
            rooms.append({id, name.isEmpty() ? id.left(kIdHead) : name});
        }
        return true;
    });
    if (!done)
        return std::nullopt;
    QHash<QString, int> uses;
    for (const ChainRoom& room : rooms)
        ++uses[room.name];
    for (ChainRoom& room : rooms) {
        if (uses.value(room.name) > 1 && room.name != room.id.left(kIdHead))
            room.name += QStringLiteral("（%1）").arg(room.id.left(kIdHead));
    }
    std::sort(rooms.begin(), rooms.end(),
              [](const ChainRoom& a, const ChainRoom& b) { return a.name != b.name ? a.name < b.name : a.id < b.id; });
    return rooms;
}

std::optional<QList<ChainDay>> ChainReader::takings(const QString& roomId, const QDate& from, const QDate& to) {
    QList<ChainDay> days;
    if (!from.isValid() || !to.isValid() || from > to) {
        m_error = QStringLiteral("请选择有效的开始日期和结束日期。");
        return std::nullopt;
    }
    const bool done = read([&] {
        days.clear();
        for (QDate day = from; day <= to; day = day.addDays(1))
            days.append({day});
        // The day is the room's own day text of the row, as its takings file is named by it.
        QSqlQuery query = m_db.prepare(
            QStringLiteral("SELECT day, SUM(CASE WHEN kind = 'table' THEN amount_fen ELSE 0 END)::bigint,"
                           " SUM(CASE WHEN kind = 'table' THEN 0 ELSE amount_fen END)::bigint FROM room_takings"
                           " WHERE day BETWEEN ? AND ? AND %1 GROUP BY day")
                .arg(kRoomFilter));
        if (!m_db.exec(query, {isoDay(from), isoDay(to), roomId, roomId}))
            return false;
        while (query.next()) {
            const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
            if (!day.isValid() || day < from || day > to)
                continue;
            ChainDay& entry = days[from.daysTo(day)];
            entry.time += query.value(1).toLongLong();
            entry.goods += query.value(2).toLongLong();
        }
        return true;
    });
    if (!done)
        return std::nullopt;
    return days;
}

std::optional<ChainDayClose> ChainReader::dayClose(const QString& roomId, const QDate& day, int bestSellerCount) {
    ChainDayClose close;
    struct Tally {
        ChainBestSeller goods;
        int firstSold = 0;
    };
    QList<Tally> tallies;
    const bool done = read([&] {
        close = ChainDayClose{day};
        tallies.clear();
        QSqlQuery query = m_db.prepare(QStringLiteral("SELECT kind, item, detail, amount_fen FROM room_takings"
                                                      " WHERE day = ? AND %1 ORDER BY at, room_id, id")
                                           .arg(kRoomFilter));
        if (!m_db.exec(query, {isoDay(day), roomId, roomId}))
            return false;
        QHash<QString, qsizetype> index;
        int row = 0;
        while (query.next()) {
            const Fen amount = query.value(3).toLongLong();
            // The detail of a checkout is its hours, of goods their quantity, as in the day's file.
            const double detail = textToNumber(query.value(2).toString());
            if (query.value(0).toString() == QLatin1String("table")) {
                ++close.checkouts;
                close.hours += detail;
                close.time += amount;
                continue;
            }
            ++close.goodsLines;
            close.goods += amount;
            const QString name = query.value(1).toString();
            auto found = index.constFind(name);
            if (found == index.cend()) {
                found = index.insert(name, tallies.size());
                tallies.append({{name}, row});
            }
            tallies[*found].goods.quantity += detail;
            tallies[*found].goods.takings += amount;
            ++row;
        }
        return true;
    });
    if (!done)
        return std::nullopt;
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
        if (a.goods.quantity != b.goods.quantity)
            return a.goods.quantity > b.goods.quantity;
        if (a.goods.takings != b.goods.takings)
            return a.goods.takings > b.goods.takings;
        return a.firstSold < b.firstSold;
    });
    for (const Tally& tally : tallies) {
        if (close.bestSellers.size() >= bestSellerCount || !(tally.goods.quantity > 0.0))
            break;
        close.bestSellers.append(tally.goods);
    }
    return close;
}

std::optional<ChainSessions> ChainReader::openSessions(const QString& roomId) {
    ChainSessions open;
    const bool done = read([&] {
        open = ChainSessions();
        const QVariant now = m_db.value(QStringLiteral("SELECT now()"));
        if (!now.isValid())
            return false;
        open.serverNow = now.toDateTime();
        // The central server holds no register of its own; a room's table names are there only
        // where its tables were put on this server too.
        QSqlQuery sessions =
            m_db.prepare(QStringLiteral("SELECT s.room_id, s.id, s.table_number, COALESCE(t.name, ''), s.opened_at,"
                                        " s.opened_counter, s.opened_by FROM room_sessions s LEFT JOIN room_tables t"
                                        " ON t.room_id = s.room_id AND t.table_number = s.table_number"
                                        " WHERE s.closed_at IS NULL AND (CAST(? AS TEXT) = '' OR s.room_id = ?)"
                                        " ORDER BY s.room_id, s.table_number"));
        if (!m_db.exec(sessions, {roomId, roomId}))
            return false;
        QHash<QPair<QString, qint64>, qsizetype> index;
        while (sessions.next()) {
            ChainSession s;
            s.roomId = sessions.value(0).toString();
            s.tableNumber = sessions.value(2).toInt();
            s.tableName = sessions.value(3).toString();
            s.openedAt = sessions.value(4).toDateTime();
            s.openedCounter = sessions.value(5).toString();
            s.openedBy = sessions.value(6).toString();
            index.insert({s.roomId, sessions.value(1).toLongLong()}, open.sessions.size());
            open.sessions.append(s);
        }
        // The charges themselves stay at the room; what reaches the central server of them is the
        // goods they took out of stock, under the session's id.
        QSqlQuery goods = m_db.prepare(
            QStringLiteral("SELECT m.room_id, m.session_id, m.goods, -SUM(m.delta)::bigint FROM stock_movements m"
                           " JOIN room_sessions s ON s.room_id = m.room_id AND s.id = m.session_id"
                           " WHERE s.closed_at IS NULL AND (CAST(? AS TEXT) = '' OR m.room_id = ?)"
                           " GROUP BY m.room_id, m.session_id, m.goods ORDER BY MIN(m.id)"));
        if (!m_db.exec(goods, {roomId, roomId}))
            return false;
        while (goods.next()) {
            const auto found = index.constFind({goods.value(0).toString(), goods.value(1).toLongLong()});
            const qint64 quantity = goods.value(3).toLongLong();
            if (found == index.cend() || quantity <= 0)
                continue;
            open.sessions[*found].goods.append({goods.value(2).toString(), quantity});
        }
        return true;
    });
    if (!done)
        return std::nullopt;
    return open;
}

} // namespace cuemora
