// Operators and shifts in the room's database, on SQLite and (with CUEMORA_LEDGER_ENGINE=postgresql)
// on a PostgreSQL server the test starts itself: the password hash as stored, a shift from 开班 to
// 交班 with a counted drawer, a handover across a restart, and who paused a table, changed tables or
// was refused.

#include "accounts/password_hash.h"
#include "ledger/desk_event_book.h"
#include "ledger/ledger_database.h"
#include "ledger/ledger_schema.h"
#include "ledger/member_book.h"
#include "ledger/operator_book.h"
#include "ledger/payment_book.h"
#include "ledger/price_rule_book.h"
#include "ledger/shift_book.h"
#include "support/ledger_engine.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cuemora;

namespace {

const QDateTime kNine(QDate(2013, 5, 20), QTime(9, 0));

Payment payment(const QString& key, const QDateTime& at, Fen total, QList<PaymentPart> parts) {
    Payment p;
    p.kind = QStringLiteral("sale");
    p.sessionKey = key;
    p.paidAt = at;
    p.total = total;
    p.operatorName = QStringLiteral("小王");
    p.parts = std::move(parts);
    return p;
}

PaymentPart cash(Fen amount, Fen tendered = 0) {
    PaymentPart part;
    part.method = PayMethod::Cash;
    part.amount = amount;
    part.tendered = tendered;
    part.change = tendered > 0 ? tendered - amount : 0;
    return part;
}

PaymentPart card(Fen amount) {
    PaymentPart part;
    part.method = PayMethod::BankCard;
    part.amount = amount;
    return part;
}

} // namespace

class TestShifts : public QObject {
    Q_OBJECT

    LedgerEngine m_engine;

