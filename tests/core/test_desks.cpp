// The desks over a live room that refuses: whatever step the live room does not take, the desk that
// asked changes nothing on this counter (the register on screen and on disk, the takings, the goods)
// and the operator reads the live room's own reason. The desks are made here by hand, as Room makes
// them, over a live room of the test's own.

#include "common/text_rules.h"
#include "room/asking.h"
#include "room/checkout_desk.h"
#include "room/file_room.h"
#include "room/member_desk.h"
#include "room/recovery_desk.h"
#include "room/room_parts.h"
#include "room/staff_desk.h"
#include "room/table_desk.h"
#include "support/failing_writer.h"
#include "support/manual_clock.h"
#include "support/scripted_messages.h"
#include "support/scripted_owner.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace cuemora;
using namespace Qt::StringLiterals;

namespace {

// The room's files, with the steps named in `refused` refused as a server refuses them: told, and
// nothing taken.
class RefusingRoom : public FileRoom {
public:
    explicit RefusingRoom(RoomParts& parts)
        : FileRoom(parts)
        , m_parts(parts) {}
    QSet<QString> refused;

    bool away() const override { return refused.contains(u"away"_s); }
    bool refusedWhileAway() override { return refuse(u"away"_s); }
    // As the interface asks of a refusal of these two, the table is shown as the room holds it: here,
    // as its file does.
    bool opened(int n) override { return !refuseShowingTheRoom(u"opened"_s) && FileRoom::opened(n); }
    QString restartRefusal(int n) const override {
        return refused.contains(u"restart"_s) ? u"live room: no restart"_s : FileRoom::restartRefusal(n);
    }
    bool moved(int from, int to) override { return !refuseShowingTheRoom(u"moved"_s) && FileRoom::moved(from, to); }
    bool charging(int n) override { return !refuse(u"charging"_s) && FileRoom::charging(n); }
    bool sold(const QList<TakingsRow>& rows) override { return !refuse(u"sold"_s) && FileRoom::sold(rows); }
    bool checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool cashOnly,
                  IntentOperation& intent, bool* gone) override {
        return !refuse(u"checkOut"_s) && FileRoom::checkOut(n, recorded, payment, cashOnly, intent, gone);
    }
    bool put(int first, int last) override { return !refuse(u"put"_s) && FileRoom::put(first, last); }
    QString resetRefusal() const override {
        return refused.contains(u"reset"_s) ? u"live room: no reset"_s : FileRoom::resetRefusal();
    }
    QString goodsRefusal(GoodsEdit edit) const override {
        return refused.contains(u"goods"_s) ? u"live room: no goods edit"_s : FileRoom::goodsRefusal(edit);
    }

private:
    bool refuseShowingTheRoom(const QString& step) {
        if (!refuse(step))
            return false;
        QString why;
        loadRegister(&why);
        return true;
    }
    bool refuse(const QString& step) const {
        if (!refused.contains(step))
            return false;
        m_parts.messages.inform(u"live room: no "_s + step);
        return true;
    }
    RoomParts& m_parts;
};

// The desks as Room makes them, in its order, over the refusing room; two tables of 桌球台, table 1
// in use and charged nothing yet, the register saved.
struct Desks {
    QTemporaryDir dir;
    FailingWriter writer;
    DataDirectory data{dir.path(), writer};
    ScriptedMessages messages;
    ManualClock clock;
    RoomParts parts{data, clock, messages};
    RefusingRoom live{parts};
    StaffDesk staff{parts, live};
    RecoveryDesk recovery{parts, live};
    TableDesk tables{parts, live, staff, recovery};
    MemberDesk members{parts, live, staff};
    CheckoutDesk checkout{parts, live, staff, recovery, members};

