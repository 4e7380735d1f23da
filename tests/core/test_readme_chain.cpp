#include "ledger/ledger_database.h"
#include "ledger/server_schema.h"
#include "support/postgres_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace cuemora;

namespace {

// The shell blocks of the README's chain commands, in their order: those between the words that
// open them and the table of settings that follows.
QStringList readmeChainBlocks(QString* why) {
    QFile file(QStringLiteral(CUEMORA_README));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("The commands, as root on Debian"));
    const qsizetype to = text.indexOf(QStringLiteral("| Setting | Where |"), from);
    if (from < 0 || to < 0) {
        *why = QStringLiteral("the README's chain commands are not where this test looks");
        return {};
    }
    QStringList blocks;
    static const QRegularExpression block(QStringLiteral("```sh\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(text.mid(from, to - from)); match.hasNext();)
        blocks.append(match.next().captured(1));
    return blocks;
}

int freeTcpPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

// The README's commands that set up a chain, run as they stand against servers of the test's own: a
// room server that asks for passwords over TCP, as a room's does on its network, and a central one.
// Only the machines' addresses are swapped for the test servers' (the room's 10.0.0.11 for
// 127.0.0.1 and its port, the socket folder /var/run/postgresql for each server's own), and the
// password prompts are answered on standard input. `runuser -u postgres --` runs the command as
// the user postgres, as on a real server, with the test's folder as that user's home (its
// ~/.pgpass), never the machine's own.
class TestReadmeChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_roomPort = freeTcpPort();
        QVERIFY(m_roomPort > 0);
        m_room.setServerOptions({QStringLiteral("wal_level=logical")});
        m_room.listenOnTcp(m_roomPort);
        // The central server's subscriptions find the room's password where chain-central does:
        // in the password file of the home the commands run with.
        m_passFile = m_home.filePath(QStringLiteral(".pgpass"));
        qputenv("PGPASSFILE", QFile::encodeName(m_passFile));
        QString why;
        QVERIFY2(m_room.start(&why), qPrintable(why));
        QVERIFY2(m_central.start(&why), qPrintable(why));
        if (::geteuid() == 0)
            QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_home.path()}) == 0);

        // The room server as the room's part of the README leaves it: the database room, its schema.
        LedgerDatabase server;
        QCOMPARE(server.open(m_room.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY2(server.run(QStringLiteral("CREATE DATABASE room")), qPrintable(server.errorString()));
        LedgerLocation room = m_room.location();
        room.databaseName = QStringLiteral("room");
        QCOMPARE(m_roomDb.open(room, serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY2(m_roomDb.migrate(), qPrintable(m_roomDb.errorString()));
    }

    void runsTheReadmesCommands() {
        QString why;
        const QStringList blocks = readmeChainBlocks(&why);
        QVERIFY2(blocks.size() == 3, qPrintable(why + QStringLiteral(" blocks: %1").arg(blocks.size())));
        // The room's server, then the central server's two.
        runBlock(blocks[0], m_room, QStringLiteral("secret\nsecret\n"));
        QCOMPARE(m_roomDb.value(QStringLiteral("SELECT count(*) FROM pg_publication WHERE pubname = 'cuemora_chain'"))
                     .toInt(),
                 1);
        runBlock(blocks[1], m_central, QStringLiteral("ownerpw\nownerpw\n"));
        QFileInfo passFile(m_passFile);
        QVERIFY2(passFile.exists(), qPrintable(m_passFile));
        QCOMPARE(passFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        runBlock(blocks[2], m_central, QString());

        // The room is followed under its name, and the owner's user reads what the view reads.
        LedgerLocation chain = m_central.location();
        chain.databaseName = QStringLiteral("chain");
        LedgerDatabase central;
        QCOMPARE(central.open(chain, serverSchema()), LedgerDatabase::OpenResult::Opened);
        const QString roomId =
            m_roomDb.value(QStringLiteral("SELECT value FROM room_settings WHERE name = 'room_id'")).toString();
        QVERIFY(!roomId.isEmpty());
        QCOMPARE(central.value(QStringLiteral("SELECT name FROM chain_rooms WHERE room_id = ?"), {roomId}).toString(),
                 QStringLiteral("shop1"));
        QCOMPARE(
            central.value(QStringLiteral("SELECT count(*) FROM pg_subscription WHERE subname = 'cuemora_room_shop1'"))
                .toInt(),
            1);

        // A checkout at the room reaches the central server through the subscription, whose
        // connection gave the password from the password file.
        const bool done = m_roomDb.inTransaction([&] {
            const QVariant session = m_roomDb.value(
                QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_counter, open_key)"
                               " VALUES (?, 1, 'desk', 'readme-1') RETURNING id"),
                {roomId});
            return session.isValid() &&
                   m_roomDb.run(QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind,"
                                               " table_number, session_id, amount_fen) VALUES"
                                               " (?, 'readme-1', 1, '2026-12-13', 'time', 1, ?, 1200)"),
                                {roomId, session});
        });
        QVERIFY2(done, qPrintable(m_roomDb.errorString()));
        QElapsedTimer timer;
        timer.start();
        while (central.value(QStringLiteral("SELECT count(*) FROM room_takings WHERE op_key = 'readme-1'")).toInt() !=
                   1 &&
               timer.elapsed() < 30'000)
            QTest::qWait(20);
        QVERIFY2(central.value(QStringLiteral("SELECT count(*) FROM room_takings WHERE op_key = 'readme-1'")).toInt() ==
                     1,
                 qPrintable(m_central.log().right(3000)));

        LedgerLocation owner = chain;
        owner.userName = QStringLiteral("owner");
        LedgerDatabase asOwner;
        QCOMPARE(asOwner.open(owner, serverSchema()), LedgerDatabase::OpenResult::Opened);
        for (const char* table :
             {"room_takings", "room_sessions", "stock_movements", "room_tables", "chain_rooms", "schema_steps"})
            QVERIFY2(asOwner.value(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).isValid(),
                     qPrintable(asOwner.errorString()));
    }

private:
    // One block of the README, through bash with `set -e`, the machine's addresses swapped for the
    // test server's; `input` answers its password prompts.
    void runBlock(QString block, const PostgresServer& server, const QString& input) {
        block.replace(QStringLiteral("10.0.0.11:5432"), QStringLiteral("127.0.0.1:%1").arg(m_roomPort));
        block.replace(QStringLiteral("10.0.0.11"), QStringLiteral("127.0.0.1:%1").arg(m_roomPort));
        block.replace(QStringLiteral("host=/var/run/postgresql"),
                      QStringLiteral("host=%1&port=%2").arg(server.socketFolder()).arg(server.port()));
        const QString prelude = QStringLiteral(
            "set -e\n"
            "runuser() {\n"
            "    [ \"$1 $2 $3\" = '-u postgres --' ] || { echo \"runuser $*: not as the README writes it\" >&2; return "
            "2; }\n"
            "    shift 3\n"
            "    if [ \"$(id -u)\" = 0 ]; then command runuser -u postgres -- env HOME=\"$TEST_HOME\" \"$@\";\n"
            "    else env HOME=\"$TEST_HOME\" \"$@\"; fi\n"
            "}\n");
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEST_HOME"), m_home.path());
        env.insert(QStringLiteral("PGHOST"), server.socketFolder());
        env.insert(QStringLiteral("PGPORT"), QString::number(server.port()));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
        env.insert(QStringLiteral("PGPASSFILE"), m_passFile);
        env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(CUEMORA_GRID_TOOL)).absolutePath() +
                                               QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        shell.setProcessEnvironment(env);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        // setsid: no terminal, so that the password prompts read their answers from standard input.
        shell.start(QStringLiteral("setsid"), {QStringLiteral("bash"), QStringLiteral("-c"), prelude + block});
        QVERIFY(shell.waitForStarted());
        shell.write(input.toUtf8());
        shell.closeWriteChannel();
        QVERIFY2(shell.waitForFinished(120'000), "the README's commands did not finish");
        const QString output = QString::fromUtf8(shell.readAll());
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1:\n%2\n---\n%3").arg(shell.exitCode()).arg(output, block)));
        qInfo("%s", qPrintable(output.trimmed()));
    }

    QTemporaryDir m_home;
    QString m_passFile;
    int m_roomPort = 0;
    PostgresServer m_room;
    PostgresServer m_central;
    LedgerDatabase m_roomDb;
};

QTEST_GUILESS_MAIN(TestReadmeChain)
#include "test_readme_chain.moc"
