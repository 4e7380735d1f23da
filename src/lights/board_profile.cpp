/*
 * Holds the fixed table of board kinds, with their keys, titles and flags; lookups by kind and by
 * key; the LCUS frame builders; the parser for custom hex frames; and the checks a board's
 * settings must pass. Board reads a kind's flags through profileOf and builds its serial frames
 * with lcusSwitchFrame, lcusQueryFrame and customFrame. checkBoardSettings runs customFrame on
 * both custom frames, so a bad frame is refused when the settings are checked rather than at the
 * first switch.
 */
#include "lights/board_profile.h"

#include "ports/serial_port.h"

#include <utility>

namespace cuemora {

const QList<BoardProfile>& boardProfiles() {
    // Built once, on first use. Each entry gives the kind, the key stored in settings, the title
    // shown to the user, then the profile's flags.
    static const QList<BoardProfile> profiles = {
        {BoardKind::Lcus, u"lcus"_qs, u"LCUS USB 继电器"_qs, false, true, true, false},
        {BoardKind::LcusNoStatus, u"lcus-no-status"_qs, u"LCUS USB 继电器（不回状态）"_qs, false, true, false, true},
        {BoardKind::ModbusRtuCoils, u"modbus-rtu-coils"_qs, u"Modbus RTU 线圈"_qs, true, true, true, false},
        {BoardKind::ModbusRtuCoils1, u"modbus-rtu-coils-1"_qs, u"Modbus RTU 线圈（从 1 数起）"_qs, true, true, true,
         false},
        {BoardKind::ModbusRtuRegisters, u"modbus-rtu-registers"_qs, u"Modbus RTU 寄存器"_qs, true, true, true, false},
        {BoardKind::ModbusTcp, u"modbus-tcp"_qs, u"Modbus TCP"_qs, true, false, true, false},
        {BoardKind::Custom, u"custom"_qs, u"自定义"_qs, false, true, false, false},
    };
    return profiles;
}

const BoardProfile& profileOf(BoardKind kind) {
    for (const BoardProfile& profile : boardProfiles())
        if (profile.kind == kind)
            return profile;
    // A kind missing from the table falls back to the first entry, so a caller always gets a
    // profile.
    return boardProfiles().front();
}

// Keys are compared exactly, case included; an unknown key gives nullopt.
std::optional<BoardKind> boardKindByKey(const QString& key) {
    for (const BoardProfile& profile : boardProfiles())
        if (profile.key == key)
            return profile.kind;
    return std::nullopt;
}

QByteArray lcusSwitchFrame(int channel, bool on, bool withReply) {
    // Example: channel 1, on, with a reply gives op 3 and the frame A0 01 03 A4. Channel 2, off,
    // without a reply gives op 0 and the frame A0 02 00 A2.
    const quint8 op = quint8((withReply ? 2 : 0) + (on ? 1 : 0));
    const quint8 ch = quint8(channel);
    QByteArray frame(4, '\0');
    frame[0] = char(0xA0);
    frame[1] = char(ch);
    frame[2] = char(op);
    frame[3] = char(quint8(0xA0 + ch + op));
    return frame;
}

QByteArray lcusQueryFrame() {
    return QByteArray(1, char(0xFF));
}

// Tokens are split on whitespace, and their case does not matter. CH becomes the channel, and SUM
// becomes the byte sum modulo 256 of the bytes before it. Example: "A0 CH 01 SUM" for channel 3
// gives A0 03 01 A4.
FrameResult customFrame(const QString& hexText, int channel) {
    FrameResult result;
    const QStringList tokens = hexText.simplified().split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty()) {
        result.error = u"帧是空的：请按十六进制字节填写，以空格分开，如 A0 CH 01 SUM"_qs;
        return result;
    }
    // The limit counts tokens, and each token makes one byte.
    if (tokens.size() > 64) {
        result.error = u"帧太长：最多 64 个字节"_qs;
        return result;
    }
    // The channel is refused when it does not fit in a byte, even for a frame without CH.
    if (channel < 1 || channel > 255) {
        result.error = u"通道 %1 放不进一个字节"_qs.arg(channel);
        return result;
    }
    for (const QString& token : tokens) {
        const QString upper = token.toUpper();
        if (upper == u"CH"_qs) {
            result.bytes.append(char(quint8(channel)));
        } else if (upper == u"SUM"_qs) {
            quint8 sum = 0;
            for (const char b : std::as_const(result.bytes))
                sum = quint8(sum + quint8(b));
            result.bytes.append(char(sum));
        } else {
            bool ok = false;
            // A token longer than two characters is refused without parsing, so "0A0" fails even
            // though it is a hex number.
            const uint value = token.size() <= 2 ? token.toUInt(&ok, 16) : 0;
            if (!ok) {
                // The bytes are cleared on an error, so a failed result carries no partial frame.
                result.bytes.clear();
                result.error = u"“%1”不是一个十六进制字节（00 到 FF），也不是 CH 或 SUM"_qs.arg(token);
                return result;
            }
            result.bytes.append(char(quint8(value)));
        }
    }
    return result;
}

