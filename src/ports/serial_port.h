#pragma once

#include <QByteArray>
#include <QString>

namespace cuemora {

// A serial port of our own, for devices that speak raw bytes (the relay boards of the lights):
// opened by its name (/dev/ttyUSB0 or a link to it on Linux, COM3 on Windows) at a baud rate with 8
// data bits, no parity and one stop bit, no flow control, no line discipline. Every read and write
// waits at most the time it is given: a board that is unplugged, silent or gone answers with a
// failure in that time, never with a wait that has no end.
//
// Written here rather than taken from Qt SerialPort: that module is not part of the Qt we build for
// Windows, and its source cannot be fetched where that build is made; what the boards need (open,
// 8N1 at a baud, write, read with a deadline) is a few system calls on each system: termios and
// poll() on Linux, the COM calls (DCB, COMMTIMEOUTS) on Windows.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `name` at `baud` 8N1, raw. On Linux the port is taken for this program alone (TIOCEXCL):
    // a second program that opens it is refused rather than mixing its bytes with ours. Any port
    // open already is closed first. False with errorText() on failure.
    bool open(const QString& name, int baud);
    void close();
    bool isOpen() const;
    const QString& name() const { return m_name; }

    // Writes all of `bytes` within `timeoutMs`; false (with errorText()) when the port fails or the
    // time runs out before the last byte left.
    bool write(const QByteArray& bytes, int timeoutMs);
    // Reads until `count` bytes have come or `timeoutMs` has passed, whichever is first, and
    // returns what came (possibly fewer, possibly none). A port that failed (the device gone)
    // returns what came before, and hasFailed() turns true.
    QByteArray read(int count, int timeoutMs);
    // Drops what the device sent and nobody read (a late answer to an earlier question).
    void discardInput();

    // True once a read or write found the device gone or broken; the port must be opened again.
    bool hasFailed() const { return m_failed; }
    // The last failure in words of the program's Chinese, with the system's reason.
    const QString& errorText() const { return m_error; }

    // The baud rates the port accepts (those the boards use, 1200 to 115200).
    static bool isSupportedBaud(int baud);

private:
    void fail(const QString& what);

    QString m_name;
    QString m_error;
    bool m_failed = false;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace cuemora
