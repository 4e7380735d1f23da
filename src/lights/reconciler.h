#pragma once

#include "lights/channel_map.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace cuemora {

class Board;

// One channel after a pass.
struct ChannelCheck {
    ChannelRef ref;
    int table = 0;
    bool wanted = false;
    std::optional<bool> before; // as read before the pass, where the board can be asked
    std::optional<bool> after;  // as read back after it, or as the board answered the switch
    bool written = false;       // the wanted state reached the board
};

// One board after a pass.
struct BoardCheck {
    QString board;
    bool ok = true;
    QString error;           // the first failure, naming the board, in the program's Chinese
    QStringList exchanges;   // every command and the board's answer, for the operations log
    QList<int> tablesNotSet; // the tables whose channels were not set for the failure
};

struct LightsReport {
    QList<BoardCheck> boards;
    QList<ChannelCheck> channels;

    // Every board answered and no channel read back other than wanted.
    bool inStep() const;
    // The channels that read back other than wanted (unknown ones are not counted).
    QList<ChannelCheck> differences() const;
    // What the main window's banner says: one line a board that failed or is out of step; empty when
    // all is in step.
    QStringList banner() const;
    // The lines of the operations log: each correction (a channel found other than wanted and set),
    // each difference left, each board that failed, and the exchanges.
    QStringList logLines() const;
};

// Sets every channel given to a table to what the open sessions say (on while its table runs),
// explicitly, never by toggling; reads each board back where it can, before (so that what was out of
// step is logged as corrected) and after. With `onlyTables`, only those tables' channels (a table
// opened or checked out); a full pass at start, when a board comes back and every minute sets them
// all. A board that fails is left for the rest of the pass (its time is spent once, not per
// channel) and named in the report, with the tables it could not set; a board that is there but
// does not answer the question of its states is switched all the same and named. No failure throws
// or stops the others. A pass takes at most
// about (channels + 2) exchanges a board, each bounded by the board's timeout.
LightsReport reconcileLights(const QList<Board*>& boards, const ChannelMap& map, const QSet<int>& runningTables,
                             const QSet<int>* onlyTables = nullptr);

} // namespace cuemora
