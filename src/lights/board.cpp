/*
 * Drives one relay board in the way its profile names. Modbus RTU or TCP goes through libmodbus
 * when the build has it; otherwise LCUS or custom byte frames go over a serial port. Link holds
 * the serial port and, in Modbus builds, the libmodbus context. Each call opens these when they
 * are missing and closes them when the port or connection fails, so the next setChannel or
 * readChannels opens them again. Each call clears m_exchange and then rebuilds it from what was
 * sent and received, for lastExchange(). Errors come back in the outcome, prefixed by fault() with
 * the board's name.
 */
#include "lights/board.h"

#include "ports/port_finder.h"
#include "ports/serial_port.h"

#ifdef CUEMORA_HAS_MODBUS
#include <modbus.h>

#include <cerrno>
#endif

#include <algorithm>
#include <utility>

namespace cuemora {

namespace {

// Example: the bytes A0 01 03 A4 show as "A0 01 03 A4"; an empty array shows the placeholder word
// instead.
QString hexOf(const QByteArray& bytes) {
    return bytes.isEmpty() ? u"（无）"_qs : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A board of a Modbus profile in a build without libmodbus (the Windows build, for now).
[[maybe_unused]] QString noModbusMessage(const QString& title) {
    return u"这一版程序没有带 Modbus，“%1”这类板子用不了"_qs.arg(title);
}

[[maybe_unused]] QString onOff(bool on) { // the Modbus boards only
    return on ? u"开"_qs : u"关"_qs;
}

} // namespace

// The header names Link only; it is defined here. In Modbus builds its destructor frees the
// context when the Board goes.
struct Board::Link {
    SerialPort port;
#ifdef CUEMORA_HAS_MODBUS
    modbus_t* modbus = nullptr;

