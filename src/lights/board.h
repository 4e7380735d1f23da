#pragma once

#include "lights/board_profile.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace cuemora {

// What one switch of a channel came to.
struct SwitchOutcome {
    bool ok = false;
    std::optional<bool> replied; // the relay's state in the board's answer, for boards that answer
    QString error;               // why not, in the program's Chinese, naming the board
};

// Every channel's state as the board tells it.
struct ReadOutcome {
    bool ok = false;
    QList<bool> states; // states[0] is channel 1
    QString error;
};

// One relay board, spoken to by its profile. A channel is always set to a state, never toggled, so
// that a command lost or repeated leaves the relay where it should be.
//
// Nothing here throws or waits without end: every exchange waits at most the board's timeoutMs for
// the write and as long for the answer, so a call returns within about twice timeoutMs (three times
// for Modbus TCP when it must connect again). A board that fails is closed, and the next call opens it
// again (finding its port anew by USB id and port path): a board pulled out and put back needs no
// step of the caller's. A Board is used from one thread at a time.
class Board {
public:
    explicit Board(BoardSettings settings);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const BoardSettings& settings() const { return m_settings; }
    const BoardProfile& profile() const { return profileOf(m_settings.kind); }
    const QString& name() const { return m_settings.name; }

    SwitchOutcome setChannel(int channel, bool on);
    // Asks every channel's state; for a profile that cannot be asked, an outcome that says so.
    ReadOutcome readChannels();
    bool canQuery() const { return profile().canQuery; }

    // The last exchange in words for the operations log: what was sent and what came back.
    const QString& lastExchange() const { return m_exchange; }
    bool isConnected() const;
    void disconnect();

private:
    struct Link;
    QString fault(const QString& what) const;
    // The Modbus link, made and connected when there is none (only where the build has libmodbus).
    bool connectModbus(QString* error);
    QString modbusFailure(int error);

    BoardSettings m_settings;
    std::unique_ptr<Link> m_link;
    QString m_exchange;
};

} // namespace cuemora
