/*
 * Qt Test cases for time billing under price rules. The session rows price one play with
 * priceSession and compare each piece's text and the rounded total. Other cases cover money
 * rounding, day kinds, which rule a table gets, and checkout boxes with and without rules. Desk
 * cases cover pausing, recovering tables after a restart, and prepaid packages; they run through
 * the TestRoom fixture and its ticking clock. The helpers in the anonymous namespace build the
 * tariffs, the calendar and the pause lists that the rows name by text.
 */
#include "checkout/checkout.h"
#include "checkout/table_glance.h"
#include "checkout/tariff.h"
#include "checkout/tariff_checkout.h"
#include "common/text_rules.h"
#include "room/recovery.h"
#include "support/room_fixture.h"
#include "takings/receipt.h"

#include <QSignalSpy>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

// Minutes since midnight, the unit of slot bounds; hm(2, 0) as an end below its start reads as
// past midnight in every rule here.
constexpr int hm(int hours, int minutes) {
    return hours * 60 + minutes;
}

QDateTime at(const QString& text) {
    // Text that does not match the pattern gives an invalid QDateTime, which session() rejects
    // with its QVERIFY.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A room's evening: 20 an hour by day, 30 from 18:00 to 02:00 on working days; 25 and 35 at the
// weekend; on holidays 25 from midnight and 40 from 10:00 until 02:00. 包夜 80 on working days and
// 100 at the weekend, opened 22:00-02:00, until 08:00.
Tariff evening() {
    // Each DayKind indexes its own schedule in days; a slot is {start, end, price per hour}.
    Tariff t;
    auto& work = t.days[std::size_t(DayKind::Workday)];
    work.slots = {{hm(10, 0), hm(18, 0), 20}, {hm(18, 0), hm(2, 0), 30}};
    auto& weekend = t.days[std::size_t(DayKind::Weekend)];
    weekend.slots = {{hm(10, 0), hm(18, 0), 25}, {hm(18, 0), hm(2, 0), 35}};
    auto& holiday = t.days[std::size_t(DayKind::Holiday)];
    holiday.slots = {{hm(0, 0), hm(10, 0), 25}, {hm(10, 0), hm(2, 0), 40}};
    return t;
}

Tariff eveningWithNights() {
    Tariff t = evening();
    // Night fields in order: on, window opens 22:00, window closes 02:00, the night runs until
    // 08:00, flat price; the rows show the window is judged on the opening time only.
    t.days[std::size_t(DayKind::Workday)].night = {true, hm(22, 0), hm(2, 0), hm(8, 0), 80};
    t.days[std::size_t(DayKind::Weekend)].night = {true, hm(22, 0), hm(2, 0), hm(8, 0), 100};
    return t;
}

// 60 an hour all day (one 元 a minute), billed by 15 minutes after 5 free ones.
Tariff quarters(UnitRounding rounding) {
    Tariff t;
    // A slot with equal start and end at 0 is read as the whole day, so every minute costs 60 an
    // hour.
    t.days[0].slots = {{0, 0, 60}};
    t.unitMinutes = 15;
    t.unitRounding = rounding;
    t.freeMinutes = 5;
    return t;
}

Tariff named(const QString& name) {
    // Row names select a tariff; any other name, "named" included, gets one 10:00 to 18:00 slot at
    // 20, with outside time at the session's base price.
    if (name == u"evening")
        return evening();
    if (name == u"nights")
        return eveningWithNights();
    if (name == u"started quarters")
        return quarters(UnitRounding::Started);
    if (name == u"nearest quarters")
        return quarters(UnitRounding::Nearest);
    Tariff t;
    t.days[0].slots = {{hm(10, 0), hm(18, 0), 20}};
    if (name == u"minimum charge")
        t.minimumCharge = 10;
    if (name == u"minimum minutes")
        t.minimumMinutes = 60;
    return t;
}

Calendar newYear() {
    Calendar c;
    // 2027-01-01 is the only holiday, so every other date is a workday or a weekend by its
    // weekday.
    c.holidays.insert(QDate(2027, 1, 1));
    return c;
}

// "from-to minutes price amount", a piece as the rows below write it.
QString pieceText(const ChargePiece& piece) {
    const QString format = QStringLiteral("MM-dd HH:mm");
    // The kind label goes straight before the price with no space, giving "包夜80" or "套餐50"; a
    // plain slot piece has none.
    QString kind = piece.kind == ChargePiece::Kind::Night     ? QStringLiteral("包夜")
                   : piece.kind == ChargePiece::Kind::Package ? QStringLiteral("套餐")
                                                              : QString();
    // realToText prints up to 13 significant digits, so one third of 10 shows as 3.333333333333.
    return piece.from.toString(format) + u'~' + piece.to.toString(format) + u' ' + QString::number(piece.minutes) +
           u' ' + kind + realToText(piece.price) + u' ' + realToText(piece.amount);
}

QList<Pause> pausesOf(const QStringList& texts) {
    QList<Pause> pauses;
    for (const QString& text : texts) {
        const QStringList ends = text.split(u'|');
        // A text without "|" gives a pause with a default, invalid end; the rows read that as a
        // pause still running.
        pauses.append({at(ends.at(0)), ends.size() > 1 ? at(ends.at(1)) : QDateTime()});
    }
    return pauses;
}

} // namespace

