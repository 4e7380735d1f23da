/*
 * Opens a serial port raw at 8N1 and moves bytes through it under deadlines, with one body per
 * system chosen by _WIN32: a COM handle set up through DCB and COMMTIMEOUTS, or a non-blocking
 * termios descriptor waited on with poll(). open() closes any earlier port and clears the failure
 * state before trying; write(), read() and discardInput() then work on what open() kept. Every
 * failure path goes through fail(), which records the text and sets the failed flag that only the
 * next open() clears, so a write timeout or a call on a closed port also counts as failed.
 */
#include "ports/serial_port.h"

#include <QDeadlineTimer>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cuemora {

namespace {

// The rates open() accepts; on Linux speedOf() maps each of them to its termios constant, so a
// rate added here needs a case there as well.
constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

} // namespace

bool SerialPort::isSupportedBaud(int baud) {
    for (const int b : kBauds)
        if (b == baud)
            return true;
    return false;
}

SerialPort::~SerialPort() {
    // Releases the port when the object goes away; close() does nothing when no port is open.
    close();
}

void SerialPort::fail(const QString& what) {
    m_error = what;
    m_failed = true;
}

#ifdef _WIN32

bool SerialPort::isOpen() const {
    return m_handle != nullptr;
}

bool SerialPort::open(const QString& name, int baud) {
    // Closing first means a failed open leaves the object closed, with m_name already set to the
    // new name for later messages.
    close();
    m_name = name;
    m_failed = false;
    m_error.clear();
    if (!isSupportedBaud(baud)) {
        fail(u"串口 %1 不支持波特率 %2"_qs.arg(name, QString::number(baud)));
        return false;
    }
    // COM10 and above are reachable only through the device namespace; the lower ones take it too.
    const QString path = name.startsWith(u"\\\\"_qs) ? name : u"\\\\.\\"_qs + name;
    // Share mode 0: no other handle may open the port while this one holds it.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail(u"打不开串口 %1：%2"_qs.arg(name, qt_error_string(int(GetLastError()))));
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // GetCommState fails on a handle that is not a comm device, which turns away a name that opens
    // some other kind of file.
    if (!GetCommState(handle, &dcb)) {
        fail(u"%1 不是串口：%2"_qs.arg(name, qt_error_string(int(GetLastError()))));
        CloseHandle(handle);
        return false;
    }
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    // DTR and RTS are raised for as long as the port is open, though neither line is watched for
    // flow control (fOutxCtsFlow and fOutxDsrFlow are off).
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        fail(u"串口 %1 设不了 %2 8N1：%3"_qs.arg(name, QString::number(baud), qt_error_string(int(GetLastError()))));
        CloseHandle(handle);
        return false;
    }
    // Drops bytes left over from before the open in both directions, so the first read sees only
    // answers to what is sent from now on.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_handle = handle;
    return true;
}

void SerialPort::close() {
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
}

bool SerialPort::write(const QByteArray& bytes, int timeoutMs) {
    if (!m_handle) {
        fail(u"串口 %1 没有打开"_qs.arg(m_name));
        return false;
    }
    // The whole write within the time given; the driver stops it there.
    COMMTIMEOUTS timeouts{};
    // qMax keeps the constant at least 1 ms: with every write timeout at 0 the driver would use no
    // timeout at all, so a timeoutMs of 0 becomes a 1 ms limit.
    timeouts.WriteTotalTimeoutConstant = DWORD(qMax(1, timeoutMs));
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(static_cast<HANDLE>(m_handle), &timeouts);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(m_handle), bytes.constData(), DWORD(bytes.size()), &written, nullptr)) {
        fail(u"写串口 %1 失败：%2"_qs.arg(m_name, qt_error_string(int(GetLastError()))));
        return false;
    }
    // A write stopped by the timeout still returns success from WriteFile with fewer bytes
    // written, so the count is what tells a timeout apart.
    if (written != DWORD(bytes.size())) {
        fail(u"写串口 %1 超时（%2 毫秒）"_qs.arg(m_name, QString::number(timeoutMs)));
        return false;
    }
    return true;
}

QByteArray SerialPort::read(int count, int timeoutMs) {
    QByteArray got;
    if (!m_handle) {
        fail(u"串口 %1 没有打开"_qs.arg(m_name));
        return got;
    }
    // A negative timeoutMs counts as 0, and with 0 the loop ends before any ReadFile, returning
    // nothing even when bytes are waiting.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    while (got.size() < count) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        // Returns at once with what has come, or waits up to `left` for the first byte.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = DWORD(left);
        SetCommTimeouts(static_cast<HANDLE>(m_handle), &timeouts);
        char buffer[256];
        DWORD n = 0;
        // Each ReadFile asks for at most 256 bytes and never more than are still wanted: for count
        // 300 it asks 256, then 44.
        const DWORD want = DWORD(qMin<qsizetype>(qsizetype(sizeof(buffer)), count - got.size()));
        if (!ReadFile(static_cast<HANDLE>(m_handle), buffer, want, &n, nullptr)) {
            fail(u"读串口 %1 失败：%2"_qs.arg(m_name, qt_error_string(int(GetLastError()))));
            break;
        }
        // A ReadFile whose wait ran out returns with n at 0; the loop then rechecks the deadline
        // and ends.
        got.append(buffer, qsizetype(n));
    }
    return got;
}

