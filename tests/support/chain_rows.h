#pragma once

#include "ledger/ledger_database.h"

#include <QString>
#include <QVariantList>

namespace cuemora::chain_rows {

// The rows a chain's central server holds of two rooms, written as the replication writes them:
// room "north" (subscribed under that name) and a room subscribed before names were kept, shown
// under its id's head. The figures are chosen so that every total tells the rooms and the days
// apart:
//
//   day         north                              second room
//   2026-12-09  1号台 1h 10元                       -
//   2026-12-10  3号台 1.5h 30元, 可乐 2 10元, 花生 1 5元   5号台 2.25h 45元, 可乐 1 5元
//   2026-12-12  2号台 1h 20元                       -
//   2026-12-13  -                                  7号台 3h 99.99元
//
// Open now: north's 5号台 (opened 90 minutes ago, 可乐 2 and 花生 1 charged), the second room's
// 2号台 (nothing charged); a closed session of north's with goods, and a receipt into stock.
inline const QString kNorth = QStringLiteral("aaaaaaaa-1111-4000-8000-000000000001");
inline const QString kSecond = QStringLiteral("bbbbbbbb-2222-4000-8000-000000000002");

inline bool fill(LedgerDatabase& db) {
    struct Row {
        const QString& room;
        const char* day;
        const char* kind;
        int table;
        const char* item;
        const char* detail;
        qint64 fen;
    };
    const Row rows[] = {
        {kNorth, "2026-12-09", "table", 1, "1号台收费", "1", 1000},
        {kNorth, "2026-12-10", "table", 3, "3号台收费", "1.5", 3000},
        {kNorth, "2026-12-10", "sale", 0, "可乐", "2", 1000},
        {kNorth, "2026-12-10", "sale", 0, "花生", "1", 500},
        {kNorth, "2026-12-12", "table", 2, "2号台收费", "1", 2000},
        {kSecond, "2026-12-10", "table", 5, "5号台收费", "2.25", 4500},
        {kSecond, "2026-12-10", "sale", 0, "可乐", "1", 500},
        {kSecond, "2026-12-13", "table", 7, "7号台收费", "3", 9999},
    };
    int line = 0;
    for (const Row& row : rows) {
        ++line;
        if (!db.run(QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind, table_number, item,"
                                   " detail, amount_fen) VALUES (?, 'fixture', ?, ?, ?, ?, ?, ?, ?)"),
                    {row.room, line, QLatin1String(row.day), QLatin1String(row.kind),
                     row.table > 0 ? QVariant(row.table) : QVariant(QMetaType::fromType<int>()),
                     QString::fromUtf8(row.item), QLatin1String(row.detail), row.fen}))
            return false;
    }
    const auto opened = [&](const QString& room, qint64 id, int table, bool closed) {
        return db.run(QStringLiteral("INSERT INTO room_sessions (room_id, id, table_number, opened_at, opened_counter,"
                                     " opened_by, closed_at, open_key) VALUES (?, ?, ?, now() - interval '90 minutes',"
                                     " '前台', '小王', %1, ?)")
                          .arg(closed ? QStringLiteral("now()") : QStringLiteral("NULL")),
                      {room, id, table, QStringLiteral("open-%1").arg(id)});
    };
    const auto moved = [&](const QString& room, qint64 session, const char* goods, int delta, const QString& key) {
        return db.run(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key, session_id)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {room, QString::fromUtf8(goods), delta, key,
                       session > 0 ? QVariant(session) : QVariant(QMetaType::fromType<qint64>())});
    };
    return opened(kNorth, 1, 5, false) && opened(kNorth, 2, 6, true) && opened(kSecond, 1, 2, false) &&
           moved(kNorth, 1, "可乐", -1, QStringLiteral("charge:1")) &&
           moved(kNorth, 1, "花生", -1, QStringLiteral("charge:1")) &&
           moved(kNorth, 1, "可乐", -1, QStringLiteral("charge:2")) &&
           moved(kNorth, 2, "可乐", -4, QStringLiteral("charge:3")) &&
           moved(kNorth, 0, "可乐", 24, QStringLiteral("receipt:1")) &&
           db.run(QStringLiteral("INSERT INTO chain_rooms (room_id, name) VALUES (?, 'north')"), {kNorth});
}

} // namespace cuemora::chain_rows
