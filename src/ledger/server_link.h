#pragma once

#include "common/clock.h"
#include "ledger/server_address.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace cuemora {

class ServerLinkWorker;

// A counter's watch on its room server: whether the server is there, what changed on it, and what
// time the server's clock says. Its own connection runs on a thread of its own, so that a server
// that stops answering (a cable pulled: TCP waits out its timeouts) never holds the desk; what it
// notices comes back as queued signals to the thread that made the link.
//
// Qt's PostgreSQL driver neither reconnects nor says when its connection died: a heartbeat (one
// short query a second) is what finds a server gone. While it is gone the link connects again by
// itself, soon at first and then every 2 s at most, listens again for the changes (a new connection
// listens to nothing), and only then says restored(). Whatever changed while the server was away
// was announced to nobody: restored() means "read everything again".
//
// Start the link before the first read of the room, so that no change slips between the two.
class ServerLink : public QObject {
    Q_OBJECT
public:
    // `clock` is the desk's clock, which the server's is compared with; it outlives the link and is
    // read from the link's thread too.
    ServerLink(const ServerAddress& address, const Clock& clock, QObject* parent = nullptr);
    ~ServerLink() override;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // The time between two heartbeats (1 s unless set before start()).
    void setHeartbeatInterval(int milliseconds);
    int heartbeatInterval() const { return m_heartbeatMs; }

    // Connects and listens, waiting for the first attempt only (a few seconds at most). False with
    // the reason when the server cannot be reached: the link keeps trying and says restored() when
    // it gets through.
    bool start(QString* error);

    // Connected and listening, as of the last heartbeat.
    bool isConnected() const { return m_connected.load(); }
    // The server's clock minus this machine's, in milliseconds, as the last heartbeat measured it
    // (half the round trip taken as the way there). 0 before the first connection.
    qint64 clockOffset() const { return m_clockOffsetMs.load(); }
    // Now, by the server's clock: the desk's clock moved by the offset, so that a counter whose own
    // clock is wrong still counts the guests' time and dates the day right.
    QDateTime serverNow() const;

Q_SIGNALS:
    // The server stopped answering; `reason` in the program's Chinese, with the driver's words.
    void lost(const QString& reason);
    // The server answers again and the link listens again: read everything again.
    void restored();
    // A statement changed `table` on the server (any counter's, this one's included).
    void changed(const QString& table);

private:
    ServerAddress m_address;
    const Clock& m_clock;
    int m_heartbeatMs = 1000;
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_clockOffsetMs{0};
    QThread m_thread;
    ServerLinkWorker* m_worker = nullptr;

    friend class ServerLinkWorker;
};

} // namespace cuemora