void SerialPort::discardInput() {
    if (m_handle)
        PurgeComm(static_cast<HANDLE>(m_handle), PURGE_RXCLEAR);
}

#else

namespace {

// Only reached with a rate open() has already checked against kBauds, so the default case stands
// for 115200 alone.
speed_t speedOf(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        return B115200;
    }
}

QString systemReason() {
    // Reads errno, so it must run straight after the failing call, before anything else can set
    // errno.
    return qt_error_string(errno);
}

} // namespace

bool SerialPort::isOpen() const {
    return m_fd >= 0;
}

bool SerialPort::open(const QString& name, int baud) {
    close();
    m_name = name;
    m_failed = false;
    m_error.clear();
    if (!isSupportedBaud(baud)) {
        fail(u"串口 %1 不支持波特率 %2"_qs.arg(name, QString::number(baud)));
        return false;
    }
    // A bare name is looked for under /dev: "ttyUSB0" becomes "/dev/ttyUSB0"; a name starting with
    // a slash, such as a link, is used as given.
    const QString path = name.startsWith(u'/') ? name : u"/dev/"_qs + name;
    const QByteArray encoded = QFile::encodeName(path);
    // Non-blocking from the start: a port whose modem lines are down would otherwise hold open()
    // itself; every later wait is a poll() with a deadline.
    const int fd = ::open(encoded.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(u"打不开串口 %1：%2"_qs.arg(path, systemReason()));
        return false;
    }
    termios tio{};
    // isatty turns away regular files and other non-terminals before termios settings are tried on
    // them.
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        fail(u"%1 不是串口"_qs.arg(path));
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    // Clearing CRTSCTS here and the IX flags below leaves no hardware or software flow control;
    // CLOCAL makes the port ignore the modem lines and CREAD turns the receiver on.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= tcflag_t(CS8 | CLOCAL | CREAD);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // VMIN and VTIME at 0 make read() return at once with whatever is there; all waiting is left
    // to poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedOf(baud));
    ::cfsetospeed(&tio, speedOf(baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        fail(u"串口 %1 设不了 %2 8N1：%3"_qs.arg(path, QString::number(baud), systemReason()));
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL); // a refusal (some drivers) leaves the port shared, as it was
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    return true;
}

void SerialPort::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SerialPort::write(const QByteArray& bytes, int timeoutMs) {
    if (m_fd < 0) {
        fail(u"串口 %1 没有打开"_qs.arg(m_name));
        return false;
    }
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The driver may take only part of the buffer: done advances by n and the loop writes the
        // rest, 100 bytes taken as 60 then 40.
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(u"写串口 %1 失败：%2"_qs.arg(m_name, systemReason()));
            return false;
        }
        // Reached when the driver's buffer is full or write() took nothing: poll() waits for room
        // until the deadline, and with no time left rc is 0, so the write fails as timed out.
        const qint64 left = deadline.remainingTime();
        pollfd p{m_fd, POLLOUT, 0};
        const int rc = left > 0 ? ::poll(&p, 1, int(left)) : 0;
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0) {
            fail(u"写串口 %1 超时（%2 毫秒）"_qs.arg(m_name, QString::number(timeoutMs)));
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            fail(u"串口 %1 已断开"_qs.arg(m_name));
            return false;
        }
    }
    return true;
}

QByteArray SerialPort::read(int count, int timeoutMs) {
    QByteArray got;
    if (m_fd < 0) {
        fail(u"串口 %1 没有打开"_qs.arg(m_name));
        return got;
    }
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    while (got.size() < count) {
        pollfd p{m_fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        // With timeoutMs 0 poll() still reports bytes already waiting, so a read drains what has
        // come, up to count, until a poll of 0 finds nothing and ends the loop.
        const int rc = ::poll(&p, 1, int(qMax<qint64>(0, left)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            fail(u"读串口 %1 失败：%2"_qs.arg(m_name, systemReason()));
            break;
        }
        if (rc == 0)
            break; // the time is up: what came is the answer
        if (p.revents & POLLIN) {
            char buffer[256];
            // Reads at most 256 bytes at a time and never past count, so no byte beyond what was
            // asked is taken from the driver.
            const ssize_t n = ::read(m_fd, buffer, qMin<size_t>(sizeof(buffer), size_t(count - got.size())));
            if (n > 0) {
                got.append(buffer, qsizetype(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // End of file on a terminal: the device hung up (a USB board pulled out, a pty whose
            // other end closed).
            fail(n == 0 ? u"串口 %1 已断开"_qs.arg(m_name) : u"读串口 %1 失败：%2"_qs.arg(m_name, systemReason()));
            break;
        }
        // An error or hangup with no readable data left marks the device as gone.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            fail(u"串口 %1 已断开"_qs.arg(m_name));
            break;
        }
    }
    return got;
}

void SerialPort::discardInput() {
    // TCIFLUSH drops received but unread bytes only; output still queued goes out as before.
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

#endif

} // namespace cuemora