// Each x_data slot feeds rows to the slot of the same name, which Qt Test runs once per row.
class TestTariff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void session_data();
    void session();
    void roundMoney_data();
    void roundMoney();
    void dayKinds();
    void ruleOfTable();
    void noRuleIsTheOldCharge_data();
    void noRuleIsTheOldCharge();
    void checkoutUnderRules_data();
    void checkoutUnderRules();
    void owedNowIsTheCheckout();
    void receiptListsThePieces();
    void pauseStopsTheClock();
    void pauseRefusals();
    void recoveryLeavesThePausesOut_data();
    void recoveryLeavesThePausesOut();
    void prepaidTimeWarnsAndGoesOn();
};

// Each row gives a start, the seconds played, pauses as "begin|end", package minutes (0 for none),
// the expected piece texts and the total.
void TestTariff::session_data() {
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("start");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QStringList>("pauses");
    QTest::addColumn<int>("packageMinutes");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("amount");

    // 2026-12-14 is a Monday, 2026-12-18 a Friday; 2027-01-01 (a Friday) is a holiday.
    QTest::newRow("across 18:00") << "evening"
                                  << "2026-12-14 17:30:00" << qint64(3600) << QStringList{} << 0
                                  << QStringList{"12-14 17:30~12-14 18:00 30 20 10", "12-14 18:00~12-14 18:30 30 30 15"}
                                  << "25";
    // The start's 59 seconds are dropped: pieces still begin at 17:30, and 3600 seconds end at
    // 18:30.
    QTest::newRow("seconds of the start let go")
        << "evening"
        << "2026-12-14 17:30:59" << qint64(3600) << QStringList{} << 0
        << QStringList{"12-14 17:30~12-14 18:00 30 20 10", "12-14 18:00~12-14 18:30 30 30 15"} << "25";
    // 23:00 to 01:00 stays inside the 18:00 to 02:00 slot, so it is one piece: 120 minutes at 30
    // is 60.
    QTest::newRow("a slot past midnight stays one piece") << "evening"
                                                          << "2026-12-14 23:00:00" << qint64(7200) << QStringList{} << 0
                                                          << QStringList{"12-14 23:00~12-15 01:00 120 30 60"} << "60";
    // The workday slot that opened on 12-31 runs on to 02:00 into the holiday (180 min at 30 =
    // 90); then the holiday's 00:00 to 10:00 slot applies (60 at 25 = 25), 115 in all.
    QTest::newRow("across midnight into a holiday")
        << "evening"
        << "2026-12-31 23:00:00" << qint64(4 * 3600) << QStringList{} << 0
        << QStringList{"12-31 23:00~01-01 02:00 180 30 90", "01-01 02:00~01-01 03:00 60 25 25"} << "115";
    // 2027-01-02 is a Saturday whose slots start at 10:00, so after 02:00 the base price of 12
    // applies: 30 minutes is 6, plus 150 at 40 = 100.
    QTest::newRow("a holiday's own slot past midnight, then the base price")
        << "evening"
        << "2027-01-01 23:30:00" << qint64(3 * 3600) << QStringList{} << 0
        << QStringList{"01-01 23:30~01-02 02:00 150 40 100", "01-02 02:00~01-02 02:30 30 12 6"} << "106";
    // With no slot covering the night, base-price time is cut at midnight, giving two 30-minute
    // pieces of 6.
    QTest::newRow("midnight with no slot cuts by the day")
        << "named"
        << "2026-12-14 23:30:00" << qint64(3600) << QStringList{} << 0
        << QStringList{"12-14 23:30~12-15 00:00 30 12 6", "12-15 00:00~12-15 00:30 30 12 6"} << "12";
    // Monday's night opens 22:00 to 02:00, and 23:30 falls inside, so time up to 08:00 is one flat
    // 80; 08:00 to 09:10 is before Tuesday's 10:00 slot, so 70 minutes at 12 is 14.
    QTest::newRow("包夜 23:30 to 09:10") << "nights"
                                         << "2026-12-14 23:30:00" << qint64(9 * 3600 + 40 * 60) << QStringList{} << 0
                                         << QStringList{"12-14 23:30~12-15 08:00 510 包夜80 80",
                                                        "12-15 08:00~12-15 09:10 70 12 14"}
                                         << "94";
    // 2026-12-19 is a Saturday, but 00:30 belongs to Friday night's window, so the workday price
    // of 80 applies, not 100.
    QTest::newRow("包夜 opened after midnight belongs to the night before")
        << "nights"
        << "2026-12-19 00:30:00" << qint64(2 * 3600) << QStringList{} << 0
        << QStringList{"12-19 00:30~12-19 02:30 120 包夜80 80"} << "80";
    QTest::newRow("包夜 of a weekend night") << "nights"
                                             << "2026-12-19 23:00:00" << qint64(3600) << QStringList{} << 0
                                             << QStringList{"12-19 23:00~12-20 00:00 60 包夜100 100"} << "100";
    // Opening at 21:30 is before the window, so no 包夜 is taken even though play runs past 22:00:
    // 60 minutes at 30.
    QTest::newRow("opened before the night window") << "nights"
                                                    << "2026-12-14 21:30:00" << qint64(3600) << QStringList{} << 0
                                                    << QStringList{"12-14 21:30~12-14 22:30 60 30 30"} << "30";
    // 300 seconds is exactly the 5 free minutes: no piece and a total of 0.
    QTest::newRow("within the free minutes")
        << "started quarters"
        << "2026-12-14 12:00:00" << qint64(300) << QStringList{} << 0 << QStringList{} << "0";
    // 14:59 minus 5 free leaves 9:59, a started unit, so 15 minutes from 12:05 at 60 an hour is
    // 15.
    QTest::newRow("started unit, 14:59 used") << "started quarters"
                                              << "2026-12-14 12:00:00" << qint64(14 * 60 + 59) << QStringList{} << 0
                                              << QStringList{"12-14 12:05~12-14 12:20 15 60 15"} << "15";
    QTest::newRow("started unit, 15:01 used") << "started quarters"
                                              << "2026-12-14 12:00:00" << qint64(15 * 60 + 1) << QStringList{} << 0
                                              << QStringList{"12-14 12:05~12-14 12:20 15 60 15"} << "15";
    // 20:01 minus 5 leaves 15:01, which starts a second unit: 30 minutes, 30.
    QTest::newRow("started unit, 20:01 used") << "started quarters"
                                              << "2026-12-14 12:00:00" << qint64(20 * 60 + 1) << QStringList{} << 0
                                              << QStringList{"12-14 12:05~12-14 12:35 30 60 30"} << "30";
    QTest::newRow("nearest unit, 14:59 used") << "nearest quarters"
                                              << "2026-12-14 12:00:00" << qint64(14 * 60 + 59) << QStringList{} << 0
                                              << QStringList{"12-14 12:05~12-14 12:20 15 60 15"} << "15";
    // Nearest rounding: 15:01 beyond the free time is about one unit, so only 15 minutes are
    // billed.
    QTest::newRow("nearest unit, 20:01 used") << "nearest quarters"
                                              << "2026-12-14 12:00:00" << qint64(20 * 60 + 1) << QStringList{} << 0
                                              << QStringList{"12-14 12:05~12-14 12:20 15 60 15"} << "15";
    // 22:30 beyond the free time is 1.5 units, and a half rounds up to 2: 30 minutes.
    QTest::newRow("nearest unit, half a unit up") << "nearest quarters"
                                                  << "2026-12-14 12:00:00" << qint64(27 * 60 + 30) << QStringList{} << 0
                                                  << QStringList{"12-14 12:05~12-14 12:35 30 60 30"} << "30";
    // 7:29 beyond the free time is under half a unit, rounding to none: no piece and 0.
    QTest::newRow("nearest unit, less than half")
        << "nearest quarters"
        << "2026-12-14 12:00:00" << qint64(12 * 60 + 29) << QStringList{} << 0 << QStringList{} << "0";
    // 10 minutes at 20 is 3.33; the total is raised to the minimum of 10, while the piece keeps
    // its own amount.
    QTest::newRow("minimum charge raises") << "minimum charge"
                                           << "2026-12-14 12:00:00" << qint64(600) << QStringList{} << 0
                                           << QStringList{"12-14 12:00~12-14 12:10 10 20 3.333333333333"} << "10";
    QTest::newRow("minimum charge below the time") << "minimum charge"
                                                   << "2026-12-14 12:00:00" << qint64(3600) << QStringList{} << 0
                                                   << QStringList{"12-14 12:00~12-14 13:00 60 20 20"} << "20";
    // A minimum of 60 minutes stretches the 10 minutes played to one 60-minute piece at 20.
    QTest::newRow("minimum minutes") << "minimum minutes"
                                     << "2026-12-14 12:00:00" << qint64(600) << QStringList{} << 0
                                     << QStringList{"12-14 12:00~12-14 13:00 60 20 20"} << "20";
    // 2400 seconds of play around a 30-minute pause: 20 minutes at 20 before it; then the clock
    // resumes at 18:20, so the next 20 minutes are priced at the 18:00 slot's 30.
    QTest::newRow("a pause across 18:00")
        << "evening"
        << "2026-12-14 17:30:00" << qint64(2400) << QStringList{"2026-12-14 17:50:00|2026-12-14 18:20:00"} << 0
        << QStringList{"12-14 17:30~12-14 17:50 20 20 6.666666666667", "12-14 18:20~12-14 18:40 20 30 10"}
        << "16.66666666667";
    // Pieces restart after each pause on the wall clock: 10 + 20 + 30 minutes add up to the 3600
    // seconds, all at 20.
    QTest::newRow("two pauses in one slot")
        << "evening"
        << "2026-12-14 12:00:00" << qint64(3600)
        << QStringList{"2026-12-14 12:10:00|2026-12-14 12:20:00", "2026-12-14 12:40:00|2026-12-14 13:00:00"} << 0
        << QStringList{"12-14 12:00~12-14 12:10 10 20 3.333333333333", "12-14 12:20~12-14 12:40 20 20 6.666666666667",
                       "12-14 13:00~12-14 13:30 30 20 10"}
        << "20";
    // An open pause stops the pieces at its start; the 1800 seconds all fall before it.
    QTest::newRow("a pause that lasts ends the play")
        << "evening"
        << "2026-12-14 12:00:00" << qint64(1800) << QStringList{"2026-12-14 12:30:00"} << 0
        << QStringList{"12-14 12:00~12-14 12:30 30 20 10"} << "10";
    // 90 minutes inside a 120-minute package become one package piece at its price of 50.
    QTest::newRow("within the package") << "evening"
                                        << "2026-12-14 17:00:00" << qint64(90 * 60) << QStringList{} << 120
                                        << QStringList{"12-14 17:00~12-14 18:30 90 套餐50 50"} << "50";
    // The package covers 16:30 to 18:30; the 30 minutes beyond are priced by the slots, 30 an hour
    // from 18:00, giving 15 and 65 in all.
    QTest::newRow("beyond the package by the slots")
        << "evening"
        << "2026-12-14 16:30:00" << qint64(150 * 60) << QStringList{} << 120
        << QStringList{"12-14 16:30~12-14 18:30 120 套餐50 50", "12-14 18:30~12-14 19:00 30 30 15"} << "65";
}