// Returns an empty string when the settings pass; otherwise the first problem found, in the order
// of the checks below.
QString checkBoardSettings(const BoardSettings& s) {
    const QString name = s.name.trimmed();
    if (name.isEmpty())
        return u"灯控板要有名字"_qs;
    const BoardProfile& profile = profileOf(s.kind);
    if (s.channels < 1 || s.channels > 64)
        return u"灯控板“%1”的通道数 %2 不对：应在 1 到 64 之间"_qs.arg(name, QString::number(s.channels));
    if (s.timeoutMs < 20 || s.timeoutMs > 5000)
        return u"灯控板“%1”的等待时间 %2 毫秒不对：应在 20 到 5000 之间"_qs.arg(name, QString::number(s.timeoutMs));
    if (profile.serial) {
        // A port counts as chosen by either a name or a non-zero vendor id.
        if (s.port.name.trimmed().isEmpty() && s.port.vendorId == 0)
            return u"灯控板“%1”没有选串口"_qs.arg(name);
        if (!SerialPort::isSupportedBaud(s.baud))
            return u"灯控板“%1”的波特率 %2 不支持"_qs.arg(name, QString::number(s.baud));
    } else {
        // An address as four numbers: a name would be looked up by the system, which can wait on
        // the network far longer than the board's time; boards on a room's network have fixed ones.
        const QStringList parts = s.host.trimmed().split(u'.');
        bool isIpv4 = parts.size() == 4;
        for (const QString& part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            isIpv4 = isIpv4 && ok && part.size() <= 3 && value >= 0 && value <= 255;
        }
        if (!isIpv4)
            return u"灯控板“%1”的地址“%2”不对：请填 IPv4 地址，如 192.168.1.200"_qs.arg(name, s.host.trimmed());
        if (s.tcpPort < 1 || s.tcpPort > 65535)
            return u"灯控板“%1”的端口 %2 不对"_qs.arg(name, QString::number(s.tcpPort));
    }
    // Besides 1 to 247, the value 255 is also accepted.
    if (profile.modbus && !((s.address >= 1 && s.address <= 247) || s.address == 255))
        return u"灯控板“%1”的 Modbus 地址 %2 不对：应在 1 到 247 之间，或 255"_qs.arg(name, QString::number(s.address));
    if (s.kind == BoardKind::Custom) {
        const std::pair<const QString*, QString> frames[] = {{&s.custom.on, u"开"_qs}, {&s.custom.off, u"关"_qs}};
        for (const auto& [text, which] : frames) {
            // Both frames are built with the highest channel, s.channels, which is already limited
            // to 64, so only errors in the frame text itself are caught here.
            const FrameResult frame = customFrame(*text, s.channels);
            if (!frame.error.isEmpty())
                return u"灯控板“%1”的%2帧：%3"_qs.arg(name, which, frame.error);
        }
    }
    return {};
}

} // namespace cuemora
