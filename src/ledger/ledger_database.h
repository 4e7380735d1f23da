#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSqlQuery;

namespace cuemora {

// Where the room's database lives: the embedded file of the data directory (the default), or a
// PostgreSQL server of the room's own, which several counters can share.
struct LedgerLocation {
    enum class Engine { SQLite, PostgreSQL };
    Engine engine = Engine::SQLite;
    // SQLite: the database file. PostgreSQL: the host, or the folder of its Unix socket.
    QString path;
    int port = 5432;
    QString databaseName;
    QString userName;
    QString password;
    // PostgreSQL: libpq's settings of the connection (Qt's connect options); empty for a 10 s
    // connect timeout alone.
    QString connectOptions;

    static LedgerLocation sqliteFile(const QString& path);
};

// One step of the schema: its statements run in one transaction, and its name is recorded in
// "schema_steps" with them, so a step is either wholly in a database or not at all. Names are
// "subject.N" ("payments.1"): each part of the program appends its own steps to the list of
// ledger_schema.cpp, and never changes a step that has shipped.
struct SchemaStep {
    QString name;
    QStringList statements;
};

// The one connection to the room's database, and the only code that speaks SQL to it (the books of
// payments and members build their statements through it). The same statements run on SQLite and on
// PostgreSQL: only the column of an automatic row number differs, written "{id}" in a statement.
//
// On SQLite the file runs in WAL mode with synchronous FULL: a committed transaction is on the disk
// before commit() returns, so a payment that was told done survives a power cut.
class LedgerDatabase {
public:
    enum class OpenResult {
        Opened,   // connected; migrate() brings the schema up to date
        SetAside, // the file was damaged, was renamed beside itself and a new one begun
        Refused,  // a database of a newer program, or one that cannot be reached: left untouched
    };

    LedgerDatabase();
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase&) = delete;
    LedgerDatabase& operator=(const LedgerDatabase&) = delete;

    // "cuemora.db" in the data directory: a plain name, easily typed after `sqlite3` on any system.
    static QString fileName();

    // Connects. A SQLite file that is not a database, or fails its quick check, is moved aside
    // ("cuemora.db.无法读取1", with its WAL beside it under the same name) and a new one begun;
    // notice() then says so in the operator's words. A database that holds schema steps this program
    // does not know was made by a newer program: it is refused and never changed, and notice() says
    // why. The steps are `steps` (the program's own list by default).
    OpenResult open(const LedgerLocation& location, const QList<SchemaStep>& steps);
    OpenResult open(const LedgerLocation& location);
    // Connects and reads nothing of the schema: for a look at what a user may do on a database whose
    // tables it is perhaps not allowed to read (open() reads the steps). Statements run; there are no
    // steps to migrate. False, with the reason in errorString(), when it cannot connect.
    bool connectOnly(const LedgerLocation& location);
    // Runs every step not yet in the database, in the list's order, each in its own transaction.
    // False, with the reason in errorString(), when a step failed (the database keeps the steps
    // before it).
    bool migrate();
    void close();

    bool isOpen() const { return m_open; }
    LedgerLocation::Engine engine() const { return m_location.engine; }
    // What the operator must be told about the opening (a file set aside, a newer database), or empty.
    const QString& notice() const { return m_notice; }
    const QString& errorString() const { return m_error; }
    // The database driver's own words (often English) of the last error any database of this
    // thread met: errorString() tells the operator, this goes to the operations log beside it.
    static QString driverText();
    // The names of the schema steps the database holds, in the order they were made.
    QStringList appliedSteps();

    // A consistent copy of the whole database into `path` (replaced when it exists), made while the
    // program keeps using it: SQLite's VACUUM INTO, which reads one snapshot of the database inside
    // a transaction. A plain copy of the file could catch a half-written page, or miss the pages
    // that are still in the WAL. PostgreSQL is backed up by its own server's tools: false.
    bool backUpTo(const QString& path, QString* error);

    // --- Statements: for the books of this folder ---------------------------------------------------

    // Runs `work` inside one transaction; commits when it returns true, else rolls back. False when
    // the work or the commit failed (errorString() says why).
    bool inTransaction(const std::function<bool()>& work);
    // A query prepared on this connection, "{id}" written for this engine; execution errors are
    // recorded by exec() below.
    QSqlQuery prepare(const QString& statement);
    // Executes the prepared query with the values bound in order. False, with the reason, on error.
    bool exec(QSqlQuery& query, const QVariantList& values = {});
    // One statement with no result rows.
    bool run(const QString& statement, const QVariantList& values = {});
    // One statement with no result rows, committed as the operations log writes its line: handed to
    // the system at once, not waited onto the disk. For the records kept beside the log's lines (the
    // desk's events), which cost no money when a power cut takes the last of them: waiting for the
    // disk at every refusal would hold up the desk as long as the disk takes. A crash of the program
    // loses nothing, and the next commit that does wait takes these rows onto the disk with it.
    // Inside inTransaction() it is a statement of that transaction, committed as the transaction is.
    bool runUnflushed(const QString& statement, const QVariantList& values = {});
    // The first column of the first row, or an invalid QVariant when there is none or on error.
    QVariant value(const QString& statement, const QVariantList& values = {});
    void setError(const QString& error) { m_error = error; }

    // The connection's name, for the tests that look at the database directly.
    const QString& connectionName() const { return m_connectionName; }

private:
    bool connect();
    bool checkSQLiteFile(QString* why);
    bool setAsideSQLiteFile(QString* asideName);
    bool ensureStepTable();
    QString forEngine(const QString& statement) const;

    // On SQLite: synchronous FULL again after runUnflushed(). False only when the connection would
    // not take it back: then no transaction runs until it does (restoreFlush()).
    bool restoreFlush();

    LedgerLocation m_location;
    QList<SchemaStep> m_steps;
    bool m_inTransaction = false;
    bool m_flushRelaxed = false;
    QString m_connectionName;
    QString m_notice;
    QString m_error;
    bool m_open = false;
};

// "没有数据库驱动 QPSQL（…）": Qt cannot load the SQL driver DRIVER, with what to do about it on this system.
QString missingDriverMessage(const QString& driver);

} // namespace cuemora