    Desks() {
        parts.accounts.EnsureAccountFile();
        appendTables(parts.tables, {u"3"_s, u"桌球台"_s, u"大厅"_s, u"20"_s, u"10"_s}, messages);
        QVERIFY(tables.OpenTableByNumber(u"1"_s).started);
        clock.advance(600);
        countSeconds(parts.tables, 600);
        parts.saveTables();
        messages.clear();
    }
    QByteArray file(const QString& name) const {
        QFile f(data.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

using Routine = std::function<bool(Desks&)>;
// A routine called with the answers given so far; what it returned: done, and what it needs.
using Waiting = std::function<DeskDone(Desks&, const DeskAnswers&)>;

} // namespace

class TestDesks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedStepChangesNothing_data();
    void refusedStepChangesNothing();
    void waitingRoutineChangesNothing_data();
    void waitingRoutineChangesNothing();
};

void TestDesks::refusedStepChangesNothing_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<Routine>("routine");
    QTest::addColumn<QString>("told");

    QTest::newRow("opening") << u"opened"_s
                             << Routine([](Desks& d) { return d.tables.OpenTableByNumber(u"2"_s).started; })
                             << u"live room: no opened"_s;
    QTest::newRow("opening from the list")
        << u"opened"_s << Routine([](Desks& d) { return d.tables.OpenFreeTable(TableType::Billiard, 3).started; })
        << u"live room: no opened"_s;
    QTest::newRow("starting a table in use afresh") << u"restart"_s << Routine([](Desks& d) {
        d.messages.setNextAnswers({MessageButton::Yes});
        return CallAsking(d.messages, nullptr,
                          [&](const DeskAnswers& reply) { return d.tables.OpenTableByNumber(u"1"_s, reply); })
            .started;
    }) << u"live room: no restart"_s;
    QTest::newRow("changing tables") << u"moved"_s << Routine([](Desks& d) {
        return d.tables.ChangeTable(TableType::Billiard, 1, 2).moved;
    }) << u"live room: no moved"_s;
    QTest::newRow("pausing while away") << u"away"_s << Routine([](Desks& d) { return d.tables.PauseTable(1); })
                                        << u"live room: no away"_s;
    QTest::newRow("opening while away") << u"away"_s
                                        << Routine([](Desks& d) { return d.tables.OpenTableByNumber(u"2"_s).started; })
                                        << u"live room: no away"_s;
    QTest::newRow("adding tables") << u"put"_s << Routine([](Desks& d) {
        d.staff.Login(u"tulip"_s, u"947"_s);
        return d.tables.AddTables({u"2"_s, u"麻雀台"_s, u"包间"_s, u"30"_s, u"10"_s}) > 0;
    }) << u"live room: no put"_s;
    QTest::newRow("resetting the register") << u"reset"_s << Routine([](Desks& d) {
        d.staff.Login(u"tulip"_s, u"947"_s);
        return CallAsking(d.messages, nullptr, [&](const DeskAnswers& reply) { return d.tables.ResetRegister(reply); })
            .done;
    }) << u"live room: no reset"_s;
    QTest::newRow("checking out") << u"checkOut"_s << Routine([](Desks& d) {
        d.messages.setNextAnswers({MessageButton::Yes});
        return bool(CallAsking(d.messages, nullptr, [&](const DeskAnswers& reply) {
            return d.checkout.ConfirmCheckout({u"1"_s, u"0.17"_s, u"3.33"_s}, {}, reply);
        }));
    }) << u"live room: no checkOut"_s;
    QTest::newRow("checking out while away") << u"away"_s << Routine([](Desks& d) {
        d.messages.setNextAnswers({MessageButton::Yes});
        return bool(CallAsking(d.messages, nullptr, [&](const DeskAnswers& reply) {
            return d.checkout.ConfirmCheckout({u"1"_s, u"0.17"_s, u"3.33"_s}, {}, reply);
        }));
    }) << u"live room: no away"_s;
    QTest::newRow("charging a table") << u"charging"_s << Routine([](Desks& d) {
        d.parts.sale.AddToSaleList(u"可乐"_s, u"3"_s, u"1"_s, u"3"_s);
        return d.checkout.ChargeToTable(1);
    }) << u"live room: no charging"_s;
    QTest::newRow("a cash sale") << u"sold"_s << Routine([](Desks& d) {
        d.parts.sale.AddToSaleList(u"可乐"_s, u"3"_s, u"1"_s, u"3"_s);
        return d.checkout.CashCheckout({u"3"_s, u"0"_s});
    }) << u"live room: no sold"_s;
    QTest::newRow("saving the goods") << u"goods"_s << Routine([](Desks& d) { return d.checkout.SaveGoods(); })
                                      << u"live room: no goods edit"_s;
    QTest::newRow("opening a shift while away")
        << u"away"_s << Routine([](Desks& d) { return d.staff.OpenShift(u"500"_s); }) << u"live room: no away"_s;
    QTest::newRow("adding a member while away") << u"away"_s << Routine([](Desks& d) {
        return d.members.AddMember({u"8001"_s, u"张三"_s}).has_value();
    }) << u"live room: no away"_s;
}

