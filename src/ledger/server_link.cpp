/*
 * Keeps one PostgreSQL connection for a ServerLink on a thread of its own, so that the room learns
 * of losses, reconnections and changes without blocking the caller. ServerLink::start creates a
 * ServerLinkWorker, moves it to that thread and waits there for the first connection attempt. The
 * worker opens the connection, listens on changesChannel(), and measures the server's clock offset
 * with each heartbeat. A failed heartbeat drops the connection, emits lost, and retries with a
 * pause that doubles, until a retry succeeds and emits restored. The worker writes m_connected and
 * m_clockOffsetMs, which the owning thread reads through serverNow().
 */
#include "ledger/server_link.h"

#include "ledger/server_schema.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace cuemora {

namespace {

// The first attempt after a loss comes at once (a server restarted by its service is back within a
// second or two); the pause then doubles up to this.
const int kFirstRetryMs = 250;
const int kLongestRetryMs = 2000;

// Qt registers connections by name process-wide, so each worker needs its own name; the atomic
// counter keeps two threads from drawing the same number.
QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("cuemora-link-%1").arg(counter.fetchAndAddRelaxed(1));
}

// An error with no text still gives the operator a reason instead of empty parentheses.
QString driverReason(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

} // namespace

// Everything of the link that touches its connection, on the link's own thread: Qt SQL allows a
// connection on the thread that made it only.
class ServerLinkWorker : public QObject {
    Q_OBJECT
public:
    // The timers are children of the worker, so moveToThread carries them to the link's thread
    // with it. The heartbeat interval is read only here, so setHeartbeatInterval counts only
    // before start().
    explicit ServerLinkWorker(ServerLink* link)
        : m_link(link)
        , m_address(link->m_address)
        , m_connectionName(nextConnectionName())
        , m_heartbeat(new QTimer(this))
        , m_retry(new QTimer(this)) {
        m_heartbeat->setInterval(link->m_heartbeatMs);
        m_retry->setSingleShot(true);
        connect(m_heartbeat, &QTimer::timeout, this, &ServerLinkWorker::beat);
        connect(m_retry, &QTimer::timeout, this, &ServerLinkWorker::retry);
    }

    // A failed first attempt still schedules a retry, so the link keeps trying even though start()
    // reports the failure.
    bool begin(QString* error) {
        QString why;
        if (open(&why)) {
            m_heartbeat->start();
            return true;
        }
        *error = QStringLiteral("无法连接服务器 %1（%2）").arg(m_address.shown(), why);
        scheduleRetry(kFirstRetryMs);
        return false;
    }

    void end() {
        m_heartbeat->stop();
        m_retry->stop();
        drop();
    }

Q_SIGNALS:
    void lost(const QString& reason);
    void restored();
    void changed(const QString& table);

private:
    QSqlDatabase database() const { return QSqlDatabase::database(m_connectionName, false); }

