#pragma once

#include "tables/table_register.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace cuemora {

// A table that came back in use from the register file at start.
struct RecoveredTable {
    enum class Start {
        Read,       // the start time was read: the seconds run from it
        Unreadable, // no start time can be read from column "开始时间": the saved count stays
        InFuture,   // the start time lies after now: the saved count stays
        Disagrees,  // the time since the start and the count the program last knew part by more
                    // than a few seconds (the wall clock was stepped): the known count stays
    };
    int number = 0;
    QString name;
    QString start; // the text of "开始时间"
    qint64 seconds = 0;
    Start how = Start::Read;
    qint64 byStart = 0; // Disagrees: the seconds from the start time to now (negative ahead of now)
};

// What the running program last knew of a table in use: its start time (naming the session) and
// its count at the moment it was last seen running.
struct SeenTable {
    QString start;
    qint64 seconds = 0;
};

// The last sighting of the running program: when (on the wall clock, ms since the epoch) and the
// tables in use then.
struct LastSeen {
    qint64 wallMs = 0;
    QHash<int, SeenTable> tables;
};

// ".cuemora.seen": the running program's last sighting of its tables (JSON), a file of its own
// beside the room's files, rewritten every few seconds while tables are in use.
QString lastSeenFileName();

// How far the time since a table's start may part from the count the program last knew before
// the count is taken as the one to keep.
constexpr qint64 kClockToleranceSeconds = 30;

// The register comes back with tables in use only when the program ended without their checkout
// (the exit guard refuses otherwise): a power cut or a crash, while the guests played on. Each such
// table's "使用时长" becomes the larger of the saved count and the whole seconds from its start time
// to now (less the time it stood paused, by the room's pauses: TableRegister::pricing), since the
// saved count is only that of its last change. Returns the tables, in register order.
//
// Where the program was last seen running with the table's session (`seen`), the count it can
// vouch for is the count it had then plus the wall clock's time since: when the time since the
// start parts from that by more than kClockToleranceSeconds, the wall clock was stepped (a
// counter's clock corrected after boot), and the table keeps the larger of its saved and its
// vouched count, named with both figures for the operator to decide.
QList<RecoveredTable> RecoverTablesInUse(TableRegister& tables, const QDateTime& now, const LastSeen& seen = {});

// The one message that names every table that came back and its time, for the operator to check.
QString recoveryMessage(const QList<RecoveredTable>& tables);

} // namespace cuemora
