#pragma once

#include "ports/port_finder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// The kinds of relay board the lights switch. Each is a profile: its frames, where its channels
// start, whether it tells its relays' states.
enum class BoardKind {
    Lcus,               // USB relay board: A0 ch op sum, op 1 on / 0 off; FF asks every channel's state
    LcusNoStatus,       // its clones that ignore FF: op 3 on / 2 off, each answered A0 ch state sum
    ModbusRtuCoils,     // RS485, FC05 writes coil ch-1, FC01 reads them
    ModbusRtuCoils1,    // the same, counting coils from 1 (relay 1 is coil 1)
    ModbusRtuRegisters, // RS485, FC06 writes register ch-1 to 1 or 0, FC03 reads them
    ModbusTcp,          // the coils of ModbusRtuCoils behind the MBAP header, over TCP (port 502)
    Custom,             // on and off frames the owner enters as hex; no answer read
};

struct BoardProfile {
    BoardKind kind;
    QString key;          // how the setup file names it
    QString title;        // how the setup page names it
    bool modbus;          // spoken through libmodbus
    bool serial;          // on a serial port (all but Modbus TCP)
    bool canQuery;        // can be asked for every channel's state
    bool repliesToSwitch; // answers each switch with the relay's state
};

const QList<BoardProfile>& boardProfiles();
const BoardProfile& profileOf(BoardKind kind);
std::optional<BoardKind> boardKindByKey(const QString& key);

// The owner's frames for a board of no profile: hex bytes ("A0 01 01 A2"), where `CH` stands for the
// channel's number and `SUM` for the low byte of the sum of the bytes before it.
struct CustomFrames {
    QString on;
    QString off;
};

// A board as the setup keeps it.
struct BoardSettings {
    QString name; // the owner's name for it ("一号板"), unique among the boards
    BoardKind kind = BoardKind::Lcus;
    PortLocation port; // the serial port (all profiles but Modbus TCP)
    int baud = 9600;
    int address = 1; // the Modbus unit address (1 to 247, some boards 255)
    QString host;    // Modbus TCP: the board's address and port
    int tcpPort = 502;
    int channels = 8; // relays on the board, 1 to 64
    CustomFrames custom;
    int timeoutMs = 300; // the longest wait for one answer; see Board
};

// What is wrong with the settings in the program's Chinese, or empty when they can be used.
QString checkBoardSettings(const BoardSettings& settings);

// The LCUS frames: A0, channel, operation, and the low byte of their sum.
QByteArray lcusSwitchFrame(int channel, bool on, bool withReply);
QByteArray lcusQueryFrame();

// The bytes of a custom frame for `channel`, or the reason (Chinese) it cannot be made.
struct FrameResult {
    QByteArray bytes;
    QString error;
};
FrameResult customFrame(const QString& hexText, int channel);

} // namespace cuemora