    LedgerLocation location() const { return m_engine.location(); }
    std::unique_ptr<LedgerDatabase> openDatabase() { return m_engine.openMigrated(); }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_engine.start(&why), qPrintable(why));
    }

    void init() {
        QString why;
        QVERIFY2(m_engine.reset(&why), qPrintable(why));
    }

    // Add, log in, stop, reset: the stored hash opens the password and no other, and nothing of the
    // clear password stands in the database (on SQLite: in the file itself, its WAL included).
    void operators() {
        const QString password = QStringLiteral("Pw-收银-7731");
        {
            auto db = openDatabase();
            OperatorBook book(*db);
            QCOMPARE(book.activeCount(), 0);
            QVERIFY2(book.Add(QStringLiteral(" 小王 "), password, kNine), qPrintable(book.refusal()));
            QVERIFY(book.Add(QStringLiteral("小李"), QStringLiteral("li"), kNine));
            QCOMPARE(book.activeCount(), 2);
            QVERIFY(book.Verify(QStringLiteral("小王"), password));
            QVERIFY(!book.Verify(QStringLiteral("小王"), QStringLiteral("li")));
            QVERIFY(!book.Verify(QStringLiteral("小张"), password));
            const QString stored = db->value(QStringLiteral("SELECT password_hash FROM operators WHERE name = ?"),
                                             {QStringLiteral("小王")})
                                       .toString();
            QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
            QVERIFY(passwordMatches(password, stored));
            QVERIFY(!stored.contains(password));

            QVERIFY(!book.Add(QStringLiteral("小王"), QStringLiteral("x"), kNine));
            QVERIFY(book.refusal().contains(QStringLiteral("已经有")));
            QVERIFY(!book.Add(QStringLiteral("店长"), QStringLiteral("x"), kNine));
            QVERIFY(!book.Add(QStringLiteral("小赵"), QString(), kNine));
            QVERIFY(!book.Add(QStringLiteral("小\n赵"), QStringLiteral("x"), kNine));

            QVERIFY(book.Stop(QStringLiteral("小李")));
            QVERIFY(!book.Verify(QStringLiteral("小李"), QStringLiteral("li")));
            QCOMPARE(book.activeCount(), 1);
            QVERIFY(book.ResetPassword(QStringLiteral("小王"), QStringLiteral("new")));
            QVERIFY(!book.Verify(QStringLiteral("小王"), password));
            QVERIFY(book.Verify(QStringLiteral("小王"), QStringLiteral("new")));
            QVERIFY(!book.ResetPassword(QStringLiteral("小张"), QStringLiteral("new")));
        }
        if (!m_engine.postgres()) {
            QByteArray bytes;
            for (const QString& name : QDir(m_engine.folder()).entryList(QDir::Files)) {
                QFile file(m_engine.filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                bytes += file.readAll();
            }
            QVERIFY(!bytes.isEmpty());
            QVERIFY(!bytes.contains(password.toUtf8()));
            QVERIFY(!bytes.contains(QByteArray("Pw-")));
        }
    }

    // 开班 with 500, a day of payments, 交班 with the drawer 5 short: the figures kept, the next shift
    // opened by the next operator, and both listed for the day.
    void shiftFromOpenToHandover() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        ShiftBook shifts(*db);
        QVERIFY(!shifts.current());
        const std::optional<Shift> opened = shifts.Open(QStringLiteral("小王"), 50000, kNine);
        QVERIFY2(opened, qPrintable(shifts.refusal()));
        QVERIFY(!shifts.Open(QStringLiteral("小李"), 0, kNine.addSecs(60)));
        QVERIFY(shifts.refusal().contains(QStringLiteral("小王")));

        // Before the shift: not its money.
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:early"), kNine.addSecs(-60), 1000, {cash(1000)})),
                 PaymentBook::Result::Recorded);
        // 36.5 paid with 50 in cash; 100 split 50 card and 50 cash given as 60; 8.8 on a card.
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:1"), kNine.addSecs(600), 3650, {cash(3650, 5000)})),
                 PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(
                     payment(QStringLiteral("sale:2"), kNine.addSecs(1200), 10000, {card(5000), cash(5000, 6000)})),
                 PaymentBook::Result::Recorded);
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:3"), kNine.addSecs(1800), 880, {card(880)})),
                 PaymentBook::Result::Recorded);

        const QDateTime handover = kNine.addSecs(8 * 3600);
        const ShiftFigures figures = shifts.Figures(*shifts.current(), handover);
        // 500 + 50 + 60 - 13.5 - 10 = 586.5
        QCOMPARE(figures.expectedCash, Fen(58650));
        const std::optional<Shift> closed = shifts.Close(58150, handover, QStringLiteral("小王"));
        QVERIFY2(closed, qPrintable(shifts.refusal()));
        QCOMPARE(closed->expectedCash, Fen(58650));
        QCOMPARE(closed->countedCash, Fen(58150));
        QCOMPARE(closed->difference, Fen(-500));
        QCOMPARE(closed->byMethod.size(), 2);
        QCOMPARE(closed->byMethod[0].method, QStringLiteral("现金"));
        QCOMPARE(closed->byMethod[0].takings, Fen(3650 + 5000));
        QCOMPARE(closed->byMethod[1].takings, Fen(5000 + 880));
        QVERIFY(!shifts.current());
        QVERIFY(!shifts.Close(0, handover, QStringLiteral("小王")));

        QVERIFY(shifts.Open(QStringLiteral("小李"), 58150, handover));
        const QList<Shift> day = shifts.ShiftsOfDay(kNine.date());
        QCOMPARE(day.size(), 2);
        QCOMPARE(day[0].operatorName, QStringLiteral("小王"));
        QVERIFY(!day[0].isOpen());
        QCOMPARE(day[1].operatorName, QStringLiteral("小李"));
        QVERIFY(day[1].isOpen());
        QVERIFY(shifts.ShiftsOfDay(kNine.date().addDays(1)).isEmpty());
    }

    // A payment in the very second of a handover is the closing shift's: the shift opened in that
    // second does not count it again; one a second later is the new shift's.
    void aPaymentInTheHandoverSecondCountsOnce() {
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        ShiftBook shifts(*db);
        const QDateTime handover = kNine.addSecs(3600);
        QVERIFY(shifts.Open(QStringLiteral("小王"), 10000, kNine));
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:1"), handover, 2000, {cash(2000)})),
                 PaymentBook::Result::Recorded);
        const std::optional<Shift> first = shifts.Close(12000, handover, QStringLiteral("小王"));
        QVERIFY(first);
        QCOMPARE(first->expectedCash, Fen(12000));
        const std::optional<Shift> second = shifts.Open(QStringLiteral("小李"), 12000, handover);
        QVERIFY(second);
        QCOMPARE(shifts.Figures(*second, handover).expectedCash, Fen(12000));
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:2"), handover.addSecs(1), 500, {cash(500)})),
                 PaymentBook::Result::Recorded);
        QCOMPARE(shifts.Figures(*second, handover.addSecs(1)).expectedCash, Fen(12500));
        // The first shift's figures, computed again, are what its handover said.
        QCOMPARE(shifts.Figures(*first, handover).expectedCash, Fen(12000));
    }

    // The open shift is a row of the database: a restart finds it, with its float, and the handover
    // after the restart counts the payments of before it.
    void handoverAcrossARestart() {
        {
            auto db = openDatabase();
            MemberBook members(*db);
            PaymentBook payments(*db, members);
            ShiftBook shifts(*db);
            QVERIFY(shifts.Open(QStringLiteral("店长"), 20000, kNine));
            QCOMPARE(payments.Record(payment(QStringLiteral("sale:1"), kNine.addSecs(60), 3650, {cash(3650)})),
                     PaymentBook::Result::Recorded);
        }
        auto db = openDatabase();
        MemberBook members(*db);
        PaymentBook payments(*db, members);
        ShiftBook shifts(*db);
        const std::optional<Shift> open = shifts.current();
        QVERIFY(open);
        QCOMPARE(open->operatorName, QStringLiteral("店长"));
        QCOMPARE(open->floatAmount, Fen(20000));
        QCOMPARE(open->openedAt, kNine);
        QCOMPARE(payments.Record(payment(QStringLiteral("sale:2"), kNine.addSecs(120), 1000, {cash(1000)})),
                 PaymentBook::Result::Recorded);
        const std::optional<Shift> closed = shifts.Close(24650, kNine.addSecs(3600), QStringLiteral("店长"));
        QVERIFY(closed);
        QCOMPARE(closed->expectedCash, Fen(24650));
        QCOMPARE(closed->difference, Fen(0));
    }

    // Who paused a table and who let it run again, kept with the pause: two operators, one, or none
    // (a room without operator accounts, as the payments name nobody then). A change of table takes
    // the names along with the pauses.
    void pausesNameTheirOperators_data() {
        QTest::addColumn<QString>("pausedBy");
        QTest::addColumn<QString>("resumedBy");
        QTest::newRow("two operators") << QStringLiteral("小王") << QStringLiteral("小李");
        QTest::newRow("one operator") << QStringLiteral("小王") << QStringLiteral("小王");
        QTest::newRow("the owner, then an operator") << QStringLiteral("店长") << QStringLiteral("小李");
        QTest::newRow("no operator accounts") << QString() << QString();
    }

    void pausesNameTheirOperators() {
        QFETCH(QString, pausedBy);
        QFETCH(QString, resumedBy);
        auto db = openDatabase();
        SessionBook sessions(*db);
        const QDateTime paused = kNine.addSecs(600);
        const QDateTime resumed = kNine.addSecs(900);
        QVERIFY2(sessions.AddPause(3, kNine, {paused, {}}, pausedBy), qPrintable(sessions.errorString()));
        const auto names = [&](int table) {
            QSqlQuery q(QSqlDatabase::database(db->connectionName()));
            q.prepare(QStringLiteral("SELECT paused_by, resumed_by FROM session_pauses WHERE session_key = ?"));
            q.addBindValue(tableSessionKey(table, kNine));
            QStringList found;
            if (q.exec() && q.next())
                found << q.value(0).toString() << q.value(1).toString();
            return found;
        };
        // While it lasts, nobody has resumed it.
        QCOMPARE(names(3), (QStringList{pausedBy, QString()}));
        QVERIFY(sessions.EndPause(3, kNine, paused, resumed, resumedBy));
        QCOMPARE(names(3), (QStringList{pausedBy, resumedBy}));
        QCOMPARE(sessions.Pauses(3, kNine), (QList<Pause>{{paused, resumed}}));
        QVERIFY(sessions.MoveSession(3, 7, kNine));
        QCOMPARE(names(7), (QStringList{pausedBy, resumedBy}));
        // A pause ended already (resumed twice) keeps who ended it first.
        QVERIFY(sessions.EndPause(7, kNine, paused, resumed.addSecs(60), QStringLiteral("小赵")));
        QCOMPARE(names(7), (QStringList{pausedBy, resumedBy}));
        QCOMPARE(sessions.Pauses(7, kNine), (QList<Pause>{{paused, resumed}}));
    }

    // The desk's events come back as they were recorded: the table of a change and where it went,
    // a refusal without a table, texts with the line's tabs and the notice's line breaks, the
    // operator or nobody. A day holds its own events only.
    void deskEventsKeepWhatHappened() {
        auto db = openDatabase();
        DeskEventBook book(*db);
        QVERIFY(book.EventsOfDay(kNine.date()).isEmpty());
        const QList<DeskEvent> events{
            {kNine, QStringLiteral("换台"), 1, 3, tableSessionKey(3, kNine.addSecs(-3600)),
             QStringLiteral("第1台（1号大厅）\t到第3台（3号大厅）"), QStringLiteral("小王")},
            {kNine.addSecs(5), QStringLiteral("拒绝"), std::nullopt, std::nullopt, QString(),
             QStringLiteral("“第2台”没有在使用\n请重新选择"), QStringLiteral("小李")},
            {kNine.addSecs(5), QStringLiteral("拒绝"), std::nullopt, std::nullopt, QString(),
             QStringLiteral("第9台没有在使用，不能暂停"), QString()},
            // The last second of the day is the day's; the first of the next is not.
            {QDateTime(kNine.date(), QTime(23, 59, 59)), QStringLiteral("拒绝"), std::nullopt, std::nullopt, QString(),
             QStringLiteral("a"), QString()},
        };
        for (const DeskEvent& event : events)
            QVERIFY2(book.Record(event), qPrintable(book.errorString()));
        const DeskEvent nextDay{QDateTime(kNine.date().addDays(1), QTime(0, 0)),
                                QStringLiteral("拒绝"),
                                {},
                                {},
                                {},
                                QStringLiteral("b"),
                                {}};
        QVERIFY(book.Record(nextDay));
        QCOMPARE(book.EventsOfDay(kNine.date()), events);
        QCOMPARE(book.EventsOfDay(kNine.date().addDays(1)), QList<DeskEvent>{nextDay});
        QVERIFY(book.EventsOfDay(kNine.date().addDays(-1)).isEmpty());
        QVERIFY(book.EventsOfDay(QDate()).isEmpty());
        // No table is no table, not table 0: the database says NULL.
        QCOMPARE(db->value(QStringLiteral("SELECT COUNT(*) FROM desk_events WHERE table_number IS NULL")).toInt(), 4);
        QCOMPARE(db->value(QStringLiteral("SELECT COUNT(*) FROM desk_events WHERE to_table = 3")).toInt(), 1);
        // An event written without waiting for the disk leaves the commits after it waiting as before.
        if (!m_engine.postgres())
            QCOMPARE(db->value(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
        // Inside a transaction the event is one of its statements: undone with it.
        QVERIFY(!db->inTransaction([&] {
            book.Record(nextDay);
            return false;
        }));
        QCOMPARE(book.EventsOfDay(nextDay.at.date()).size(), 1);
        QVERIFY(db->inTransaction([&] { return book.Record(nextDay); }));
        QCOMPARE(book.EventsOfDay(nextDay.at.date()).size(), 2);
        if (!m_engine.postgres())
            QCOMPARE(db->value(QStringLiteral("SELECT COUNT(*) FROM desk_events")).toInt(), 6);
    }

    // The events survive the program: written without waiting for the disk, they are in the database
    // the next start opens.
    void deskEventsSurviveARestart() {
        const DeskEvent refused{kNine, QStringLiteral("拒绝"), {}, {}, {}, QStringLiteral("x"), QStringLiteral("小王")};
        {
            auto db = openDatabase();
            QVERIFY(DeskEventBook(*db).Record(refused));
        }
        auto db = openDatabase();
        QCOMPARE(DeskEventBook(*db).EventsOfDay(kNine.date()), QList<DeskEvent>{refused});
    }

    // A database of an earlier program, made up to a step and holding its pauses and payments, is
    // brought up to date: its rows stay, its pauses name nobody, and the new records work on it.
    void migratesAnOlderDatabaseKeepingItsPauses_data() {
        QTest::addColumn<QString>("lastStep");
        QTest::newRow("up to pauses.1") << QStringLiteral("pauses.1");
        QTest::newRow("up to shifts.1") << QStringLiteral("shifts.1");
    }

    void migratesAnOlderDatabaseKeepingItsPauses() {
        QFETCH(QString, lastStep);
        const QList<SchemaStep> all = ledgerSchema();
        qsizetype upTo = -1;
        for (qsizetype k = 0; k < all.size(); ++k) {
            if (all[k].name == lastStep)
                upTo = k + 1;
        }
        QVERIFY(upTo > 0 && upTo < all.size());
        const QString key = tableSessionKey(2, kNine);
        {
            LedgerDatabase db;
            QCOMPARE(db.open(location(), all.mid(0, upTo)), LedgerDatabase::OpenResult::Opened);
            QVERIFY2(db.migrate(), qPrintable(db.errorString()));
            // As the earlier program wrote them: a pause that ended and one that lasts.
            for (const auto& [paused, resumed] :
                 {std::pair{QStringLiteral("2013-05-20T09:10:00"), QStringLiteral("2013-05-20T09:20:00")},
                  std::pair{QStringLiteral("2013-05-20T09:30:00"), QString()}}) {
                QVERIFY2(db.run(QStringLiteral("INSERT INTO session_pauses (session_key, table_number, started_at,"
                                               " paused_at, resumed_at) VALUES (?, 2, '2013-05-20T09:00:00', ?, ?)"),
                                {key, paused, resumed}),
                         qPrintable(db.errorString()));
            }
            QVERIFY(db.run(QStringLiteral("INSERT INTO payments (session_key, kind, paid_at, total_fen)"
                                          " VALUES ('table:1:x', 'table', '2013-05-20T12:00:00', 1250)")));
        }
        auto db = openDatabase();
        QStringList names;
        for (const SchemaStep& step : all)
            names.append(step.name);
        QCOMPARE(db->appliedSteps(), names);
        SessionBook sessions(*db);
        const QDateTime p1(kNine.date(), QTime(9, 10)), r1(kNine.date(), QTime(9, 20)), p2(kNine.date(), QTime(9, 30));
        QCOMPARE(sessions.Pauses(2, kNine), (QList<Pause>{{p1, r1}, {p2, {}}}));
        QCOMPARE(db->value(QStringLiteral("SELECT COUNT(*) FROM session_pauses"
                                          " WHERE paused_by = '' AND resumed_by = ''"))
                     .toInt(),
                 2);
        QCOMPARE(db->value(QStringLiteral("SELECT total_fen FROM payments WHERE session_key = 'table:1:x'")).toInt(),
                 1250);
        // The pause of before the update is resumed after it, by the operator on duty now.
        const QDateTime r2(kNine.date(), QTime(9, 45));
        QVERIFY(sessions.EndPause(2, kNine, p2, r2, QStringLiteral("小李")));
        QCOMPARE(db->value(QStringLiteral("SELECT resumed_by FROM session_pauses WHERE paused_at = ?"),
                           {QStringLiteral("2013-05-20T09:30:00")})
                     .toString(),
                 QStringLiteral("小李"));
        DeskEventBook events(*db);
        QVERIFY(events.EventsOfDay(kNine.date()).isEmpty());
        QVERIFY(events.Record({kNine, QStringLiteral("拒绝"), {}, {}, {}, QStringLiteral("x"), {}}));
        QCOMPARE(events.EventsOfDay(kNine.date()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestShifts)
#include "test_shifts.moc"
