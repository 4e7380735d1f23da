#pragma once

#include "ledger/ledger_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace cuemora {

// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, listening on a Unix
// socket in that folder and on no network port, stopped and removed with the object. A test can stop
// it (cleanly or at once) and start it again, on the same cluster and socket. The server will
// not run as root: under root (CI) its programs run as the user "postgres", who is given the folder.
// start() says why it could not start; a test must fail then, never pass without the server.
class PostgresServer {
public:
    PostgresServer() = default;
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    ~PostgresServer() { stop(); }

    // Settings of the server ("wal_level=logical"), each given as `-c` at every start; before start().
    void setServerOptions(const QStringList& settings) { m_settings = settings; }

    // The server listens on 127.0.0.1:`port` too, beside its socket (whose name then carries that
    // port), and asks every connection over TCP for a password (scram-sha-256), as a room's server
    // on its network does; the socket stays trusted, for the test's own connections. Before start().
    void listenOnTcp(int port) { m_tcpPort = port; }
    int port() const { return m_tcpPort > 0 ? m_tcpPort : 5432; }

    // Makes the cluster the first time, then starts the server; after stop(), kill() or shutDown() it
    // starts the same cluster again (after a kill, through the server's own crash recovery).
    bool start(QString* why) {
        if (m_running)
            return true;
        if (!m_initialized && !initialize(why))
            return false;
        // No TCP port, the socket in the folder, and no flushing: the server dies with the test.
        QString options =
            QStringLiteral("-k %1 -c listen_addresses= -c fsync=off -c full_page_writes=off").arg(m_dir.path());
        if (m_tcpPort > 0)
            options += QStringLiteral(" -c listen_addresses=127.0.0.1 -p %1").arg(m_tcpPort);
        for (const QString& setting : m_settings)
            options += QStringLiteral(" -c ") + setting;
        if (!run(program(QStringLiteral("pg_ctl")),
                 {QStringLiteral("-D"), dataPath(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("-o"), options,
                  QStringLiteral("start")},
                 why)) {
            *why += QStringLiteral("\n") + log();
            return false;
        }
        m_running = true;
        return true;
    }

    void stop() {
        QString why;
        kill(&why);
    }

    // The server dies at once, as in a power cut: its connections are cut without a word.
    bool kill(QString* why) { return halt(QStringLiteral("immediate"), why); }
    // A clean shutdown, as its service does it.
    bool shutDown(QString* why) { return halt(QStringLiteral("fast"), why); }

    bool running() const { return m_running; }
    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The folder of the socket: the "host" of a connection.
    QString socketFolder() const { return m_dir.path(); }

    // The server's own database as the superuser, as the room's database is told where it is, and as
    // a technician writes it for cuemora-grid.
    LedgerLocation location() const {
        LedgerLocation l;
        l.engine = LedgerLocation::Engine::PostgreSQL;
        l.path = socketFolder();
        l.databaseName = QStringLiteral("postgres");
        l.userName = QStringLiteral("postgres");
        l.port = port();
        return l;
    }
    QString url() const {
        return QStringLiteral("postgresql://postgres@/postgres?host=") + socketFolder() +
               (m_tcpPort > 0 ? QStringLiteral("&port=%1").arg(m_tcpPort) : QString());
    }

    // Empties that database past any schema of the program's (which would refuse a database holding
    // steps it does not know), so that each test begins on an empty one.
    bool empty(QString* why) const {
        const QString name = QStringLiteral("cleaning");
        bool emptied = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(socketFolder());
            db.setPort(port());
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("postgres"));
            QSqlQuery q(db);
            emptied = db.open() && q.exec(QStringLiteral("SET client_min_messages TO WARNING")) &&
                      q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) &&
                      q.exec(QStringLiteral("CREATE SCHEMA public"));
            if (!emptied)
                *why = db.lastError().text() + q.lastError().text();
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return emptied;
    }

private:
    bool initialize(QString* why) {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder: ") + m_dir.errorString();
            return false;
        }
        if (!QFile::exists(program(QStringLiteral("initdb")))) {
            *why = QStringLiteral("no %1 (package postgresql-15)").arg(program(QStringLiteral("initdb")));
            return false;
        }
        if (runsAsRoot()) {
            // The folder must be the postgres user's: initdb makes the cluster inside it.
            if (!run(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()}, why, false))
                return false;
        }
        if (!run(program(QStringLiteral("initdb")),
                 {QStringLiteral("-D"), dataPath(), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                  QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                 why))
            return false;
        if (m_tcpPort > 0) {
            // Written over initdb's: trust on the socket, a password over TCP (the replication
            // connections of a subscription included).
            QFile hba(QDir(dataPath()).filePath(QStringLiteral("pg_hba.conf")));
            if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                hba.write("local all all trust\n"
                          "host all all 127.0.0.1/32 scram-sha-256\n"
                          "host replication all 127.0.0.1/32 scram-sha-256\n") < 0) {
                *why = QStringLiteral("pg_hba.conf: ") + hba.errorString();
                return false;
            }
        }
        m_initialized = true;
        return true;
    }

    bool halt(const QString& mode, QString* why) {
        if (!m_running)
            return true;
        const bool halted = run(program(QStringLiteral("pg_ctl")),
                                {QStringLiteral("-D"), dataPath(), QStringLiteral("-m"), mode, QStringLiteral("-w"),
                                 QStringLiteral("stop")},
                                why);
        m_running = false;
        return halted;
    }

    static QString program(const QString& name) { return QStringLiteral("/usr/lib/postgresql/15/bin/") + name; }
    QString dataPath() const { return m_dir.filePath(QStringLiteral("data")); }

    // The tests that start a server run on the Unix systems only; on Windows nobody is root here.
    static bool runsAsRoot() {
#ifdef Q_OS_WIN
        return false;
#else
        return ::geteuid() == 0;
#endif
    }

    bool run(const QString& command, const QStringList& arguments, QString* why, bool asPostgres = true) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (asPostgres && runsAsRoot())
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), command} +
                              arguments);
        else
            process.start(command, arguments);
        // Generous: the machine is shared with whole builds.
        if (!process.waitForFinished(180'000)) {
            *why = QStringLiteral("%1 did not finish: %2").arg(command, process.errorString());
            process.kill();
            process.waitForFinished();
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *why = QStringLiteral("%1 failed (%2): %3")
                       .arg(command, QString::number(process.exitCode()), QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QStringList m_settings;
    int m_tcpPort = 0;
    bool m_initialized = false;
    bool m_running = false;
};

} // namespace cuemora