void TestTariff::session() {
    QFETCH(QString, tariff);
    QFETCH(QString, start);
    QFETCH(qint64, seconds);
    QFETCH(QStringList, pauses);
    QFETCH(int, packageMinutes);
    QFETCH(QStringList, pieces);
    QFETCH(QString, amount);
    Session s;
    s.start = at(start);
    QVERIFY(s.start.isValid());
    s.usedSeconds = seconds;
    s.pauses = pausesOf(pauses);
    // Base price for time outside any slot, seen in the rows as 12 an hour.
    s.basePrice = 12;
    if (packageMinutes > 0)
        s.package = {QStringLiteral("2小时50元"), packageMinutes, 50};
    const TimeCharge charge = priceSession(named(tariff), newYear(), s);
    QStringList got;
    for (const ChargePiece& piece : charge.pieces)
        got.append(pieceText(piece));
    QCOMPARE(got, pieces);
    QCOMPARE(realToText(charge.amount), amount);
}

// Each row gives an amount, a MoneyStep and a MoneyRounding as ints, and the expected text after
// roundMoney.
void TestTariff::roundMoney_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("rounded");
    const int up = int(MoneyRounding::HalfUp);
    const int down = int(MoneyRounding::Down);
    QTest::newRow("none keeps 13 digits") << 4.166666666667 << int(MoneyStep::None) << up << "4.166666666667";
    // HalfUp to the 分 takes 4.1666… to 4.17; the 角 rows give 4.2, and Down gives 4.16, 4.1 and 4.
    QTest::newRow("分 四舍五入") << 4.166666666667 << int(MoneyStep::WholeFen) << up << "4.17";
    QTest::newRow("角 四舍五入") << 4.166666666667 << int(MoneyStep::Jiao) << up << "4.2";
    QTest::newRow("元 四舍五入") << 4.166666666667 << int(MoneyStep::Yuan) << up << "4";
    QTest::newRow("分 抹零") << 4.166666666667 << int(MoneyStep::WholeFen) << down << "4.16";
    QTest::newRow("角 抹零") << 4.166666666667 << int(MoneyStep::Jiao) << down << "4.1";
    QTest::newRow("元 抹零") << 21.84444444444 << int(MoneyStep::Yuan) << down << "21";
    QTest::newRow("half a 元 goes up") << 2.5 << int(MoneyStep::Yuan) << up << "3";
    // 1.15 has no exact binary form, yet it rounds to 1.2, so rounding works from the printed
    // value.
    QTest::newRow("1.15 is 1.15, not 1.149999") << 1.15 << int(MoneyStep::Jiao) << up << "1.2";
    QTest::newRow("1.15 抹零 to the 分 stays") << 1.15 << int(MoneyStep::WholeFen) << down << "1.15";
    // 0.1 + 0.2 comes out slightly above 0.3 in binary, yet rounding down to the 分 still gives
    // 0.3.
    QTest::newRow("0.1 + 0.2 抹零 to the 分") << (0.1 + 0.2) << int(MoneyStep::WholeFen) << down << "0.3";
    // Negatives round by size: -2.5 HalfUp is -3, and Down moves -2.56 to -2.5, toward zero.
    QTest::newRow("negative rounds by its size") << -2.5 << int(MoneyStep::Yuan) << up << "-3";
    QTest::newRow("negative 抹零 toward zero") << -2.56 << int(MoneyStep::Jiao) << down << "-2.5";
    // 1e14 is returned as it is, with no rounding.
    QTest::newRow("too large to round") << 1e14 << int(MoneyStep::Yuan) << up << "1e+14";
}

