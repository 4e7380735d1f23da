#pragma once

// Relay boards of the tests, on real bytes: a pseudo-terminal stands for the USB or RS485 port (the
// program opens its slave end by name, as it opens /dev/ttyUSB0), the board sits on the master end.
// A pretend LCUS board answers as each profile's boards do; a Modbus board is libmodbus's own server
// (RTU on a pty, TCP on 127.0.0.1) keeping real coils and registers. Each board serves on a thread
// of its own and records every frame it receives. Linux only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#ifdef CUEMORA_HAS_MODBUS
#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace devices {

// Qt's containers share their data between copies, and a copy made on one thread and changed on
// another detaches through a relaxed check that ThreadSanitizer cannot follow: what crosses between
// a board's thread and the test's is copied deep, under the board's lock.
template <typename T>
QList<T> deepCopy(const QList<T>& list) {
    QList<T> copy;
    copy.reserve(list.size());
    for (const T& item : list)
        copy.append(item);
    return copy;
}
inline QList<QByteArray> deepCopy(const QList<QByteArray>& list) {
    QList<QByteArray> copy;
    for (const QByteArray& item : list)
        copy.append(QByteArray(item.constData(), item.size()));
    return copy;
}

// A pseudo-terminal pair, raw from the start (no echo: a byte the program sends never comes back to
// it), reached by the program through a link of the test's own, as a udev link names a USB port:
// plugging the board in again makes a new pair and points the link at it, as a board put back
// comes back under a new tty.
class Pty {
public:
    explicit Pty(QString link)
        : m_link(std::move(link)) {
        if (!m_link.isEmpty())
            plugIn();
    }
    ~Pty() { unplug(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool plugIn() {
        unplug();
        termios raw{};
        ::cfmakeraw(&raw);
        int slave = -1;
        char name[128] = {};
        if (::openpty(&m_master, &slave, name, &raw, nullptr) != 0)
            return false;
        ::close(slave); // the program opens it by name
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slaveName = QString::fromLocal8Bit(name);
        QFile::remove(m_link);
        return QFile::link(m_slaveName, m_link);
    }
    // The board pulled out: the master end closed, so the program's end hangs up.
    void unplug() {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }
    int master() const { return m_master; }
    const QString& link() const { return m_link; }
    const QString& slaveName() const { return m_slaveName; }

private:
    QString m_link;
    QString m_slaveName;
    int m_master = -1;
};

// A thread serving a board until stop(): `serve` is called whenever its descriptor is readable, or
// every 10 ms otherwise (so a stop is seen within that).
class BoardThread {
public:
    ~BoardThread() { stop(); }
    template <typename Serve>
    void start(Serve serve) {
        stop();
        m_stop = false;
        m_thread = std::thread([this, serve] {
            while (!m_stop)
                serve();
        });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{true};
    std::thread m_thread;
};

// Waits up to 10 ms for `fd` to be readable; a hung-up end (the program closed its side) is not.
inline bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0)
        return false;
    if (p.revents & POLLIN)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // POLLHUP: nobody on the other end
    return false;
}

// How a pretend LCUS board answers.
enum class LcusManner {
    WithStatus, // answers FF with one byte a channel; switches with op 0 and 1, without a word
    Clone,      // ignores FF; switches with op 2 and 3 and answers A0 ch state sum
    Silent,     // hears everything, answers nothing
};

class PretendLcus {
public:
    PretendLcus(const QString& link, int channels, LcusManner manner)
        : m_pty(link)
        , m_states(channels, false)
        , m_manner(manner) {
        serve();
    }
    ~PretendLcus() { m_thread.stop(); }

    const QString& link() const { return m_pty.link(); }
    QList<QByteArray> frames() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return deepCopy(m_frames);
    }
    void clearFrames() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }
    QList<bool> states() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return deepCopy(m_states);
    }
    void setStates(const QList<bool>& states) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_states = deepCopy(states);
    }
    // A relay stuck: frames for `channel` are heard and change nothing.
    void stick(int channel) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stuck = channel;
    }
    void unplug() {
        m_thread.stop();
        m_pty.unplug();
    }
    // Put back after a power cut of its own: every relay off, as a board starts.
    void plugIn() {
        m_thread.stop();
        setStates(QList<bool>(m_states.size(), false));
        m_pty.plugIn();
        serve();
    }

