/*
 * Keeps desk events as rows of desk_events and reads one day of them back. Record inserts one row
 * without waiting for the disk. EventsOfDay selects a day as a text range on "at" and rebuilds
 * each event in the order recorded. Times are written and parsed with one fixed text format, and
 * an absent table number is stored as a null.
 */
#include "ledger/desk_event_book.h"

#include <QSqlQuery>
#include <QVariant>

namespace cuemora {

namespace {

// Whole seconds, with no zone: milliseconds are dropped, and the texts sort in time order.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QVariant tableValue(const std::optional<int>& table) {
    // An absent table goes as a null typed as int, and tableFrom reads such a null back as none.
    return table ? QVariant(*table) : QVariant(QMetaType::fromType<int>());
}

std::optional<int> tableFrom(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

} // namespace

DeskEventBook::DeskEventBook(LedgerDatabase& database)
    : m_db(database) {}

bool DeskEventBook::Record(const DeskEvent& event) {
    return m_db.runUnflushed(
        QStringLiteral("INSERT INTO desk_events (at, what, table_number, to_table, session_key, detail, operator)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {event.at.toString(kTimeFormat), event.what, tableValue(event.table), tableValue(event.toTable),
         event.sessionKey, event.detail, event.operatorName});
}

QList<DeskEvent> DeskEventBook::EventsOfDay(const QDate& day) {
    QList<DeskEvent> events;
    if (!day.isValid())
        return events;
    // The times are text in one format: the day is a range of text, which the index on "at" serves.
    QSqlQuery q = m_db.prepare(
        QStringLiteral("SELECT at, what, table_number, to_table, session_key, detail, operator FROM desk_events"
                       " WHERE at >= ? AND at < ? ORDER BY id"));
    // A day runs from its midnight up to the next day's, with the end excluded, so an event at
    // 23:59:59 falls in its own day.
    const auto midnight = [](const QDate& date) { return date.toString(Qt::ISODate) + QStringLiteral("T00:00:00"); };
    // On failure the list is empty, like a day without events; the reason is in errorString().
    if (!m_db.exec(q, {midnight(day), midnight(day.addDays(1))}))
        return events;
    while (q.next()) {
        // The values are read by position, so they must stay in the order of the SELECT's columns.
        events.append(DeskEvent{QDateTime::fromString(q.value(0).toString(), kTimeFormat), q.value(1).toString(),
                                tableFrom(q.value(2)), tableFrom(q.value(3)), q.value(4).toString(),
                                q.value(5).toString(), q.value(6).toString()});
    }
    return events;
}

} // namespace cuemora