void TestTariff::roundMoney() {
    QFETCH(double, amount);
    QFETCH(int, step);
    QFETCH(int, how);
    QFETCH(QString, rounded);
    QCOMPARE(realToText(cuemora::roundMoney(amount, {MoneyStep(step), MoneyRounding(how)})), rounded);
}

void TestTariff::dayKinds() {
    Calendar c = newYear();
    QCOMPARE(c.kindOf(QDate(2026, 12, 14)), DayKind::Workday);
    QCOMPARE(c.kindOf(QDate(2026, 12, 19)), DayKind::Weekend);
    QCOMPARE(c.kindOf(QDate(2026, 12, 20)), DayKind::Weekend);
    QCOMPARE(c.kindOf(QDate(2027, 1, 1)), DayKind::Holiday);
    // A kind that sets nothing takes the one before: a holiday the weekend's, the weekend the week's.
    Tariff t;
    // With only index 0 set, the holiday falls through to it and gets 10; setting index 1 gives
    // the holiday 15 while the workday keeps 10.
    t.days[0].slots = {{0, 0, 10}};
    QCOMPARE(t.schedule(DayKind::Holiday).slots.first().price, 10.0);
    t.days[1].slots = {{0, 0, 15}};
    QCOMPARE(t.schedule(DayKind::Holiday).slots.first().price, 15.0);
    QCOMPARE(t.schedule(DayKind::Workday).slots.first().price, 10.0);
}

