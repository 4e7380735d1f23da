#pragma once

// A receipt printer on 127.0.0.1's raw port, for the tests and the benchmark: it listens on a
// free port on a thread of its own (the printer under test sends from the test's thread and
// blocks there), records every byte it receives, and behaves as it is told: prints, answers the
// paper question with a given status, closes each connection at once, or takes the connection and
// never reads. Its thread serves one connection at a time with the blocking calls of Qt's sockets
// and meets the test's thread through the standard library's mutex alone, so that
// ThreadSanitizer sees every hand-over (Debian's Qt is not built for it).

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cuemora {

class RawPortPrinter {
public:
    enum class Manner {
        Print,       // reads everything; answers DLE EOT 4 with the status set
        Silent,      // reads everything, answers nothing
        CloseAtOnce, // closes each connection as soon as it is made
        NeverRead,   // takes the connection and never reads a byte
    };

    explicit RawPortPrinter(Manner manner = Manner::Print)
        : m_manner(manner) {
        m_clock.start();
        m_thread = std::thread([this] { serve(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_listening; });
    }
    ~RawPortPrinter() {
        m_stop = true;
        m_thread.join();
    }
    RawPortPrinter(const RawPortPrinter&) = delete;
    RawPortPrinter& operator=(const RawPortPrinter&) = delete;

    quint16 port() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_port;
    }
    // How it treats the connections taken from now on.
    void setManner(Manner manner) { m_manner = manner; }
    // The answer to the paper question: 0x12 paper, 0x72 out of paper.
    void setStatus(char status) { m_status = status; }

    QByteArray received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
        m_lastByteNs = 0;
    }
    // Waits until at least `bytes` have arrived, at most `ms`; the nanoseconds of the printer's
    // clock at the moment the last of them arrived, or -1.
    qint64 waitFor(qsizetype bytes, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= bytes; }))
            return -1;
        return m_lastByteNs;
    }
    // The printer's clock, started when it was made: the benchmark reads it on both sides.
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    int connections() const { return m_connections.load(); }

private:
    static constexpr int kPollMs = 20;

    void serve() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_port = server.serverPort();
            m_listening = true;
        }
        m_changed.notify_all();
        std::vector<std::unique_ptr<QTcpSocket>> unread; // NeverRead: held open, never read
        while (!m_stop) {
            if (!server.waitForNewConnection(kPollMs))
                continue;
            while (QTcpSocket* taken = server.nextPendingConnection()) {
                std::unique_ptr<QTcpSocket> socket(taken);
                socket->setParent(nullptr);
                ++m_connections;
                switch (m_manner.load()) {
                case Manner::CloseAtOnce:
                    socket->abort();
                    break;
                case Manner::NeverRead:
                    unread.push_back(std::move(socket));
                    break;
                case Manner::Print:
                case Manner::Silent:
                    readUntilClosed(*socket);
                    break;
                }
            }
        }
    }

    void readUntilClosed(QTcpSocket& socket) {
        const bool answers = m_manner.load() == Manner::Print;
        while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kPollMs))
                continue;
            const QByteArray bytes = socket.readAll();
            if (bytes.isEmpty())
                continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received += bytes;
                m_lastByteNs = m_clock.nsecsElapsed();
            }
            m_changed.notify_all();
            // The paper question is answered at once, wherever it stands in the stream.
            for (qsizetype at = bytes.indexOf("\x10\x04\x04"); answers && at >= 0;
                 at = bytes.indexOf("\x10\x04\x04", at + 3)) {
                socket.write(QByteArray(1, m_status.load()));
                socket.flush();
            }
        }
    }

    std::atomic<Manner> m_manner;
    std::atomic<char> m_status{0x12};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listening = false;
    quint16 m_port = 0;
    QByteArray m_received;
    qint64 m_lastByteNs = 0;
    QElapsedTimer m_clock;
    std::thread m_thread;
};

} // namespace cuemora