    // The handle lives in an inner scope so that it is released before drop() removes the
    // connection. A connection counts as open only when all three steps succeed: opening,
    // subscribing to the channel, and the first clock reading.
    bool open(QString* why) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
            if (!db.isValid()) {
                *why = missingDriverMessage(QStringLiteral("QPSQL"));
            } else {
                const LedgerLocation& l = m_address.location;
                db.setHostName(l.path);
                db.setPort(l.port);
                db.setDatabaseName(l.databaseName);
                db.setUserName(l.userName);
                db.setPassword(l.password);
                db.setConnectOptions(m_address.connectOptions());
                if (!db.open()) {
                    *why = driverReason(db.lastError());
                } else if (!db.driver()->subscribeToNotification(changesChannel())) {
                    *why = QStringLiteral("无法收听服务器的变动：%1").arg(driverReason(db.driver()->lastError()));
                } else if (measureClock(db, why)) {
                    connect(db.driver(), &QSqlDriver::notification, this, &ServerLinkWorker::noticed);
                    m_link->m_connected = true;
                    return true;
                }
            }
        }
        drop();
        return false;
    }

    // Any path that leaves the connection unusable clears m_connected. When nothing was registered
    // under the name, there is nothing to close.
    void drop() {
        m_link->m_connected = false;
        if (!QSqlDatabase::contains(m_connectionName))
            return;
        {
            QSqlDatabase db = database();
            if (db.driver())
                disconnect(db.driver(), nullptr, this, nullptr);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }

    // The heartbeat's query is also the clock's reading: the server's now() against the middle of
    // the round trip on this machine's clock.
    bool measureClock(QSqlDatabase& db, QString* why) {
        QSqlQuery query(db);
        const qint64 sent = m_link->m_clock.now().toMSecsSinceEpoch();
        if (!query.exec(QStringLiteral("SELECT (extract(epoch FROM now()) * 1000)::bigint")) || !query.next()) {
            *why = driverReason(query.lastError());
            return false;
        }
        const qint64 received = m_link->m_clock.now().toMSecsSinceEpoch();
        // With sent 1000, received 1040 and a server time of 5020, the offset is 5020 − 1020 =
        // 4000 ms.
        m_link->m_clockOffsetMs = query.value(0).toLongLong() - (sent + received) / 2;
        return true;
    }

    void beat() {
        QString why;
        {
            // Released before drop(): a connection still held cannot be removed.
            QSqlDatabase db = database();
            if (db.isOpen() && measureClock(db, &why))
                return;
        }
        m_heartbeat->stop();
        drop();
        // The driver's first line says what happened; libpq's further lines only guess at why.
        const QString said = why.section(QLatin1Char('\n'), 0, 0).trimmed();
        Q_EMIT lost(
            QStringLiteral("与服务器的连接断了（%1）").arg(said.isEmpty() ? QStringLiteral("连接已关闭") : said));
        scheduleRetry(kFirstRetryMs);
    }

    void retry() {
        QString why;
        if (!open(&why)) {
            // Starting from 250 ms, the pauses are 500, 1000, 2000, 2000 … until a retry succeeds.
            scheduleRetry(std::min(m_retryMs * 2, kLongestRetryMs));
            return;
        }
        m_heartbeat->start();
        Q_EMIT restored();
    }

    void scheduleRetry(int milliseconds) {
        m_retryMs = milliseconds;
        m_retry->start(milliseconds);
    }

    // Only the changes channel is passed on; its payload names the table that changed.
    void noticed(const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
        if (name == changesChannel())
            Q_EMIT changed(payload.toString());
    }

    ServerLink* m_link;
    const ServerAddress m_address;
    const QString m_connectionName;
    QTimer* m_heartbeat;
    QTimer* m_retry;
    int m_retryMs = kFirstRetryMs;
};

ServerLink::ServerLink(const ServerAddress& address, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_address(address)
    , m_clock(clock) {
    m_thread.setObjectName(QStringLiteral("cuemora-link"));
}

// end() must run on the worker's thread, where the connection was made, so the destructor blocks
// until it has finished before stopping the thread and deleting the worker.
ServerLink::~ServerLink() {
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [this] { m_worker->end(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
    }
}

void ServerLink::setHeartbeatInterval(int milliseconds) {
    // The interval is never shorter than 10 ms, whatever the caller asks for.
    m_heartbeatMs = std::max(milliseconds, 10);
}

bool ServerLink::start(QString* error) {
    if (m_worker) {
        *error = QStringLiteral("已经连接过了");
        return false;
    }
    m_worker = new ServerLinkWorker(this);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &ServerLinkWorker::lost, this, &ServerLink::lost);
    connect(m_worker, &ServerLinkWorker::restored, this, &ServerLink::restored);
    connect(m_worker, &ServerLinkWorker::changed, this, &ServerLink::changed);
    m_thread.start();
    bool connected = false;
    QString why;
    // The call blocks until begin() returns, which is why capturing `connected` and `why` by
    // reference holds.
    QMetaObject::invokeMethod(
        m_worker, [&] { connected = m_worker->begin(&why); }, Qt::BlockingQueuedConnection);
    if (!connected)
        *error = why;
    return connected;
}

// The offset is written on the worker's thread; the atomic load lets any thread read it.
QDateTime ServerLink::serverNow() const {
    return m_clock.now().addMSecs(m_clockOffsetMs.load());
}

} // namespace cuemora

#include "server_link.moc"