void TestTariff::ruleOfTable() {
    TariffBook book;
    // An empty book gives nullptr, meaning no rule.
    QVERIFY(book.tariffFor(1, billiardType()) == nullptr);
    book.byType.insert(billiardType(), evening());
    book.byTable.insert(2, quarters(UnitRounding::Started));
    // A default Tariff set for a table does not hide its type's rule: table 3 still gets
    // evening().
    book.byTable.insert(3, Tariff{}); // nothing set: no rule of its own
    QCOMPARE(*book.tariffFor(1, billiardType()), evening());
    QCOMPARE(*book.tariffFor(2, billiardType()), quarters(UnitRounding::Started));
    QCOMPARE(*book.tariffFor(3, billiardType()), evening());
    // A type with no entry gets nullptr even when other types have rules.
    QVERIFY(book.tariffFor(1, mahjongType()) == nullptr);
}

// Rows give seconds, price per hour, discount rate and goods total as texts, then the hours, due,
// after-discount and total boxes.
void TestTariff::noRuleIsTheOldCharge_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QStringList>("boxes");
    // 5400 s is 1.5 h; at 20 that is 30 due, rate 8 leaves 24, and adding 12.5 of goods gives
    // 36.5.
    QTest::newRow("5400 s at 20, rate 8, goods 12.5") << "5400"
                                                      << "20"
                                                      << "8"
                                                      << "12.5" << QStringList{"1.5", "30", "24", "36.5"};
    // Rate 10 leaves the due unchanged; 1000/3600 h at 15 is 4.166666666667.
    QTest::newRow("1000 s at 15, rate 10")
        << "1000"
        << "15"
        << "10"
        << "" << QStringList{"0.2777777777778", "4.166666666667", "4.166666666667", "4.166666666667"};
    QTest::newRow("1000 s at 15, rate 8")
        << "1000"
        << "15"
        << "8"
        << "" << QStringList{"0.2777777777778", "4.166666666667", "3.333333333334", "3.333333333334"};
}

void TestTariff::noRuleIsTheOldCharge() {
    QFETCH(QString, seconds);
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, goods);
    QFETCH(QStringList, boxes);
    // The room has rules and pauses, but none for this table's type: the Part's charge, to the
    // character.
    TestRoom room;
    room.add(3, billiardType(), QStringLiteral("大厅"), price, rate);
    room.use(3, seconds);
    room.tables.grid().setCell(3, col::GoodsTotal, goods);
    Pricing pricing;
    pricing.rules.byType.insert(mahjongType(), evening());
    // The table-level entry is a default Tariff and the only type rule is for mahjong, so the
    // billiard table has no rule.
    pricing.rules.byTable.insert(3, Tariff{});
    // The pause lies on the fixture's date; it shows as a note but does not change the boxes,
    // which come from the seconds already counted.
    pricing.pauses.insert(3, QList<Pause>{Pause{at("2013-05-20 14:40:00"), at("2013-05-20 14:50:00")}});
    room.tables.setPricing(&pricing);
    QVERIFY(!usesPriceRules(room.tables, 3));
    const CheckoutTexts t = FillCheckout(room.tables, 3);
    QCOMPARE((QStringList{t.hours, t.due, t.afterDiscount, t.total}), boxes);
    QVERIFY(t.pieces.isEmpty());
    // Its pause is told, for the receipt; the boxes are those of the seconds counted.
    QCOMPARE(t.notes, QStringList{QStringLiteral("暂停 14:40 - 14:50，不计时")});
}

