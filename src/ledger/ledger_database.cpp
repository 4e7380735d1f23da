#include "ledger/ledger_database.h"

#include "common/plain_file.h"
#include "common/platform.h"
#include "ledger/ledger_schema.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace cuemora {

namespace {

QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("cuemora-ledger-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString driverName(LedgerLocation::Engine engine) {
    return engine == LedgerLocation::Engine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

// The driver's own words of the last error, for the operations log (see LedgerDatabase::driverText).
thread_local QString t_driverText;

// The SQLite result codes the desk meets, in the operator's words; the driver's English is kept
// for the log. Anything else is told as the driver said it.
QString sqliteReason(int code) {
    switch (code & 0xff) {
    case 1: // SQLITE_ERROR: a table or a column missing or damaged
        return QStringLiteral("数据库的表不完整或已损坏");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("数据库正被另一个程序占用");
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库文件不能写入");
    case 10: // SQLITE_IOERR
        return QStringLiteral("读写数据库文件时出错");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("数据库文件已损坏");
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满，数据库写不进去");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("数据库文件打不开");
    case 19: // SQLITE_CONSTRAINT
        return QStringLiteral("数据库拒绝了这条记录");
    default:
        return {};
    }
}

QString sqlReason(const QSqlError& error) {
    const QString text = error.text().trimmed();
    t_driverText = text;
    // SQLite's result codes are small numbers (extended ones below 10000); PostgreSQL's SQLSTATE is
    // five characters, told as the server words it.
    const QString native = error.nativeErrorCode();
    bool numeric = false;
    const int code = native.toInt(&numeric);
    if (numeric && native.size() < 5) {
        if (QString reason = sqliteReason(code); !reason.isEmpty())
            return reason;
    }
    // Qt's SQLite driver gives a failed commit or transaction no code: SQLite's own fixed words tell.
    static const struct {
        const char* words;
        int code;
    } kSqliteWords[] = {{"database or disk is full", 13},    {"database disk image is malformed", 11},
                        {"file is not a database", 26},      {"attempt to write a readonly database", 8},
                        {"database is locked", 5},           {"disk I/O error", 10},
                        {"unable to open database file", 14}};
    for (const auto& known : kSqliteWords) {
        if (error.databaseText().contains(QLatin1String(known.words)))
            return sqliteReason(known.code);
    }
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

} // namespace

LedgerLocation LedgerLocation::sqliteFile(const QString& path) {
    LedgerLocation location;
    location.engine = Engine::SQLite;
    location.path = path;
    return location;
}

QString LedgerDatabase::driverText() {
    return t_driverText;
}

LedgerDatabase::LedgerDatabase()
    : m_connectionName(nextConnectionName()) {}

LedgerDatabase::~LedgerDatabase() {
    close();
}

QString missingDriverMessage(const QString& driver) {
    return QStringLiteral("没有数据库驱动 %1（%2）").arg(driver, platform::missingSqlDriverAdvice(driver));
}

QString LedgerDatabase::fileName() {
    return QStringLiteral("cuemora.db");
}

void LedgerDatabase::close() {
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_open = false;
    m_inTransaction = false;
    // A new connection starts with synchronous FULL (open()).
    m_flushRelaxed = false;
}

bool LedgerDatabase::connect() {
    const QString driver = driverName(m_location.engine);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        m_error = missingDriverMessage(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    if (m_location.engine == LedgerLocation::Engine::SQLite) {
        db.setDatabaseName(m_location.path);
        // Another program reading the file (sqlite3, a backup) holds it a moment at most.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db.setHostName(m_location.path);
        db.setPort(m_location.port);
        db.setDatabaseName(m_location.databaseName);
        db.setUserName(m_location.userName);
        db.setPassword(m_location.password);
        db.setConnectOptions(m_location.connectOptions.isEmpty() ? QStringLiteral("connect_timeout=10")
                                                                 : m_location.connectOptions);
    }
    if (!db.open()) {
        m_error = sqlReason(db.lastError());
        return false;
    }
    // The server's notices ("already exists, skipping") are no news to anyone.
    if (m_location.engine == LedgerLocation::Engine::PostgreSQL)
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO WARNING"));
    return true;
}

bool LedgerDatabase::checkSQLiteFile(QString* why) {
    // The driver opens any file lazily: the first statement is what finds a file that is no database.
    QSqlQuery check(QSqlDatabase::database(m_connectionName, false));
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()) {
        *why = sqlReason(check.lastError());
        return false;
    }
    const QString verdict = check.value(0).toString();
    if (verdict != QLatin1String("ok")) {
        *why = verdict;
        return false;
    }
    return true;
}

bool LedgerDatabase::setAsideSQLiteFile(QString* asideName) {
    close();
    const QString& path = m_location.path;
    for (int k = 1; k < 10000; ++k) {
        const QString candidate = path + QStringLiteral(".无法读取") + QString::number(k);
        if (QFileInfo::exists(candidate) || QFileInfo::exists(candidate + QStringLiteral("-wal")))
            continue;
        if (!QFile::rename(path, candidate))
            return false;
        // The WAL holds the newest pages of that file: it goes with it, under the name sqlite3
        // looks for beside the file set aside. The shared-memory index is rebuilt from the WAL.
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            QFile::rename(path + QStringLiteral("-wal"), candidate + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        *asideName = QFileInfo(candidate).fileName();
        return true;
    }
    return false;
}

LedgerDatabase::OpenResult LedgerDatabase::open(const LedgerLocation& location) {
    return open(location, ledgerSchema());
}

LedgerDatabase::OpenResult LedgerDatabase::open(const LedgerLocation& location, const QList<SchemaStep>& steps) {
    close();
    m_location = location;
    m_steps = steps;
    m_notice.clear();
    m_error.clear();
    const bool sqlite = location.engine == LedgerLocation::Engine::SQLite;
    const QString shownName = sqlite ? QFileInfo(location.path).fileName() : location.databaseName;

    // SQLite opens and writes its journal, WAL and shared-memory index by name beside the file: one
    // that is no plain file of this directory (a directory, a link out of it) would have the healthy
    // database refused and set aside, or written through a link. Each is moved aside first, never
    // followed, and named; the database itself is opened as it is.
    QStringList strays;
    if (sqlite) {
        for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
            const QString side = location.path + suffix;
            const QFileInfo info(side);
            if (!info.isSymLink() && (fileKindAt(side) == FileKind::Missing || fileKindAt(side) == FileKind::Regular))
                continue;
            const QString kind = info.isSymLink() ? QStringLiteral("是一个链接") : fileKindRefusal(fileKindAt(side));
            QString aside;
            QString why;
            if (!moveEntryAside(side, QStringLiteral(".不是文件"), &aside, &why)) {
                m_error = QStringLiteral("“%1”%2，也无法改名（%3）").arg(info.fileName(), kind, why);
                m_notice =
                    QStringLiteral("数据库旁边的“%1”%2，也无法改名（%3）。为了不改坏数据库，这次运行不使用数据库："
                                   "记不下付款方式，也用不了会员卡。请把它移走，然后重新启动程序。")
                        .arg(info.fileName(), kind, why);
                return OpenResult::Refused;
            }
            strays.append(QStringLiteral("“%1”%2，已改名为“%3”").arg(info.fileName(), kind, aside));
        }
    }

    if (!connect()) {
        m_notice = QStringLiteral("数据库“%1”无法打开（%2）。这次运行记不下付款方式，也用不了会员卡。")
                       .arg(shownName, m_error);
        close();
        return OpenResult::Refused;
    }
    OpenResult result = OpenResult::Opened;
    if (sqlite) {
        QString why;
        if (!checkSQLiteFile(&why)) {
            QString aside;
            if (!setAsideSQLiteFile(&aside)) {
                m_error = why;
                m_notice =
                    QStringLiteral("数据库“%1”无法读取（%2），也无法改名保留。为了不覆盖它，这次运行不使用数据库："
                                   "记不下付款方式，也用不了会员卡。请把这个文件移走，然后重新启动程序。")
                        .arg(shownName, why);
                close();
                return OpenResult::Refused;
            }
            if (!connect()) {
                m_notice = QStringLiteral("数据库“%1”无法读取（%2），已改名为“%3”保留；新的数据库也无法建立（%4）。")
                               .arg(shownName, why, aside, m_error);
                close();
                return OpenResult::Refused;
            }
            m_notice = QStringLiteral("数据库“%1”无法读取（%2），已改名为“%3”保留，程序用新的数据库继续。"
                                      "会员的余额和付款记录可以从“备份”文件夹里的副本找回。")
                           .arg(shownName, why, aside);
            result = OpenResult::SetAside;
        }
    }

    // A step this program does not know was made by a newer one: nothing here may change such a
    // database, not even the journal mode.
    const QStringList applied = appliedSteps();
    if (!m_error.isEmpty()) {
        m_notice = QStringLiteral("数据库“%1”无法读取（%2）。这次运行记不下付款方式，也用不了会员卡。")
                       .arg(shownName, m_error);
        close();
        return OpenResult::Refused;
    }
    QSet<QString> known;
    for (const SchemaStep& step : m_steps)
        known.insert(step.name);
    QStringList unknown;
    for (const QString& name : applied) {
        if (!known.contains(name))
            unknown.append(name);
    }
    if (!unknown.isEmpty()) {
        m_error = QStringLiteral("不认识的部分：%1").arg(unknown.join(QStringLiteral("、")));
        m_notice = QStringLiteral("数据库“%1”是更新版本的程序建立的（%2）。为了不改坏它，这次运行不使用数据库："
                                  "记不下付款方式，也用不了会员卡。请用更新版本的程序打开这个数据目录。")
                       .arg(shownName, m_error);
        close();
        return OpenResult::Refused;
    }

    if (sqlite) {
        // WAL: readers (sqlite3, the backup) never block the desk. synchronous FULL: the WAL is
        // flushed to the disk at every commit, so a payment that was told done survives a power cut.
        const bool wal = value(QStringLiteral("PRAGMA journal_mode=WAL")).toString() == QLatin1String("wal");
        if (!wal || !run(QStringLiteral("PRAGMA synchronous=FULL")) || !run(QStringLiteral("PRAGMA foreign_keys=ON"))) {
            if (m_error.isEmpty())
                m_error = QStringLiteral("无法使用WAL日志");
            m_notice = QStringLiteral("数据库“%1”无法设置（%2）。这次运行记不下付款方式，也用不了会员卡。")
                           .arg(shownName, m_error);
            close();
            return OpenResult::Refused;
        }
    }
    m_open = true;
    if (!strays.isEmpty()) {
        const QString moved =
            QStringLiteral("数据库旁边的文件不对：%1。数据库照常打开。").arg(strays.join(QStringLiteral("；")));
        m_notice = m_notice.isEmpty() ? moved : m_notice + QLatin1Char('\n') + moved;
    }
    return result;
}

bool LedgerDatabase::connectOnly(const LedgerLocation& location) {
    close();
    m_location = location;
    m_steps.clear();
    m_notice.clear();
    m_error.clear();
    return connect();
}

QStringList LedgerDatabase::appliedSteps() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return {};
    if (!db.tables().contains(QStringLiteral("schema_steps")))
        return {};
    QSqlQuery query(db);
    QStringList names;
    if (!query.exec(QStringLiteral("SELECT name FROM schema_steps ORDER BY position"))) {
        m_error = sqlReason(query.lastError());
        return {};
    }
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

bool LedgerDatabase::ensureStepTable() {
    return run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_steps ("
                              " name TEXT PRIMARY KEY,"
                              " position INTEGER NOT NULL,"
                              " applied_at TEXT NOT NULL)"));
}

bool LedgerDatabase::migrate() {
    if (!m_open) {
        m_error = QStringLiteral("数据库没有打开");
        return false;
    }
    if (!ensureStepTable())
        return false;
    const QStringList applied = appliedSteps();
    int position = static_cast<int>(applied.size());
    for (const SchemaStep& step : m_steps) {
        if (applied.contains(step.name))
            continue;
        ++position;
        const bool done = inTransaction([&] {
            for (const QString& statement : step.statements) {
                if (!run(statement))
                    return false;
            }
            return run(
                QStringLiteral("INSERT INTO schema_steps (name, position, applied_at) VALUES (?, ?, ?)"),
                {step.name, position, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))});
        });
        if (!done) {
            m_error = QStringLiteral("数据库升级“%1”失败：%2").arg(step.name, m_error);
            return false;
        }
        // Each step leaves its pages in the WAL, which SQLite keeps at its largest size until told:
        // after each step they go into the database file and the WAL is emptied, so that a new
        // room's database never takes more of its disk than its tables and one step. A checkpoint
        // that cannot run now costs nothing.
        if (m_location.engine == LedgerLocation::Engine::SQLite) {
            const QString kept = m_error;
            value(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            m_error = kept;
        }
    }
    return true;
}

