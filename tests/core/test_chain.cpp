/*
 * Starts three PostgreSQL servers, two rooms and one central, and drives the chain-room and
 * chain-central commands of the program at CUEMORA_GRID_TOOL as a child process, checking exit
 * codes and printed text. The slots run in declaration order and build on one another.
 * preparesTheRooms opens the per-room writers that the later slots use, and carriesBothRoomsRows
 * subscribes the central server and opens the reader. The last two slots stop and restart the
 * central server while the rooms keep writing. caughtUp judges completeness: it polls until
 * per-table row counts and hashes of each room's rows match on the room and on the central server.
 */
#include "ledger/ledger_database.h"
#include "ledger/server_schema.h"
#include "support/postgres_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace cuemora;

namespace {

// Result of one tool run: the exit code, or -1 when the process crashed or did not finish, and the
// tool's merged output.
struct Tool {
    int code = -1;
    QString output;
};

Tool runTool(const QStringList& arguments) {
    QProcess process;
    // Merging stdout and stderr lets one readAll return error and normal text together, so a test
    // can search both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CUEMORA_GRID_TOOL), arguments);
    Tool tool;
    // Each run is capped at 60 seconds. On timeout the process is killed and waited for, and the
    // code stays -1 so any expected code fails.
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        tool.output = QStringLiteral("did not finish");
        return tool;
    }
    // A crash gives -1 instead of whatever exitCode reports, so it cannot pass for an expected
    // code such as 0.
    tool.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    tool.output = QString::fromUtf8(process.readAll());
    return tool;
}

} // namespace