// The start is set in the grid's Chinese date text; 3000 s is 50 minutes, 10 at 20 and 40 at 30,
// so 3.333 + 20 = 23.333 is due.
void TestTariff::checkoutUnderRules_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<int>("timeStep");
    QTest::addColumn<int>("billStep");
    QTest::addColumn<QStringList>("boxes");
    // Opened Monday 2026-12-14 at 17:50:20: 10 minutes at 20, then 30 from 18:00.
    const int none = int(MoneyStep::None);
    // 23.333 at rate 8 is 18.667, plus 12.5 of goods is 31.167, with no rounding anywhere.
    QTest::newRow("no rounding") << "3000"
                                 << "8"
                                 << "12.5" << none << none
                                 << QStringList{"0.8333333333333", "23.33333333333", "18.66666666666",
                                                "31.16666666666"};
    // Time is rounded down to the 角 (23.3), the discounted amount shows 18.6, and 31.1 is rounded
    // HalfUp to the 元: 31.
    QTest::newRow("time to the 角, bill to the 元") << "3000"
                                                    << "8"
                                                    << "12.5" << int(MoneyStep::Jiao) << int(MoneyStep::Yuan)
                                                    << QStringList{"0.8333333333333", "23.3", "18.6", "31"};
    // 3001 s starts a 51st minute: 41 minutes at 30 is 20.5, plus 3.333 is 23.833, rounded down to
    // the 分 as 23.83.
    QTest::newRow("a started minute counts")
        << "3001"
        << "10"
        << "" << int(MoneyStep::WholeFen) << none << QStringList{"0.8336111111111", "23.83", "23.83", "23.83"};
}

void TestTariff::checkoutUnderRules() {
    QFETCH(QString, seconds);
    QFETCH(QString, rate);
    QFETCH(QString, goods);
    QFETCH(int, timeStep);
    QFETCH(int, billStep);
    QFETCH(QStringList, boxes);
    TestRoom room;
    room.add(2, billiardType(), QStringLiteral("大厅"), QStringLiteral("15"), rate);
    room.use(2, seconds);
    room.tables.grid().setCell(2, col::Start, QStringLiteral("2026年12月14日17时50分20秒"));
    room.tables.grid().setCell(2, col::GoodsTotal, goods);
    Pricing pricing;
    Tariff t = evening();
    // Time rounding always rounds down here and bill rounding always rounds HalfUp; only the steps
    // come from the row.
    t.timeRounding = {MoneyStep(timeStep), MoneyRounding::Down};
    t.billRounding = {MoneyStep(billStep), MoneyRounding::HalfUp};
    pricing.rules.byType.insert(billiardType(), t);
    room.tables.setPricing(&pricing);
    const CheckoutTexts c = FillCheckout(room.tables, 2);
    QCOMPARE((QStringList{c.hours, c.due, c.afterDiscount, c.total}), boxes);
    // The price box keeps the table's own 15 even though the pieces use the rule's prices.
    QCOMPARE(c.price, QStringLiteral("15"));
    QCOMPARE(c.pieces.size(), 2);
    QCOMPARE(c.pieces.at(0), (ChargePieceTexts{"17:50", "18:00", "10", "20元/时", "3.333333333333"}));
    QCOMPARE(c.pieces.at(1).from, QStringLiteral("18:00"));
    QCOMPARE(c.pieces.at(1).price, QStringLiteral("30元/时"));
    // Table 1 has the same rule but is free: nothing to lay on the clock, the old charge.
    QVERIFY(!usesPriceRules(room.tables, 1));
}

void TestTariff::owedNowIsTheCheckout() {
    TestRoom room;
    room.add(1, billiardType());
    room.use(1, QStringLiteral("5000"));
    // 5000 s from 17:00 is 83:20: 60 minutes at 20 is 20, and 24 started minutes at 30 is 12.
    room.tables.grid().setCell(1, col::Start, QStringLiteral("2026年12月14日17时0分"));
    Pricing pricing;
    Tariff t = evening();
    t.billRounding = {MoneyStep::Yuan, MoneyRounding::Down};
    pricing.rules.byType.insert(billiardType(), t);
    room.tables.setPricing(&pricing);
    // 60 minutes at 20 and 24 (a started minute) at 30: 32 元 even.
    QCOMPARE(FillCheckout(room.tables, 1).total, QStringLiteral("32"));
    // The amount owed while the table is in use matches the checkout total, shown with two
    // decimals.
    QCOMPARE(owedNowText(room.tables, 1), QStringLiteral("32.00"));
}

