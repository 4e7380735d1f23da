/*
 * Checks that the plain-text tariff format and the TariffBook it describes turn into each other
 * without loss, and checks the single-field readers used by the setup page. readTariffText gives a
 * book together with an error message that is empty on success, and tariffText writes a book back
 * out. The round-trip tests require that text written from a book reads back to the same book and
 * then writes the same text again. Data rows tie each refused line to its exact message, while the
 * midnight tests check that a slot ending at 24:00 survives writing and charges through
 * priceSession the same as one ending at 00:00. Each readRule*, readPackageName and
 * readHolidayDates call returns an empty optional and fills its reason when it refuses.
 */
#include "checkout/tariff.h"
#include "checkout/tariff_text.h"

#include <QTest>

using namespace cuemora;

// Registering TimeSlot lets midnightKeepsItsWriting use it as a QTest data column and take it back
// out with QFETCH.
Q_DECLARE_METATYPE(cuemora::TimeSlot)

namespace {

// A room's evening as docs/desk.md sets it.
const QString kEvening = QStringLiteral("# 我们店的价格\n"
                                        "节假日期 2027-01-01 2027-10-01\n"
                                        "套餐 2小时50元 120 50\n"
                                        "[桌球台]\n"
                                        "平日 10:00-18:00 20\n"
                                        "平日 18:00-02:00 30\n"
                                        "周末 10:00-02:00 35   # 周六周日一个价\n"
                                        "包夜 平日 22:00-02:00 到 08:00 80\n"
                                        "计费单位 15 不足也算\n"
                                        "免费 5\n"
                                        "起步价 10\n"
                                        "时间费取整 角 四舍五入\n"
                                        "总额取整 元 抹零\n"
                                        "[第3台]\n"
                                        "平日 00:00-24:00 40\n");

} // namespace

