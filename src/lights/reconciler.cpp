/*
 * Runs one pass over the boards and turns its report into texts. reconcileLights groups the wanted
 * states by board name. For each board it reads the states where it can, sets every channel
 * explicitly and in order, then reads them back, keeping each exchange. A failure ends that
 * board's switching and names the tables left unset. The LightsReport methods only read the two
 * lists the pass filled.
 */
#include "lights/reconciler.h"

#include "lights/board.h"

#include <algorithm>

namespace cuemora {

namespace {

QString onOff(bool on) {
    return on ? u"开"_qs : u"关"_qs;
}

QString tablesText(const QList<int>& tables) {
    QStringList names;
    for (const int t : tables)
        names.append(u"%1号台"_qs.arg(t));
    return names.join(u"、"_qs);
}

} // namespace

bool LightsReport::inStep() const {
    // Any failed board makes the pass out of step, even with no differences.
    for (const BoardCheck& b : boards)
        if (!b.ok)
            return false;
    return differences().isEmpty();
}

QList<ChannelCheck> LightsReport::differences() const {
    QList<ChannelCheck> list;
    for (const ChannelCheck& c : channels)
        if (c.after.has_value() && *c.after != c.wanted)
            list.append(c);
    return list;
}

QStringList LightsReport::banner() const {
    QStringList lines;
    for (const BoardCheck& b : boards) {
        if (!b.ok) {
            lines.append(b.tablesNotSet.isEmpty() ? b.error
                                                  : u"%1；%2的灯可能不对"_qs.arg(b.error, tablesText(b.tablesNotSet)));
            continue;
        }
        QStringList off;
        // Only boards that answered get a difference line; a failed board has already had its one
        // line.
        for (const ChannelCheck& c : channels)
            if (c.ref.board == b.board && c.after.has_value() && *c.after != c.wanted)
                off.append(u"%1（%2号台）应%3而为%4"_qs.arg(channelText(c.ref), QString::number(c.table),
                                                            onOff(c.wanted), onOff(*c.after)));
        if (!off.isEmpty())
            lines.append(u"灯控板“%1”不听指令：%2"_qs.arg(b.board, off.join(u"；"_qs)));
    }
    return lines;
}

QStringList LightsReport::logLines() const {
    QStringList lines;
    for (const BoardCheck& b : boards) {
        for (const QString& e : b.exchanges)
            lines.append(u"灯控 %1：%2"_qs.arg(b.board, e));
        if (!b.ok)
            lines.append(u"灯控 "_qs + b.error +
                         (b.tablesNotSet.isEmpty() ? QString() : u"（%1未能设定）"_qs.arg(tablesText(b.tablesNotSet))));
    }
    for (const ChannelCheck& c : channels) {
        // A correction is logged only when the wanted state was written over a different known
        // state and was not read back wrong. A correction read back wrong is logged by the next
        // check as a difference instead.
        if (c.written && c.before.has_value() && *c.before != c.wanted &&
            (!c.after.has_value() || *c.after == c.wanted))
            lines.append(u"灯控 %1（%2号台）原为%3，已%4"_qs.arg(channelText(c.ref), QString::number(c.table),
                                                                 onOff(*c.before), onOff(c.wanted)));
        if (c.after.has_value() && *c.after != c.wanted)
            lines.append(u"灯控 %1（%2号台）应%3，读回为%4"_qs.arg(channelText(c.ref), QString::number(c.table),
                                                                   onOff(c.wanted), onOff(*c.after)));
    }
    return lines;
}

LightsReport reconcileLights(const QList<Board*>& boards, const ChannelMap& map, const QSet<int>& runningTables,
                             const QSet<int>* onlyTables) {
    LightsReport report;
    const QMap<ChannelRef, bool> wanted = wantedStates(map, runningTables);
    // The channels of each board named in the map, in the map's order (board, then channel).
    QMap<QString, QList<ChannelCheck>> byBoard;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Every key of wanted comes from the map, so a table is always found here.
        const int table = map.tableOf(it.key()).value_or(0);
        // A board with none of the asked tables' channels is neither touched nor reported.
        if (onlyTables && !onlyTables->contains(table))
            continue;
        byBoard[it.key().board].append({it.key(), table, it.value(), std::nullopt, std::nullopt, false});
    }
    for (auto group = byBoard.begin(); group != byBoard.end(); ++group) {
        QList<ChannelCheck>& checks = group.value();
        BoardCheck check;
        check.board = group.key();
        Board* board = nullptr;
        for (Board* b : boards)
            if (b->name() == group.key())
                board = b;
        // Records the error and the tables from index `from` on, each once and sorted. Tables [2,
        // 2, 5, 3] failing at index 1 give [2, 3, 5].
        const auto failed = [&](const QString& error, qsizetype from) {
            check.ok = false;
            check.error = error;
            for (qsizetype i = from; i < checks.size(); ++i)
                if (!check.tablesNotSet.contains(checks[i].table))
                    check.tablesNotSet.append(checks[i].table);
            std::sort(check.tablesNotSet.begin(), check.tablesNotSet.end());
        };
        if (!board) {
            failed(u"灯控板“%1”：没有这块板的设置"_qs.arg(group.key()), 0);
        } else {
            // A board that will not tell its states but is still there (a clone set up as the
            // board it copies) is switched all the same: the guests have their light, and the
            // failure to ask is reported once the pass is done.
            QString unasked;
            if (board->canQuery()) {
                const ReadOutcome before = board->readChannels();
                check.exchanges.append(board->lastExchange());
                // A failed read on a board that is gone fails all its channels. A board still
                // connected is switched anyway, and the read's error is kept for later.
                if (!before.ok && !board->isConnected())
                    failed(before.error, 0);
                else if (!before.ok)
                    unasked = before.error;
                for (ChannelCheck& c : checks)
                    if (before.ok && c.ref.channel <= before.states.size())
                        c.before = before.states[c.ref.channel - 1];
            }
            // The loop never starts when the first read already failed the board.
            for (qsizetype i = 0; check.ok && i < checks.size(); ++i) {
                ChannelCheck& c = checks[i];
                const SwitchOutcome outcome = board->setChannel(c.ref.channel, c.wanted);
                check.exchanges.append(board->lastExchange());
                if (!outcome.ok) {
                    failed(outcome.error, i);
                    break;
                }
                c.written = true;
                // An unanswered switch leaves after empty; a successful read-back below overwrites
                // it.
                c.after = outcome.replied;
            }
            if (check.ok && board->canQuery()) {
                const ReadOutcome after = board->readChannels();
                check.exchanges.append(board->lastExchange());
                // On a failed read-back, written stays set and any switch replies remain as after,
                // and tablesNotSet stays empty.
                if (!after.ok) {
                    // Set but not read back: every channel was written, none is known to be right.
                    check.ok = false;
                    check.error = after.error;
                }
                for (ChannelCheck& c : checks)
                    if (after.ok && c.ref.channel <= after.states.size())
                        c.after = after.states[c.ref.channel - 1];
            }
            // The earlier read failure is reported only when nothing later failed.
            if (check.ok && !unasked.isEmpty()) {
                check.ok = false;
                check.error = unasked;
            }
        }
        // Empty exchanges are dropped.
        check.exchanges.removeAll(QString());
        report.boards.append(check);
        // Channels are appended board by board, so they follow board name, then channel.
        report.channels.append(checks);
    }
    return report;
}

} // namespace cuemora