void TestTariff::receiptListsThePieces() {
    CheckoutReceiptInput in;
    in.tableNumber = QStringLiteral("1");
    in.hours = QStringLiteral("0.8333333333333");
    in.total = QStringLiteral("23.3");
    // Piece texts are from, to, minutes, price per hour and amount, the same form FillCheckout
    // gives.
    in.pieces = {{"17:50", "18:00", "10", "20元/时", "3.333333333333"}, {"18:00", "18:40", "40", "30元/时", "20"}};
    in.notes = {QStringLiteral("总额四舍五入到角")};
    const QStringList lines = receiptTextLines(checkoutReceipt(in), paperCharacters(PaperWidth::Roll80mm));
    const QString text = lines.join(u'\n');
    QVERIFY2(text.contains(QStringLiteral("17:50-18:00")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("30元/时")));
    QVERIFY(text.contains(QStringLiteral("20元")));
    QVERIFY(text.contains(QStringLiteral("总额四舍五入到角")));
    // With no rule the receipt is as it was: no piece, no note.
    CheckoutReceiptInput plain = in;
    plain.pieces.clear();
    plain.notes.clear();
    // The plain receipt is laid out 48 characters wide; it must hold no "元/时" piece line and come
    // out shorter.
    const QString plainText = receiptTextLines(checkoutReceipt(plain), 48).join(u'\n');
    QVERIFY(!plainText.contains(QStringLiteral("元/时")));
    QVERIFY(plainText.size() < text.size());
}

void TestTariff::pauseStopsTheClock() {
    TestRoom room;
    room.add(2, billiardType());
    // asking supplies a reply object for the desk's questions; .started tells whether the table
    // opened.
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply);
                })
                .started);
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableByNumber(QStringLiteral("2"), reply);
                })
                .started);
    // Ten minutes pass on both tables before table 1 is paused.
    room.tick(600);
    QVERIFY(room->tableDesk().PauseTable(1));
    QVERIFY(room->tableDesk().isPaused(1));
    room.tick(300);
    // Each count reads one above the seconds ticked; table 1 stayed at 601 through the 300 paused
    // seconds.
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("601"));
    QCOMPARE(room.cell(2, col::Seconds), QStringLiteral("901")); // the others count on
    // TogglePause on a paused table resumes it.
    QVERIFY(room->tableDesk().TogglePause(1));
    QVERIFY(!room->tableDesk().isPaused(1));
    room.tick(60);
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("661"));
    // The pause is told on the checkout, and the charge is that of the seconds played.
    const CheckoutTexts t = FillCheckout(room.tables, 1);
    QCOMPARE(t.hours, realToText(661 / 3600.0));
    // The note gives the pause's clock times, ten minutes after opening and five minutes long.
    QCOMPARE(t.notes, QStringList{QStringLiteral("暂停 14:40 - 14:45，不计时")});
    // The checkout ends the session: the next guests start without its pauses.
    room.messages.setNextAnswers({MessageButton::Yes});
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
        return room->checkoutDesk().ConfirmCheckout({t.tableNumber, t.hours, t.total}, {}, reply);
    }));
    QVERIFY(!room->tableDesk().isPaused(1));
    // After checkout the table's pause list is empty, so the next session's notes start clean.
    QVERIFY(room->pricing().pauses.value(1).isEmpty());
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply);
                })
                .started);
    QVERIFY(FillCheckout(room.tables, 1).notes.isEmpty());
}

void TestTariff::pauseRefusals() {
    TestRoom room;
    room.add(2, billiardType());
    // Pausing a table not in use is refused with this message; table 7 is not one of the two
    // tables added.
    QVERIFY(!room->tableDesk().PauseTable(1));
    QCOMPARE(room.messages.lastText(), QStringLiteral("第1台没有在使用，不能暂停"));
    QVERIFY(!room->tableDesk().PauseTable(7));
    QVERIFY(!room->tableDesk().ResumeTable(1));
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply);
                })
                .started);
    QVERIFY(!room->tableDesk().ResumeTable(1));
    QCOMPARE(room.messages.lastText(), QStringLiteral("第1台没有暂停，不用继续"));
    QVERIFY(room->tableDesk().PauseTable(1));
    // A second pause on a paused table is refused, and the table stays paused.
    QVERIFY(!room->tableDesk().PauseTable(1));
    QVERIFY(room.messages.lastText().endsWith(QStringLiteral("已经暂停了")));
    QVERIFY(room->tableDesk().isPaused(1));
}