QString LedgerDatabase::forEngine(const QString& statement) const {
    if (!statement.contains(QStringLiteral("{id}")))
        return statement;
    // SQLite's INTEGER PRIMARY KEY is its row number; PostgreSQL numbers rows by an identity column.
    QString text = statement;
    return text.replace(QStringLiteral("{id}"),
                        m_location.engine == LedgerLocation::Engine::SQLite
                            ? QStringLiteral("INTEGER PRIMARY KEY")
                            : QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
}

bool LedgerDatabase::inTransaction(const std::function<bool()>& work) {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        m_error = QStringLiteral("数据库没有打开");
        return false;
    }
    // A payment is never committed more weakly than it was told: while synchronous FULL could not
    // be set back, the transaction is refused with the reason.
    if (!restoreFlush())
        return false;
    if (!db.transaction()) {
        m_error = sqlReason(db.lastError());
        return false;
    }
    m_inTransaction = true;
    const bool worked = work();
    m_inTransaction = false;
    if (!worked) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        m_error = sqlReason(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

bool LedgerDatabase::restoreFlush() {
    if (!m_flushRelaxed)
        return true;
    if (!run(QStringLiteral("PRAGMA synchronous=FULL")))
        return false;
    m_flushRelaxed = false;
    return true;
}

bool LedgerDatabase::runUnflushed(const QString& statement, const QVariantList& values) {
    if (m_inTransaction)
        return run(statement, values);
    if (m_location.engine == LedgerLocation::Engine::PostgreSQL) {
        // The server's asynchronous commit: the transaction is the server's at once and reaches its
        // disk a moment later; a crash of the server loses at most that moment, never the database.
        return inTransaction(
            [&] { return run(QStringLiteral("SET LOCAL synchronous_commit TO OFF")) && run(statement, values); });
    }
    // In WAL mode synchronous NORMAL writes the commit into the WAL without flushing it, and the
    // database stays whole whatever happens; the setting is this connection's and is set back at
    // once, so that every other commit waits for the disk as before.
    if (!restoreFlush() || !run(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    m_flushRelaxed = true;
    const bool done = run(statement, values);
    const QString why = m_error;
    restoreFlush();
    m_error = why;
    return done;
}

QSqlQuery LedgerDatabase::prepare(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(forEngine(statement)))
        m_error = sqlReason(query.lastError());
    return query;
}

bool LedgerDatabase::exec(QSqlQuery& query, const QVariantList& values) {
    for (const QVariant& v : values) {
        // Qt SQL binds a null QString as NULL: an empty text of the program is an empty text in the
        // database, never a missing one.
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(v);
    }
    if (!query.exec()) {
        m_error = sqlReason(query.lastError());
        return false;
    }
    return true;
}

bool LedgerDatabase::run(const QString& statement, const QVariantList& values) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (values.isEmpty()) {
        if (!query.exec(forEngine(statement))) {
            m_error = sqlReason(query.lastError());
            return false;
        }
        return true;
    }
    if (!query.prepare(forEngine(statement))) {
        m_error = sqlReason(query.lastError());
        return false;
    }
    return exec(query, values);
}

QVariant LedgerDatabase::value(const QString& statement, const QVariantList& values) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(forEngine(statement))) {
        m_error = sqlReason(query.lastError());
        return {};
    }
    if (!exec(query, values) || !query.next())
        return {};
    return query.value(0);
}

bool LedgerDatabase::backUpTo(const QString& path, QString* error) {
    if (!m_open || m_location.engine != LedgerLocation::Engine::SQLite) {
        if (error)
            *error = QStringLiteral("数据库没有打开");
        return false;
    }
    // VACUUM INTO refuses a file that exists: the copy is made beside the backup and then takes its
    // place, so the previous backup stays whole until the new one is.
    const QString fresh = path + QStringLiteral(".新");
    QFile::remove(fresh);
    if (!run(QStringLiteral("VACUUM INTO ?"), {fresh})) {
        QFile::remove(fresh);
        if (error)
            *error = m_error;
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(fresh, path)) {
        QFile::remove(fresh);
        if (error)
            *error = QStringLiteral("无法改名为“%1”").arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}

} // namespace cuemora