class TestTariffText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAnEvening() {
        // An empty error is the only sign that reading succeeded, so it is checked before the book
        // is used.
        const TariffTextResult read = readTariffText(kEvening);
        QCOMPARE(read.error, QString());
        const TariffBook& book = read.book;
        // kEvening has no 周末是 line, so weekendDays holds its default {6, 7}, which is Saturday and
        // Sunday in the 1 = Monday numbering quoted by the weekday error below.
        QCOMPARE(book.calendar.holidays, (QSet<QDate>{QDate(2027, 1, 1), QDate(2027, 10, 1)}));
        QCOMPARE(book.calendar.weekendDays, (QSet<int>{6, 7}));
        QCOMPARE(book.packages, (QList<Package>{Package{QStringLiteral("2小时50元"), 120, 50}}));
        // The [第3台] section goes into byTable under the number 3 rather than into byType, which
        // leaves 桌球台 as the only type key.
        QCOMPARE(book.byType.keys(), QStringList{QStringLiteral("桌球台")});
        const Tariff& t = book.byType.first();
        // Times are minutes after midnight: 10:00 → 600, 18:00 → 1080, 02:00 → 120. The
        // 18:00-02:00 slot is kept as a single slot whose to (120) is below its from (1080) and is
        // not split at midnight. 平日 lines fill days[0] and 周末 lines fill days[1].
        QCOMPARE(t.days[0].slots, (QList<TimeSlot>{{600, 1080, 20}, {1080, 120, 30}}));
        QCOMPARE(t.days[1].slots, (QList<TimeSlot>{{600, 120, 35}}));
        // The 包夜 line becomes true, then 22:00, 02:00 and 08:00 as 1320, 120 and 480 minutes, then
        // the price 80.
        QCOMPARE(t.days[0].night, (NightRule{true, 1320, 120, 480, 80}));
        QCOMPARE(t.unitMinutes, 15);
        // "不足也算" reads as UnitRounding::Started.
        QCOMPARE(t.unitRounding, UnitRounding::Started);
        QCOMPARE(t.freeMinutes, 5);
        QCOMPARE(t.minimumCharge, 10.0);
        // "角 四舍五入" maps to Jiao with HalfUp, and "元 抹零" maps to Yuan with Down.
        QCOMPARE(t.timeRounding, (MoneyRule{MoneyStep::Jiao, MoneyRounding::HalfUp}));
        QCOMPARE(t.billRounding, (MoneyRule{MoneyStep::Yuan, MoneyRounding::Down}));
        // "24:00" is kept as the midnight that ends the day, so that it is written back as typed.
        QCOMPARE(book.byTable.value(3).days[0].slots, (QList<TimeSlot>{{0, 1440, 40}}));
    }

    // The second write is compared with the first write, not with kEvening, so remarks in the
    // source text need not survive. Only the book and the text written from it have to be stable.
    void writesWhatItReads() {
        const TariffBook book = readTariffText(kEvening).book;
        const QString written = tariffText(book);
        const TariffTextResult again = readTariffText(written);
        QCOMPARE(again.error, QString());
        QCOMPARE(again.book, book);
        QCOMPARE(tariffText(again.book), written);
        // The empty cases go both ways: an empty book writes an empty text, and an empty text
        // reads as an empty book.
        QCOMPARE(tariffText(TariffBook{}), QString()); // no rule: nothing to write
        QCOMPARE(readTariffText(QString()).book, TariffBook{});
    }

    // Every message starts with the 1-based line number and quotes the line in “”. Blank lines
    // still count toward the number, so "\n\n[麻雀台]\n你好" reports 第4行.
    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // A rule line is refused until a [..] section has said which type or table it belongs to.
        QTest::newRow("a slot before a section")
            << "平日 10:00-18:00 20"
            << "第1行“平日 10:00-18:00 20”：价格规则前面要先写是哪种台或哪张台，例如 [桌球台]";
        QTest::newRow("an unknown section") << "[台球]"
                                            << "第1行“[台球]”：只能写 [桌球台]、[麻雀台] 或 [第N台]";
        QTest::newRow("table 0") << "[第0台]"
                                 << "第1行“[第0台]”：台号从1开始";
        // An hour of 25, a negative price and 24:30 all get the general slot-format message. Only
        // 24:00 written as a start gets its own message, in the rows further down.
        QTest::newRow("25 o'clock")
            << "[桌球台]\n平日 10:00-25:00 20"
            << "第2行“平日 10:00-25:00 20”：写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元";
        QTest::newRow("a negative price")
            << "[桌球台]\n平日 10:00-18:00 -20"
            << "第2行“平日 10:00-18:00 -20”：写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元";
        QTest::newRow("a unit of 0")
            << "[桌球台]\n计费单位 0 不足也算"
            << "第2行“计费单位 0 不足也算”：写成“计费单位 15 不足也算”或“计费单位 15 四舍五入”（分钟，1 到 1440）";
        // Only 分, 角 and 元 are steps, so 毛 is refused.
        QTest::newRow("rounding to the 毛")
            << "[桌球台]\n总额取整 毛 抹零"
            << "第2行“总额取整 毛 抹零”：写成“总额取整 角 四舍五入”：分、角或元，四舍五入或抹零";
        QTest::newRow("a weekday 8") << "周末是 6 8"
                                     << "第1行“周末是 6 8”：星期几写 1 到 7（1是星期一，7是星期日）";
        // The date is checked against the calendar and not only against its shape, so February 30
        // is refused.
        QTest::newRow("a date that does not exist") << "节假日期 2027-02-30"
                                                    << "第1行“节假日期 2027-02-30”：日期写成 2027-01-01 这样";
        QTest::newRow("a package without its price")
            << "套餐 两小时 120"
            << "第1行“套餐 两小时 120”：写成“套餐 名称 分钟数 价格”，例如“套餐 2小时50元 120 50”";
        QTest::newRow("something else") << "\n\n[麻雀台]\n你好"
                                        << "第4行“你好”：看不懂这一行";
        QTest::newRow("24:00 as a start")
            << "[桌球台]\n平日 24:00-02:00 30"
            << "第2行“平日 24:00-02:00 30”：24:00 是一天结束的半夜，只能写在结束的时间；从半夜开始写 00:00";
        QTest::newRow("a night opening at 24:00") << "[桌球台]\n包夜 平日 24:00-02:00 到 08:00 80"
                                                  << "第2行“包夜 平日 24:00-02:00 到 08:00 80”：24:00 "
                                                     "是一天结束的半夜，只能写在结束的时间；从半夜开始写 00:00";
        QTest::newRow("24:30")
            << "[桌球台]\n平日 22:00-24:30 30"
            << "第2行“平日 22:00-24:30 30”：写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元";
        // Sixty typed characters are quoted as their first 40 followed by "…".
        QTest::newRow("a long line is quoted short")
            << QString(QStringLiteral("[麻雀台]\n") + QStringLiteral("你").repeated(60))
            << QString(QStringLiteral("第2行“") + QStringLiteral("你").repeated(40) +
                       QStringLiteral("…”：看不懂这一行"));
    }

    // QFETCH names must match the column names added in the _data function exactly.
    void refusesWhatItCannotRead() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(readTariffText(text).error, error);
    }

    // Midnight as an end stays what was typed, through reading and writing and reading again; as a
    // start it is refused (refusesWhatItCannotRead).
    void midnightKeepsItsWriting_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<TimeSlot>("slot");
        // 24:00 is stored as 1440 and 00:00 as 0, so each spelling can be written back the way it
        // was typed.
        QTest::newRow("the whole day to 24:00") << "平日 00:00-24:00 40" << TimeSlot{0, 1440, 40};
        QTest::newRow("the whole day to 00:00") << "平日 00:00-00:00 40" << TimeSlot{0, 0, 40};
        QTest::newRow("the evening to 24:00") << "平日 22:00-24:00 30" << TimeSlot{1320, 1440, 30};
        QTest::newRow("the evening to 00:00") << "平日 22:00-00:00 30" << TimeSlot{1320, 0, 30};
        // A full-width colon is accepted on reading, but the text is written back with ':'. That
        // is why the check below replaces it before searching the written text.
        QTest::newRow("a full-width colon") << "平日 22：00-24：00 30" << TimeSlot{1320, 1440, 30};
    }

    void midnightKeepsItsWriting() {
        QFETCH(QString, line);
        QFETCH(TimeSlot, slot);
        // The section header is needed, since a slot line before any section is refused.
        const TariffTextResult read = readTariffText(QStringLiteral("[桌球台]\n") + line);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.book.byType.value(QStringLiteral("桌球台")).days[0].slots, QList<TimeSlot>{slot});
        const QString written = tariffText(read.book);
        QVERIFY2(written.contains(QString(line).replace(QStringLiteral("："), QStringLiteral(":"))),
                 qPrintable(written));
        QCOMPARE(readTariffText(written).book, read.book);
    }

    void midnightInANight() {
        const TariffTextResult read = readTariffText(QStringLiteral("[桌球台]\n包夜 周末 20:00-24:00 到 24:00 50"));
        QCOMPARE(read.error, QString());
        // 周末 fills days[1]. 20:00 becomes 1200, and both 24:00 values become 1440, so the window
        // end and the end time keep their spelling.
        QCOMPARE(read.book.byType.first().days[1].night, (NightRule{true, 1200, 1440, 1440, 50}));
        QVERIFY(tariffText(read.book).contains(QStringLiteral("包夜 周末 20:00-24:00 到 24:00 50")));
    }

    // A slot to 24:00 charges as the same slot to 00:00: to the midnight, and no further.
    void midnightChargesAlike_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("minutes");
        QTest::newRow("the whole day, across midnight") << 0 << "2026-12-14 22:30" << 180;
        QTest::newRow("the evening, across midnight") << 1320 << "2026-12-14 21:00" << 240;
        QTest::newRow("the evening, inside it") << 1320 << "2026-12-14 22:10" << 30;
        QTest::newRow("the evening, before it") << 1320 << "2026-12-14 12:00" << 60;
    }

    void midnightChargesAlike() {
        QFETCH(int, from);
        QFETCH(QString, start);
        QFETCH(int, minutes);
        Tariff toMidnight;
        // The slots are 10:00 to from at 10 per hour, then from to 24:00 at 30 per hour. When from
        // is 0 that first slot would be {600, 0}, so the list is replaced by one whole-day slot
        // instead.
        toMidnight.days[0].slots = {{600, from, 10}, {from, 1440, 30}};
        if (from == 0)
            toMidnight.days[0].slots = {{0, 1440, 30}};
        // toZero differs from toMidnight only in the end of its last slot. Any difference in
        // amount or pieces would therefore come from how 1440 and 0 are treated.
        Tariff toZero = toMidnight;
        toZero.days[0].slots.last().to = 0;
        Session session;
        session.start = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm"));
        // usedSeconds is in seconds, so 180 minutes becomes 10800.
        session.usedSeconds = minutes * 60;
        session.basePrice = 12;
        const TimeCharge a = priceSession(toMidnight, Calendar{}, session);
        const TimeCharge b = priceSession(toZero, Calendar{}, session);
        QCOMPARE(a.amount, b.amount);
        QCOMPARE(a.pieces, b.pieces);
    }

    // The checks of the setup page's fields, each with its reason.
    void fieldTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isEnd");
        QTest::addColumn<int>("minute"); // -1: refused
        QTest::addColumn<QString>("why");
        const QString start = QStringLiteral("写成 10:00 这样的时间，00:00 到 23:59");
        const QString end = QStringLiteral("写成 18:00 这样的时间，00:00 到 24:00");
        // Surrounding blanks are dropped and a one-digit hour is allowed, so " 9:30 " gives 9 × 60
        // + 30 = 570.
        QTest::newRow("a start") << " 9:30 " << false << 570 << QString();
        QTest::newRow("an end") << "18:00" << true << 1080 << QString();
        QTest::newRow("midnight as an end") << "24:00" << true << 1440 << QString();
        QTest::newRow("midnight as a start")
            << "24:00" << false << -1 << "24:00 是一天结束的半夜，只能写在结束的时间；从半夜开始写 00:00";
        QTest::newRow("nothing") << "" << false << -1 << "没有填时间";
        QTest::newRow("24:01") << "24:01" << true << -1 << end;
        QTest::newRow("minutes 60") << "10:60" << false << -1 << start;
        QTest::newRow("no colon") << "1000" << false << -1 << start;
        QTest::newRow("a word") << "晚上" << true << -1 << end;
    }

    void fieldTimes() {
        QFETCH(QString, text);
        QFETCH(bool, isEnd);
        QFETCH(int, minute);
        QFETCH(QString, why);
        QString reason;
        // TimeEnd decides whether 24:00 is allowed and which range message is used. The minute is
        // -1 only through value_or, when the optional is empty.
        const auto read = readRuleTime(text, isEnd ? TimeEnd::End : TimeEnd::Start, &reason);
        QCOMPARE(read.value_or(-1), minute);
        QCOMPARE(reason, why);
    }

    // Amounts must be non-negative plain decimals with at most two places and at most 9999999.99.
    // That is why "1.005", "1e3" and "10000000" are refused with the same message.
    void fieldAmountsAndMinutes_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // -1: refused
        QTest::addColumn<QString>("why");
        const QString amount = QStringLiteral("写元数，例如 20 或 12.5：不能是负数，最多两位小数，不超过9999999.99");
        QTest::newRow("a price") << "amount"
                                 << "12.5" << 12.5 << QString();
        QTest::newRow("zero") << "amount"
                              << "0" << 0.0 << QString();
        QTest::newRow("a negative price") << "amount"
                                          << "-5" << -1.0 << amount;
        QTest::newRow("three places") << "amount"
                                      << "1.005" << -1.0 << amount;
        QTest::newRow("an exponent") << "amount"
                                     << "1e3" << -1.0 << amount;
        QTest::newRow("too much") << "amount"
                                  << "10000000" << -1.0 << amount;
        QTest::newRow("no price") << "amount"
                                  << " " << -1.0 << "没有填元数";
        QTest::newRow("a unit") << "unit"
                                << "15" << 15.0 << QString();
        QTest::newRow("a unit of 0") << "unit"
                                     << "0" << -1.0 << "写1到1440之间的整数分钟";
        QTest::newRow("a unit of a day and one") << "unit"
                                                 << "1441" << -1.0 << "写1到1440之间的整数分钟";
        QTest::newRow("half a minute") << "unit"
                                       << "0.5" << -1.0 << "写1到1440之间的整数分钟";
    }

    void fieldAmountsAndMinutes() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(QString, why);
        QString reason;
        // read stays empty when readRuleMinutes refuses, so value_or gives -1. The minutes are
        // turned into a double so that both readers share one value column.
        std::optional<double> read;
        if (field == u"amount")
            read = readRuleAmount(text, &reason);
        else if (const auto minutes = readRuleMinutes(text, 1, 1440, &reason))
            read = *minutes;
        QCOMPARE(read.value_or(-1), value);
        QCOMPARE(reason, why);
    }

    // A package name may not hold a blank, '#' or a control character. A blank separates the
    // fields of a 套餐 line, and '#' starts a remark, as in kEvening's 周末 line.
    void fieldNamesAndDates_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why"); // empty: taken
        QTest::newRow("a package") << "name"
                                   << "2小时50元" << QString();
        QTest::newRow("a blank inside") << "name"
                                        << "2小时 50元"
                                        << "名称里不能有空格、#号或控制字符";
        QTest::newRow("a remark sign") << "name"
                                       << "夜#1"
                                       << "名称里不能有空格、#号或控制字符";
        QTest::newRow("a control character")
            << "name" << QStringLiteral("夜\u0007") << "名称里不能有空格、#号或控制字符";
        QTest::newRow("no name") << "name"
                                 << ""
                                 << "没有填名称";
        // Dates can be separated by ", " or "、", a month or day may be written with one digit, and
        // an empty field is taken as no holidays.
        QTest::newRow("holidays") << "dates"
                                  << "2027-01-01, 2027-1-2、2027-10-01" << QString();
        QTest::newRow("none") << "dates"
                              << "" << QString();
        QTest::newRow("the 30th of February") << "dates"
                                              << "2027-02-30"
                                              << "“2027-02-30”不是日期：写成 2027-01-01 这样，几个日期用空格隔开";
        QTest::newRow("a word") << "dates"
                                << "国庆"
                                << "“国庆”不是日期：写成 2027-01-01 这样，几个日期用空格隔开";
    }

    void fieldNamesAndDates() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, why);
        QString reason;
        // A field counts as taken exactly when its reason stays empty.
        const bool taken =
            field == u"name" ? readPackageName(text, &reason).has_value() : readHolidayDates(text, &reason).has_value();
        QCOMPARE(taken, why.isEmpty());
        QCOMPARE(reason, why);
    }

    void holidaysAreRead() {
        QString reason;
        // The returned set is checked as well, to show that the unpadded "1-2" form is read as the
        // same day as "01-02".
        QCOMPARE(readHolidayDates(QStringLiteral("2027-01-01, 2027-1-2"), &reason),
                 (QSet<QDate>{QDate(2027, 1, 1), QDate(2027, 1, 2)}));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestTariffText)
#include "test_tariff_text.moc"