// The chain: two room servers publish their live state and a central server follows both, through
// the central server's being away. Servers as the tests of the room's database start them.
class TestChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Room A starts as any room server does; B already has logical replication on.
        m_roomB.setServerOptions({QStringLiteral("wal_level=logical")});
        QString why;
        // All three servers are needed by every later slot, so a failed start stops the case and
        // shows its reason.
        QVERIFY2(m_roomA.start(&why), qPrintable(why));
        QVERIFY2(m_roomB.start(&why), qPrintable(why));
        QVERIFY2(m_central.start(&why), qPrintable(why));
    }

    // The connections are closed here while the servers are still running.
    void cleanupTestCase() {
        m_writers[0].reset();
        m_writers[1].reset();
        m_reader.reset();
    }

    // The room side: the first run switches logical replication on and asks for a restart; after
    // it the publication is made. Running it again changes nothing and succeeds.
    void preparesTheRooms() {
        Tool first = runTool({QStringLiteral("chain-room"), m_roomA.url(), QStringLiteral("64MB")});
        // Exit code 3 and a restart notice mark the first run on A, whose wal_level was not yet
        // logical; that setting takes effect only after the restart that follows.
        QVERIFY2(first.code == 3, qPrintable(first.output));
        QVERIFY2(first.output.contains(QStringLiteral("重新启动")), qPrintable(first.output));
        QString why;
        QVERIFY2(m_roomA.shutDown(&why), qPrintable(why));
        QVERIFY2(m_roomA.start(&why), qPrintable(why));
        // Two further runs after the restart must both exit with 0, showing the command can be
        // repeated.
        for (int k = 0; k < 2; ++k) {
            const Tool again = runTool({QStringLiteral("chain-room"), m_roomA.url(), QStringLiteral("64MB")});
            QVERIFY2(again.code == 0, qPrintable(again.output));
        }
        // With no size argument, B ends with a 2GB slot limit, checked below, while A keeps the
        // 64MB it was given.
        const Tool b = runTool({QStringLiteral("chain-room"), m_roomB.url()});
        QVERIFY2(b.code == 0, qPrintable(b.output));
        QVERIFY2(b.output.contains(QStringLiteral("cuemora_chain")), qPrintable(b.output));

        for (int k = 0; k < 2; ++k) {
            // These writers stay open for the rest of the run; write, caughtUp and the later slots
            // reach them by index, 0 for A and 1 for B.
            m_writers[k] = std::make_unique<LedgerDatabase>();
            QCOMPARE(m_writers[k]->open((k == 0 ? m_roomA : m_roomB).location(), serverSchema()),
                     LedgerDatabase::OpenResult::Opened);
        }
        QCOMPARE(m_writers[0]->value(QStringLiteral("SELECT current_setting('max_slot_wal_keep_size')")).toString(),
                 QStringLiteral("64MB"));
        QCOMPARE(m_writers[1]->value(QStringLiteral("SELECT current_setting('max_slot_wal_keep_size')")).toString(),
                 QStringLiteral("2GB"));
        QCOMPARE(m_writers[0]->value(QStringLiteral("SELECT current_setting('wal_level')")).toString(),
                 QStringLiteral("logical"));
        // A size argument that is not a size exits with 1 and leaves B's limit unchanged.
        const Tool wrongSize = runTool({QStringLiteral("chain-room"), m_roomB.url(), QStringLiteral("lots")});
        QVERIFY2(wrongSize.code == 1, qPrintable(wrongSize.output));
        QCOMPARE(m_writers[1]->value(QStringLiteral("SELECT current_setting('max_slot_wal_keep_size')")).toString(),
                 QStringLiteral("2GB"));
    }

    void refusesWhatCannotBeARoom_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("told");
        // Room names must be lower case, and an empty name gets the same message.
        QTest::newRow("capital letters") << QStringList{QStringLiteral("Room-A")} << 1 << QStringLiteral("小写字母");
        QTest::newRow("empty name") << QStringList{QString()} << 1 << QStringLiteral("小写字母");
        // A non-postgresql address exits with 2. Every row also checks that the password part of
        // an address never shows in the output.
        QTest::newRow("bad room address") << QStringList{QStringLiteral("a"), QStringLiteral("mysql://x:hunter2@y/z")}
                                          << 2 << QStringLiteral("postgresql://");
        // A well-formed address pointing to a socket folder with no server exits with 1 and names
        // the room.
        QTest::newRow("room not there")
            << QStringList{QStringLiteral("a"), QStringLiteral("postgresql://postgres:hunter2@/postgres?host=/nowhere")}
            << 1 << QStringLiteral("无法订阅门店 a");
    }

    void refusesWhatCannotBeARoom() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, told);
        // Rows that give only a name get room A's address appended, so the name check runs against
        // a reachable room.
        if (arguments.size() == 1)
            arguments.append(m_roomA.url());
        const Tool tool = runTool(QStringList{QStringLiteral("chain-central"), m_central.url()} + arguments);
        QVERIFY2(tool.code == code, qPrintable(tool.output));
        QVERIFY2(tool.output.contains(told), qPrintable(tool.output));
        QVERIFY2(!tool.output.contains(QStringLiteral("hunter2")), qPrintable(tool.output));
    }

    // The room's user lacks a right the chain needs: chain-central names each one with the statement
    // that grants it, and subscribes nothing (before, it subscribed, could not read the room's id
    // and still ended with 0).
    void namesTheRightsARoomUserLacks_data() {
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("the three tables only")
            << QStringLiteral("ALTER ROLE chain_short REPLICATION;"
                              " GRANT SELECT ON room_sessions, room_takings, stock_movements TO chain_short")
            << QStringList{QStringLiteral("SELECT ON room_settings"), QStringLiteral("SELECT ON schema_steps")};
        QTest::newRow("no replication")
            << QStringLiteral("ALTER ROLE chain_short NOREPLICATION; GRANT SELECT ON room_sessions, room_takings,"
                              " stock_movements, room_settings, schema_steps TO chain_short")
            << QStringList{QStringLiteral("REPLICATION")};
    }

    void namesTheRightsARoomUserLacks() {
        QFETCH(QString, grants);
        QFETCH(QStringList, missing);
        LedgerDatabase& room = *m_writers[0];
        // A role left by a row that failed half-way goes first.
        if (room.value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'chain_short'")).toInt() == 1) {
            QVERIFY(room.run(QStringLiteral("DROP OWNED BY chain_short")));
            QVERIFY(room.run(QStringLiteral("DROP ROLE chain_short")));
        }
        QVERIFY(room.run(QStringLiteral("CREATE ROLE chain_short LOGIN")));
        // The grants are split on semicolons and run one at a time, so a failing statement shows
        // its own error.
        for (const QString& statement : grants.split(QLatin1Char(';')))
            QVERIFY2(room.run(statement), qPrintable(room.errorString()));
        // The address has no password and goes through A's socket folder, connecting as the
        // limited role.
        const QString address = QStringLiteral("postgresql://chain_short@/postgres?host=") + m_roomA.socketFolder();
        const Tool tool = runTool({QStringLiteral("chain-central"), m_central.url(), QStringLiteral("short"), address});
        // The two rows lack different rights, so the check below accepts either a GRANT statement
        // ending in the role or the REPLICATION statement.
        QVERIFY2(tool.code == 1, qPrintable(tool.output));
        for (const QString& right : missing)
            QVERIFY2(tool.output.contains(right), qPrintable(tool.output));
        QVERIFY2(tool.output.contains(QStringLiteral("没有订阅门店 short")), qPrintable(tool.output));
        // The statement to run is given whole, for the user of the address.
        QVERIFY2(tool.output.contains(QStringLiteral("TO chain_short;")) ||
                     tool.output.contains(QStringLiteral("ALTER ROLE chain_short REPLICATION;")),
                 qPrintable(tool.output));
        LedgerDatabase central;
        QCOMPARE(central.open(m_central.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        // Neither a subscription nor a chain_rooms row may be left behind on the central server.
        QCOMPARE(central.value(QStringLiteral("SELECT count(*) FROM pg_subscription")).toInt(), 0);
        QCOMPARE(central.value(QStringLiteral("SELECT count(*) FROM chain_rooms")).toInt(), 0);
        // The role is dropped so the next row starts without it.
        QVERIFY(room.run(QStringLiteral("DROP OWNED BY chain_short")));
        QVERIFY(room.run(QStringLiteral("DROP ROLE chain_short")));
    }

    // Rows of both rooms, those before the subscription and those after, reach the central server.
    void carriesBothRoomsRows() {
        // Ten checkouts per room exist before subscribing, so the initial copy is tested as well
        // as the live stream.
        write(0, QStringLiteral("before"), 10);
        write(1, QStringLiteral("before"), 10);
        for (const auto& [name, server] : {std::pair{QStringLiteral("a"), &m_roomA}, {QStringLiteral("b"), &m_roomB}}) {
            const Tool tool = runTool({QStringLiteral("chain-central"), m_central.url(), name, server->url()});
            QVERIFY2(tool.code == 0, qPrintable(tool.output));
        }
        openReader();
        // Each room's name is kept beside its id, read from the room's own server; a subscription
        // made before the names were kept gets its name when chain-central is run again.
        const auto namesKept = [this] {
            for (int k = 0; k < 2; ++k) {
                // Each room's id is read from its own room_settings and looked up on the central
                // server, which must map it to the name given on the command line.
                const QVariant id = m_writers[k]->value(QStringLiteral("SELECT value FROM room_settings"
                                                                       " WHERE name = 'room_id'"));
                if (m_reader->value(QStringLiteral("SELECT name FROM chain_rooms WHERE room_id = ?"), {id})
                        .toString() != (k == 0 ? QStringLiteral("a") : QStringLiteral("b")))
                    return false;
            }
            return true;
        };
        QVERIFY(namesKept());
        // Emptying chain_rooms stands for a subscription made before names were kept; the rerun
        // must report it is already subscribed and restore both names.
        QVERIFY(m_reader->run(QStringLiteral("DELETE FROM chain_rooms")));
        for (const auto& [name, server] : {std::pair{QStringLiteral("a"), &m_roomA}, {QStringLiteral("b"), &m_roomB}}) {
            const Tool again = runTool({QStringLiteral("chain-central"), m_central.url(), name, server->url()});
            QVERIFY2(again.code == 0 && again.output.contains(QStringLiteral("已经订阅")), qPrintable(again.output));
        }
        QVERIFY(namesKept());
        QVERIFY(caughtUp(30'000));

        // Twenty more checkouts per room, which must arrive within 10 seconds.
        write(0, QStringLiteral("live"), 20);
        write(1, QStringLiteral("live"), 20);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(caughtUp(10'000));
        qInfo("20 checkouts at each of two rooms reached the central server %lld ms after the last one",
              timer.elapsed());
        // Each room now has 10 + 20 = 30 checkouts with two takings lines each, so the central
        // server holds 2 × 30 × 2 = 120 rows.
        QCOMPARE(m_reader->value(QStringLiteral("SELECT count(*) FROM room_takings")).toInt(), 2 * 30 * 2);
    }

    // The central server stopped: the rooms go on, their WAL kept for it; restarted, it catches up
    // with every row once.
    void catchesUpAfterBeingAway() {
        // The reader is dropped first so no connection stays open to the server being stopped.
        m_reader.reset();
        QString why;
        QVERIFY2(m_central.shutDown(&why), qPrintable(why));
        write(0, QStringLiteral("away"), 500);
        write(1, QStringLiteral("away"), 500);
        // A checkout undone at a room while the central server was away is undone there too.
        QVERIFY(m_writers[0]->run(QStringLiteral("DELETE FROM room_takings WHERE op_key = 'away-7'")));
        // A wal_status of reserved shows that A's replication slot still keeps the WAL the central
        // server has not yet received.
        QCOMPARE(m_writers[0]->value(QStringLiteral("SELECT wal_status FROM pg_replication_slots")).toString(),
                 QStringLiteral("reserved"));

        QElapsedTimer timer;
        timer.start();
        QVERIFY2(m_central.start(&why), qPrintable(why));
        const qint64 started = timer.elapsed();
        openReader();
        QVERIFY(caughtUp(60'000));
        qInfo("central server restarted in %lld ms, then caught up with 2 x 500 checkouts in %lld ms", started,
              timer.elapsed() - started);
        // 30 + 500 = 530 checkouts per room with two lines each, minus the two lines of away-7
        // deleted at A: 2 × 530 × 2 − 2 = 2118. The distinct count shows that no row arrived
        // twice.
        QCOMPARE(m_reader->value(QStringLiteral("SELECT count(*) FROM room_takings")).toInt(), 2 * 530 * 2 - 2);
        QCOMPARE(
            m_reader->value(QStringLiteral("SELECT count(DISTINCT (room_id, op_key, line)) FROM room_takings")).toInt(),
            2 * 530 * 2 - 2);
    }

    // A central server away for longer than the bound lets: the room drops the WAL it kept and goes
    // on; the central server copies that room again as the README says (drop its subscription,
    // delete its rows, chain-central again) and then holds every row once.
    void copiesARoomAgainAfterTheBound() {
        // A's bound is lowered to 1MB so the WAL switches below can exceed it.
        const Tool bound = runTool({QStringLiteral("chain-room"), m_roomA.url(), QStringLiteral("1MB")});
        QVERIFY2(bound.code == 0, qPrintable(bound.output));
        m_reader.reset();
        QString why;
        QVERIFY2(m_central.shutDown(&why), qPrintable(why));
        LedgerDatabase& room = *m_writers[0];
        // Three small batches, each followed by a WAL segment switch, and then a checkpoint push
        // the slot past 1MB, so its WAL is removed and wal_status becomes lost.
        for (int k = 0; k < 3; ++k) {
            write(0, QStringLiteral("past-bound-%1").arg(k), 5);
            QVERIFY(room.value(QStringLiteral("SELECT pg_switch_wal()")).isValid());
        }
        QVERIFY2(room.run(QStringLiteral("CHECKPOINT")), qPrintable(room.errorString()));
        QCOMPARE(room.value(QStringLiteral("SELECT wal_status FROM pg_replication_slots")).toString(),
                 QStringLiteral("lost"));
        write(0, QStringLiteral("after-bound"), 5);
        write(1, QStringLiteral("after-bound"), 5);

        QVERIFY2(m_central.start(&why), qPrintable(why));
        openReader();
        // Recovery for a lost slot: drop A's subscription, delete A's rows from the three tables,
        // then subscribe again so the initial copy brings back everything.
        QVERIFY2(m_reader->run(QStringLiteral("DROP SUBSCRIPTION cuemora_room_a")),
                 qPrintable(m_reader->errorString()));
        for (const char* table : {"room_sessions", "room_takings", "stock_movements"})
            QVERIFY(m_reader->run(QStringLiteral("DELETE FROM %1 WHERE room_id = 'a'").arg(QLatin1String(table))));
        const Tool again =
            runTool({QStringLiteral("chain-central"), m_central.url(), QStringLiteral("a"), m_roomA.url()});
        QVERIFY2(again.code == 0, qPrintable(again.output));
        QVERIFY(caughtUp(30'000));
        // A now has 530 + 15 (three batches of 5) + 5 = 550 checkouts with two lines each, minus
        // away-7's two: 1098 rows.
        QCOMPARE(m_reader->value(QStringLiteral("SELECT count(*) FROM room_takings WHERE room_id = 'a'")).toInt(),
                 (530 + 15 + 5) * 2 - 2);
    }

private:
    // `count` checkouts at a room: a session opened and closed, two lines of takings and a bottle
    // sold, each checkout one transaction as at a counter.
    void write(int room, const QString& prefix, int count) {
        LedgerDatabase& db = *m_writers[room];
        const QString id = room == 0 ? QStringLiteral("a") : QStringLiteral("b");
        for (int k = 0; k < count; ++k) {
            // Keys run prefix-0, prefix-1 and so on, so away-7 is the eighth checkout of the away
            // batch, the one deleted later.
            const QString key = QStringLiteral("%1-%2").arg(prefix).arg(k);
            // The four statements share one transaction; the && chain makes the lambda return
            // false at the first failing statement, and done carries inTransaction's result.
            const bool done = db.inTransaction([&] {
                const QVariant session = db.value(
                    QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_counter, open_key)"
                                   " VALUES (?, ?, 'desk', ?) RETURNING id"),
                    {id, k % 12 + 1, key});
                return session.isValid() &&
                       db.run(QStringLiteral("UPDATE room_sessions SET closed_at = now(), closed_counter = 'desk',"
                                             " checkout_key = ?, time_fen = 1200, goods_fen = 500, paid_fen = 1700"
                                             " WHERE room_id = ? AND id = ?"),
                              {key, id, session}) &&
                       db.run(QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind,"
                                             " table_number, session_id, amount_fen) VALUES"
                                             " (?, ?, 1, '2026-12-13', 'time', ?, ?, 1200),"
                                             " (?, ?, 2, '2026-12-13', 'goods', ?, ?, 500)"),
                              {id, key, k % 12 + 1, session, id, key, k % 12 + 1, session}) &&
                       db.run(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key, session_id)"
                                             " VALUES (?, '可乐', -1, ?, ?)"),
                              {id, key, session});
            });
            QVERIFY2(done, qPrintable(db.errorString()));
        }
    }

    void openReader() {
        m_reader = std::make_unique<LedgerDatabase>();
        QCOMPARE(m_reader->open(m_central.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
    }

    // Every row of a room's three tables, as one text.
    static QString fingerprint(LedgerDatabase& db, const QString& room) {
        QString all;
        for (const char* table : {"room_sessions", "room_takings", "stock_movements"}) {
            // For each table this gives the row count and an md5 of all rows as text, ordered by
            // id; coalesce gives an empty hash when the room has no rows, so two empty rooms still
            // compare equal.
            all += db.value(QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER BY"
                                           " t.id)), '') FROM %1 t WHERE room_id = ?")
                                .arg(QLatin1String(table)),
                            {room})
                       .toString() +
                   QLatin1Char(' ');
        }
        // For a room with 30 checkouts the result reads "30:hash 60:hash 30:hash ", one part for
        // each of sessions, takings and stock.
        return all;
    }

    // The central server holds exactly the rows of both rooms.
    bool caughtUp(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        QString a;
        QString b;
        while (timer.elapsed() < timeoutMs) {
            // The room fingerprints are taken again on each pass, and the loop polls every 5 ms
            // until the central copies match both rooms.
            a = fingerprint(*m_writers[0], QStringLiteral("a"));
            b = fingerprint(*m_writers[1], QStringLiteral("b"));
            if (fingerprint(*m_reader, QStringLiteral("a")) == a && fingerprint(*m_reader, QStringLiteral("b")) == b)
                return true;
            QTest::qSleep(5);
        }
        // On timeout, the last fingerprints and the tail of the central server's log are written
        // out to explain the failure.
        qWarning() << "rooms:" << a << b << "central:" << fingerprint(*m_reader, QStringLiteral("a"))
                   << fingerprint(*m_reader, QStringLiteral("b")) << m_central.log().right(2000);
        return false;
    }

    PostgresServer m_roomA;
    PostgresServer m_roomB;
    PostgresServer m_central;
    // Index 0 is room A and index 1 is room B, matching write's room argument.
    std::unique_ptr<LedgerDatabase> m_writers[2];
    std::unique_ptr<LedgerDatabase> m_reader;
};

QTEST_GUILESS_MAIN(TestChain)
#include "test_chain.moc"
