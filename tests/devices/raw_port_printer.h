#pragma once

// A receipt printer on 127.0.0.1's raw port, for the tests and the benchmark: it listens on a
// free port on a thread of its own (the printer under test sends from the test's thread and
// blocks there), records every byte it receives, and behaves as it is told: prints, answers the
// paper question with a given status, closes each connection at once, or takes the connection and
// never reads.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace cuemora {

class RawPortPrinter {
public:
    enum class Manner {
        Print,       // reads everything; answers DLE EOT 4 with status()
        Silent,      // reads everything, answers nothing
        CloseAtOnce, // closes each connection as soon as it is made
        NeverRead,   // takes the connection and never reads a byte
    };

    explicit RawPortPrinter(Manner manner = Manner::Print)
        : m_manner(manner) {
        m_clock.start();
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                m_server = new QTcpServer(&m_anchor);
                QObject::connect(m_server, &QTcpServer::newConnection, &m_anchor, [this] { takeConnections(); });
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~RawPortPrinter() {
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                delete m_server; // and the connections, its children
                m_server = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    RawPortPrinter(const RawPortPrinter&) = delete;
    RawPortPrinter& operator=(const RawPortPrinter&) = delete;

    quint16 port() const { return m_port; }
    // How it treats the connections made from now on.
    void setManner(Manner manner) { m_manner = manner; }
    // The answer to the paper question: 0x12 paper, 0x72 out of paper.
    void setStatus(char status) { m_status = status; }

    QByteArray received() const {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_received.clear();
        m_lastByteNs = 0;
    }
    // Waits until at least `bytes` have arrived, at most `ms`; the nanoseconds of m_clock at the
    // moment the last of them arrived, or -1.
    qint64 waitFor(qsizetype bytes, int ms) {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(ms);
        while (m_received.size() < bytes) {
            if (!m_arrived.wait(&m_mutex, deadline))
                return -1;
        }
        return m_lastByteNs;
    }
    // The printer's clock, started when it was made: the benchmark reads it on both sides.
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    int connections() const { return m_connections.load(); }

private:
    void takeConnections() {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++m_connections;
            switch (m_manner.load()) {
            case Manner::CloseAtOnce:
                socket->abort();
                socket->deleteLater();
                continue;
            case Manner::NeverRead:
                // A socket that is never read: its buffer fills and the sender's stops.
                socket->setReadBufferSize(1);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                continue;
            case Manner::Print:
            case Manner::Silent:
                break;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            read(socket);
        }
    }
    void read(QTcpSocket* socket) {
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_received += bytes;
            m_lastByteNs = m_clock.nsecsElapsed();
        }
        m_arrived.wakeAll();
        if (m_manner == Manner::Print) {
            // The paper question is answered at once, wherever it stands in the stream.
            for (qsizetype at = bytes.indexOf("\x10\x04\x04"); at >= 0; at = bytes.indexOf("\x10\x04\x04", at + 3))
                socket->write(QByteArray(1, m_status.load()));
        }
    }

    std::atomic<Manner> m_manner;
    QThread m_thread;
    struct Anchor : QObject {
    } m_anchor;
    QTcpServer* m_server = nullptr;
    std::atomic<quint16> m_port{0};
    std::atomic<char> m_status{0x12};
    std::atomic<int> m_connections{0};
    mutable QMutex m_mutex;
    QWaitCondition m_arrived;
    QByteArray m_received;
    qint64 m_lastByteNs = 0;
    QElapsedTimer m_clock;
};

} // namespace cuemora
