// Money on disk exactly once: a checkout, a cash sale, a change of table and a charge are one step
// on disk whatever moment the program stops at; takings the disk refuses are kept until they land;
// a step of the wall clock is noticed and never charged silently; the room's lock holds.

#include "common/plain_file.h"
#include "common/safe_save.h"
#include "grid/grid_file_io.h"
#include "payments/payment_entry.h"
#include "room/instance_lock.h"
#include "room/intent_record.h"
#include "support/register_file.h"
#include "support/room_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <utility>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

const QString kToday = QStringLiteral("2013年5月20日收入统计");

void writeRegister(const DataDirectory& data, int tables, const QList<int>& inUse = {},
                   const QString& start = QStringLiteral("2013年5月20日14时30分5秒")) {
    QVERIFY(testing::writeRegisterFile(data, tables, inUse, start));
}

// The day's rows as "name|detail|charge", top first; empty for no file.
QStringList dayRows(const DataDirectory& data, const QString& day = kToday) {
    GridStore grid;
    if (!QFile::exists(data.filePath(day)))
        return {};
    if (!loadGridFile(grid, data.filePath(day)))
        return {QStringLiteral("unreadable")};
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r)
        rows.append(grid.cellText(r, 0) + u'|' + grid.cellText(r, 1) + u'|' + grid.cellText(r, 2));
    return rows;
}

bool inUseOnDisk(const DataDirectory& data, int n) {
    TableRegister saved;
    return saved.LoadRegister(data) && saved.isInUse(n);
}

// The room of a test, which can be stopped as a kill stops it: its Room is gone without a word,
// the way a killed process leaves its files, and the lock with it.
struct Desk {
    QTemporaryDir dir;
    FailingWriter writer;
    DataDirectory data{dir.path(), writer};
    ScriptedMessages messages;
    ManualClock clock;
    std::unique_ptr<Room> m_room = std::make_unique<Room>(data, clock, messages);

