#pragma once

#include "ledger/ledger_database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// Something the desk did or refused that no other table of the room's database keeps: a change of
// table ("换台"), a refusal ("拒绝"). It is the operations log's line of the same moment, with the
// line's time, operation and texts, and the operator on duty.
struct DeskEvent {
    QDateTime at;
    QString what;
    // The table it concerns (for a change of table, the one the guests left); none for a refusal,
    // whose notice says what it was about.
    std::optional<int> table;
    // The table the guests went to.
    std::optional<int> toTable;
    // The session as its payment will be keyed (tableSessionKey), empty when there is none.
    QString sessionKey;
    // The line's details, as the operator read them, separated by tabs.
    QString detail;
    // The operator on duty; empty while the room uses no operator accounts.
    QString operatorName;

    bool operator==(const DeskEvent&) const = default;
};

// The desk's events in the room's database ("desk_events").
class DeskEventBook {
public:
    explicit DeskEventBook(LedgerDatabase& database);

    // Appends the event, without waiting for the disk (LedgerDatabase::runUnflushed): a refusal is
    // shown as quickly with the database as without. False, with the reason in errorString().
    bool Record(const DeskEvent& event);
    // The events of the day, in the order they were recorded; empty when the database cannot be read.
    QList<DeskEvent> EventsOfDay(const QDate& day);

    const QString& errorString() const { return m_db.errorString(); }

private:
    LedgerDatabase& m_db;
};

} // namespace cuemora
