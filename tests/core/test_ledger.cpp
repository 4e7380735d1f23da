// The room's database on SQLite, and with CUEMORA_LEDGER_ENGINE=postgresql on a PostgreSQL server
// that the test starts itself: the same statements must hold on both.
#include "accounts/password_hash.h"
#include "checkout/tariff_text.h"
#include "ledger/ledger_database.h"
#include "ledger/ledger_schema.h"
#include "ledger/member_book.h"
#include "ledger/payment_book.h"
#include "ledger/price_rule_book.h"
#include "payments/member_card_check.h"
#include "payments/member_statement_text.h"
#include "payments/money.h"
#include "payments/payment_entry.h"
#include "room/room.h"
#include "support/ledger_engine.h"
#include "support/manual_clock.h"
#include "support/scripted_messages.h"
#include "takings/day_close.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cuemora;

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One fixed moment used as the paid time of every payment, so Totals over its date covers them
// all.
const QDateTime kNoon(QDate(2013, 5, 20), QTime(12, 0, 0));

// Sets only the method and the amount; tendered, change, voucher and signer keep their defaults,
// and tests set them afterwards where needed.
PaymentPart part(PayMethod method, Fen amount) {
    PaymentPart p;
    p.method = method;
    p.amount = amount;
    return p;
}

// The session starts table hours before kNoon, so table 3 starts 10800 seconds earlier. Each table
// number gives its own startedAt and sessionKey, and the same table number always gives the same
// key, which the once-per-session tests rely on.
Payment tablePayment(int table, Fen total, QList<PaymentPart> parts, qint64 memberId = 0) {
    Payment p;
    p.kind = QStringLiteral("table");
    p.tableNumber = table;
    p.startedAt = kNoon.addSecs(-3600 * table);
    p.sessionKey = tableSessionKey(table, p.startedAt);
    p.paidAt = kNoon;
    p.total = total;
    p.memberId = memberId;
    p.operatorName = QStringLiteral("admin");
    p.parts = std::move(parts);
    return p;
}

} // namespace

// Registers PaymentTexts with the meta-type system so it can be a column type in
// plansAPaymentFromTheBoxes_data.
Q_DECLARE_METATYPE(cuemora::PaymentTexts)

class TestLedger : public QObject {
    Q_OBJECT

    LedgerEngine m_engine;

    // The location of the database under test; on SQLite its path is the database file, which
    // several tests read or place files beside.
    LedgerLocation location() const { return m_engine.location(); }
    // Returns a database that is already opened and migrated to the full schema; the unique_ptr
    // closes it when the test's scope ends.
    std::unique_ptr<LedgerDatabase> openDatabase() { return m_engine.openMigrated(); }