    Room* operator->() { return m_room.get(); }
    Room& room() { return *m_room; }
    void kill() { m_room.reset(); }
    void tick(qint64 seconds = 1) {
        clock.advance(seconds);
        m_room->ClockTick();
    }
    QString cell(int row, int column) const { return m_room->tables().grid().cellText(row, column); }
    QByteArray fileBytes(const QString& name) const {
        QFile file(data.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool fileExists(const QString& name) const { return QFile::exists(data.filePath(name)); }
};

// The program started again on the same directory, as after a kill.
struct Restart {
    ScriptedMessages messages;
    std::unique_ptr<Room> room;
    Restart(const DataDirectory& data, const Clock& clock) {
        room = std::make_unique<Room>(data, clock, messages);
        if (!room->open())
            qWarning("the room did not open");
    }
};

QString operationsLog(const Desk& room) {
    QFile file(room.data.filePath(OperationsLog::fileNameFor(room.clock.now().date())));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestMoneyOnDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // A checkout stopped at each point between its two files: the restart finds the row once and
    // the table free, and says what it finished; a second restart finds nothing more to do.
    void checkoutCutShort_data() {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("rowLanded");
        QTest::newRow("after the row, before the register") << QStringList{TableRegister::fileName()} << true;
        QTest::newRow("after the intent, before the row") << QStringList{kToday, TableRegister::fileName()} << false;
    }

    void checkoutCutShort() {
        QFETCH(QStringList, refused);
        QFETCH(bool, rowLanded);
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        room.writer.failOnly(refused);
        room.writer.failAfter(0);
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        // What a kill at that point leaves on disk.
        QCOMPARE(dayRows(room.data).size(), rowLanded ? 1 : 0);
        QVERIFY(inUseOnDisk(room.data, 2));
        QVERIFY(room.fileExists(IntentRecord::fileName()));
        room.writer.failAfter(-1);

        const QByteArray goods = room.fileBytes(GoodsStock::fileName());
        room.kill();
        Restart restart(room.data, room.clock);
        QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
        QVERIFY(!restart.room->tables().isInUse(2));
        QVERIFY(!inUseOnDisk(room.data, 2));
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
        QCOMPARE(room.fileBytes(GoodsStock::fileName()), goods);
        QCOMPARE(restart.messages.shown().size(), 1);
        const QString told = restart.messages.lastText();
        QVERIFY2(told.contains(u"第2台的结账已经记账，已自动结束"_qs), qPrintable(told));
        QVERIFY(!told.contains(u"还在使用中"_qs));

        restart.room.reset();
        Restart again(room.data, room.clock);
        QVERIFY(again.messages.shown().isEmpty());
        QCOMPARE(dayRows(room.data).size(), 1);
    }

    // A checkout paid by a member's card and by WeChat, stopped after its intent was written:
    // before its payment reached the database (the database as it was before the checkout), or
    // after the payment and before the takings row. The start finishes it: one payment, one
    // takings row, the balance debited once; a second start finds nothing more to do.
    void memberCheckoutCutShort_data() {
        QTest::addColumn<bool>("paymentLanded");
        QTest::newRow("after the payment, before the row") << true;
        QTest::newRow("after the intent, before the payment") << false;
    }

    void memberCheckoutCutShort() {
        QFETCH(bool, paymentLanded);
        const QString db = LedgerDatabase::fileName();
        const QString kept = db + u".kept"_qs;
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        QVERIFY(room->ledgerOpen());
        const std::optional<qint64> id =
            room->members().AddMember({u"A001"_qs, u"张三"_qs, {}, 0, {}}, room.clock.now());
        QVERIFY(id);
        QVERIFY(room->members().TopUp(*id, 10000, 0, room.clock.now(), {}));
        // The database closed, so that its file alone holds it, and kept as it was.
        room.kill();
        QVERIFY(QFile::copy(room.data.filePath(db), room.data.filePath(kept)));

        auto desk = std::make_unique<Restart>(room.data, room.clock);
        room.writer.failOnly({kToday, TableRegister::fileName()});
        room.writer.failAfter(0);
        PaymentTexts paid;
        paid.card = u"A001"_qs;
        paid.memberCard = u"6"_qs;
        paid.wechat = u"4"_qs;
        desk->messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(desk->room->asking([&](const DeskAnswers& reply) {
            return desk->room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs, u"10"_qs, u"0"_qs}, paid,
                                                              reply);
        }));
        QCOMPARE(dayRows(room.data).size(), 0);
        QVERIFY(inUseOnDisk(room.data, 2));
        QVERIFY(room.fileExists(IntentRecord::fileName()));
        room.writer.failAfter(-1);
        desk.reset();
        if (!paymentLanded) {
            for (const QString& name : {db, db + u"-wal"_qs, db + u"-shm"_qs})
                QFile::remove(room.data.filePath(name));
            QVERIFY(QFile::rename(room.data.filePath(kept), room.data.filePath(db)));
        }

        const QString session = tableSessionKey(2, QDateTime(QDate(2013, 5, 20), QTime(14, 30, 5)));
        for (int start = 0; start < 2; ++start) {
            Restart restart(room.data, room.clock);
            Room& r = *restart.room;
            QVERIFY(r.ledgerOpen());
            QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
            QVERIFY(!r.tables().isInUse(2));
            QVERIFY(!inUseOnDisk(room.data, 2));
            QVERIFY(!room.fileExists(IntentRecord::fileName()));
            const std::optional<Payment> payment = r.payments().find(session);
            QVERIFY(payment);
            QCOMPARE(payment->total, 1000);
            QCOMPARE(payment->parts.size(), 2);
            const QDate today = room.clock.now().date();
            QCOMPARE(r.payments().Totals(today, today).payments, 1);
            QCOMPARE(r.payments().Totals(today, today).amountOf(PayMethod::MemberCard), 600);
            QCOMPARE(r.members().member(*id)->balance(), 10000 - 600);
            QCOMPARE(r.members().Statement(*id).size(), 2); // the top-up and one spend
            if (start == 0) {
                const QString told = restart.messages.shownTexts().join(u'\n');
                QVERIFY2(told.contains(u"第2台的结账已经记账，已自动结束"_qs), qPrintable(told));
                QVERIFY2(!told.contains(u"数据库"_qs), qPrintable(told));
            } else {
                QVERIFY(restart.messages.shown().isEmpty());
            }
        }
    }