    // Closes, then frees, then nulls the pointer. A second call therefore does nothing, and
    // connectModbus knows to make a new context.
    void closeModbus() {
        if (modbus) {
            modbus_close(modbus);
            modbus_free(modbus);
            modbus = nullptr;
        }
    }
    ~Link() {
        closeModbus();
    }
#endif
};

Board::Board(BoardSettings settings)
    : m_settings(std::move(settings))
    , m_link(std::make_unique<Link>()) {}

Board::~Board() = default;

QString Board::fault(const QString& what) const {
    return u"灯控板“%1”：%2"_qs.arg(m_settings.name, what);
}

// For a Modbus profile, "connected" only means a context exists; nothing is exchanged to test it.
// A serial port counts only while it is open and has not failed.
bool Board::isConnected() const {
#ifdef CUEMORA_HAS_MODBUS
    if (profile().modbus)
        return m_link->modbus != nullptr;
#endif
    return m_link->port.isOpen() && !m_link->port.hasFailed();
}

void Board::disconnect() {
    m_link->port.close();
#ifdef CUEMORA_HAS_MODBUS
    m_link->closeModbus();
#endif
}

namespace {

// The serial port of a board, opened when it is not (found anew by its USB id and port path each
// time, since a board put back may come back under another name).
bool openSerial(SerialPort& port, const BoardSettings& s, QString* error) {
    // A healthy open port is reused; a failed one is closed before its device is looked up again.
    if (port.isOpen() && !port.hasFailed())
        return true;
    port.close();
    const QString device = findPort(s.port, listUsbSerialPorts());
    if (device.isEmpty()) {
        *error = u"没有找到它的串口"_qs;
        return false;
    }
    if (!port.open(device, s.baud)) {
        *error = port.errorText();
        return false;
    }
    return true;
}

} // namespace

#ifdef CUEMORA_HAS_MODBUS

// Returns at once when a context already exists. Otherwise it makes one: for TCP from host and
// tcpPort, for RTU from the device found for the port, at the board's baud with 8 data bits, no
// parity and 1 stop bit. `where` stays alive for the call and for the error text.
bool Board::connectModbus(QString* error) {
    if (m_link->modbus)
        return true;
    const BoardSettings& s = m_settings;
    QByteArray where;
    if (s.kind == BoardKind::ModbusTcp) {
        where = s.host.trimmed().toLatin1();
        m_link->modbus = modbus_new_tcp(where.constData(), s.tcpPort);
    } else {
        const QString device = findPort(s.port, listUsbSerialPorts());
        if (device.isEmpty()) {
            *error = u"没有找到它的串口"_qs;
            return false;
        }
        where = device.toLocal8Bit();
        m_link->modbus = modbus_new_rtu(where.constData(), s.baud, 'N', 8, 1);
    }
    modbus_t* ctx = m_link->modbus;
    if (!ctx) {
        *error = u"打不开 %1：%2"_qs.arg(QString::fromLocal8Bit(where), QString::fromLocal8Bit(modbus_strerror(errno)));
        return false;
    }
    // The answer within the board's time; bytes of one answer follow each other within a third of
    // it (a byte takes about 1 ms at 9600 baud). No recovery of libmodbus's own: it would sleep and
    // retry inside the call; the caller's next pass is the retry.
    const auto ms = uint32_t(s.timeoutMs);
    // Example: timeoutMs 1500 gives a response timeout of 1 s plus 500000 µs, and a byte timeout
    // of max(50, 500) = 500 ms. With timeoutMs 100, the byte timeout is floored at 50 ms.
    modbus_set_response_timeout(ctx, ms / 1000, (ms % 1000) * 1000);
    const uint32_t byteMs = std::max<uint32_t>(50, ms / 3);
    modbus_set_byte_timeout(ctx, byteMs / 1000, (byteMs % 1000) * 1000);
    modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
    // On a failed address or connect the context is freed, so m_link->modbus is null again and
    // isConnected() reports false.
    if (modbus_set_slave(ctx, s.address) == -1) {
        *error = u"Modbus 地址 %1 用不了"_qs.arg(s.address);
        m_link->closeModbus();
        return false;
    }
    if (modbus_connect(ctx) == -1) {
        // errno is saved before the message is built, since building the message may change it.
        const int err = errno;
        *error = s.kind == BoardKind::ModbusTcp
                     ? u"连不上 %1:%2：%3"_qs.arg(s.host, QString::number(s.tcpPort), qt_error_string(err))
                     : u"打不开串口 %1：%2"_qs.arg(QString::fromLocal8Bit(where), qt_error_string(err));
        m_link->closeModbus();
        return false;
    }
    return true;
}

// Turns a libmodbus error into words and decides what survives. Codes from MODBUS_ENOBASE up are
// the protocol's own (the board's exception replies, a bad CRC, a reply from another address), and
// they keep the context. Lower codes, such as a timeout, free it, so the next call connects anew.
QString Board::modbusFailure(int error) {
    QString words;
    switch (error) {
    case ETIMEDOUT:
        words = u"没有回答（等了 %1 毫秒）"_qs.arg(m_settings.timeoutMs);
        break;
    case EMBXILFUN:
        words = u"板子不认这个功能码"_qs;
        break;
    case EMBXILADD:
        words = u"板子没有这个线圈或寄存器"_qs;
        break;
    case EMBXILVAL:
        words = u"板子不认这个值"_qs;
        break;
    case EMBBADCRC:
        words = u"回答的校验码不对"_qs;
        break;
    case EMBBADSLAVE:
        words = u"回答来自别的地址"_qs;
        break;
    default:
        words = u"通信失败（%1）"_qs.arg(QString::fromLocal8Bit(modbus_strerror(error)));
    }
    if (error >= MODBUS_ENOBASE) {
        modbus_flush(m_link->modbus); // an answer it refused: the link itself still stands
    } else {
        m_link->closeModbus(); // the port or the connection failed: made anew at the next call
    }
    return words;
}

#endif

SwitchOutcome Board::setChannel(int channel, bool on) {
    SwitchOutcome outcome;
    m_exchange.clear();
    // Example: with 8 channels, channel 9 is refused here, before any port is touched.
    if (channel < 1 || channel > m_settings.channels) {
        outcome.error = fault(u"没有第 %1 路（共 %2 路）"_qs.arg(channel).arg(m_settings.channels));
        return outcome;
    }
    const BoardProfile& p = profile();
    if (p.modbus) {
#ifdef CUEMORA_HAS_MODBUS
        QString error;
        if (!connectModbus(&error)) {
            outcome.error = fault(error);
            return outcome;
        }
        const bool registers = m_settings.kind == BoardKind::ModbusRtuRegisters;
        // Example: channel 3 is coil 2 on ModbusRtuCoils, coil 3 on ModbusRtuCoils1, and register
        // 2 on ModbusRtuRegisters.
        const int address = channel - 1 + (m_settings.kind == BoardKind::ModbusRtuCoils1 ? 1 : 0);
        const int rc = registers ? modbus_write_register(m_link->modbus, address, on ? 1 : 0)
                                 : modbus_write_bit(m_link->modbus, address, on ? 1 : 0);
        m_exchange = registers ? u"写寄存器 %1 为 %2（功能码 06）"_qs.arg(address).arg(on ? 1 : 0)
                               : u"写线圈 %1 为%2（功能码 05）"_qs.arg(address).arg(onOff(on));
        if (rc == -1) {
            outcome.error = fault(modbusFailure(errno));
            m_exchange += u"，"_qs + outcome.error;
            return outcome;
        }
        m_exchange += u"，回应正常"_qs;
        outcome.ok = true;
#else
        // In a build without libmodbus, each Modbus profile fails here with that message.
        outcome.error = fault(noModbusMessage(p.title));
#endif
        return outcome;
    }

    QString error;
    if (!openSerial(m_link->port, m_settings, &error)) {
        outcome.error = fault(error);
        return outcome;
    }
    SerialPort& port = m_link->port;
    QByteArray frame;
    if (m_settings.kind == BoardKind::Custom) {
        const FrameResult made = customFrame(on ? m_settings.custom.on : m_settings.custom.off, channel);
        if (!made.error.isEmpty()) {
            outcome.error = fault(made.error);
            return outcome;
        }
        frame = made.bytes;
    } else {
        frame = lcusSwitchFrame(channel, on, p.repliesToSwitch);
    }
    port.discardInput(); // a late answer to an earlier frame is no answer to this one
    m_exchange = u"发 "_qs + hexOf(frame);
    if (!port.write(frame, m_settings.timeoutMs)) {
        outcome.error = fault(port.errorText());
        // After a failed write the port is closed, so the next call looks for the device again.
        port.close();
        return outcome;
    }
    // For a board that does not answer, a successful write counts as switched, and `replied` stays
    // empty.
    if (!p.repliesToSwitch) {
        outcome.ok = true;
        return outcome;
    }
    // An LCUS answer is four bytes: header, channel, state, and the byte sum of the first three.
    const QByteArray reply = port.read(4, m_settings.timeoutMs);
    m_exchange += u"，收 "_qs + hexOf(reply);
    if (reply.size() < 4) {
        outcome.error =
            fault(port.hasFailed() ? port.errorText()
                                   : u"第 %1 路没有回答（等了 %2 毫秒）"_qs.arg(channel).arg(m_settings.timeoutMs));
        if (port.hasFailed())
            port.close();
        return outcome;
    }
    const auto byte = [&](int i) { return quint8(reply[i]); };
    // Example: an answer for channel 2 reporting "on" is A0 02 01 A3. The check byte is compared
    // modulo 256 through quint8. A malformed answer leaves the port open, since the link itself
    // worked.
    if (byte(0) != 0xA0 || byte(1) != quint8(channel) || byte(2) > 1 ||
        byte(3) != quint8(byte(0) + byte(1) + byte(2))) {
        outcome.error = fault(u"第 %1 路的回答 %2 不对"_qs.arg(channel).arg(hexOf(reply)));
        return outcome;
    }
    outcome.ok = true;
    // `replied` carries the state the board reports, which can differ from `on`; the switch still
    // counts as ok.
    outcome.replied = byte(2) == 1;
    return outcome;
}

ReadOutcome Board::readChannels() {
    ReadOutcome outcome;
    m_exchange.clear();
    const BoardProfile& p = profile();
    if (!p.canQuery) {
        outcome.error = fault(u"这类板子（%1）不能查询状态"_qs.arg(p.title));
        return outcome;
    }
    const int n = m_settings.channels;
    if (p.modbus) {
#ifdef CUEMORA_HAS_MODBUS
        QString error;
        if (!connectModbus(&error)) {
            outcome.error = fault(error);
            return outcome;
        }
        const bool registers = m_settings.kind == BoardKind::ModbusRtuRegisters;
        // Reads n coils or registers, starting at address 1 for ModbusRtuCoils1 and at 0
        // otherwise.
        const int first = m_settings.kind == BoardKind::ModbusRtuCoils1 ? 1 : 0;
        QList<quint16> values(n);
        QByteArray bits(n, '\0');
        const int rc = registers ? modbus_read_registers(m_link->modbus, first, n, values.data())
                                 : modbus_read_bits(m_link->modbus, first, n, reinterpret_cast<uint8_t*>(bits.data()));
        m_exchange = registers ? u"读寄存器 %1 起 %2 个（功能码 03）"_qs.arg(first).arg(n)
                               : u"读线圈 %1 起 %2 个（功能码 01）"_qs.arg(first).arg(n);
        if (rc != n) {
            // A short but successful read reports how many channels answered without calling
            // modbusFailure, so the context is kept.
            outcome.error = fault(rc == -1 ? modbusFailure(errno) : u"只回答了 %1 路"_qs.arg(rc));
            m_exchange += u"，"_qs + outcome.error;
            return outcome;
        }
        QStringList seen;
        for (int i = 0; i < n; ++i) {
            outcome.states.append(registers ? values[i] != 0 : bits[i] != 0);
            seen.append(onOff(outcome.states.back()));
        }
        m_exchange += u"：%1"_qs.arg(seen.join(u' '));
        outcome.ok = true;
#else
        outcome.error = fault(noModbusMessage(p.title));
#endif
        return outcome;
    }

    QString error;
    if (!openSerial(m_link->port, m_settings, &error)) {
        outcome.error = fault(error);
        return outcome;
    }
    SerialPort& port = m_link->port;
    // The query is a single byte; the board answers with one byte per channel, 0 or 1.
    port.discardInput();
    m_exchange = u"发 "_qs + hexOf(lcusQueryFrame());
    if (!port.write(lcusQueryFrame(), m_settings.timeoutMs)) {
        outcome.error = fault(port.errorText());
        port.close();
        return outcome;
    }
    const QByteArray reply = port.read(n, m_settings.timeoutMs);
    m_exchange += u"，收 "_qs + hexOf(reply);
    if (reply.size() < n) {
        outcome.error = fault(port.hasFailed() ? port.errorText()
                                               : u"状态查询没有回答完（%1 路只回了 %2 路，等了 %3 毫秒）"_qs.arg(n)
                                                     .arg(reply.size())
                                                     .arg(m_settings.timeoutMs));
        if (port.hasFailed())
            port.close();
        return outcome;
    }
    // Any byte above 1 rejects the whole answer and empties `states`, so a failed outcome carries
    // no states.
    for (const char b : reply) {
        if (quint8(b) > 1) {
            outcome.states.clear();
            outcome.error = fault(u"状态回答 %1 不对"_qs.arg(hexOf(reply)));
            return outcome;
        }
        outcome.states.append(b == 1);
    }
    outcome.ok = true;
    return outcome;
}

} // namespace cuemora
