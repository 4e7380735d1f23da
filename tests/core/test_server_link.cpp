#include "ledger/ledger_database.h"
#include "ledger/server_link.h"
#include "ledger/server_schema.h"
#include "support/postgres_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace cuemora;

namespace {

ServerAddress addressOf(const PostgresServer& server) {
    ServerAddress address;
    address.location = server.location();
    return address;
}

// The desk's clock set wrong by a shift that the test changes while the link's thread reads it.
class ShiftedClock : public Clock {
public:
    explicit ShiftedClock(qint64 shiftMs)
        : m_shiftMs(shiftMs) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_shiftMs.load()); }
    qint64 steadyMs() const override { return 0; }
    void setShift(qint64 shiftMs) { m_shiftMs = shiftMs; }

private:
    std::atomic<qint64> m_shiftMs;
};

qint64 percentile(QList<qint64> values, int percent) {
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min<qsizetype>(values.size() - 1, (values.size() * percent) / 100);
    return values.at(index);
}

} // namespace

// The link of a counter to its room server, against a server the test starts, kills and starts again.
class TestServerLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
        m_writer = std::make_unique<LedgerDatabase>();
        QCOMPARE(m_writer->open(addressOf(m_server).location, serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY2(m_writer->migrate(), qPrintable(m_writer->errorString()));
        QCOMPARE(m_writer->appliedSteps().mid(m_writer->appliedSteps().size() - 3),
                 QStringList({QStringLiteral("live.1"), QStringLiteral("live.2"), QStringLiteral("chain.1")}));
    }

    void cleanupTestCase() { m_writer.reset(); }

    // Each statement of another connection that changes the live state wakes the link once, naming
    // the table; what never committed wakes nobody.
    void announcesEachChange_data() {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QStringList>("announced");

        const QString openTable =
            QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_counter, open_key)"
                           " VALUES ('r', 7, 'desk', 'open-7')");
        QTest::newRow("a table opened") << QStringList{openTable} << true
                                        << QStringList{QStringLiteral("room_sessions")};
        QTest::newRow("a table closed") << QStringList{QStringLiteral(
                                               "UPDATE room_sessions SET closed_at = now() WHERE table_number = 7")}
                                        << true << QStringList{QStringLiteral("room_sessions")};
        QTest::newRow("nothing matched") << QStringList{QStringLiteral(
                                                "UPDATE room_sessions SET closed_at = now() WHERE table_number = -1")}
                                         << true << QStringList{QStringLiteral("room_sessions")};
        QTest::newRow("a sale")
            << QStringList{QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind, amount_fen)"
                                          " VALUES ('r', 'sale-1', 1, '2026-12-13', 'cash', 500)"),
                           QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                          " VALUES ('r', '可乐', -1, 'sale-1')")}
            << true << QStringList{QStringLiteral("room_takings"), QStringLiteral("stock_movements")};
        QTest::newRow("three rows of one table, one notice")
            << QStringList{QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                          " VALUES ('r', 'a', 5, 'in-1')"),
                           QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                          " VALUES ('r', 'b', 5, 'in-1'), ('r', 'c', 5, 'in-1')")}
            << true << QStringList{QStringLiteral("stock_movements")};
        QTest::newRow("rolled back") << QStringList{QStringLiteral(
                                            "INSERT INTO room_sessions (room_id, table_number, opened_counter,"
                                            " open_key) VALUES ('r', 8, 'desk', 'open-8')")}
                                     << false << QStringList{};
        QTest::newRow("another table") << QStringList{QStringLiteral("INSERT INTO room_settings VALUES ('x', 'y')")}
                                       << true << QStringList{};
    }

    void announcesEachChange() {
        QFETCH(QStringList, statements);
        QFETCH(bool, committed);
        QFETCH(QStringList, announced);
        SystemClock clock;
        ServerLink link(addressOf(m_server), clock);
        QString why;
        QVERIFY2(link.start(&why), qPrintable(why));
        QSignalSpy changed(&link, &ServerLink::changed);
        const bool done = m_writer->inTransaction([&] {
            for (const QString& statement : statements) {
                if (!m_writer->run(statement))
                    return false;
            }
            return committed;
        });
        QCOMPARE(done, committed);
        QVERIFY2(committed || m_writer->errorString().isEmpty(), qPrintable(m_writer->errorString()));
        // A marker after the statements: once it is in, every notice before it is in too.
        QVERIFY(m_writer->run(QStringLiteral("SELECT pg_notify(?, 'marker')"), {changesChannel()}));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(0).toString() == QLatin1String("marker"),
                                 5000);
        QStringList tables;
        for (const QList<QVariant>& signal : std::as_const(changed))
            tables.append(signal.at(0).toString());
        tables.removeLast();
        QCOMPARE(tables, announced);
        m_writer->run(QStringLiteral("DELETE FROM room_settings WHERE name = 'x'"));
    }

    // A change made on one connection reaches another link's changed() signal: the latency over
    // a few hundred changes, each a short transaction of its own as a counter's would be.
    void changesArriveQuickly() {
        SystemClock clock;
        ServerLink link(addressOf(m_server), clock);
        QString why;
        QVERIFY2(link.start(&why), qPrintable(why));
        QSignalSpy changed(&link, &ServerLink::changed);
        const int changes = 300;
        QList<qint64> latencies;
        QElapsedTimer timer;
        // The moment of arrival is taken by the signal itself: the spy's wait ends with it.
        connect(&link, &ServerLink::changed, this, [&] { latencies.append(timer.nsecsElapsed() / 1000); });
        for (int k = 0; k < changes; ++k) {
            timer.start();
            QVERIFY2(m_writer->run(QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind,"
                                                  " amount_fen) VALUES ('r', ?, 1, '2026-12-13', 'cash', 100)"),
                                   {QStringLiteral("latency-%1").arg(k)}),
                     qPrintable(m_writer->errorString()));
            QVERIFY(changed.wait(5000));
        }
        QCOMPARE(changed.size(), changes);
        QCOMPARE(latencies.size(), changes);
        qInfo("a change seen by another link: median %.2f ms, 99th percentile %.2f ms (%d changes)",
              percentile(latencies, 50) / 1000.0, percentile(latencies, 99) / 1000.0, changes);
    }

    // The offset of the server's clock is measured against the desk's: a counter whose clock is
    // years off still reads the server's time.
    void countsTimeByTheServersClock() {
        const qint64 years = qint64(10) * 365 * 24 * 3600 * 1000;
        ShiftedClock wrong(-years);
        ServerLink link(addressOf(m_server), wrong);
        QString why;
        QVERIFY2(link.start(&why), qPrintable(why));
        const QDateTime server = m_writer->value(QStringLiteral("SELECT now()")).toDateTime();
        QVERIFY(server.isValid());
        QVERIFY2(qAbs(link.serverNow().msecsTo(server)) < 2000,
                 qPrintable(link.serverNow().toString(Qt::ISODateWithMs) + QStringLiteral(" vs ") +
                            server.toString(Qt::ISODateWithMs)));
        QVERIFY2(qAbs(link.clockOffset() - years) < 2000, qPrintable(QString::number(link.clockOffset())));
        // The heartbeat measures it again: the desk's clock set right is followed.
        wrong.setShift(0);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(link.clockOffset()) < 2000, 3000);
        QVERIFY(qAbs(link.serverNow().msecsTo(QDateTime::currentDateTime())) < 2000);
    }

    // Killed at once and started again: the loss is told within about a heartbeat, the return after
    // the restart, and a change after it still arrives, because the link listens again.
    void followsTheServerThroughARestart() {
        SystemClock clock;
        ServerLink link(addressOf(m_server), clock);
        QString why;
        QVERIFY2(link.start(&why), qPrintable(why));
        QSignalSpy lost(&link, &ServerLink::lost);
        QSignalSpy restored(&link, &ServerLink::restored);
        QSignalSpy changed(&link, &ServerLink::changed);
        m_writer.reset();

        QElapsedTimer timer;
        timer.start();
        QVERIFY2(m_server.kill(&why), qPrintable(why));
        // pg_ctl returns once the server is gone, which takes a while on a busy machine: the loss is
        // counted from there, as the link cannot see it sooner than the server's death.
        const qint64 killed = timer.elapsed();
        QVERIFY(lost.wait(3000));
        const qint64 noticed = timer.elapsed();
        QVERIFY2(noticed - killed <= 2 * link.heartbeatInterval(), qPrintable(QString::number(noticed - killed)));
        QVERIFY(!link.isConnected());
        QVERIFY2(lost.first().at(0).toString().startsWith(QStringLiteral("与服务器的连接断了")),
                 qPrintable(lost.first().at(0).toString()));
        QTest::qWait(1500); // a few tries at reconnecting fail meanwhile, and are told once only
        QCOMPARE(lost.size(), 1);
        QCOMPARE(restored.size(), 0);

        timer.start();
        QVERIFY2(m_server.start(&why), qPrintable(why));
        const qint64 started = timer.elapsed();
        QVERIFY(restored.wait(5000));
        qInfo(
            "server killed (pg_ctl took %lld ms): lost() after %lld ms; restored() %lld ms after the restart finished",
            killed, noticed, timer.elapsed() - started);
        QVERIFY(link.isConnected());
        QCOMPARE(lost.size(), 1);

        m_writer = std::make_unique<LedgerDatabase>();
        QCOMPARE(m_writer->open(addressOf(m_server).location, serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY(m_writer->run(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                             " VALUES ('r', '茶', 3, 'after-restart')")));
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("stock_movements"));
    }

    // A server that is not there yet: start() says so and why, and the link gets through by itself
    // once the server is up.
    void getsThroughOnceTheServerIsUp() {
        PostgresServer later;
        ServerAddress address = addressOf(later);
        address.location.password = QStringLiteral("hunter2");
        SystemClock clock;
        ServerLink link(address, clock);
        QSignalSpy restored(&link, &ServerLink::restored);
        QString why;
        QVERIFY(!link.start(&why));
        QVERIFY2(why.startsWith(QStringLiteral("无法连接服务器 postgresql://postgres@/postgres?host=")),
                 qPrintable(why));
        QVERIFY(!why.contains(QStringLiteral("hunter2")));
        QVERIFY(!link.isConnected());
        QString failed;
        QVERIFY2(later.start(&failed), qPrintable(failed));
        QVERIFY(restored.wait(5000));
        QVERIFY(link.isConnected());
    }

private:
    PostgresServer m_server;
    std::unique_ptr<LedgerDatabase> m_writer;
};

QTEST_GUILESS_MAIN(TestServerLink)
#include "test_server_link.moc"
