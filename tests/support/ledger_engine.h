#pragma once

#include "ledger/ledger_database.h"
#include "support/postgres_server.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace cuemora {

// The room's database for the tests of the layer on either engine: SQLite in a folder of the
// test's own, or, with CUEMORA_LEDGER_ENGINE=postgresql, a PostgreSQL server that the test starts
// itself. Each test function begins with an empty database.
class LedgerEngine {
public:
    bool postgres() const { return m_postgres; }

    // Once, from initTestCase. A machine whose server does not start fails here: these tests never
    // pass unrun.
    bool start(QString* why) {
        m_postgres = qEnvironmentVariable("CUEMORA_LEDGER_ENGINE") == QLatin1String("postgresql");
        if (!m_postgres)
            return true;
        m_server = std::make_unique<PostgresServer>();
        return m_server->start(why);
    }

    // From init: a fresh folder and, on PostgreSQL, an empty database, emptied past the layer,
    // which would refuse a database with steps it does not know.
    bool reset(QString* why) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            *why = m_dir->errorString();
            return false;
        }
        if (!m_postgres)
            return true;
        return m_server->empty(why);
    }

    LedgerLocation location() const {
        if (!m_postgres)
            return LedgerLocation::sqliteFile(filePath(LedgerDatabase::fileName()));
        return m_server->location();
    }

    // The test function's own folder, and a file in it.
    QString folder() const { return m_dir->path(); }
    QString filePath(const QString& name) const { return m_dir->filePath(name); }

    // A database opened and brought up to date, for the tests of the books.
    std::unique_ptr<LedgerDatabase> openMigrated() const {
        auto db = std::make_unique<LedgerDatabase>();
        if (db->open(location()) != LedgerDatabase::OpenResult::Opened || !db->migrate())
            qWarning() << "open:" << db->notice() << db->errorString();
        return db;
    }

private:
    bool m_postgres = false;
    std::unique_ptr<PostgresServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace cuemora