    // The table name is joined into the SQL text, so only literal names written in the tests are
    // passed here.
    qint64 count(LedgerDatabase& db, const QString& table) {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

private Q_SLOTS:
    // Starts the engine once for the whole test object; if it cannot start, the run fails with the
    // engine's reason.
    void initTestCase() {
        QString why;
        QVERIFY2(m_engine.start(&why), qPrintable(why));
    }

    // Resets the database before every test function, so each one starts from nothing and none
    // depends on another's rows.
    void init() {
        QString why;
        QVERIFY2(m_engine.reset(&why), qPrintable(why));
    }

    // Opening alone must give no notice. migrate then applies every step of ledgerSchema, and
    // appliedSteps must list exactly their names in order.
    void migratesAnEmptyDatabase() {
        LedgerDatabase db;
        QCOMPARE(db.open(location()), LedgerDatabase::OpenResult::Opened);
        QVERIFY(db.notice().isEmpty());
        QVERIFY2(db.migrate(), qPrintable(db.errorString()));
        QStringList names;
        for (const SchemaStep& step : ledgerSchema())
            names.append(step.name);
        QCOMPARE(db.appliedSteps(), names);
        // A second start finds nothing to do.
        QVERIFY(db.migrate());
        QCOMPARE(db.appliedSteps(), names);
        // Counts of zero show that the schema created both tables and that no step put rows in
        // them.
        QCOMPARE(count(db, QStringLiteral("payments")), 0);
        QCOMPARE(count(db, QStringLiteral("member_ledger")), 0);
    }

    // First builds a database that has only the schema's first step and one payment row, then
    // reopens it with the full schema plus an extra step.
    void migratesAnOlderDatabaseKeepingItsRows() {
        const QList<SchemaStep> all = ledgerSchema();
        QVERIFY(all.size() >= 2);
        {
            LedgerDatabase db;
            // all.mid(0, 1) opens with a schema of only the first step, which migrate applies
            // before the row is inserted.
            QCOMPARE(db.open(location(), all.mid(0, 1)), LedgerDatabase::OpenResult::Opened);
            QVERIFY(db.migrate());
            QVERIFY(db.run(QStringLiteral("INSERT INTO payments (session_key, kind, paid_at, total_fen)"
                                          " VALUES ('table:1:x', 'table', '2013-05-20T12:00:00', 1250)")));
        }
        // A later program with a step of its own: the step is added, the payment stays.
        QList<SchemaStep> later = all;
        later.append({QStringLiteral("test.1"),
                      {QStringLiteral("CREATE TABLE test_rules (id {id}, name TEXT NOT NULL)"),
                       QStringLiteral("INSERT INTO test_rules (name) VALUES ('a')")}});
        LedgerDatabase db;
        QCOMPARE(db.open(location(), later), LedgerDatabase::OpenResult::Opened);
        QVERIFY2(db.migrate(), qPrintable(db.errorString()));
        // Every missing step is applied, the earlier payment keeps its total, and the extra step's
        // insert leaves one row in test_rules.
        QCOMPARE(db.appliedSteps().size(), later.size());
        QCOMPARE(
            db.value(QStringLiteral("SELECT total_fen FROM payments WHERE session_key = 'table:1:x'")).toLongLong(),
            1250);
        QCOMPARE(count(db, QStringLiteral("test_rules")), 1);
        QCOMPARE(count(db, QStringLiteral("member_ledger")), 0);
    }

    // The added step's second statement is not SQL, so the step must fail as a whole. The error
    // names the step, appliedSteps stays at the standard schema's length, and the table made by
    // its first statement is gone, so the query returns an invalid QVariant.
    void aFailingStepLeavesNothingOfItself() {
        QList<SchemaStep> steps = ledgerSchema();
        steps.append({QStringLiteral("test.1"),
                      {QStringLiteral("CREATE TABLE half_made (id {id})"), QStringLiteral("THIS IS NOT SQL")}});
        LedgerDatabase db;
        QCOMPARE(db.open(location(), steps), LedgerDatabase::OpenResult::Opened);
        QVERIFY(!db.migrate());
        QVERIFY(db.errorString().contains(QStringLiteral("test.1")));
        QCOMPARE(db.appliedSteps().size(), ledgerSchema().size());
        QVERIFY(!db.value(QStringLiteral("SELECT COUNT(*) FROM half_made")).isValid());
    }

    // A database migrated with one extra step is what a newer program leaves behind. Opening it
    // with the standard schema must be Refused, leave the database closed, and name both the newer
    // version and the unknown step in the notice.
    void refusesADatabaseOfANewerProgramUnchanged() {
        QList<SchemaStep> newer = ledgerSchema();
        newer.append({QStringLiteral("future.1"), {QStringLiteral("CREATE TABLE future (id {id})")}});
        {
            LedgerDatabase db;
            QCOMPARE(db.open(location(), newer), LedgerDatabase::OpenResult::Opened);
            QVERIFY(db.migrate());
        }
        // On SQLite the file's bytes are read before the refused open, so they can be compared
        // after it; on PostgreSQL there is no file to compare.
        const QByteArray before = m_engine.postgres() ? QByteArray() : fileBytes(location().path);
        LedgerDatabase db;
        QCOMPARE(db.open(location()), LedgerDatabase::OpenResult::Refused);
        QVERIFY(!db.isOpen());
        QVERIFY2(db.notice().contains(QStringLiteral("更新版本")), qPrintable(db.notice()));
        QVERIFY(db.notice().contains(QStringLiteral("future.1")));
        QVERIFY(!db.migrate());
        if (!m_engine.postgres()) {
            QCOMPARE(fileBytes(location().path), before);
            // The absence of a -wal file shows that the refused open started no write-ahead log.
            QVERIFY(!QFile::exists(location().path + QStringLiteral("-wal")));
        }
    }

    void setsADamagedFileAside() {
        if (m_engine.postgres())
            QSKIP("a server's database is the server's to mend");
        // 200 repeats of a text line make a file that is not a database. Opening it must set the
        // file aside under the name given in the notice, keep its bytes there, and then start a
        // new database that migrates and has no payments.
        const QByteArray garbage = QByteArray("not a database at all, but a file that lost its pages ").repeated(200);
        {
            QFile file(location().path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        LedgerDatabase db;
        QCOMPARE(db.open(location()), LedgerDatabase::OpenResult::SetAside);
        QVERIFY2(db.notice().contains(QStringLiteral("cuemora.db.无法读取1")), qPrintable(db.notice()));
        QCOMPARE(fileBytes(m_engine.filePath(QStringLiteral("cuemora.db.无法读取1"))), garbage);
        QVERIFY(db.migrate());
        QCOMPARE(count(db, QStringLiteral("payments")), 0);
    }

    // The room at start: a damaged database is set aside and the operator told; a newer program's
    // database is left alone, the operator told, and the room opens without it.
    void roomTellsWhatItFoundAtStart() {
        if (m_engine.postgres())
            QSKIP("the room's own file");
        // The room's own database file, filled with 8192 copies of one byte, so it is damaged
        // before the Room opens.
        const QString path = m_engine.filePath(LedgerDatabase::fileName());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, '\x5a'));
        }
        // The room gets a manual clock and scripted messages, so what it tells the operator can be
        // read back.
        DataDirectory data(m_engine.folder());
        ManualClock clock;
        ScriptedMessages messages;
        {
            // The first room opens with a new ledger and its last message reports the name of the
            // set-aside file.
            Room room(data, clock, messages);
            QVERIFY(room.open());
            QVERIFY(room.ledgerOpen());
            QVERIFY2(messages.lastText().contains(QStringLiteral("已改名为“cuemora.db.无法读取1”保留")),
                     qPrintable(messages.lastText()));
            QVERIFY(QFile::exists(m_engine.filePath(QStringLiteral("cuemora.db.无法读取1"))));
        }
        {
            // Migrating the room's file with an extra step makes it a newer program's database for
            // the second room.
            LedgerDatabase db;
            QList<SchemaStep> newer = ledgerSchema();
            newer.append({QStringLiteral("future.1"), {QStringLiteral("CREATE TABLE future (id {id})")}});
            QCOMPARE(db.open(LedgerLocation::sqliteFile(path), newer), LedgerDatabase::OpenResult::Opened);
            QVERIFY(db.migrate());
        }
        messages.clear();
        // The second room still opens, but without its ledger, and shows exactly one message,
        // which names the newer version.
        Room room(data, clock, messages);
        QVERIFY(room.open());
        QVERIFY(!room.ledgerOpen());
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.lastText().contains(QStringLiteral("更新版本")));
    }

    void keepsCommitsOnTheDisk() {
        if (m_engine.postgres())
            QSKIP("the server's own settings");
        auto db = openDatabase();
        QCOMPARE(db->value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(db->value(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
        QCOMPARE(db->value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    }

    void backsUpAWholeConsistentCopy() {
        if (m_engine.postgres())
            QSKIP("a server is backed up by its own tools");
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        // One payment is recorded before the backup and another after it, so the restored copy
        // must hold only the first.
        QCOMPARE(payments.Record(tablePayment(1, 1250, {part(PayMethod::Cash, 1250)})), PaymentBook::Result::Recorded);
        const QString copy = m_engine.filePath(QStringLiteral("copy.db"));
        // A backup made again replaces the last one.
        for (int i = 0; i < 2; ++i) {
            QString error;
            // Each backup must return true; if one fails, error holds the reason that QVERIFY2
            // prints.
            QVERIFY2(db->backUpTo(copy, &error), qPrintable(error));
        }
        QCOMPARE(payments.Record(tablePayment(2, 800, {part(PayMethod::WeChat, 800)})), PaymentBook::Result::Recorded);
        LedgerDatabase restored;
        QCOMPARE(restored.open(LedgerLocation::sqliteFile(copy)), LedgerDatabase::OpenResult::Opened);
        // The copy carries the full schema, and no file with the .新 suffix is left beside it after
        // the second backup replaced the first.
        QCOMPARE(restored.appliedSteps().size(), ledgerSchema().size());
        QCOMPARE(count(restored, QStringLiteral("payments")), 1);
        QVERIFY(!QFile::exists(copy + QStringLiteral(".新")));
    }

    // The rules as the setup page writes them, every kind of line, kept and read back as they were;
    // a later save replaces them whole, and the empty book leaves no rule behind.
    void keepsPriceRulesWhole_data() {
        // The rows go from no text, to one time slot, to every kind of line readTariffText
        // accepts, plus a weekend line that names no days.
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QString();
        QTest::newRow("one slot") << QStringLiteral("[桌球台]\n平日 10:00-18:00 20\n");
        QTest::newRow("every rule") << QStringLiteral(
            "周末是 5 6 7\n节假日期 2027-01-01 2027-10-01\n套餐 2小时50元 120 50\n套餐 半小时 30 15.5\n"
            "[桌球台]\n平日 10:00-18:00 20\n平日 18:00-02:00 30.25\n周末 00:00-00:00 35\n"
            "包夜 平日 22:00-02:00 到 08:00 80\n包夜 节假日 21:00-03:00 到 09:00 99.99\n计费单位 15 四舍五入\n"
            "免费 5\n起步价 10\n最少分钟 60\n时间费取整 角 四舍五入\n总额取整 元 抹零\n"
            "[麻雀台]\n节假日 08:00-20:00 40\n[第3台]\n平日 12:00-13:00 0.01\n计费单位 30 不足也算\n");
        QTest::newRow("no weekend") << QStringLiteral("周末是\n[桌球台]\n周末 09:00-10:00 1\n");
    }

    void keepsPriceRulesWhole() {
        QFETCH(QString, text);
        // The text must parse without error; otherwise the data row is wrong and the store is not
        // what fails.
        const TariffTextResult read = readTariffText(text);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        {
            std::unique_ptr<LedgerDatabase> db = openDatabase();
            PriceRuleBook store(*db);
            // A room that never set rules reads the empty book.
            QCOMPARE(store.Load(), std::optional<TariffBook>(TariffBook{}));
            // Another book is saved first and the tested one second, so Load can only match if
            // Save replaces the stored rules instead of merging them.
            TariffBook other =
                readTariffText(QStringLiteral("节假日期 2030-02-02\n套餐 x 60 9\n[第9台]\n免费 3\n")).book;
            QVERIFY2(store.Save(other), qPrintable(store.errorString()));
            QVERIFY2(store.Save(read.book), qPrintable(store.errorString()));
        }
        // A new database object reads what the closed one saved, so the rules come from storage
        // and not from memory.
        std::unique_ptr<LedgerDatabase> db = openDatabase();
        PriceRuleBook store(*db);
        const std::optional<TariffBook> loaded = store.Load();
        QVERIFY(loaded);
        // Both the text form and the book's own equality are compared, so a difference that one of
        // them misses still fails the test.
        QCOMPARE(tariffText(*loaded), tariffText(read.book));
        QVERIFY(*loaded == read.book);
        // Saving the empty book must delete the rows of all five rule tables, not merely make Load
        // return an empty book.
        QVERIFY(store.Save(TariffBook{}));
        QCOMPARE(store.Load(), std::optional<TariffBook>(TariffBook{}));
        for (const char* table : {"tariffs", "tariff_slots", "tariff_nights", "tariff_holidays", "packages"})
            QCOMPARE(count(*db, QLatin1String(table)), 0);
    }

    // A save that fails midway leaves the rules as they were.
    void aFailedRuleSaveChangesNothing() {
        std::unique_ptr<LedgerDatabase> db = openDatabase();
        PriceRuleBook store(*db);
        const TariffBook before = readTariffText(QStringLiteral("[桌球台]\n平日 10:00-18:00 20\n")).book;
        QVERIFY(store.Save(before));
        // Dropping packages after a good save makes the next Save fail partway through. That
        // failure must be reported, and Load must then fail, not return an empty book.
        QVERIFY(db->run(QStringLiteral("DROP TABLE packages")));
        TariffBook after = readTariffText(QStringLiteral("套餐 a 60 10\n[麻雀台]\n平日 10:00-18:00 25\n")).book;
        QVERIFY(!store.Save(after));
        QVERIFY(!store.errorString().isEmpty());
        QVERIFY(!store.Load()); // a database that cannot be read is no "no rules"
        // After packages is recreated empty, Load must give back the first book unchanged, which
        // had no packages, so the failed save changed nothing.
        QVERIFY(db->run(QStringLiteral("CREATE TABLE packages (id {id}, ordinal INTEGER NOT NULL, name TEXT NOT NULL,"
                                       " minutes INTEGER NOT NULL, price_fen BIGINT NOT NULL)")));
        QCOMPARE(store.Load(), std::optional<TariffBook>(before));
    }

    // Pauses and prepaid time are kept by the session (the table and its start), found again by it,
    // and go with the guests to another table.
    void keepsPausesAndPackagesBySession() {
        // The first pause lasts 15 minutes 30 seconds; the second begins after midnight, on the
        // day after the session started, and is left open.
        const QDateTime start(QDate(2026, 12, 14), QTime(17, 50, 20));
        const QDateTime p1(QDate(2026, 12, 14), QTime(18, 10, 0));
        const QDateTime r1(QDate(2026, 12, 14), QTime(18, 25, 30));
        const QDateTime p2(QDate(2026, 12, 15), QTime(0, 5, 0));
        const Package package{QStringLiteral("2小时50元"), 120, 50};
        {
            std::unique_ptr<LedgerDatabase> db = openDatabase();
            SessionBook sessions(*db);
            // A session with nothing stored gives an empty list and a default Package.
            QVERIFY(sessions.Pauses(1, start).isEmpty());
            QCOMPARE(sessions.SessionPackage(1, start), Package{});
            QVERIFY(sessions.AddPause(1, start, {p1, {}}));
            QVERIFY(sessions.EndPause(1, start, p1, r1));
            QVERIFY(sessions.AddPause(1, start, {p2, {}}));
            QVERIFY(sessions.SetPackage(1, start, package));
            // Another session of the same table, and the same start on another table, are apart.
            QVERIFY(sessions.AddPause(1, start.addSecs(1), {p1, {}}));
            QVERIFY(sessions.AddPause(2, start, {p2, r1}));
        }
        std::unique_ptr<LedgerDatabase> db = openDatabase();
        SessionBook sessions(*db);
        // After reopening, the pauses come back in the order they were added: the first closed
        // with its resume time, the second still open.
        QCOMPARE(sessions.Pauses(1, start), (QList<Pause>{{p1, r1}, {p2, {}}}));
        QCOMPARE(sessions.SessionPackage(1, start), package);
        QCOMPARE(sessions.Pauses(1, start.addSecs(1)), (QList<Pause>{{p1, {}}}));
        QCOMPARE(sessions.Pauses(2, start), (QList<Pause>{{p2, r1}}));
        // MoveSession moves both the pauses and the package from table 1 to table 5 for the same
        // start, leaving table 1 with nothing.
        QVERIFY(sessions.MoveSession(1, 5, start));
        QVERIFY(sessions.Pauses(1, start).isEmpty());
        QCOMPARE(sessions.SessionPackage(1, start), Package{});
        QCOMPARE(sessions.Pauses(5, start), (QList<Pause>{{p1, r1}, {p2, {}}}));
        QCOMPARE(sessions.SessionPackage(5, start), package);
        // Moved again (a change of table finished at a restart), nothing is lost.
        QVERIFY(sessions.MoveSession(1, 5, start));
        QCOMPARE(sessions.Pauses(5, start).size(), 2);
        QCOMPARE(sessions.SessionPackage(5, start), package);
        // The pause that lasts is the one that ends.
        QVERIFY(sessions.EndPause(5, start, p2, p2.addSecs(60)));
        // Only the open pause p2 got the end time, 60 seconds after it began, and it stays last in
        // the list.
        QCOMPARE(sessions.Pauses(5, start).last(), (Pause{p2, p2.addSecs(60)}));
    }

    // Recording the same payment twice gives AlreadyRecorded and keeps one payment row with its
    // two parts. find by session key then returns the total, table, start and parts as they were
    // recorded.
    void recordsAPaymentOncePerSession() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        PaymentPart cash = part(PayMethod::Cash, 5000);
        cash.tendered = 5000;
        const Payment split = tablePayment(3, 12345, {cash, part(PayMethod::WeChat, 7345)});
        QCOMPARE(payments.Record(split), PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(split), PaymentBook::Result::AlreadyRecorded);
        QCOMPARE(count(*db, QStringLiteral("payments")), 1);
        QCOMPARE(count(*db, QStringLiteral("payment_parts")), 2);
        const std::optional<Payment> found = payments.find(split.sessionKey);
        QVERIFY(found);
        QCOMPARE(found->total, 12345);
        QCOMPARE(found->tableNumber, 3);
        QCOMPARE(found->startedAt, split.startedAt);
        QCOMPARE(found->parts.size(), 2);
        QCOMPARE(found->parts[1].method, PayMethod::WeChat);
        QCOMPARE(found->parts[1].amount, 7345);
        // For the payment's day, Totals counts the 5000 cash part as cash taken, 7345 under WeChat
        // and one payment; the next day holds none.
        const MethodTotals totals = payments.Totals(kNoon.date(), kNoon.date());
        QCOMPARE(totals.cashTaken, 5000);
        QCOMPARE(totals.amountOf(PayMethod::WeChat), 7345);
        QCOMPARE(totals.payments, 1);
        QCOMPARE(payments.Totals(kNoon.date().addDays(1), kNoon.date().addDays(1)).payments, 0);
    }

    // A voucher's code is good once in the room: a second payment with it is refused, named with the
    // day and the table of its first use; the first payment sent again is no second use.
    void takesAVoucherOnce() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        // The first payment uses code V-9; the second uses the same code with spaces around it,
        // and must still be refused, as a second use of the first code.
        PaymentPart voucher = part(PayMethod::Voucher, 4000);
        voucher.voucherCode = QStringLiteral("V-9");
        voucher.voucherFace = 50000;
        const Payment first = tablePayment(3, 4000, {voucher});
        QCOMPARE(payments.Record(first), PaymentBook::Result::Recorded);
        voucher.amount = 2000;
        voucher.voucherCode = QStringLiteral(" V-9 ");
        const Payment again = tablePayment(4, 2000, {voucher});
        const QString refusal = QStringLiteral("代金券“V-9”已经在2013年5月20日 12:00（第3台）用过，一张券只能用一次");
        // voucherRefusal gives the message without recording anything; Record then refuses with
        // the same text, and sending the first payment again is AlreadyRecorded, not a second use.
        QCOMPARE(payments.voucherRefusal(again), refusal);
        QCOMPARE(payments.Record(again), PaymentBook::Result::Refused);
        QCOMPARE(payments.refusal(), refusal);
        QCOMPARE(payments.Record(first), PaymentBook::Result::AlreadyRecorded);
        QCOMPARE(count(*db, QStringLiteral("payments")), 1);
    }

    // Amounts no payment can hold, written into the database by something else, are named (table,
    // time, amount) and left out of the sums; the day's other methods are summed as ever, and the
    // close says what it misses instead of "no methods".
    void namesAmountsOutOfBounds() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        // Four payments of the day; tables 5 and 6 pay 100 in cash, which the UPDATE below turns
        // into two amounts too large to add together.
        QCOMPARE(payments.Record(tablePayment(1, 9998, {part(PayMethod::Cash, 9998)})), PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(tablePayment(2, 5200, {part(PayMethod::WeChat, 5200)})),
                 PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(tablePayment(5, 100, {part(PayMethod::Cash, 100)})), PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(tablePayment(6, 100, {part(PayMethod::Cash, 100)})), PaymentBook::Result::Recorded);
        // Two rows whose sum no 64-bit integer holds.
        QVERIFY(db->run(
            QStringLiteral("UPDATE payment_parts SET amount_fen = 9000000000000000000 WHERE amount_fen = 100")));
        const MethodTotals totals = payments.Totals(kNoon.date(), kNoon.date());
        // The two huge rows are left out, so cash taken is table 1's 9998 alone and WeChat's 5200
        // is summed as usual. Each of the two problems names the table, the cash method and the
        // amount.
        QCOMPARE(totals.cashTaken, 9998);
        QCOMPARE(totals.amountOf(PayMethod::WeChat), 5200);
        QCOMPARE(totals.problems.size(), 2);
        QVERIFY2(totals.problems[0].contains(QStringLiteral("第5台")) &&
                     totals.problems[0].contains(QStringLiteral("现金")) &&
                     totals.problems[0].contains(QStringLiteral("90000000000000000")),
                 qPrintable(totals.problems.join(u'\n')));
        // The close's text still shows the summed cash as 99.98 and adds a notice word for the
        // problems.
        const QString text = methodTotalsText(totals);
        QVERIFY2(text.contains(QStringLiteral("现金 99.98元")) && text.contains(QStringLiteral("注意")),
                 qPrintable(text));
    }

    // A journal, WAL or shared-memory file beside the database that is no plain file of the
    // directory (a directory, a link out of it) is moved aside, never followed, and named; the
    // healthy database opens as it is, with its rows.
    void movesStrayFilesBesideTheDatabaseAside_data() {
        // Each row puts a directory or a symbolic link where SQLite keeps its journal, WAL or
        // shared-memory file.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("link");
        QTest::newRow("a WAL that is a directory") << QStringLiteral("-wal") << false;
        QTest::newRow("a WAL that links out") << QStringLiteral("-wal") << true;
        QTest::newRow("a journal that is a directory") << QStringLiteral("-journal") << false;
        QTest::newRow("a shared-memory file that links out") << QStringLiteral("-shm") << true;
    }

    void movesStrayFilesBesideTheDatabaseAside() {
        QFETCH(QString, suffix);
        QFETCH(bool, link);
        if (m_engine.postgres())
            QSKIP("a server's files are the server's");
#ifdef Q_OS_WIN
        if (link)
            QSKIP("a link made here on Windows is a shortcut, a plain file to SQLite and to the program");
#endif
        {
            // A member is added first, so the reopened database can be shown to keep its rows.
            auto db = openDatabase();
            MemberBook members(*db);
            QVERIFY(members.AddMember({QStringLiteral("A001"), QStringLiteral("张三"), {}, 0, {}}, kNoon));
        }
        // The link target lies outside the database directory; its content must be intact after
        // the open.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside"));
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not the room's");
        }
        const QString stray = location().path + suffix;
        // Either a link to the outside file or a directory, named as the database path plus the
        // suffix.
        QVERIFY(link ? QFile::link(outside, stray) : QDir().mkdir(stray));
        LedgerDatabase db;
        QCOMPARE(db.open(location()), LedgerDatabase::OpenResult::Opened);
        // The notice must give the name the stray entry was moved to. The moved entry keeps its
        // type, a link or a directory, and no link is left at the original name.
        QVERIFY2(db.notice().contains(QFileInfo(stray).fileName() + QStringLiteral(".不是文件1")),
                 qPrintable(db.notice()));
        QVERIFY(db.migrate());
        QCOMPARE(count(db, QStringLiteral("members")), 1);
        QCOMPARE(fileBytes(outside), QByteArray("not the room's"));
        const QFileInfo aside(stray + QStringLiteral(".不是文件1"));
        QVERIFY(link ? aside.isSymLink() : aside.isDir());
        QVERIFY(!QFileInfo(stray).isSymLink());
    }

    void refusesPartsThatDoNotMakeTheBill_data() {
        // Each row is a payment whose parts cannot settle its total, paired with the exact refusal
        // text Record must give.
        QTest::addColumn<Payment>("payment");
        QTest::addColumn<QString>("refusal");
        // Parts of 500 and 400 make 900 against a total of 1000, so the message shows 9.00 against
        // 10.00.
        QTest::newRow("short") << tablePayment(1, 1000, {part(PayMethod::Cash, 500), part(PayMethod::WeChat, 400)})
                               << QStringLiteral("各种付款加起来是 9.00 元，应收 10.00 元");
        QTest::newRow("over") << tablePayment(1, 1000, {part(PayMethod::Alipay, 1001)})
                              << QStringLiteral("各种付款加起来是 10.01 元，应收 10.00 元");
        QTest::newRow("none") << tablePayment(1, 1000, {}) << QStringLiteral("请选择付款方式");
        // On a zero total, +100 and -100 add up correctly, so the refusal comes from the negative
        // bank-card amount alone.
        QTest::newRow("negative") << tablePayment(1, 0, {part(PayMethod::Cash, 100), part(PayMethod::BankCard, -100)})
                                  << QStringLiteral("银行卡的金额不能小于0");
        PaymentPart shortCash = part(PayMethod::Cash, 1000);
        // 900 tendered for a cash part of 1000 is short by 1.00.
        shortCash.tendered = 900;
        QTest::newRow("cash short") << tablePayment(1, 1000, {shortCash})
                                    << QStringLiteral("现金收了 9.00 元，不够付 10.00 元");
        PaymentPart badChange = part(PayMethod::Cash, 1000);
        badChange.tendered = 5000;
        // 5000 tendered against 1000 needs 4000 in change, so a change of 3000 is refused and the
        // message gives 40.00.
        badChange.change = 3000;
        QTest::newRow("change") << tablePayment(1, 1000, {badChange}) << QStringLiteral("找零不对：应找 40.00 元");
        // A voucher with a face but no code is refused for the missing code; with a code but a
        // face of 500, it cannot cover 1000.
        PaymentPart voucher = part(PayMethod::Voucher, 1000);
        voucher.voucherFace = 1000;
        QTest::newRow("voucher code") << tablePayment(1, 1000, {voucher}) << QStringLiteral("请输入代金券的券号");
        voucher.voucherCode = QStringLiteral("MT-001");
        voucher.voucherFace = 500;
        QTest::newRow("voucher face") << tablePayment(1, 1000, {voucher})
                                      << QStringLiteral("代金券面值 5.00 元，不能抵 10.00 元");
        // Credit needs a signer's name and the member card needs a member, and tablePayment sets
        // neither by default.
        QTest::newRow("credit name") << tablePayment(1, 1000, {part(PayMethod::Credit, 1000)})
                                     << QStringLiteral("挂账要写上签字人的名字");
        QTest::newRow("member") << tablePayment(1, 1000, {part(PayMethod::MemberCard, 1000)})
                                << QStringLiteral("请先找到付款的会员");
    }

    void refusesPartsThatDoNotMakeTheBill() {
        QFETCH(Payment, payment);
        QFETCH(QString, refusal);
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        // A refused payment writes no rows to either table.
        QCOMPARE(payments.Record(payment), PaymentBook::Result::Refused);
        QCOMPARE(payments.refusal(), refusal);
        QCOMPARE(count(*db, QStringLiteral("payments")), 0);
        QCOMPARE(count(*db, QStringLiteral("payment_parts")), 0);
    }

    void keepsBonusApartAndRefundsPrincipalOnly() {
        auto db = openDatabase();
        MemberBook members(*db);
        const std::optional<qint64> gold = members.AddLevel(QStringLiteral("金卡"), 8.0, 9.5);
        QVERIFY(gold);
        const std::optional<qint64> id = members.AddMember(
            {QStringLiteral("A001"), QStringLiteral("张三"), QStringLiteral("13800000000"), *gold, {}}, kNoon);
        // The card number must be free and the level must exist; if not, the refusal text is
        // printed.
        QVERIFY2(id, qPrintable(members.refusal()));
        // 充1000送200.
        QVERIFY(members.TopUp(*id, 100000, 20000, kNoon, QStringLiteral("admin")));
        QCOMPARE(members.member(*id)->principal, 100000);
        QCOMPARE(members.member(*id)->bonus, 20000);
        // A spend takes from both in proportion: 600 of 1200 is 500 principal and 100 bonus.
        PaymentBook payments(*db, members);
        QCOMPARE(payments.Record(tablePayment(4, 60000, {part(PayMethod::MemberCard, 60000)}, *id)),
                 PaymentBook::Result::Recorded);
        QCOMPARE(members.member(*id)->principal, 50000);
        QCOMPARE(members.member(*id)->bonus, 10000);
        // More than the principal is never refunded; the bonus never.
        QVERIFY(!members.Refund(*id, 50001, kNoon, QStringLiteral("admin")));
        // The refusal names the 500.00 of principal left and the 100.00 of bonus that is not
        // refunded.
        QCOMPARE(members.refusal(), QStringLiteral("最多只能退本金 500.00 元（赠送的 100.00 元不退）"));
        // Half the principal back takes half the bonus with it.
        QVERIFY(members.Refund(*id, 25000, kNoon, QStringLiteral("admin")));
        QCOMPARE(members.member(*id)->principal, 25000);
        QCOMPARE(members.member(*id)->bonus, 5000);
        // The second refund of 25000 takes the rest of the principal and, in proportion, the rest
        // of the bonus, leaving a zero balance.
        QVERIFY(members.Refund(*id, 25000, kNoon, QStringLiteral("admin")));
        QCOMPARE(members.member(*id)->balance(), 0);

        // Four ledger rows in order: the top-up, the spend of table 4 whose reference is that
        // payment's session key, and the two refunds; the last row's balances after are both zero.
        const QList<MemberLedgerRow> rows = members.Statement(*id);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].kind, MemberBook::kTopUp);
        QCOMPARE(rows[1].kind, MemberBook::kSpend);
        QCOMPARE(rows[1].principal, -50000);
        QCOMPARE(rows[1].bonus, -10000);
        QCOMPARE(rows[1].reference, tableSessionKey(4, kNoon.addSecs(-4 * 3600)));
        QCOMPARE(rows[3].principalAfter, 0);
        QCOMPARE(rows[3].bonusAfter, 0);
        // Totals count the 100000 topped up, the 50000 refunded, the 60000 member-card spend as a
        // method of its own, and no cash.
        const MethodTotals totals = payments.Totals(kNoon.date(), kNoon.date());
        QCOMPARE(totals.topUps, 100000);
        QCOMPARE(totals.refunds, 50000);
        QCOMPARE(totals.amountOf(PayMethod::MemberCard), 60000);
        QCOMPARE(totals.cashTaken, 0);
    }

    void neverGoesBelowZero() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        const qint64 id = *members.AddMember({QStringLiteral("B1"), QStringLiteral("李四"), {}, 0, {}}, kNoon);
        // 1000 of principal and 1 of bonus give a balance of 1001, which the refusal below shows
        // as 10.01.
        QVERIFY(members.TopUp(*&id, 1000, 1, kNoon, {}));
        // 10.02 from 10.01: refused, and neither the payment nor its cash part is kept.
        QCOMPARE(payments.Record(
                     tablePayment(5, 2002, {part(PayMethod::Cash, 1000), part(PayMethod::MemberCard, 1002)}, id)),
                 PaymentBook::Result::Refused);
        // The cash part alone would be fine, but the whole payment is refused; the statement still
        // holds only the top-up row.
        QCOMPARE(payments.refusal(), QStringLiteral("会员“李四”的余额只有 10.01 元"));
        QCOMPARE(count(*db, QStringLiteral("payments")), 0);
        QCOMPARE(count(*db, QStringLiteral("payment_parts")), 0);
        QCOMPARE(members.Statement(id).size(), 1);
        // The whole balance, to the fen.
        QCOMPARE(payments.Record(tablePayment(5, 1001, {part(PayMethod::MemberCard, 1001)}, id)),
                 PaymentBook::Result::Recorded);
        QCOMPARE(members.member(id)->principal, 0);
        QCOMPARE(members.member(id)->bonus, 0);
        // The database itself refuses a negative balance, whoever writes it.
        QVERIFY(!db->run(QStringLiteral("UPDATE members SET principal_fen = -1 WHERE id = ?"), {id}));
        QVERIFY(!db->run(QStringLiteral("UPDATE members SET bonus_fen = -1 WHERE id = ?"), {id}));
        // A stopped member neither pays nor tops up.
        QVERIFY(members.StopMember(id));
        QVERIFY(!members.TopUp(id, 100, 0, kNoon, {}));
        // The refusal text mentions the stopped state.
        QVERIFY(members.refusal().contains(QStringLiteral("停用")));
    }

    // The same member-card payment recorded three times debits once: 50000 - 3000 = 47000, and the
    // statement holds the top-up and one spend.
    void debitsAMemberOncePerSession() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        const qint64 id = *members.AddMember({QStringLiteral("C1"), QStringLiteral("王五"), {}, 0, {}}, kNoon);
        QVERIFY(members.TopUp(id, 50000, 0, kNoon, {}));
        const Payment p = tablePayment(6, 3000, {part(PayMethod::MemberCard, 3000)}, id);
        for (int i = 0; i < 3; ++i)
            payments.Record(p);
        QCOMPARE(members.member(id)->balance(), 47000);
        QCOMPARE(members.Statement(id).size(), 2);
    }

    void findsMembers() {
        auto db = openDatabase();
        MemberBook members(*db);
        // The second member's phone equals the first member's card, so a search for 1001 finds
        // both, the card match first.
        const qint64 a =
            *members.AddMember({QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("139"), 0, {}}, kNoon);
        const qint64 b = *members.AddMember(
            {QStringLiteral("1002"), QStringLiteral("张_三丰"), QStringLiteral("1001"), 0, {}}, kNoon);
        // The card is trimmed before the duplicate check, so " 1001 " clashes with 1001, and the
        // refusal names the trimmed card.
        QVERIFY(!members.AddMember({QStringLiteral(" 1001 "), QStringLiteral("重复"), {}, 0, {}}, kNoon));
        QCOMPARE(members.refusal(), QStringLiteral("卡号“1001”已经有会员了"));
        // The card first, then the phone that reads the same.
        QList<Member> found = members.Find(QStringLiteral("1001"));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].id, a);
        QCOMPARE(found[1].id, b);
        // A name fragment finds both names that contain it.
        QCOMPARE(members.Find(QStringLiteral("张")).size(), 2);
        // "_" is itself in a name, not any one character.
        found = members.Find(QStringLiteral("张_"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].id, b);
        // % is also taken literally and finds nobody.
        QCOMPARE(members.Find(QStringLiteral("%")).size(), 0);
        // The first member can change to a new card number, but giving a second member that same
        // number is refused, so a search for it finds one.
        QVERIFY(
            members.ChangeMember(a, {QStringLiteral("1003"), QStringLiteral("张三"), QStringLiteral("139"), 0, {}}));
        QVERIFY(!members.ChangeMember(b, {QStringLiteral("1003"), QStringLiteral("x"), {}, 0, {}}));
        QCOMPARE(members.Find(QStringLiteral("1003")).size(), 1);
    }

    // A member's password is kept as a salted hash, never as typed; an empty box keeps it, a new one
    // replaces it, "去掉" takes it away, and one that cannot be a password changes nothing. The
    // room's check of the card is off until the owner sets it, and kept.
    void memberPasswordsAndTheCardCheck() {
        auto db = openDatabase();
        MemberBook members(*db);
        // The member starts with a password; the later changes test keeping it, replacing it,
        // refusing a bad one and clearing it.
        MemberInput input{QStringLiteral("C1"), QStringLiteral("王五"), {}, 0, {}};
        input.password = QStringLiteral("2468");
        const qint64 id = *members.AddMember(input, kNoon);
        const Member added = *members.member(id);
        QVERIFY(added.hasPassword());
        // The stored hash starts with the pbkdf2-sha256 prefix and never contains the typed
        // digits; matching accepts the right password and rejects a wrong one and the empty text.
        QVERIFY(added.passwordHash.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(!added.passwordHash.contains(QStringLiteral("2468")));
        QVERIFY(memberPasswordMatches(added, QStringLiteral("2468")));
        QVERIFY(!memberPasswordMatches(added, QStringLiteral("2469")));
        QVERIFY(!memberPasswordMatches(added, QString()));

        // A change whose input sets no password keeps the old one.
        QVERIFY(members.ChangeMember(id, {QStringLiteral("C1"), QStringLiteral("王五"), QStringLiteral("139"), 0, {}}));
        QVERIFY(memberPasswordMatches(*members.member(id), QStringLiteral("2468")));
        MemberInput changed{QStringLiteral("C1"), QStringLiteral("王五"), QStringLiteral("139"), 0, {}};
        changed.password = QStringLiteral("1357");
        QVERIFY(members.ChangeMember(id, changed));
        QVERIFY(memberPasswordMatches(*members.member(id), QStringLiteral("1357")));
        // A two-character password makes the whole change fail, so the new phone is not kept and
        // the password is still 1357.
        changed.password = QStringLiteral("12");
        changed.phone = QStringLiteral("188");
        QVERIFY(!members.ChangeMember(id, changed));
        QCOMPARE(members.refusal(), QStringLiteral("会员密码要4到20个字符"));
        QCOMPARE(members.member(id)->phone, QStringLiteral("139"));
        QVERIFY(memberPasswordMatches(*members.member(id), QStringLiteral("1357")));
        MemberInput cleared{QStringLiteral("C1"), QStringLiteral("王五"), QStringLiteral("139"), 0, {}};
        cleared.clearPassword = true;
        QVERIFY(members.ChangeMember(id, cleared));
        QVERIFY(!members.member(id)->hasPassword());
        // A member added without one has none; a refused password adds nobody.
        const qint64 other = *members.AddMember({QStringLiteral("C2"), QStringLiteral("赵六"), {}, 0, {}}, kNoon);
        QVERIFY(!members.member(other)->hasPassword());
        MemberInput blank{QStringLiteral("C3"), QStringLiteral("钱七"), {}, 0, {}};
        // A space inside the password is refused, and the member is not added.
        blank.password = QStringLiteral("12 34");
        QVERIFY(!members.AddMember(blank, kNoon));
        QCOMPARE(members.refusal(), QStringLiteral("会员密码里不能有空格或控制字符"));
        QCOMPARE(members.Find(QStringLiteral("C3")).size(), 0);
        // A direct query over the stored hashes finds neither typed password in any row.
        QCOMPARE(db->value(QStringLiteral("SELECT COUNT(*) FROM members WHERE password_hash LIKE '%2468%'"
                                          " OR password_hash LIKE '%1357%'"))
                     .toLongLong(),
                 0);

        // The card check starts off. Once set, it is stored, so a new MemberBook on the same
        // database reads it. Setting it again still succeeds, and it can be turned off again.
        QVERIFY(!members.cardHolderCheckRequired());
        QVERIFY(members.SetCardHolderCheckRequired(true));
        QVERIFY(MemberBook(*db).cardHolderCheckRequired());
        QVERIFY(members.SetCardHolderCheckRequired(true)); // set twice, one row
        QVERIFY(members.SetCardHolderCheckRequired(false));
        QVERIFY(!members.cardHolderCheckRequired());
    }

    // What paying by card asks: nothing where the room sets nothing or the card pays nothing; the
    // password of a member who has one; the holder's check for one who has none.
    void cardHolderCheckRule_data() {
        // Each row gives whether the room requires the check, whether the member has a password,
        // what the card pays, and the expected CardHolderCheck as an int.
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<qint64>("pays");
        QTest::addColumn<int>("check");
        const int none = int(CardHolderCheck::None);
        QTest::newRow("set nothing, a password") << false << true << qint64(100) << none;
        QTest::newRow("set nothing, no password") << false << false << qint64(100) << none;
        QTest::newRow("set, a password") << true << true << qint64(100) << int(CardHolderCheck::Password);
        QTest::newRow("set, no password") << true << false << qint64(1) << int(CardHolderCheck::ConfirmHolder);
        QTest::newRow("set, the card pays nothing") << true << true << qint64(0) << none;
        QTest::newRow("set, a negative amount") << true << false << qint64(-5) << none;
    }

    // Only a positive card amount with the check required asks for anything: the password when the
    // member has one, a confirmation of the holder when not.
    void cardHolderCheckRule() {
        QFETCH(bool, required);
        QFETCH(bool, hasPassword);
        QFETCH(qint64, pays);
        QFETCH(int, check);
        Member member;
        if (hasPassword)
            member.passwordHash = hashPassword(QStringLiteral("2468"), QByteArray("salt"), 10);
        QCOMPARE(int(cardHolderCheck(required, member, pays)), check);
    }

    void memberPasswordRefusals_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means the password is accepted; a password must have 4 to 20 characters
        // and no blanks or control characters.
        QTest::newRow("four digits") << QStringLiteral("2468") << QString();
        QTest::newRow("letters and signs") << QStringLiteral("ab#12!") << QString();
        QTest::newRow("three") << QStringLiteral("246") << QStringLiteral("会员密码要4到20个字符");
        QTest::newRow("twenty-one") << QString(21, u'1') << QStringLiteral("会员密码要4到20个字符");
        QTest::newRow("a blank") << QStringLiteral("24 68") << QStringLiteral("会员密码里不能有空格或控制字符");
        QTest::newRow("a tab") << QStringLiteral("24\t68") << QStringLiteral("会员密码里不能有空格或控制字符");
    }

    void memberPasswordRefusals() {
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        QCOMPARE(memberPasswordRefusal(password), refusal);
    }

    void keepsEveryFenOverManyRandomPayments() {
        // A fixed seed draws the same amounts on every run, so any failure repeats.
        QRandomGenerator random(20130520);
        // The arithmetic: 10,000 bills split in proportion, and the screen's texts read as fen.
        for (int i = 0; i < 10000; ++i) {
            // Each bill is split over 1 to 5 weights, any of which may be zero. The parts must
            // never be negative and must add up exactly to the whole, and the amount must survive
            // both text forms, the fixed one tried on the negative.
            const Fen whole = random.bounded(1, 10'000'000);
            QList<Fen> weights;
            for (int k = random.bounded(1, 6); k > 0; --k)
                weights.append(random.bounded(0, 1'000'000));
            const QList<Fen> parts = splitInProportion(whole, weights);
            Fen sum = 0;
            for (Fen f : parts) {
                QVERIFY(f >= 0);
                sum += f;
            }
            QCOMPARE(sum, whole);
            QCOMPARE(fenFromText(fenToText(whole)), whole);
            QCOMPARE(fenFromText(fenToFixedText(-whole)), -whole);
        }
        // The database: random splits over every method, and a member paying part of many of them.
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        // The member gets 99,999,999 principal and 33,333,333 bonus before the 400 payments, each
        // of whose totals is drawn below 500,000.
        const qint64 id = *members.AddMember({QStringLiteral("D1"), QStringLiteral("赵六"), {}, 0, {}}, kNoon);
        QVERIFY(members.TopUp(id, 99'999'999, 33'333'333, kNoon, {}));
        Fen billed = 0;
        Fen byMember = 0;
        const int count = 400;
        QVERIFY(db->inTransaction([&] { return true; }));
        for (int i = 0; i < count; ++i) {
            // Each payment has its own table number and is paid one second after the last, so
            // every session key differs and all fall on one day.
            Payment p = tablePayment(i + 1, random.bounded(1, 5'000'00), {}, id);
            p.paidAt = kNoon.addSecs(i);
            const QList<Fen> shares =
                splitInProportion(p.total, {random.bounded(0, 100), random.bounded(0, 100), random.bounded(0, 100)});
            p.parts = {part(PayMethod::Cash, shares[0]), part(PayMethod::MemberCard, shares[1]),
                       part(PayMethod::Alipay, shares[2])};
            // A zero member-card share is dropped, so payments without that part are recorded as
            // well.
            if (shares[1] == 0)
                p.parts.removeAt(1);
            QCOMPARE(payments.Record(p), PaymentBook::Result::Recorded);
            billed += p.total;
            byMember += shares[1];
        }
        // The totals of the payments, the sum of their parts and the three method totals must all
        // equal what was billed.
        QCOMPARE(db->value(QStringLiteral("SELECT SUM(total_fen) FROM payments")).toLongLong(), billed);
        QCOMPARE(db->value(QStringLiteral("SELECT SUM(amount_fen) FROM payment_parts")).toLongLong(), billed);
        const MethodTotals totals = payments.Totals(kNoon.date(), kNoon.date());
        QCOMPARE(totals.amountOf(PayMethod::Cash) + totals.amountOf(PayMethod::MemberCard) +
                     totals.amountOf(PayMethod::Alipay),
                 billed);
        QCOMPARE(totals.amountOf(PayMethod::MemberCard), byMember);
        // The balance left is the top-up minus exactly the member-card shares paid.
        QCOMPARE(members.member(id)->balance(), 99'999'999 + 33'333'333 - byMember);
        // The ledger's rows tell the balance: their changes add up to what is left.
        const QList<MemberLedgerRow> rows = members.Statement(id);
        Fen principal = 0;
        Fen bonus = 0;
        // The running sums of each row's changes must equal that row's balances after, and the
        // final principal must equal the member's stored principal.
        for (const MemberLedgerRow& r : rows) {
            principal += r.principal;
            bonus += r.bonus;
            QCOMPARE(r.principalAfter, principal);
            QCOMPARE(r.bonusAfter, bonus);
        }
        QCOMPARE(principal, members.member(id)->principal);
    }

    void readsScreenAmountsAsFen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("fen");
        // Half a fen goes away from zero, full-width digits are read, trailing text is ignored,
        // empty text and words give 0, and a huge exponent is capped at 100,000,000,000,000,000
        // fen.
        QTest::newRow("whole") << QStringLiteral("12") << qint64(1200);
        QTest::newRow("tenths") << QStringLiteral("12.5") << qint64(1250);
        QTest::newRow("half fen up") << QStringLiteral("2.675") << qint64(268);
        QTest::newRow("half fen down") << QStringLiteral("-2.675") << qint64(-268);
        QTest::newRow("13 digits") << QStringLiteral("0.2777777777778") << qint64(28);
        QTest::newRow("full width") << QStringLiteral("１２.３") << qint64(1230);
        QTest::newRow("trailing text") << QStringLiteral("15元") << qint64(1500);
        QTest::newRow("nothing") << QString() << qint64(0);
        QTest::newRow("not a number") << QStringLiteral("abc") << qint64(0);
        QTest::newRow("huge") << QStringLiteral("1e300") << qint64(100'000'000'000'000'000);
    }

    void readsScreenAmountsAsFen() {
        QFETCH(QString, text);
        QFETCH(qint64, fen);
        QCOMPARE(fenFromText(text), fen);
    }

    void writesFenAsTheScreenDoes_data() {
        QTest::addColumn<qint64>("fen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fixed");
        // text drops trailing zeros while fixed always shows two decimals; the smallest qint64
        // must print correctly, though its negation does not fit in a qint64.
        QTest::newRow("whole") << qint64(1200) << QStringLiteral("12") << QStringLiteral("12.00");
        QTest::newRow("tenths") << qint64(1250) << QStringLiteral("12.5") << QStringLiteral("12.50");
        QTest::newRow("fen") << qint64(1205) << QStringLiteral("12.05") << QStringLiteral("12.05");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("-0.05") << QStringLiteral("-0.05");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0") << QStringLiteral("0.00");
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("-92233720368547758.08")
                                  << QStringLiteral("-92233720368547758.08");
    }

    void writesFenAsTheScreenDoes() {
        QFETCH(qint64, fen);
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        QCOMPARE(fenToText(fen), text);
        QCOMPARE(fenToFixedText(fen), fixed);
    }

    // The payment boxes of a bill of 72.50: cash pays what the other methods leave.
    void plansAPaymentFromTheBoxes_data() {
        // Each expected result is method=amount/tendered/change for each part, with code/face
        // after a voucher, or else the refusal text; the bill is 7250.
        QTest::addColumn<PaymentTexts>("texts");
        QTest::addColumn<QString>("parts"); // method=amount/tendered/change, or the refusal
        PaymentTexts t;
        QTest::newRow("cash alone") << t << QStringLiteral("cash=7250/0/0");
        t.cashTendered = QStringLiteral("100");
        // 100 tendered on a bill of 72.50 gives a cash part of 7250 and 2750 in change.
        QTest::newRow("cash with change") << t << QStringLiteral("cash=7250/10000/2750");
        t = {};
        t.cashTendered = QStringLiteral("50");
        t.wechat = QStringLiteral("22.5");
        // With 22.5 by WeChat, the cash part covers 50.00, so the 5000 tendered needs no change.
        QTest::newRow("50 cash, the rest by wechat") << t << QStringLiteral("cash=5000/5000/0 wechat=2250/0/0");
        t = {};
        t.alipay = QStringLiteral("72.5");
        QTest::newRow("alipay alone") << t << QStringLiteral("alipay=7250/0/0");
        t.cashTendered = QStringLiteral("10");
        // Once the other boxes pay the whole bill, any cash tendered is refused.
        QTest::newRow("cash handed with nothing left") << t << QStringLiteral("其他方式已经付清，不用再收现金");
        t = {};
        t.voucher = QStringLiteral("30");
        t.voucherCode = QStringLiteral(" MT-1 ");
        t.bankCard = QStringLiteral("42.5");
        // The voucher code is trimmed; with no face typed, the face is taken as the voucher amount
        // of 3000, and the bank-card part comes before the voucher part.
        QTest::newRow("voucher and card") << t << QStringLiteral("bankcard=4250/0/0 voucher=3000/0/0 MT-1/3000");
        t.voucherFace = QStringLiteral("50");
        QTest::newRow("voucher worth more") << t << QStringLiteral("bankcard=4250/0/0 voucher=3000/0/0 MT-1/5000");
        t = {};
        t.credit = QStringLiteral("0");
        QTest::newRow("zero") << t << QStringLiteral("挂账的金额“0”不对，请输入大于0的数");
        t.credit = QStringLiteral("-5");
        QTest::newRow("negative") << t << QStringLiteral("挂账的金额“-5”不对，请输入大于0的数");
        t = {};
        t.wechat = QStringLiteral("40");
        t.alipay = QStringLiteral("40");
        QTest::newRow("more than the bill") << t << QStringLiteral("其他方式付了 80.00 元，比应收的 72.50 元还多");
        // The till's rule on every box that takes money: plain notation, at most two decimals, at most
        // 100000 (a half fen typed is refused rather than rounded).
        t = {};
        t.wechat = QStringLiteral("0.005");
        QTest::newRow("half a fen") << t
                                    << QStringLiteral("微信的金额“0.005”不对：请填0到100000之间的数，最多两位小数");
        t.wechat = QStringLiteral("1e16");
        QTest::newRow("exponent") << t << QStringLiteral("微信的金额“1e16”不对：请填0到100000之间的数，最多两位小数");
        t.wechat = QStringLiteral("100000.01");
        QTest::newRow("beyond the bound")
            << t << QStringLiteral("微信的金额“100000.01”不对：请填0到100000之间的数，最多两位小数");
        t = {};
        t.cashTendered = QStringLiteral("99999999999");
        QTest::newRow("cash beyond the bound")
            << t << QStringLiteral("现金收款“99999999999”不对：请填0到100000之间的数，最多两位小数");
        t = {};
        t.voucher = QStringLiteral("30");
        t.voucherCode = QStringLiteral("V");
        t.voucherFace = QStringLiteral("1e308");
        QTest::newRow("voucher face beyond the bound")
            << t << QStringLiteral("代金券的面值“1e308”不对：请填0到100000之间的数，最多两位小数");
        // A voucher worth more than what is left pays only that; the rest of its face is not given back.
        t = {};
        t.voucher = QStringLiteral("500");
        t.voucherCode = QStringLiteral("V");
        // A voucher of 500 against 72.50 pays only 7250 but keeps its face of 50000.
        QTest::newRow("voucher worth more than the bill") << t << QStringLiteral("voucher=7250/0/0 V/50000");
        t.bankCard = QStringLiteral("42.5");
        // With 42.5 by card, the voucher pays the 30.00 left of its 500.
        QTest::newRow("voucher worth more than the card left")
            << t << QStringLiteral("bankcard=4250/0/0 voucher=3000/0/0 V/50000");
        t.bankCard = QStringLiteral("80");
        // The card's 80 plus the voucher's 500 make 580, more than the bill.
        QTest::newRow("the card alone more than the bill")
            << t << QStringLiteral("其他方式付了 580.00 元，比应收的 72.50 元还多");
    }

    void plansAPaymentFromTheBoxes() {
        QFETCH(PaymentTexts, texts);
        QFETCH(QString, parts);
        // A refusal ends the row; otherwise each part is written in the data's notation, and the
        // amounts must add up to exactly 7250.
        const PaymentPlan plan = planPayment(texts, 7250);
        if (!plan.refusal.isEmpty()) {
            QCOMPARE(plan.refusal, parts);
            return;
        }
        QStringList shown;
        Fen sum = 0;
        for (const PaymentPart& p : plan.parts) {
            QString text =
                QStringLiteral("%1=%2/%3/%4").arg(payMethodCode(p.method)).arg(p.amount).arg(p.tendered).arg(p.change);
            if (p.method == PayMethod::Voucher)
                text += QStringLiteral(" %1/%2").arg(p.voucherCode).arg(p.voucherFace);
            shown.append(text);
            sum += p.amount;
        }
        QCOMPARE(shown.join(QLatin1Char(' ')), parts);
        QCOMPARE(sum, 7250);
    }

    // What the other methods pay while the bill is split, as the boxes read now: nothing typed, a
    // word and a negative amount count as 0; cash is no part of it.
    void othersPayAsTheBoxesReadNow() {
        PaymentTexts t;
        QCOMPARE(otherMethodsPay(t), Fen(0));
        t.cashTendered = QStringLiteral("100");
        t.wechat = QStringLiteral("22.5");
        t.memberCard = QStringLiteral(" 10 ");
        t.voucher = QStringLiteral("abc");
        t.credit = QStringLiteral("-5");
        // 22.5 by WeChat plus a trimmed 10 by member card make 3250; the cash tendered, the word
        // and the negative add nothing.
        QCOMPARE(otherMethodsPay(t), Fen(3250));
    }

    // The member's rates on top of the table's 折率, each part to the fen.
    void memberPriceOnTopOfTheTableRate() {
        const MemberLevel gold{1, QStringLiteral("金卡"), 8.0, 9.0};
        // 4800 of time at 8.0 is 3840 and 1250 of goods at 9.0 is 1125; with no level the two are
        // simply added, giving 6050.
        QCOMPARE(memberTablePrice(4800, 1250, gold), 3840 + 1125);
        QCOMPARE(memberTablePrice(4800, 1250, std::nullopt), 6050);
        const MemberLevel odd{2, QStringLiteral("银卡"), 8.5, 9.5};
        QCOMPARE(memberTablePrice(333, 1, odd), 283 + 1); // 283.05 and 0.95 to the fen
    }

    // The member's bill against the price rules' rounding: the rates once, on the charge before the
    // rounding of the whole, to the fen; never more than the guest without a card pays.
    void memberBillAgainstTheRulesRounding_data() {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("goods");
        QTest::addColumn<qint64>("normal");
        QTest::addColumn<double>("timeRate");
        QTest::addColumn<double>("goodsRate");
        QTest::addColumn<qint64>("bill");
        // 23.33 of time; the rules round the whole to the 元, down: 23.
        QTest::newRow("no level: the normal bill")
            << qint64(2333) << qint64(0) << qint64(2300) << 0.0 << 0.0 << qint64(2300);
        QTest::newRow("full rates: the normal bill")
            << qint64(2333) << qint64(0) << qint64(2300) << 10.0 << 10.0 << qint64(2300);
        QTest::newRow("8 tenths of the charge, to the fen")
            << qint64(2333) << qint64(0) << qint64(2300) << 8.0 << 10.0 << qint64(1866); // 18.664
        QTest::newRow("half a fen rounds away from zero")
            << qint64(1005) << qint64(0) << qint64(1000) << 5.0 << 10.0 << qint64(503); // 5.025
        // At 9.9 the member price of the time is 23.0967, above the rounded normal bill of 23.00,
        // so the normal bill stands.
        QTest::newRow("the rounding of the whole undercuts the rate")
            << qint64(2333) << qint64(0) << qint64(2300) << 9.9 << 10.0 << qint64(2300); // 23.0967 > 23
        // A normal bill of 10.00, set lower than the member price, is kept as it is.
        QTest::newRow("a bill lowered by hand stands")
            << qint64(4800) << qint64(1250) << qint64(1000) << 8.0 << 9.0 << qint64(1000);
        QTest::newRow("time and goods each at their rate")
            << qint64(4800) << qint64(1250) << qint64(6050) << 8.0 << 9.0 << qint64(3840 + 1125);
    }

    void memberBillAgainstTheRulesRounding() {
        QFETCH(qint64, time);
        QFETCH(qint64, goods);
        QFETCH(qint64, normal);
        QFETCH(double, timeRate);
        QFETCH(double, goodsRate);
        QFETCH(qint64, bill);
        // In these rows a time rate of 0 means no level.
        const std::optional<MemberLevel> level =
            timeRate > 0 ? std::optional<MemberLevel>(MemberLevel{1, QStringLiteral("卡"), timeRate, goodsRate})
                         : std::nullopt;
        QCOMPARE(memberBill(time, goods, normal, level), bill);
        // Every row also checks that the member bill never exceeds the normal one.
        QVERIFY(memberBill(time, goods, normal, level) <= normal);
    }

    // The member's rates on the checkout's texts as they stand, each product rounded once to the
    // fen: a 实付 of 165.4835 at 8 is 132.3868, so 132.39, never the 132.38 of 165.48 at 8.
    void memberBillOfTheCheckoutTexts_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<qint64>("normal");
        QTest::addColumn<double>("timeRate");
        QTest::addColumn<double>("goodsRate");
        QTest::addColumn<qint64>("bill");
        // 165.4835 at 8 is 132.3868, rounded to 132.39; the goods' 45 at 10 stays 45, so the bill
        // is 177.39.
        QTest::newRow("实付 with four decimals")
            << u"165.4835"_qs << u"45"_qs << qint64(21048) << 8.0 << 10.0 << qint64(17739);
        QTest::newRow("thirteen digits") << u"16.66666666667"_qs << u"0"_qs << qint64(1667) << 8.0 << 10.0
                                         << qint64(1333); // 13.333333333336
        QTest::newRow("half a fen away from zero")
            << u"10.05"_qs << u"0"_qs << qint64(1005) << 5.0 << 10.0 << qint64(503); // 5.025
        QTest::newRow("goods with decimals at their rate")
            << u"0"_qs << u"7.4925"_qs << qint64(749) << 10.0 << 9.0 << qint64(674); // 6.74325
        QTest::newRow("full rates: the normal bill")
            << u"165.4835"_qs << u"45"_qs << qint64(21048) << 10.0 << 10.0 << qint64(21048);
        QTest::newRow("a bill lowered by hand stands")
            << u"165.4835"_qs << u"45"_qs << qint64(10000) << 8.0 << 10.0 << qint64(10000);
    }

    void memberBillOfTheCheckoutTexts() {
        QFETCH(QString, time);
        QFETCH(QString, goods);
        QFETCH(qint64, normal);
        QFETCH(double, timeRate);
        QFETCH(double, goodsRate);
        QFETCH(qint64, bill);
        const MemberLevel level{1, QStringLiteral("卡"), timeRate, goodsRate};
        QCOMPARE(memberBill(time, goods, normal, level), bill);
        // Without a level, the bill is always the normal one.
        QVERIFY(memberBill(time, goods, normal, std::nullopt) == normal);
    }

    void receiptLinesOfAPayment() {
        // A payment of 50 cash and 22.5 by member card; the member's 100000 principal and 75 bonus
        // are printed together as a balance of 1000.75.
        Payment p = tablePayment(1, 7250, {part(PayMethod::Cash, 5000), part(PayMethod::MemberCard, 2250)}, 7);
        Member m;
        m.name = QStringLiteral("张三");
        m.card = QStringLiteral("A001");
        m.principal = 100000;
        m.bonus = 75;
        const QList<QPair<QString, QString>> fields = receiptPaymentFields(p, m);
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], qMakePair(QStringLiteral("现金："), QStringLiteral("50元")));
        QCOMPARE(fields[1], qMakePair(QStringLiteral("会员卡："), QStringLiteral("22.5元")));
        QCOMPARE(fields[2], qMakePair(QStringLiteral("会员："), QStringLiteral("张三（A001）")));
        QCOMPARE(fields[3], qMakePair(QStringLiteral("余额："), QStringLiteral("1000.75元")));
        // Cash alone adds nothing to the receipt it always printed.
        QVERIFY(receiptPaymentFields(tablePayment(1, 7250, {part(PayMethod::Cash, 7250)}), std::nullopt).isEmpty());
    }

    // The intent record keeps a payment until the database has it: every field comes back, and an
    // object that is no payment is refused rather than recorded with holes.
    void paymentKeptAsJson() {
        // Across these parts every field is filled: tendered and change on cash, code and face on
        // the voucher, a signer on credit, and a zero member-card part.
        PaymentPart cash{PayMethod::Cash, 5000, 10000, 5000};
        PaymentPart voucher{PayMethod::Voucher, 1000, 0, 0, QStringLiteral("MT-1"), 3000, {}};
        PaymentPart credit{PayMethod::Credit, 1250, 0, 0, {}, 0, QStringLiteral("李四")};
        const Payment p = tablePayment(3, 7250, {cash, voucher, credit, part(PayMethod::MemberCard, 0)}, 7);
        const std::optional<Payment> back = paymentFromJson(paymentToJson(p));
        QVERIFY(back);
        QCOMPARE(back->sessionKey, p.sessionKey);
        QCOMPARE(back->kind, p.kind);
        QCOMPARE(back->tableNumber, 3);
        QCOMPARE(back->startedAt, p.startedAt);
        QCOMPARE(back->paidAt, p.paidAt);
        QCOMPARE(back->total, 7250);
        QCOMPARE(back->memberId, 7);
        QCOMPARE(back->operatorName, p.operatorName);
        QCOMPARE(back->parts.size(), p.parts.size());
        for (qsizetype i = 0; i < p.parts.size(); ++i) {
            const PaymentPart& a = p.parts[i];
            const PaymentPart& b = back->parts[i];
            QCOMPARE(b.method, a.method);
            QCOMPARE(b.amount, a.amount);
            QCOMPARE(b.tendered, a.tendered);
            QCOMPARE(b.change, a.change);
            QCOMPARE(b.voucherCode, a.voucherCode);
            QCOMPARE(b.voucherFace, a.voucherFace);
            QCOMPARE(b.signer, a.signer);
        }
        // A missing session key, an unknown method, a total given as text and an empty object must
        // each make paymentFromJson return nothing.
        QJsonObject noKey = paymentToJson(p);
        noKey.remove(QStringLiteral("sessionKey"));
        QVERIFY(!paymentFromJson(noKey));
        QJsonObject badMethod = paymentToJson(p);
        QJsonArray parts = badMethod.value(QStringLiteral("parts")).toArray();
        QJsonObject first = parts[0].toObject();
        first.insert(QStringLiteral("method"), QStringLiteral("gold"));
        parts[0] = first;
        badMethod.insert(QStringLiteral("parts"), parts);
        QVERIFY(!paymentFromJson(badMethod));
        QJsonObject badTotal = paymentToJson(p);
        badTotal.insert(QStringLiteral("total"), QStringLiteral("12.5"));
        QVERIFY(!paymentFromJson(badTotal));
        QVERIFY(!paymentFromJson(QJsonObject()));
    }

    // A control character pasted in with a member's texts is refused with the box named, and
    // nothing is kept: it would break the list's line and the statement's columns.
    void memberTextsWithoutControlCharacters_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::newRow("plain") << u"C1"_qs << u"张三"_qs << u"139"_qs << u"常客"_qs << QString();
        QTest::newRow("a line break in the name") << u"C1"_qs << u"张\n三"_qs << QString() << QString()
                                                  << u"姓名里有换行、制表符之类的控制字符，请删掉再保存"_qs;
        QTest::newRow("a tab in the card") << u"C\t1"_qs << u"张三"_qs << QString() << QString()
                                           << u"卡号里有换行、制表符之类的控制字符，请删掉再保存"_qs;
        QTest::newRow("an escape in the phone") << u"C1"_qs << u"张三"_qs << u"139\x1b"_qs << QString()
                                                << u"电话里有换行、制表符之类的控制字符，请删掉再保存"_qs;
        QTest::newRow("a NUL in the note") << u"C1"_qs << u"张三"_qs << QString() << QString(QChar(0))
                                           << u"备注里有换行、制表符之类的控制字符，请删掉再保存"_qs;
    }

    void memberTextsWithoutControlCharacters() {
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, note);
        QFETCH(QString, refusal);
        auto db = openDatabase();
        MemberBook members(*db);
        const std::optional<qint64> added = members.AddMember({card, name, phone, 0, note}, kNoon);
        // Adding must succeed exactly when no refusal is expected, and the refusal text names the
        // box that holds the control character.
        QCOMPARE(added.has_value(), refusal.isEmpty());
        QCOMPARE(members.refusal(), refusal);
        // A clean member is added next, so the same texts can be tried as a change to a member
        // already kept.
        const std::optional<qint64> plain = members.AddMember({u"P1"_qs, u"李四"_qs, {}, 0, {}}, kNoon);
        QVERIFY(plain);
        // The same texts for the member already kept, under its own card.
        QCOMPARE(members.ChangeMember(*plain, {QString(card).replace(u'C', u'P'), name, phone, 0, note}),
                 refusal.isEmpty());
        QCOMPARE(members.refusal(), refusal);
        QCOMPARE(members.member(*plain)->name, refusal.isEmpty() ? name : u"李四"_qs);
    }

    // A member's statement in a person's words: what the money went to, never the database's keys.
    void statementTexts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        // Each row gives a ledger kind and reference with the expected entry text and shown
        // reference. A table reference shows the table and its start to the minute, and a sale
        // shows its time to the minute. Otherwise the reference is shown as written, or left empty
        // as the rows expect.
        QTest::newRow("a table's bill") << MemberBook::kSpend << u"table:3:2013-05-20T14:30:05"_qs << u"消费 第3台"_qs
                                        << u"第3台 2013-05-20 14:30开台"_qs;
        QTest::newRow("a sale") << MemberBook::kSpend << u"sale:2013-05-20T18:02:11.123:a1b2"_qs << u"消费 商品"_qs
                                << u"商品 2013-05-20 18:02"_qs;
        QTest::newRow("a sale of a room server")
            << MemberBook::kSpend << u"sale:9f2c"_qs << u"消费 商品"_qs << u"商品"_qs;
        QTest::newRow("a top-up") << MemberBook::kTopUp << u"topup:2013-05-20T12:00:00.000:a1b2"_qs << u"充值"_qs
                                  << QString();
        QTest::newRow("a top-up's own reference") << MemberBook::kTopUp << u"充值单1"_qs << u"充值"_qs << u"充值单1"_qs;
        QTest::newRow("a refund") << MemberBook::kRefund << QString() << u"退款"_qs << QString();
        QTest::newRow("a start that is no moment")
            << MemberBook::kSpend << u"table:12:2013年5月20日"_qs << u"消费 第12台"_qs << u"第12台"_qs;
    }

    void statementTexts() {
        QFETCH(QString, kind);
        QFETCH(QString, reference);
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        QCOMPARE(ledgerEntryText(kind, reference), entry);
        QCOMPARE(ledgerReferenceText(reference), shown);
    }

    void exportsAStatement() {
        auto db = openDatabase();
        MemberBook members(*db);
        // The name holds a comma followed by text beginning with an equals sign, so the CSV must
        // quote it.
        const qint64 id = *members.AddMember({QStringLiteral("E1"), QStringLiteral("钱七,=1+1"), {}, 0, {}}, kNoon);
        QVERIFY(members.TopUp(id, 10000, 2000, kNoon, QStringLiteral("admin"), QStringLiteral("充值单1")));
        const QByteArray csv = statementCsv(*members.member(id), members.Statement(id));
        // The export begins with a UTF-8 byte order mark. After it, lines end in CRLF, and the
        // top-up row shows its time, its kind, its amounts with two decimals, its reference and
        // its operator, with an empty last field.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4); // the member, the captions, the row, and the end of the last line
        QCOMPARE(lines[0], QStringLiteral("会员,\"钱七,=1+1\",卡号,E1"));
        QCOMPARE(lines[2], QStringLiteral("2013-05-20T12:00:00,充值,100.00,20.00,100.00,20.00,120.00,充值单1,admin,"));
    }
};

QTEST_GUILESS_MAIN(TestLedger)
#include "test_ledger.moc"
