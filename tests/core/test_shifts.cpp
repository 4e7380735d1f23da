// Operators and shifts in the room's database, on SQLite and (with CUEMORA_LEDGER_ENGINE=postgresql)
// on a PostgreSQL server the test starts itself: the password hash as stored, a shift from 开班 to
// 交班 with a counted drawer, and a handover across a restart.

#include "accounts/password_hash.h"
#include "ledger/ledger_database.h"
#include "ledger/member_book.h"
#include "ledger/operator_book.h"
#include "ledger/payment_book.h"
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
};

QTEST_GUILESS_MAIN(TestShifts)
#include "test_shifts.moc"