void TestDesks::refusedStepChangesNothing() {
    QFETCH(QString, step);
    QFETCH(Routine, routine);
    QFETCH(QString, told);
    Desks d;
    const QByteArray registerBefore = d.file(TableRegister::fileName());
    QVERIFY(!registerBefore.isEmpty());
    const QString secondsBefore = d.parts.tables.grid().cellText(1, RegisterColumn::Seconds);
    d.live.refused.insert(step);

    QVERIFY(!routine(d));
    QVERIFY2(d.messages.shownTexts().contains(told), qPrintable(d.messages.shownTexts().join(u" | "_s)));
    // Nothing of it reached a file of this counter.
    QCOMPARE(d.file(TableRegister::fileName()), registerBefore);
    QVERIFY(!QFile::exists(d.data.filePath(TakingsBook::fileNameFor(dayText(d.clock.now().date())))));
    QCOMPARE(d.parts.takings.pendingRowCount(), 0);
    QVERIFY(d.parts.intents.isEmpty());
    // Table 1 plays on as it was; tables 2 and 3 stay free.
    QVERIFY(d.parts.tables.isInUse(1));
    QCOMPARE(d.parts.tables.grid().cellText(1, RegisterColumn::Seconds), secondsBefore);
    QVERIFY(!d.parts.tables.isInUse(2));
    QVERIFY(!d.parts.tables.isInUse(3));
    QVERIFY(!d.parts.pricing.isPaused(1));
}