private:
    void serve() {
        m_thread.start([this] {
            if (!readable(m_pty.master()))
                return;
            char buffer[64];
            const ssize_t n = ::read(m_pty.master(), buffer, sizeof(buffer));
            if (n <= 0)
                return;
            m_pending.append(buffer, n);
            handle();
        });
    }
    void handle() {
        while (!m_pending.isEmpty()) {
            const auto b = [&](int i) { return quint8(m_pending[i]); };
            if (b(0) == 0xFF) {
                QByteArray answer;
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_frames.append(m_pending.left(1));
                    for (const bool on : std::as_const(m_states))
                        answer.append(char(on ? 1 : 0));
                }
                m_pending.remove(0, 1);
                if (m_manner == LcusManner::WithStatus)
                    answerWith(answer);
                continue;
            }
            if (b(0) != 0xA0) {
                m_pending.remove(0, 1); // noise before a frame
                continue;
            }
            if (m_pending.size() < 4)
                return;
            const QByteArray frame = m_pending.left(4);
            m_pending.remove(0, 4);
            const int channel = quint8(frame[1]);
            const int op = quint8(frame[2]);
            const bool sumRight = quint8(frame[3]) == quint8(0xA0 + channel + op);
            const bool known = m_manner == LcusManner::Clone ? (op == 2 || op == 3) : (op == 0 || op == 1);
            bool now = false;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_frames.append(frame);
                if (!sumRight || !known || channel < 1 || channel > m_states.size())
                    continue; // a board ignores what it does not understand
                if (channel != m_stuck)
                    m_states[channel - 1] = (op & 1) != 0;
                now = m_states[channel - 1];
            }
            if (m_manner == LcusManner::Clone) {
                QByteArray answer(4, '\0');
                answer[0] = char(0xA0);
                answer[1] = char(channel);
                answer[2] = char(now ? 1 : 0);
                answer[3] = char(quint8(0xA0 + channel + (now ? 1 : 0)));
                answerWith(answer);
            }
        }
    }
    void answerWith(const QByteArray& bytes) {
        const ssize_t written = ::write(m_pty.master(), bytes.constData(), size_t(bytes.size()));
        Q_UNUSED(written);
    }

    Pty m_pty;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_frames;
    QList<bool> m_states;
    const LcusManner m_manner;
    int m_stuck = 0;
    QByteArray m_pending; // the board thread's only
    BoardThread m_thread;
};

#ifdef CUEMORA_HAS_MODBUS

// libmodbus's server keeping `channels` real coils and holding registers from address 0 (one more
// for a board that counts from 1), at a unit address, on the master end of a pty (RTU) or on
// 127.0.0.1 (TCP, a free port chosen by the system, kept when it is plugged in again).
class PretendModbus {
public:
    enum class Wire { Rtu, Tcp };

    PretendModbus(Wire wire, const QString& link, int channels, int address)
        : m_wire(wire)
        , m_pty(wire == Wire::Rtu ? link : QString())
        , m_channels(channels)
        , m_address(address) {
        m_mapping = modbus_mapping_new(channels + 1, 0, channels + 1, 0);
        plugIn();
    }
    ~PretendModbus() {
        unplug();
        modbus_mapping_free(m_mapping);
    }

    const QString& link() const { return m_pty.link(); }
    int port() const { return m_port; }
    QList<QByteArray> requests() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return deepCopy(m_requests);
    }
    void clearRequests() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }
    // The coils from `first` (0 for most boards, 1 for those counting from 1), or the registers.
    QList<bool> coils(int first = 0) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QList<bool> list;
        for (int i = 0; i < m_channels; ++i)
            list.append(m_mapping->tab_bits[first + i] != 0);
        return list;
    }
    QList<bool> registers() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QList<bool> list;
        for (int i = 0; i < m_channels; ++i)
            list.append(m_mapping->tab_registers[i] != 0);
        return list;
    }
    void setAll(int first, const QList<bool>& states) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < states.size(); ++i) {
            m_mapping->tab_bits[first + i] = states[i] ? 1 : 0;
            m_mapping->tab_registers[i] = states[i] ? 1 : 0;
        }
    }

    void unplug() {
        m_thread.stop();
        if (m_ctx) {
            if (m_client >= 0)
                ::close(m_client);
            if (m_listen >= 0)
                ::close(m_listen);
            m_client = m_listen = -1;
            modbus_free(m_ctx); // the sockets are closed above, the pty below
            m_ctx = nullptr;
        }
        m_pty.unplug();
    }
    // Put back after a power cut: every coil and register 0.
    bool plugIn() {
        unplug();
        setAll(0, QList<bool>(m_channels + 1, false));
        if (m_wire == Wire::Rtu) {
            if (!m_pty.plugIn())
                return false;
            m_ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1); // never connected: the pty is its port
            modbus_set_slave(m_ctx, m_address);
            modbus_set_socket(m_ctx, m_pty.master());
        } else {
            m_ctx = modbus_new_tcp("127.0.0.1", m_port);
            m_listen = modbus_tcp_listen(m_ctx, 1);
            if (m_listen < 0)
                return false;
            sockaddr_in bound{};
            socklen_t size = sizeof(bound);
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &size);
            m_port = ntohs(bound.sin_port);
        }
        modbus_set_indication_timeout(m_ctx, 1, 0);
        m_thread.start([this] { serveOnce(); });
        return true;
    }

private:
    void serveOnce() {
        if (m_wire == Wire::Tcp) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_client, POLLIN, 0}};
            if (::poll(p, m_client >= 0 ? 2 : 1, 10) <= 0)
                return;
            if (p[0].revents & POLLIN) {
                if (m_client >= 0)
                    ::close(m_client);
                int listen = m_listen;
                m_client = modbus_tcp_accept(m_ctx, &listen);
                return;
            }
            if (m_client < 0 || !(p[1].revents & (POLLIN | POLLHUP)))
                return;
            modbus_set_socket(m_ctx, m_client);
        } else if (!readable(m_pty.master())) {
            return;
        }
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        const int rc = modbus_receive(m_ctx, query);
        if (rc > 0) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append(QByteArray(reinterpret_cast<const char*>(query), rc));
            modbus_reply(m_ctx, query, rc, m_mapping);
        } else if (rc == -1 && m_wire == Wire::Tcp && errno != EMBBADCRC) {
            ::close(m_client); // the program hung up
            m_client = -1;
        }
    }

    const Wire m_wire;
    Pty m_pty;
    const int m_channels;
    const int m_address;
    int m_port = 0;
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_mapping = nullptr;
    int m_listen = -1;
    int m_client = -1;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    BoardThread m_thread;
};

#endif

} // namespace devices
