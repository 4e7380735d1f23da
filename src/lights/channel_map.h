#pragma once

#include "lights/board_profile.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace cuemora {

// One relay of one board.
struct ChannelRef {
    QString board;   // the board's name
    int channel = 0; // from 1

    friend bool operator==(const ChannelRef& a, const ChannelRef& b) {
        return a.channel == b.channel && a.board == b.board;
    }
    friend bool operator<(const ChannelRef& a, const ChannelRef& b) {
        return a.board != b.board ? a.board < b.board : a.channel < b.channel;
    }
};

// "一号板第 3 路", as the setup and the log name a channel.
QString channelText(const ChannelRef& ref);

// Which channels each table switches: its light, in a mahjong room its table's power, more than one
// per table if need be. A channel belongs to one table only, since two tables would each switch it
// off under the other's guests.
class ChannelMap {
public:
    // Gives `channels` to `table` in place of what it had. Refused, with the reason in the program's
    // Chinese and nothing changed, when one of them is another table's or is named twice, or when a
    // number is not a channel.
    QString assign(int table, const QList<ChannelRef>& channels);
    void clear(int table);

    QList<ChannelRef> channelsOf(int table) const;
    std::optional<int> tableOf(const ChannelRef& ref) const;
    QList<int> tables() const;
    // Every channel given, with its table, in the order of board and channel.
    const QMap<ChannelRef, int>& owners() const { return m_owner; }
    bool isEmpty() const { return m_owner.isEmpty(); }

    // What does not fit the boards set up (a board that is not there, a channel past its last), or
    // empty.
    QString checkAgainst(const QList<BoardSettings>& boards) const;

private:
    QMap<ChannelRef, int> m_owner;
};

// The whole setup of the lights, as the setup page saves it: each board usable, no two boards of one
// name, no serial port shared but by Modbus RTU boards at different addresses on one RS485 line, and
// every channel given on a board set up and within its channels. The first fault in the program's
// Chinese, or empty.
QString checkLightsSetup(const QList<BoardSettings>& boards, const ChannelMap& map);

// For each channel given to a table, whether it should be on: on while its table runs. The open
// sessions are the truth; nothing else decides.
QMap<ChannelRef, bool> wantedStates(const ChannelMap& map, const QSet<int>& runningTables);

} // namespace cuemora