void TestTariff::recoveryLeavesThePausesOut_data() {
    QTest::addColumn<QStringList>("pauses");
    QTest::addColumn<QString>("seconds");
    // Opened at 14:30:05 with 600 seconds saved; the program comes back at 16:30:05.
    QTest::newRow("no pause") << QStringList{} << "7200";
    // A closed 20-minute pause takes 1200 s off: 6000.
    QTest::newRow("a pause of 20 minutes") << QStringList{"2013-05-20 15:00:05|2013-05-20 15:20:05"} << "6000";
    // A pause still open from 16:00:05 takes its last 30 minutes off: 5400.
    QTest::newRow("paused when it ended") << QStringList{"2013-05-20 16:00:05"} << "5400";
    QTest::newRow("a pause before the start counts for nothing")
        << QStringList{"2013-05-20 13:00:00|2013-05-20 14:00:00"} << "7200";
    // An open pause from the start leaves no elapsed time, so the saved 600 is kept.
    QTest::newRow("never less than the saved count") << QStringList{"2013-05-20 14:30:05"} << "600";
}

void TestTariff::recoveryLeavesThePausesOut() {
    QFETCH(QStringList, pauses);
    QFETCH(QString, seconds);
    // NotOpened keeps the fixture from starting the room, so the recovery below sets the counts.
    TestRoom room(TestRoom::NotOpened);
    room.add(1, billiardType());
    room.use(1, QStringLiteral("600"));
    Pricing pricing;
    pricing.pauses.insert(1, pausesOf(pauses));
    room.tables.setPricing(&pricing);
    // Recovery recounts the table from its start to the given time, less the pauses in the pricing
    // set on the tables.
    RecoverTablesInUse(room.tables, at("2013-05-20 16:30:05"));
    QCOMPARE(room.cell(1, col::Seconds), seconds);
}

void TestTariff::prepaidTimeWarnsAndGoesOn() {
    TestRoom room;
    room.add(2, billiardType(), QStringLiteral("大厅"), QStringLiteral("30"));
    QSignalSpy warnings(&room.room(), &Room::packageWarning);
    // An empty Package is refused with a message, and the table stays unused.
    QVERIFY(!room->asking([&](const DeskAnswers& reply) {
                     return room->tableDesk().OpenTableOnPackage(QStringLiteral("1"), Package{}, reply);
                 })
                 .started);
    QCOMPARE(room.messages.lastText(), QStringLiteral("请先选择套餐"));
    QVERIFY(!room.tables.isInUse(1));

    const Package halfHour{QStringLiteral("半小时15元"), 30, 15};
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableOnPackage(QStringLiteral("1"), halfHour, reply);
                })
                .started);
    // The time left counts from the opening second, so a 30-minute package shows 0:29:59 at once.
    QCOMPARE(packageLeftText(room.tables, 1), QStringLiteral("剩0:29:59"));
    room.tick(19 * 60); // 1141 seconds: 659 left
    QCOMPARE(warnings.size(), 0);
    QCOMPARE(packageAlert(room.tables, 1), PackageAlert::None);
    // 1201 s used leaves 599, and the first warning comes with false (not yet ended).
    room.tick(60); // 599 left
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.at(0), (QList<QVariant>{1, false}));
    QCOMPARE(packageAlert(room.tables, 1), PackageAlert::Soon);
    room.tick(60);
    // The warning is not repeated on the next tick while time runs down.
    QCOMPARE(warnings.size(), 1); // once
    // 1261 + 539 is 1800 s, the package's end; the second warning carries true.
    room.tick(8 * 60 + 59);       // 1800 seconds: the end
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(warnings.at(1), (QList<QVariant>{1, true}));
    QCOMPARE(packageLeftText(room.tables, 1), QStringLiteral("剩0:00:00"));
    room.tick(600);
    QCOMPARE(warnings.size(), 2);
    QVERIFY(room.tables.isInUse(1)); // it never ends a session by itself
    // Past the end, "超" shows the time over, and the session goes on.
    QCOMPARE(packageLeftText(room.tables, 1), QStringLiteral("超0:10:00"));
    // The package at its price, the ten minutes beyond at the table's 30 an hour.
    const CheckoutTexts t = FillCheckout(room.tables, 1);
    QCOMPARE(t.pieces.size(), 2);
    QCOMPARE(t.pieces.at(0).price, QStringLiteral("套餐15元"));
    QCOMPARE(t.pieces.at(1).minutes, QStringLiteral("10"));
    // The package's 15 plus 10 minutes at 30 an hour (5) makes 20 due.
    QCOMPARE(t.due, QStringLiteral("20"));
    // Checked out, the table's next guests are not on it.
    room.messages.setNextAnswers({MessageButton::Yes});
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
        return room->checkoutDesk().ConfirmCheckout({t.tableNumber, t.hours, t.total}, {}, reply);
    }));
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
                    return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply);
                })
                .started);
    // After checkout the reopened table has no package: no time-left text and no pieces.
    QCOMPARE(packageLeftText(room.tables, 1), QString());
    QVERIFY(FillCheckout(room.tables, 1).pieces.isEmpty());
}

// Runs the slots with a QCoreApplication instead of a GUI one; the moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTariff)
#include "test_tariff.moc"