// A routine that needs the operator's Yes or the owner's password returns that need, in the order
// it asks them, and has changed nothing: no file, no table, no box shown, no line in the log. Called
// again with each answer it goes on to the next need, and with all of them it acts. The answers
// are the ones the window gives (room/asking.h); the owner's password is the account's, "947".
void TestDesks::waitingRoutineChangesNothing_data() {
    QTest::addColumn<Waiting>("routine");
    QTest::addColumn<QList<int>>("needs"); // DeskNeed::Kind in the order asked
    QTest::addColumn<QString>("logged");   // the action the log names once it is done

    const auto done = [](bool value) { return DeskDone{value}; };
    QTest::newRow("resetting the register")
        << Waiting([](Desks& d, const DeskAnswers& a) { return d.tables.ResetRegister(a); })
        << QList<int>{int(DeskNeed::Kind::Confirmation), int(DeskNeed::Kind::Owner)} << u"重设"_s;
    QTest::newRow("starting a table in use afresh") << Waiting([done](Desks& d, const DeskAnswers& a) {
        const OpenOutcome outcome = d.tables.OpenTableByNumber(u"1"_s, a);
        DeskDone result = done(outcome.started);
        result.need = outcome.need;
        return result;
    }) << QList<int>{int(DeskNeed::Kind::Confirmation), int(DeskNeed::Kind::Owner)}
                                                    << u"重新开台"_s;
    QTest::newRow("checking out with the total lowered") << Waiting([done](Desks& d, const DeskAnswers& a) {
        ConfirmInput input{u"1"_s, u"0.17"_s, u"3"_s};
        input.computedTotal = u"3.33"_s;
        const CheckoutOutcome outcome = d.checkout.ConfirmCheckout(input, {}, a);
        DeskDone result = done(bool(outcome));
        result.need = outcome.need;
        return result;
    }) << QList<int>{int(DeskNeed::Kind::Owner), int(DeskNeed::Kind::Confirmation)}
                                                         << u"减免"_s;
    QTest::newRow("deleting goods") << Waiting([](Desks& d, const DeskAnswers& a) {
        return d.checkout.DeleteGoods(u"可乐"_s, a);
    }) << QList<int>{int(DeskNeed::Kind::Owner)}
                                    << u"删除商品"_s;
    QTest::newRow("changing the price rules") << Waiting([](Desks& d, const DeskAnswers& a) {
        Tariff tariff;
        tariff.minimumMinutes = 30;
        TariffBook rules;
        rules.byType.insert(u"桌球台"_s, tariff);
        return d.tables.SetPriceRules(rules, a);
    }) << QList<int>{int(DeskNeed::Kind::Owner)}
                                              << u"改价格规则"_s;
}

void TestDesks::waitingRoutineChangesNothing() {
    QFETCH(Waiting, routine);
    QFETCH(QList<int>, needs);
    QFETCH(QString, logged);
    Desks d;
    FixedRoster roster;
    roster.name = u"小王"_s;
    d.staff.Login(u"tulip"_s, u"947"_s);
    d.staff.setRoster(&roster);
    QVERIFY(d.parts.goods.AddGoods(u"可乐"_s, u"10"_s, u"3"_s, u"A1"_s, d.messages));
    if (logged == u"重设"_s) { // the register is reset only with every table free
        d.parts.tables.grid().setChecked(1, RegisterColumn::InUse, false);
        d.parts.saveTables();
    }
    const QByteArray registerBefore = d.file(TableRegister::fileName());
    const QString secondsBefore = d.parts.tables.grid().cellText(1, RegisterColumn::Seconds);
    const QStringList goodsBefore = d.parts.goods.names();
    const QString logName = OperationsLog::fileNameFor(d.clock.now().date());
    const QByteArray logBefore = d.file(logName);
    d.messages.clear();

    DeskAnswers answers;
    for (const int expected : needs) {
        const DeskDone waiting = routine(d, answers);
        QVERIFY(!waiting.done);
        QCOMPARE(int(waiting.need.kind), expected);
        QCOMPARE(d.messages.shown().size(), 0);
        QCOMPARE(d.file(TableRegister::fileName()), registerBefore);
        QCOMPARE(d.parts.tables.grid().cellText(1, RegisterColumn::Seconds), secondsBefore);
        QCOMPARE(d.parts.goods.names(), goodsBefore);
        QCOMPARE(d.file(logName), logBefore);
        QVERIFY(d.parts.intents.isEmpty());
        if (waiting.need.kind == DeskNeed::Kind::Confirmation)
            answers.confirmed = true;
        else
            answers.owner = OwnerAnswer{u"947"_s, u"熟客"_s};
    }
    const DeskDone acted = routine(d, answers);
    QVERIFY2(acted.done, qPrintable(d.messages.shownTexts().join(u" | "_s)));
    QVERIFY(!acted.need);
    // The owner's consent is recorded once, by the call that acted.
    const QString log = QString::fromUtf8(d.file(logName).mid(logBefore.size()));
    QCOMPARE(log.count(u"\t店长确认\t"_s + logged + u"\t"_s), 1);
    d.staff.setRoster(nullptr);
}

QTEST_GUILESS_MAIN(TestDesks)
#include "test_desks.moc"