    // Two sessions of one table that began in the same second (the register keeps no finer start):
    // the second checkout's payment is recorded under a key of its own, not taken for a retry of
    // the first, so the database holds both, as the takings do.
    void twoSessionsInOneSecondArePaidTwice() {
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        QVERIFY(room->ledgerOpen());
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        const QString first = room->checkoutDesk().lastPayment()->sessionKey;
        room->asking([&](const DeskAnswers& reply) {
            return room->tableDesk().OpenTableByNumber(u"2"_qs, reply);
        }); // the same second: the clock stands still
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0"_qs, u"0"_qs}, {}, reply);
        }));
        QVERIFY(room->checkoutDesk().lastPayment());
        const QString second = room->checkoutDesk().lastPayment()->sessionKey;
        QCOMPARE(second, first + u"#2"_qs);
        const QDate today = room.clock.now().date();
        QCOMPARE(room->payments().Totals(today, today).payments, 2);
        QCOMPARE(dayRows(room.data).size(), 2);
    }

    // A member's checkout on a full disk: the database takes its payment and the member's debit,
    // no file takes anything (no intent, no row, no register), then a kill. The next start finishes
    // the session from its payment (the row once, the table free) and names it; the member is
    // debited once, and a second start finds nothing left to do.
    void paidOnceAfterFullDiskAndKill_data() {
        QTest::addColumn<QString>("wechat");
        QTest::addColumn<qint64>("byCard");
        QTest::newRow("member card alone") << QString() << qint64(1000);
        QTest::newRow("card and WeChat") << u"4"_qs << qint64(600);
    }

    void paidOnceAfterFullDiskAndKill() {
        QFETCH(QString, wechat);
        QFETCH(qint64, byCard);
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        const std::optional<qint64> id =
            room->members().AddMember({u"A001"_qs, u"张三"_qs, {}, 0, {}}, room.clock.now());
        QVERIFY(id);
        QVERIFY(room->members().TopUp(*id, 10000, 0, room.clock.now(), {}));
        room.writer.failAfter(0);
        PaymentTexts paid;
        paid.card = u"A001"_qs;
        paid.memberCard = fenToText(byCard);
        paid.wechat = wechat;
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs, u"10"_qs, u"0"_qs}, paid, reply);
        }));
        QVERIFY(dayRows(room.data).isEmpty());
        QVERIFY(inUseOnDisk(room.data, 2));
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
        room.writer.failAfter(-1);
        room.kill();

        const QString session = tableSessionKey(2, QDateTime(QDate(2013, 5, 20), QTime(14, 30, 5)));
        for (int start = 0; start < 2; ++start) {
            Restart restart(room.data, room.clock);
            Room& r = *restart.room;
            QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
            QVERIFY(!r.tables().isInUse(2));
            QVERIFY(!inUseOnDisk(room.data, 2));
            const QDate today = room.clock.now().date();
            QCOMPARE(r.payments().Totals(today, today).payments, 1);
            QCOMPARE(r.payments().Totals(today, today).amountOf(PayMethod::MemberCard), byCard);
            QCOMPARE(r.members().member(*id)->balance(), 10000 - byCard);
            QCOMPARE(r.members().Statement(*id).size(), 2); // the top-up and one spend
            QVERIFY(r.payments().find(session)->finished);
            const QString told = restart.messages.shownTexts().join(u'\n');
            if (start == 0)
                QVERIFY2(told.contains(u"第2台"_qs) && told.contains(u"没有再收款"_qs) &&
                             told.contains(u"会员卡 "_qs + fenToText(byCard) + u"元"_qs),
                         qPrintable(told));
            else
                QVERIFY2(restart.messages.shown().isEmpty(), qPrintable(told));
            // The table opens and is paid afresh: another session, another payment.
            if (start == 1) {
                QVERIFY(r.asking([&](const DeskAnswers& reply) {
                             return r.tableDesk().OpenTableByNumber(u"2"_qs, reply);
                         }).started);
                restart.messages.setNextAnswers({MessageButton::Yes});
                QVERIFY(r.asking([&](const DeskAnswers& reply) {
                    return r.checkoutDesk().ConfirmCheckout({u"2"_qs, u"0"_qs, u"0"_qs}, {}, reply);
                }));
                QCOMPARE(r.payments().Totals(today, today).payments, 2);
                QCOMPARE(r.members().member(*id)->balance(), 10000 - byCard);
            }
        }
    }

    // The checkout of a session whose payment the database already holds, unfinished (the start
    // could not finish it): nothing is asked or taken, the operator is told what was paid, the row
    // and the freeing are done once. The next session that began in the same second pays afresh.
    void checkoutOfAPaidSessionTakesNothing() {
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        const QDateTime started(QDate(2013, 5, 20), QTime(14, 30, 5));
        Payment payment;
        payment.kind = u"table"_qs;
        payment.tableNumber = 2;
        payment.startedAt = started;
        payment.sessionKey = tableSessionKey(2, started);
        payment.paidAt = room.clock.now();
        payment.total = 1000;
        PaymentPart cash;
        cash.amount = 1000;
        payment.parts = {cash};
        payment.finished = false;
        payment.takingsDetail = u"0.5"_qs;
        payment.takingsCharge = u"10"_qs;
        QCOMPARE(room->payments().Record(payment), PaymentBook::Result::Recorded);
        room.messages.clear();
        QCOMPARE(room->asking([&](const DeskAnswers& reply) {
                         return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.75"_qs, u"15"_qs}, {}, reply);
                     })
                     .result,
                 CheckoutResult::Recorded);
        QCOMPARE(room.messages.shown().size(), 1); // no question: told what was paid
        QVERIFY2(room.messages.lastText().contains(u"已经付过款"_qs) &&
                     room.messages.lastText().contains(u"现金 10元"_qs),
                 qPrintable(room.messages.lastText()));
        QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
        QVERIFY(!inUseOnDisk(room.data, 2));
        QVERIFY(room->payments().find(payment.sessionKey)->finished);
        const QDate today = room.clock.now().date();
        QCOMPARE(room->payments().Totals(today, today).payments, 1);

        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started); // the same second: the clock stands still
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0"_qs, u"0"_qs}, {}, reply);
        }));
        QCOMPARE(room->checkoutDesk().lastPayment()->sessionKey, payment.sessionKey + u"#2"_qs);
        QCOMPARE(room->payments().Totals(today, today).payments, 2);
    }

    // Cash taken while the database cannot write payments (its table damaged): the row is written,
    // the payment waits in the intent record and counts as pending, and it reaches the database at
    // the operator's retry or at the next start, once. A card is refused meanwhile, with the reason.
    void cashWaitsForTheDatabase_data() {
        QTest::addColumn<bool>("byRetry");
        QTest::newRow("the operator's retry") << true;
        QTest::newRow("the next start") << false;
    }

    void cashWaitsForTheDatabase() {
        QFETCH(bool, byRetry);
        Desk room;
        writeRegister(room.data, 3, {1, 2});
        QVERIFY(room->open());
        QVERIFY(room->ledger().run(u"ALTER TABLE payment_parts RENAME TO payment_parts_away"_qs));
        PaymentTexts wechat;
        wechat.wechat = u"10"_qs;
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(!room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"1"_qs, u"0.5"_qs, u"10"_qs, u"10"_qs, u"0"_qs}, wechat,
                                                        reply);
        }));
        QVERIFY(room->tables().isInUse(1));
        QVERIFY(!room.messages.lastText().contains(u"no such table"_qs));
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
        QCOMPARE(room->pendingTakingsRows(), 1);
        QVERIFY(room.fileExists(IntentRecord::fileName()));
        QVERIFY(room->ledger().run(u"ALTER TABLE payment_parts_away RENAME TO payment_parts"_qs));
        const QString session = tableSessionKey(2, QDateTime(QDate(2013, 5, 20), QTime(14, 30, 5)));
        const QDate today = room.clock.now().date();
        if (byRetry) {
            QVERIFY(room->recoveryDesk().RetryPendingTakings());
            QCOMPARE(room->pendingTakingsRows(), 0);
            QVERIFY(room->payments().find(session));
        } else {
            room.kill();
            Restart restart(room.data, room.clock);
            QVERIFY(restart.room->payments().find(session));
            QCOMPARE(restart.room->payments().Totals(today, today).payments, 1);
            QCOMPARE(restart.room->pendingTakingsRows(), 0);
        }
        QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
    }

    // The same for a cash sale paid by a member's card and WeChat: one payment under its sale key,
    // one takings row, the balance debited once, whichever side of the database the kill fell on.
    void memberSaleCutShort_data() {
        QTest::addColumn<bool>("paymentLanded");
        QTest::newRow("after the payment, before the row") << true;
        QTest::newRow("after the intent, before the payment") << false;
    }

    void memberSaleCutShort() {
        QFETCH(bool, paymentLanded);
        const QString db = LedgerDatabase::fileName();
        const QString kept = db + u".kept"_qs;
        Desk room;
        writeRegister(room.data, 3, {});
        QVERIFY(room->open());
        const std::optional<qint64> id =
            room->members().AddMember({u"A001"_qs, u"张三"_qs, {}, 0, {}}, room.clock.now());
        QVERIFY(id);
        QVERIFY(room->members().TopUp(*id, 10000, 0, room.clock.now(), {}));
        room.kill();
        QVERIFY(QFile::copy(room.data.filePath(db), room.data.filePath(kept)));

        auto desk = std::make_unique<Restart>(room.data, room.clock);
        room.writer.failOnly({kToday});
        room.writer.failAfter(0);
        PaymentTexts paid;
        paid.card = u"A001"_qs;
        paid.memberCard = u"6"_qs;
        paid.wechat = u"4"_qs;
        desk->room->saleList().AddToSaleList(u"可乐"_qs, u"5"_qs, u"2"_qs, u"10"_qs);
        QVERIFY(!desk->room->checkoutDesk().CashCheckout({}, paid)); // the row met the full disk
        QVERIFY(desk->room->checkoutDesk().lastPayment());
        const QString session = desk->room->checkoutDesk().lastPayment()->sessionKey;
        QVERIFY(session.startsWith(u"sale:"_qs));
        QCOMPARE(dayRows(room.data).size(), 0);
        QVERIFY(room.fileExists(IntentRecord::fileName()));
        room.writer.failAfter(-1);
        desk.reset();
        if (!paymentLanded) {
            for (const QString& name : {db, db + u"-wal"_qs, db + u"-shm"_qs})
                QFile::remove(room.data.filePath(name));
            QVERIFY(QFile::rename(room.data.filePath(kept), room.data.filePath(db)));
        }

        for (int start = 0; start < 2; ++start) {
            Restart restart(room.data, room.clock);
            Room& r = *restart.room;
            QVERIFY(r.ledgerOpen());
            QCOMPARE(dayRows(room.data), QStringList{u"可乐|2|10"_qs});
            QVERIFY(!room.fileExists(IntentRecord::fileName()));
            const std::optional<Payment> payment = r.payments().find(session);
            QVERIFY(payment);
            QCOMPARE(payment->kind, u"sale"_qs);
            QCOMPARE(payment->total, 1000);
            QCOMPARE(payment->parts.size(), 2);
            const QDate today = room.clock.now().date();
            QCOMPARE(r.payments().Totals(today, today).payments, 1);
            QCOMPARE(r.members().member(*id)->balance(), 10000 - 600);
            QCOMPARE(r.members().Statement(*id).size(), 2);
            if (start == 0) {
                const QString told = restart.messages.shownTexts().join(u'\n');
                QVERIFY2(told.contains(u"已经记账，已自动结束"_qs), qPrintable(told));
                QVERIFY2(!told.contains(u"数据库"_qs), qPrintable(told));
            } else {
                QVERIFY(restart.messages.shown().isEmpty());
            }
        }
    }

    // A checkout stopped after its intent, before its row was given to the day file, whose payment
    // the database at the start cannot take (its member is not there, its cash short): a card is not
    // taken unrecorded, so the checkout is not finished and the table stays in use, told; cash
    // alone is taken as the desk always took it, and the checkout finished.
    void paymentRefusedAtTheStart_data() {
        QTest::addColumn<bool>("byCard");
        QTest::newRow("by card") << true;
        QTest::newRow("cash alone") << false;
    }

    void paymentRefusedAtTheStart() {
        QFETCH(bool, byCard);
        Desk room;
        writeRegister(room.data, 3, {2});
        room.kill();
        const QDateTime started(QDate(2013, 5, 20), QTime(14, 30, 5));
        Payment payment;
        payment.kind = u"table"_qs;
        payment.tableNumber = 2;
        payment.startedAt = started;
        payment.sessionKey = tableSessionKey(2, started);
        payment.paidAt = room.clock.now();
        payment.total = 1000;
        payment.memberId = byCard ? 99 : 0; // no such member
        PaymentPart part;
        part.method = byCard ? PayMethod::MemberCard : PayMethod::Cash;
        part.amount = 1000;
        if (!byCard)
            part.tendered = 500; // short of its part: the database refuses it too
        payment.parts = {part};
        IntentOperation checkout;
        checkout.kind = IntentOperation::Kind::Checkout;
        checkout.key = u"结账|2|2013年5月20日14时30分5秒"_qs;
        checkout.table = 2;
        checkout.start = u"2013年5月20日14时30分5秒"_qs;
        checkout.registerLanded = false;
        checkout.day = kToday;
        checkout.rowsBefore = -1;
        checkout.rows = {{u"2号台收费"_qs, u"0.5"_qs, u"10"_qs}};
        checkout.takingsLanded = false;
        checkout.payment = paymentToJson(payment);
        IntentRecord record(room.data);
        QString error;
        QVERIFY2(record.add(checkout, &error), qPrintable(error));

        Restart restart(room.data, room.clock);
        QVERIFY(restart.room->ledgerOpen());
        const QString told = restart.messages.shownTexts().join(u'\n');
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
        if (byCard) {
            QVERIFY(dayRows(room.data).isEmpty());
            QVERIFY(restart.room->tables().isInUse(2));
            QVERIFY(inUseOnDisk(room.data, 2));
            QVERIFY(!restart.room->payments().find(payment.sessionKey));
            QVERIFY2(told.contains(u"第2台的结账：付款没能记进数据库"_qs) && told.contains(u"这张台没有结账"_qs),
                     qPrintable(told));
        } else {
            QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
            QVERIFY(!restart.room->tables().isInUse(2));
            QVERIFY2(told.contains(u"第2台的结账已经记账，已自动结束"_qs), qPrintable(told));
            QVERIFY2(!told.contains(u"数据库"_qs), qPrintable(told));
            QVERIFY(!restart.room->payments().find(payment.sessionKey));
            QVERIFY(operationsLog(room).contains(u"付款记录\t第2台的结账\t没有存进数据库"_qs));
        }
    }

    // A payment the database refuses after the Yes (a card's balance spent meanwhile) stops the
    // checkout before anything is written: no row, the table in use, no intent left behind.
    void refusedPaymentWritesNothing() {
        // Answers the question, and spends the member's balance while it is asked.
        struct SpendWhileAsked : ScriptedMessages {
            std::function<void()> spend;
            MessageButton show(const Message& message) override {
                if (message.buttons == MessageButtons::YesNo && spend)
                    std::exchange(spend, {})();
                return ScriptedMessages::show(message);
            }
        };
        QTemporaryDir dir;
        DataDirectory data(dir.path());
        SpendWhileAsked messages;
        ManualClock clock;
        writeRegister(data, 3, {2});
        Room room(data, clock, messages);
        QVERIFY(room.open());
        const std::optional<qint64> id = room.members().AddMember({u"A001"_qs, u"张三"_qs, {}, 0, {}}, clock.now());
        QVERIFY(id);
        QVERIFY(room.members().TopUp(*id, 1000, 0, clock.now(), {}));
        PaymentTexts paid;
        paid.card = u"A001"_qs;
        paid.memberCard = u"10"_qs;
        messages.spend = [&] { QVERIFY(room.members().Refund(*id, 1000, clock.now(), {})); };
        messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(room.asking([&](const DeskAnswers& reply) {
                         return room.checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs, u"10"_qs, u"0"_qs},
                                                                    paid, reply);
                     })
                     .result,
                 CheckoutResult::PaymentRefused);
        QVERIFY(dayRows(data).isEmpty());
        QVERIFY(room.tables().isInUse(2));
        QVERIFY(!QFile::exists(data.filePath(IntentRecord::fileName())));
        QVERIFY(!room.payments().find(tableSessionKey(2, QDateTime(QDate(2013, 5, 20), QTime(14, 30, 5)))));
        QCOMPARE(room.members().member(*id)->balance(), 0);
    }

    // A day file that shows neither the before nor the after of the operation (changed by hand
    // meanwhile) is not written: the operator is told the row, to check.
    void unsureIsToldNotWritten() {
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        room.writer.failOnly({kToday, TableRegister::fileName()});
        room.writer.failAfter(0);
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        room.writer.failAfter(-1);
        {
            TakingsBook other(room.data, room.clock);
            ScriptedMessages quiet;
            QVERIFY(other.AddTakingsRows({{u"别人"_qs, u"1"_qs, u"1"_qs}, {u"别人"_qs, u"2"_qs, u"2"_qs}}, quiet));
        }
        room.kill();
        Restart restart(room.data, room.clock);
        QCOMPARE(dayRows(room.data).size(), 2);
        const QString told = restart.messages.shownTexts().join(u'\n');
        QVERIFY2(told.contains(u"不能确定"_qs) && told.contains(u"2号台收费"_qs), qPrintable(told));
        QVERIFY(!restart.room->tables().isInUse(2)); // the table's half was still its own to finish
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
    }

    // A cash sale, a change of table and a charge cut short are finished once at the restart.
    void otherOperationsCutShort() {
        Desk room;
        writeRegister(room.data, 4, {2, 3});
        QVERIFY(room->open());
        room.writer.failOnly({kToday, TableRegister::fileName()});
        room.writer.failAfter(0);
        room->saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"2"_qs, u"6"_qs);
        QVERIFY(!room->checkoutDesk().CashCheckout());
        room->checkoutDesk().EndSale();
        QCOMPARE(room->pendingTakingsRows(), 1);
        QVERIFY(room->tableDesk().ChangeTable(TableType::Billiard, 2, 4).moved);
        room->saleList().AddToSaleList(u"瓜子"_qs, u"2.5"_qs, u"1"_qs, u"2.5"_qs);
        QVERIFY(room->checkoutDesk().ChargeToTable(3));
        room->checkoutDesk().EndSale();
        room.writer.failAfter(-1);

        room.kill();
        Restart restart(room.data, room.clock);
        QCOMPARE(dayRows(room.data), QStringList{u"可乐|2|6"_qs});
        const TableRegister& tables = restart.room->tables();
        QVERIFY(!tables.isInUse(2) && tables.isInUse(4));
        QCOMPARE(tables.grid().cellText(3, col::GoodsTotal), u"2.5"_qs);
        QVERIFY(!inUseOnDisk(room.data, 2) && inUseOnDisk(room.data, 4));
        const QString told = restart.messages.shownTexts().join(u'\n');
        QVERIFY2(told.contains(u"现金销售（可乐×2=6）已经记账"_qs), qPrintable(told));
        QVERIFY2(told.contains(u"第2台换到第4台已经完成"_qs), qPrintable(told));
        QVERIFY2(told.contains(u"第3台的记账（、瓜子）已经完成"_qs), qPrintable(told));
        restart.room.reset();
        Restart again(room.data, room.clock);
        QCOMPARE(dayRows(room.data).size(), 1);
        QCOMPARE(again.room->tables().grid().cellText(3, col::GoodsTotal), u"2.5"_qs);
    }

    // A full disk at a checkout: the row is pending (counted, told, refused an exit while nothing
    // of it is on disk), and lands at the operator's retry, or at the next save that the disk
    // takes, in the order the rows came.
    void fullDiskKeepsTakingsPending_data() {
        QTest::addColumn<bool>("byRetry");
        QTest::newRow("the operator's retry") << true;
        QTest::newRow("the next save") << false;
    }

    void fullDiskKeepsTakingsPending() {
        QFETCH(bool, byRetry);
        Desk room;
        writeRegister(room.data, 4, {1, 2});
        QVERIFY(room->open());
        int toldPending = -1;
        QObject::connect(&room.room(), &Room::pendingTakingsChanged, [&](int rows) { toldPending = rows; });
        room.writer.failAfter(0);
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"1"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"1"_qs, u"20"_qs}, {}, reply);
        }));
        QCOMPARE(room->pendingTakingsRows(), 2);
        QCOMPARE(toldPending, 2);
        QVERIFY(dayRows(room.data).isEmpty());
        const QString told = room.messages.shownTexts().join(u'\n');
        QVERIFY2(told.contains(u"暂存"_qs) && told.contains(u"1号台收费"_qs), qPrintable(told));
        QVERIFY(!room->exitRefusal().isEmpty());
        QVERIFY(!room->recoveryDesk().RetryPendingTakings()); // still full
        QCOMPARE(room->pendingTakingsRows(), 2);

        room.writer.failAfter(-1);
        room.messages.clear();
        if (byRetry) {
            QVERIFY(room->recoveryDesk().RetryPendingTakings());
            QVERIFY(room.messages.lastText().contains(u"2笔收入已经写进"_qs));
        } else {
            QVERIFY(room->asking([&](const DeskAnswers& reply) {
                            return room->tableDesk().OpenTableByNumber(u"3"_qs, reply);
                        })
                        .started);
        }
        QCOMPARE(dayRows(room.data), (QStringList{u"2号台收费|1|20"_qs, u"1号台收费|0.5|10"_qs}));
        QCOMPARE(room->pendingTakingsRows(), 0);
        QCOMPARE(toldPending, 0);
        QVERIFY(room->exitRefusal().isEmpty() || room->tables().lastTableInUse() > 0);
        QVERIFY(!room.fileExists(IntentRecord::fileName()));
    }

    // Pending rows that reached the intent record survive the program's end: the next start
    // writes them.
    void pendingTakingsSurviveARestart() {
        Desk room;
        writeRegister(room.data, 3, {2});
        QVERIFY(room->open());
        room.writer.failOnly({kToday});
        room.writer.failAfter(0);
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"2"_qs, u"0.5"_qs, u"10"_qs}, {}, reply);
        }));
        QCOMPARE(room->pendingTakingsRows(), 1);
        QVERIFY(!inUseOnDisk(room.data, 2));    // the register landed, the row did not
        QVERIFY(room->exitRefusal().isEmpty()); // the intent record holds the row
        room.writer.failAfter(-1);
        room.kill();
        Restart restart(room.data, room.clock);
        QCOMPARE(dayRows(room.data), QStringList{u"2号台收费|0.5|10"_qs});
        QVERIFY(restart.messages.lastText().contains(u"第2台的结账已经记账，已自动结束"_qs));
    }

    // The steady clock and the wall clock parting by more than a few seconds is a step of the
    // wall clock: recorded in the operations log; the tables count on as before.
    void clockStepIsRecorded() {
        Desk room;
        writeRegister(room.data, 2);
        QVERIFY(room->open());
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        room.tick(3);
        room.clock.set(room.clock.now().addSecs(3600));
        room.tick(1);
        QCOMPARE(room.cell(1, col::Seconds), u"5"_qs);
        QVERIFY2(operationsLog(room).contains(u"时钟跳变"_qs), qPrintable(operationsLog(room)));
        QVERIFY(operationsLog(room).contains(u"向前跳了3600秒"_qs));
        room.tick(2); // no further step
        QCOMPARE(operationsLog(room).count(u"时钟跳变"_qs), 1);
    }

    // After a crash, a table whose time since its start parts from what the program last knew
    // keeps the count the program can vouch for, and is named with both figures; where they agree
    // the start time's count stands as before.
    void clockStepBeforeACrash_data() {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("named");
        // The table was opened (its count starts at 1) and ran 13 s, the clock stepped, 1 s later the
        // program died, 4 s after its last tick it started again: 18 s the program vouches for.
        QTest::newRow("an hour forward") << qint64(3600) << qint64(18) << true;
        QTest::newRow("an hour back") << qint64(-3600) << qint64(18) << true;
        QTest::newRow("no step: the start time's 17 s") << qint64(0) << qint64(17) << false;
        QTest::newRow("a correction within the tolerance") << qint64(20) << qint64(37) << false;
    }

    void clockStepBeforeACrash() {
        QFETCH(qint64, step);
        QFETCH(qint64, expected);
        QFETCH(bool, named);
        Desk room;
        writeRegister(room.data, 2);
        QVERIFY(room->open());
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        for (int k = 0; k < 12; ++k)
            room.tick(1);
        room.clock.set(room.clock.now().addSecs(step));
        room.tick(1);
        room.tick(1);
        room.clock.advance(3);
        room.kill();
        Restart restart(room.data, room.clock);
        QCOMPARE(restart.room->tables().grid().cellText(1, col::Seconds), QString::number(expected));
        const QString told = restart.messages.lastText();
        QVERIFY2(told.contains(u"程序最后记下的是"_qs) == named, qPrintable(told));
        if (named) {
            QVERIFY2(told.contains(u"按18秒接着计时"_qs), qPrintable(told));
            QVERIFY2(told.contains(step > 0 ? u"3617秒"_qs : u"在现在之后"_qs), qPrintable(told));
        }
    }

    // The lock is the system's: deleting its file lets no second program in, and the first makes
    // the file again.
    void lockHoldsWhenItsFileIsDeleted() {
        Desk room;
        writeRegister(room.data, 2);
        QVERIFY(room->open());
#ifdef Q_OS_WIN
        // Windows keeps a file that a program holds open from being deleted at all.
        QVERIFY(!QFile::remove(room.data.filePath(InstanceLock::fileName())));
#else
        QVERIFY(QFile::remove(room.data.filePath(InstanceLock::fileName())));
#endif
        ScriptedMessages messages;
        Room second(room.data, room.clock, messages);
        QVERIFY(!second.open());
        QVERIFY(messages.lastText().startsWith(u"Cuemora 已经在运行"_qs));
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QVERIFY(room.fileExists(InstanceLock::fileName()));
        QVERIFY(QFileInfo(room.data.filePath(InstanceLock::fileName())).isFile());
        ScriptedMessages third;
        Room again(room.data, room.clock, third);
        QVERIFY(!again.open());
    }
};

QTEST_GUILESS_MAIN(TestMoneyOnDisk)
#include "test_money_on_disk.moc"
