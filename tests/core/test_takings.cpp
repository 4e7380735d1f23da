/*
 * Qt tests of the takings side: rows are written into a scratch room's day files through
 * TakingsBook, then read back as a day close, a span of days, the 统计 grid, CSV text and printed
 * receipts. Each reading is checked against the others and against sums worked by hand. Every test
 * builds its own TestRoom, so only the constants kDay and kPreparedDay are shared between tests.
 * The helper record must run before any reading, since it sets the room clock to the day the rows
 * belong to. fieldOn and everyLineFits read a receipt by caption and by printed width, so most
 * checks do not depend on exact spacing.
 */
#include "checkout/checkout.h"
#include "common/safe_save.h"
#include "common/text_rules.h"
#include "csv_reader.h"
#include "goods/sale_list.h"
#include "support/room_fixture.h"
#include "takings/day_close.h"
#include "takings/day_query.h"
#include "takings/receipt.h"
#include "takings/takings_book.h"
#include "takings/takings_csv.h"
#include "takings/takings_span.h"

#include <QDir>
#include <QFile>

using namespace cuemora;

namespace {

// The day most tests record on and read back; receipts print it as 2013年5月20日.
const QDate kDay(2013, 5, 20);

// Records rows on a day the way checkouts and cash sales do, each batch on top of the file.
void record(TestRoom& room, const QDate& day, const QList<QList<TakingsRow>>& batches) {
    // The clock moves before the book is built, because the book is handed the clock and the rows
    // must land on this day; noon sits far from either midnight.
    room.clock.set(QDateTime(day, QTime(12, 0)));
    TakingsBook takings(room.data, room.clock);
    for (const QList<TakingsRow>& batch : batches)
        QVERIFY(takings.AddTakingsRows(batch, room.messages));
}

// A day of both kinds of rows, oldest first. 纸巾, 口香糖 and 矿泉水 sell one each for 1 yuan: of
// the three, 纸巾 was sold first. A full-width quantity and a charge that is no number follow the
// program's value rules.
const QList<QList<TakingsRow>> kPreparedDay{
    {{"纸巾", "1", "1"}},
    {{"香烟", "1", "15"}, {"口香糖", "1", "1"}},
    {{"12号台收费", "0.2777777777778", "4.166666666667"}},
    {{"矿泉水", "1", "1"}, {"花生", "1", "2.5"}},
    {{"啤酒", "２", "12"}, {"可乐", "1", "3"}},
    {{"花生", "1", "2.5"}, {"可乐", "1", "3"}},
    {{"3号台收费", "1.5", "36.5"}},
    {{"赠品", "0", "免单"}, {"", "", ""}},
};

// Keeps the list's order, so a comparison checks the ranking as well as the names.
QStringList namesOf(const QList<BestSeller>& best) {
    QStringList names;
    for (const BestSeller& b : best)
        names.append(b.name);
    return names;
}

// The value of a caption on a laid-out receipt: right of it, or right-aligned on the line below
// when it did not fit beside it. A null text when no line begins with the caption.
QString fieldOn(const QStringList& lines, const QString& caption) {
    // Only the first line beginning with the caption counts; later lines with the same start are
    // never looked at.
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (!lines[k].startsWith(caption))
            continue;
        const QString beside = lines[k].mid(caption.size()).trimmed();
        // A value too wide to sit beside its caption goes right-aligned on the next line, so it is
        // led by blanks. On a 32-cell roll 结账时间： has nothing beside it, and the line below, nine
        // blanks then 2013年5月20日16时0分5秒, is taken. A next line that starts without a blank is
        // another field, so an empty value gives an empty text.
        if (beside.isEmpty() && k + 1 < lines.size() && lines[k + 1].startsWith(QLatin1Char(' ')))
            return lines[k + 1].trimmed();
        return beside;
    }
    return {};
}

bool everyLineFits(const QStringList& lines, int width) {
    for (const QString& line : lines) {
        // textCells measures display width, a full-width character taking two cells: 台号： plus 20
        // blanks plus 12号台 makes 6 + 20 + 6 = 32, exactly the 32-cell line. An embedded line feed
        // or carriage return would start a new line on the paper, so either one fails the check.
        if (textCells(line) > width || line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            return false;
    }
    return true;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, so comparing it with expected content
    // fails instead of aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies rows for the slot of the same
// name, which QtTest runs once per row.
class TestTakings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeOfAPreparedDay();
    void closeOfADayWithoutReadableTakings();
    void spanWithMissingAndUnreadableDays();
    void spanRefusals_data();
    void spanRefusals();
    void daysAsTyped_data();
    void daysAsTyped();
    void dayQueries_data();
    void dayQueries();

    void csvRoundTripsTheTexts();
    void exportWritesWholeOrNothing();

    void checkoutReceiptOfTheWorkedExample_data();
    void checkoutReceiptOfTheWorkedExample();
    void checkoutReceiptOnA58mmRoll();
    void receiptOfACashSale();
    void receiptPaymentAndChangeAreNumbers_data();
    void receiptPaymentAndChangeAreNumbers();
    void cashSaleReceiptCountsRepeatedGoods();
    void goodsOnATableCounted_data();
    void goodsOnATableCounted();
    void goodsDetailsOfATable();
    void layoutKeepsEveryLineOnThePaper_data();
    void layoutKeepsEveryLineOnThePaper();
};

// The split, the close and the best sellers of one day, and the whole equal to what "统计" shows.
void TestTakings::closeOfAPreparedDay() {
    TestRoom room(TestRoom::NotOpened);
    // Eight batches, oldest first, all on kDay.
    record(room, kDay, kPreparedDay);
    const DayClose close = CloseDay(room.data, dayText(kDay));
    QCOMPARE(close.file.state, DayFileState::Read);
    // Two checkout rows, 12号台收费 and 3号台收费; the other ten named rows are goods, the 免单 gift among
    // them, while the all-empty last row is not counted.
    QCOMPARE(close.sums.checkouts, 2);
    QCOMPARE(close.sums.goodsLines, 10);
    // Hours add the two charge rows, 0.2777777777778 + 1.5; table takings add their charges,
    // 4.166666666667 + 36.5. The texts carry thirteen significant digits.
    QCOMPARE(realToText(close.sums.hours), QStringLiteral("1.777777777778"));
    QCOMPARE(realToText(close.sums.time), QStringLiteral("40.66666666667"));
    // Goods: 1 + 15 + 1 + 1 + 2.5 + 12 + 3 + 2.5 + 3 = 41, with the 免单 charge reading as 0. The
    // total is 40.66666666667 + 41.
    QCOMPARE(realToText(close.sums.goods), QStringLiteral("41"));
    QCOMPARE(realToText(close.sums.total), QStringLiteral("81.66666666667"));
    // Ranked by quantity, then takings, then first sale: 啤酒 2 for 12 (its full-width ２ read as 2),
    // 可乐 2 for 6, 花生 2 for 5, 香烟 1 for 15, then 纸巾, the first sold of the three 1-yuan goods. The
    // expected list ends at five, so 口香糖 and 矿泉水 are left out.
    QCOMPARE(namesOf(close.bestSellers), (QStringList{"啤酒", "可乐", "花生", "香烟", "纸巾"}));
    QCOMPARE(close.bestSellers[0].quantity, 2.0);
    QCOMPARE(close.bestSellers[2].takings, 5.0);

    TakingsBook takings(room.data, room.clock);
    // ShowDayTotals fills the book's grid for the day. Its last row holds the totals, with the
    // total in the third column, compared as text with the close.
    takings.ShowDayTotals(dayText(kDay), room.messages);
    const GridStore& shown = takings.grid();
    QCOMPARE(shown.cellText(shown.rowCount() - 1, 2), realToText(close.sums.total));

    // The close laid out on a 58 mm roll with an empty room name, printed at 23:05 of the same
    // day; with no room name the heading is Cuemora.
    const QStringList printed = receiptTextLines(dayCloseReceipt(close, QString(), QDateTime(kDay, QTime(23, 5))),
                                                 paperCharacters(PaperWidth::Roll58mm));
    QCOMPARE(printed.first().trimmed(), QStringLiteral("Cuemora"));
    QCOMPARE(fieldOn(printed, "结账次数："), QStringLiteral("2"));
    QCOMPARE(fieldOn(printed, "售出时长："), QStringLiteral("1.777777777778时"));
    QCOMPARE(fieldOn(printed, "台费收入："), QStringLiteral("40.66666666667元"));
    QCOMPARE(fieldOn(printed, "商品收入："), QStringLiteral("41元"));
    QCOMPARE(fieldOn(printed, "总收入："), QStringLiteral("81.66666666667元"));
    // A best-seller line is captioned by the goods name and followed by its quantity and takings.
    QCOMPARE(fieldOn(printed, "啤酒"), QStringLiteral("2    12"));
    // The slip shows the print time passed in, not the room clock.
    QCOMPARE(fieldOn(printed, "打印时间："), QStringLiteral("2013年5月20日23时5分"));
}

void TestTakings::closeOfADayWithoutReadableTakings() {
    TestRoom room(TestRoom::NotOpened);
    // 600 bytes of x give a file that exists under the 21st's name but holds no table.
    QVERIFY(saveWholeFile(room.data.filePath("2013年5月21日收入统计"), QByteArray(600, 'x')));
    // A missing day, the damaged day, and the 19th again with leading zeros, which also reads as
    // zero and undamaged.
    for (const char* day : {"2013年5月19日", "2013年5月21日", "2013年05月19日"}) {
        const DayClose close = CloseDay(room.data, QString::fromUtf8(day));
        QCOMPARE(close.sums.total, 0.0);
        QVERIFY(close.bestSellers.isEmpty());
        // With no print time and a width of 48 the slip still prints, reporting zero and no goods
        // sold.
        const QStringList printed = receiptTextLines(dayCloseReceipt(close, "台球馆", {}), 48);
        QCOMPARE(fieldOn(printed, "总收入："), QStringLiteral("0元"));
        QVERIFY(printed.contains("没有卖出商品。"));
        const bool damaged = close.file.state == DayFileState::Unreadable;
        // Only the 21st is damaged; a missing file is not, however its day is written.
        QCOMPARE(damaged, QByteArray(day) == "2013年5月21日");
        // The damaged file is named on the slip with its reason; a missing one brings no notice.
        QCOMPARE(printed.join(QString()).contains("“2013年5月21日收入统计”无法读取（不是表格文件）"), damaged);
    }
    // Reading for a report never sets a damaged file aside: it stays where it is, byte for byte.
    QCOMPARE(readAll(room.data.filePath("2013年5月21日收入统计")), QByteArray(600, 'x'));
}

// A missing day counts 0 without a word; an unreadable one counts 0 and is named with its reason.
void TestTakings::spanWithMissingAndUnreadableDays() {
    TestRoom room(TestRoom::NotOpened);
    // The 18th holds one checkout of 36.5 and a 可乐 of 3.
    record(room, QDate(2013, 5, 18), {{{"3号台收费", "1.5", "36.5"}, {"可乐", "1", "3"}}});
    record(room, QDate(2013, 5, 20), kPreparedDay);
    // Four bytes only, too short to read as a table; the 22nd is a folder under the file's name.
    QVERIFY(saveWholeFile(room.data.filePath("2013年5月21日收入统计"), QByteArrayLiteral("EGRD")));
    QVERIFY(QDir(room.dir.path()).mkdir("2013年5月22日收入统计"));

    // From the 18th to the 22nd, both ends included: five days, the 19th having no file at all.
    const TakingsSpan span = SumTakingsSpan(room.data, QDate(2013, 5, 18), QDate(2013, 5, 22));
    QVERIFY(span.summed());
    QCOMPARE(span.days.size(), 5);
    QCOMPARE(span.days[1].state, DayFileState::Missing);
    // Table takings 36.5 + 40.66666666667 = 77.16666666667, goods 3 + 41 = 44, and 39.5 +
    // 81.66666666667 = 121.1666666667 in all, kept to thirteen significant digits. An unreadable
    // day shows zeros and its reason under 说明.
    QCOMPARE(spanTable(span), (QList<QStringList>{
                                  {"日期", "台费收入", "商品收入", "总收入", "说明"},
                                  {"2013年5月18日", "36.5", "3", "39.5", ""},
                                  {"2013年5月19日", "0", "0", "0", ""},
                                  {"2013年5月20日", "40.66666666667", "41", "81.66666666667", ""},
                                  {"2013年5月21日", "0", "0", "0", "无法读取：文件太短"},
                                  {"2013年5月22日", "0", "0", "0", "无法读取：是一个文件夹，不是普通文件"},
                                  {"合计", "77.16666666667", "44", "121.1666666667", ""},
                              }));
    // Missing days are not among the unreadable, so two of the five.
    QCOMPARE(span.unreadableDays().size(), 2);
    QCOMPARE(unreadableDaysNotice(span), QStringLiteral("这些收入文件无法读取，按0计入：\n"
                                                        "“2013年5月21日收入统计”（文件太短）\n"
                                                        "“2013年5月22日收入统计”（是一个文件夹，不是普通文件）"));
    // Each day's total is the one "统计" shows for that day.
    TakingsBook takings(room.data, room.clock);
    takings.ShowDayTotals(QStringLiteral("2013年5月20日"), room.messages);
    // Row 3 of the table is the 20th, after the heading, the 18th and the 19th; column 3 is 总收入.
    QCOMPARE(takings.grid().cellText(takings.grid().rowCount() - 1, 2), spanTable(span)[3][3]);

    const TakingsSpan oneDay = SumTakingsSpan(room.data, QDate(2013, 5, 19), QDate(2013, 5, 19));
    // A one-day span gives the heading, that day and the 合计 row; a missing day adds no notice.
    QCOMPARE(spanTable(oneDay).size(), 3);
    QVERIFY(unreadableDaysNotice(oneDay).isEmpty());
}

void TestTakings::spanRefusals_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    // Both ends count, so 2013年1月1日 plus kLongestTakingsSpan days reaches 2018年1月5日, 1831 days
    // against the 1830 the refusal names as the most.
    QTest::newRow("from after to") << QDate(2013, 5, 21) << QDate(2013, 5, 20)
                                   << "开始日期2013年5月21日在结束日期2013年5月20日之后，请重新选择。";
    QTest::newRow("a day beyond the longest span")
        << QDate(2013, 1, 1) << QDate(2013, 1, 1).addDays(kLongestTakingsSpan)
        << "一次最多统计1830天（约五年），从2013年1月1日到2018年1月5日是1831天，请缩短时间段。";
    // A five-digit year is still a valid QDate; this row checks only that the span is refused, not
    // the wording.
    QTest::newRow("a year typed wrong") << QDate(2013, 1, 1) << QDate(20130, 1, 1) << "";
    // An invalid start date gets a refusal of its own.
    QTest::newRow("no date") << QDate() << QDate(2013, 1, 1) << "请选择有效的开始日期和结束日期。";
}

void TestTakings::spanRefusals() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, refusal);
    TestRoom room(TestRoom::NotOpened);
    const TakingsSpan span = SumTakingsSpan(room.data, from, to);
    // A refused span sums nothing and lists no days.
    QVERIFY(!span.summed());
    QVERIFY(span.days.isEmpty());
    if (!refusal.isEmpty())
        QCOMPARE(span.refusal, refusal);
    // The longest span itself is summed.
    QCOMPARE(
        SumTakingsSpan(room.data, QDate(2013, 1, 1), QDate(2013, 1, 1).addDays(kLongestTakingsSpan - 1)).days.size(),
        kLongestTakingsSpan);
}

void TestTakings::daysAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("day");
    // dayFromText is stricter than the day query: it takes dashes or the day text, with or without
    // leading zeros and surrounding blanks, but no slashes, full-width digits or trailing text. A
    // date that does not exist gives no value.
    QTest::newRow("ISO") << "2013-05-20" << kDay;
    QTest::newRow("ISO without zeros") << "2013-5-20" << kDay;
    QTest::newRow("day text") << "2013年5月20日" << kDay;
    QTest::newRow("day text with zeros and blanks") << " 2013年05月20日 " << kDay;
    QTest::newRow("leap day") << "2012-02-29" << QDate(2012, 2, 29);
    QTest::newRow("no such day") << "2013-02-29" << QDate();
    QTest::newRow("month 13") << "2013年13月1日" << QDate();
    QTest::newRow("slashes") << "2013/05/20" << QDate();
    QTest::newRow("trailing text") << "2013-05-20x" << QDate();
    QTest::newRow("full-width digits") << "２０１３-05-20" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestTakings::daysAsTyped() {
    QFETCH(QString, typed);
    QFETCH(QDate, day);
    const std::optional<QDate> read = dayFromText(typed);
    // No value compares as an invalid QDate, which is what every refused row expects.
    QCOMPARE(read.value_or(QDate()), day);
}

// The day query takes the day text (leading zeros or not), 2026-12-09, 2026-12-9, 2026/12/9 and the
// words for today and the days before; it refuses anything else and a date that does not exist,
// with a message.
void TestTakings::dayQueries_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("day");       // invalid: refused
    QTest::addColumn<QString>("refusal"); // the message begins so
    // Today is fixed and passed to readDayQuery, so 今天, 昨天 and 前天 resolve to the 13th, 12th and
    // 11th whatever the machine's date.
    const QDate today(2026, 12, 13);
    QTest::newRow("day text") << "2026年12月9日" << QDate(2026, 12, 9) << "";
    QTest::newRow("ISO") << "2026-12-09" << QDate(2026, 12, 9) << "";
    QTest::newRow("dashes without zeros") << "2026-12-9" << QDate(2026, 12, 9) << "";
    QTest::newRow("slashes") << "2026/12/9" << QDate(2026, 12, 9) << "";
    QTest::newRow("slashes with zeros") << "2026/02/09" << QDate(2026, 2, 9) << "";
    QTest::newRow("blanks around") << "  2026-12-13 " << today << "";
    QTest::newRow("full-width digits") << "２０２６年１２月９日" << QDate(2026, 12, 9) << "";
    QTest::newRow("today") << "今天" << today << "";
    QTest::newRow("yesterday") << "昨天" << today.addDays(-1) << "";
    QTest::newRow("the day before") << "前天" << today.addDays(-2) << "";
    QTest::newRow("leap day") << "2024年2月29日" << QDate(2024, 2, 29) << "";
    // A readable form naming a day that does not exist gets its own refusal, apart from text that
    // is no date at all.
    QTest::newRow("not a leap year") << "2026年2月29日" << QDate() << "没有这一天";
    QTest::newRow("30 February") << "2026年2月30日" << QDate() << "没有这一天";
    QTest::newRow("month 13") << "2026-13-1" << QDate() << "没有这一天";
    QTest::newRow("day 0") << "2026/12/0" << QDate() << "没有这一天";
    // Leading zeros name the same day as the files' own form.
    QTest::newRow("day text with zeros") << "2026年12月09日" << QDate(2026, 12, 9) << "";
    QTest::newRow("day text, zeros in month and day") << "2013年05月02日" << QDate(2013, 5, 2) << "";
    // Leading zeros are allowed, but a day of three digits is not a date form.
    QTest::newRow("day text, three digits of a day") << "2013年5月002日" << QDate() << "看不懂日期";
    QTest::newRow("two-digit year") << "26-12-9" << QDate() << "看不懂日期";
    QTest::newRow("mixed signs") << "2026-12/9" << QDate() << "看不懂日期";
    QTest::newRow("junk") << "abc" << QDate() << "看不懂日期";
    // Any text around a date is refused, a relative path included.
    QTest::newRow("a path") << "../2026年12月9日" << QDate() << "看不懂日期";
    QTest::newRow("empty") << "" << QDate() << "请输入要查询的日期";
    QTest::newRow("blanks") << "   " << QDate() << "请输入要查询的日期";
    // 8000 characters, to check that the typed text quoted in the refusal is cut short.
    QTest::newRow("a pasted page") << QString(8000, QLatin1Char('x')) << QDate() << "看不懂日期";
}

void TestTakings::dayQueries() {
    QFETCH(QString, typed);
    QFETCH(QDate, day);
    QFETCH(QString, refusal);
    const DayQuery query = readDayQuery(typed, QDate(2026, 12, 13));
    QCOMPARE(query.day.value_or(QDate()), day);
    // A refusal comes exactly when no day does, so a day and a refusal never come together.
    QCOMPARE(query.refusal.isEmpty(), day.isValid());
    // Rows expecting a day have an empty prefix, so only refused rows check how the message
    // starts; on failure the message itself is printed.
    QVERIFY2(refusal.isEmpty() || query.refusal.startsWith(refusal), qPrintable(query.refusal));
    QVERIFY(query.refusal.size() < 200); // what was typed is quoted short
    // A refusal shows the forms that are read, today's day among them.
    if (!day.isValid() && !typed.trimmed().isEmpty() && refusal == u"看不懂日期")
        QVERIFY(query.refusal.contains(u"2026年12月13日"));
}

// CSV parsed back by a strict reader gives every text as it was; the spreadsheet file begins with
// the byte order mark and defuses texts a spreadsheet would run as formulas.
void TestTakings::csvRoundTripsTheTexts() {
    // Rows of unequal length with commas, quotes, CR LF, a lone LF, blanks, signed numbers,
    // formula starters and an emoji, each a case the quoting must carry through.
    const QList<QStringList> rows{
        {"名称", "明细表", "收费"}, {"大厅,一号", "say \"hi\"", "两行\r\n文字"}, {"", " 空格 ", "\n"},
        {"-6.5", "+3", "1e+15"},    {"=SUM(A1:A3)", "@cmd", "-x", "\t=1"},       {"🎱 台球", "\"", ","},
    };
    const std::optional<QList<QStringList>> plain = testcsv::read(csvRecords(rows));
    QVERIFY(plain);
    QCOMPARE(*plain, rows);
    // Records end in CR LF, and a plain header needs no quotes.
    QVERIFY(csvRecords(rows).startsWith("名称,明细表,收费\r\n"));

    const QByteArray file = spreadsheetCsv(rows);
    // The UTF-8 byte order mark, stripped before parsing.
    QVERIFY(file.startsWith("\xEF\xBB\xBF"));
    const std::optional<QList<QStringList>> sheet = testcsv::read(file.mid(3));
    QVERIFY(sheet);
    QList<QStringList> expected = rows;
    // Only the row of formula starters changes: =, @, a - before a non-number and a tab each get a
    // leading apostrophe, while -6.5, +3 and 1e+15 stay as they are.
    expected[4] = QStringList{"'=SUM(A1:A3)", "'@cmd", "'-x", "'\t=1"};
    QCOMPARE(*sheet, expected);

    // One day's rows as the statistics window shows them, total row included.
    TestRoom room(TestRoom::NotOpened);
    // A checkout, then a goods sale whose name holds a comma, to see quoting in a real export.
    record(room, kDay, {{{"3号台收费", "1.5", "36.5"}}, {{"可乐,大", "1", "3"}}});
    TakingsBook takings(room.data, room.clock);
    takings.ShowDayTotals(dayText(kDay), room.messages);
    // The grid lists the later batch first, and its total row shows 36.5 + 3 = 39.5.
    QCOMPARE(
        testcsv::read(spreadsheetCsv(gridRows(takings.grid())).mid(3)).value(),
        (QList<QStringList>{
            {"名称", "明细表", "收费"}, {"可乐,大", "1", "3"}, {"3号台收费", "1.5", "36.5"}, {"总收入", "2", "39.5"}}));
}

void TestTakings::exportWritesWholeOrNothing() {
    TestRoom room(TestRoom::NotOpened);
    const QList<QStringList> rows{{"日期", "总收入"}, {"2013年5月20日", "39.5"}};
    const QString path = room.data.filePath("收入.csv");
    // An empty text means the export succeeded; the file's bytes equal spreadsheetCsv, byte order
    // mark included.
    QCOMPARE(ExportCsv(path, rows), QString());
    QCOMPARE(readAll(path), spreadsheetCsv(rows));

    // A path that runs through an existing file as if it were a folder cannot be created.
    const QString underAFile = path + "/收入.csv";
    const QString refused = ExportCsv(underAFile, rows);
    QVERIFY(refused.startsWith(QStringLiteral("无法导出到文件“%1”：").arg(underAFile)));
    QVERIFY(refused.size() > QStringLiteral("无法导出到文件“%1”：").arg(underAFile).size()); // the reason
    // The failed export leaves the earlier file's bytes unchanged.
    QCOMPARE(readAll(path), spreadsheetCsv(rows));
}

void TestTakings::checkoutReceiptOfTheWorkedExample_data() {
    QTest::addColumn<int>("width");
    // Three paper widths, with the same fields read off each.
    QTest::newRow("58 mm") << paperCharacters(PaperWidth::Roll58mm);
    QTest::newRow("80 mm") << paperCharacters(PaperWidth::Roll80mm);
    QTest::newRow("A4") << paperCharacters(PaperWidth::A4);
}

// 5400 s at 20 an hour, rate 8, goods 12.5, paid 50: the receipt shows the checkout's own texts.
void TestTakings::checkoutReceiptOfTheWorkedExample() {
    QFETCH(int, width);
    TestRoom room(TestRoom::NotOpened);
    // Table 3 at 20 an hour with rate 8.
    room.add(3, billiardType(), QStringLiteral("大厅"), "20", "8");
    // 5400 s is 1.5 h.
    room.use(3, "5400");
    // Goods names are kept with a separator before each name, so the text starts with 、.
    room.tables.grid().setCell(3, RegisterColumn::GoodsNames, "、可乐、花生");
    room.tables.grid().setCell(3, RegisterColumn::GoodsTotal, "12.5");
    // FillCheckout works out the texts the checkout shows: due 1.5 × 20 = 30, at rate 8 that is 30
    // × 0.8 = 24, and 24 + 12.5 goods makes 36.5.
    const CheckoutTexts shown = FillCheckout(room.tables, 3);
    // The receipt takes the checkout's texts as they are; only the change is worked out here, 50 −
    // 36.5 = 13.5.
    const CheckoutReceiptInput input{.roomName = "",
                                     .checkedOut = QDateTime(kDay, QTime(16, 0, 5)),
                                     .tableNumber = shown.tableNumber,
                                     .tableName = room.cell(3, RegisterColumn::Name),
                                     .start = shown.start,
                                     .hours = shown.hours,
                                     .price = shown.price,
                                     .rate = shown.rate,
                                     .due = shown.due,
                                     .afterDiscount = shown.afterDiscount,
                                     .goodsNames = room.cell(3, RegisterColumn::GoodsNames),
                                     .goods = shown.goods,
                                     .total = shown.total,
                                     .payment = "50",
                                     .change = ChangeText("50", shown.total)};
    const QStringList lines = receiptTextLines(checkoutReceipt(input), width);
    QVERIFY(everyLineFits(lines, width));
    QCOMPARE(lines.first().trimmed(), QStringLiteral("Cuemora"));
    // The expected start, 14:30:05, is 5400 s before the checkout at 16:00:05.
    const QList<std::pair<const char*, const char*>> fields{
        {"台号：", "3号台"},
        {"台名称：", "3号大厅"},
        {"开时：", "2013年5月20日14时30分5秒"},
        {"结账时间：", "2013年5月20日16时0分5秒"},
        {"时长：", "1.5时"},
        {"单价：", "20元"},
        {"折率：", "8折"},
        {"应付：", "30元"},
        {"实付：", "24元"},
        {"小计：", "12.5元"},
        {"共付：", "36.5元"},
        {"付款：", "50元"},
        {"找零：", "13.5元"},
    };
    for (const auto& [caption, value] : fields)
        QCOMPARE(fieldOn(lines, QString::fromUtf8(caption)), QString::fromUtf8(value));
    // Each goods once, with how many were charged to the table.
    const qsizetype goods = lines.indexOf(QRegularExpression("^商品 +数量$"));
    QVERIFY(goods > 0);
    QVERIFY(lines[goods + 1].contains(QRegularExpression("^可乐 +1$")));
    QVERIFY(lines[goods + 2].contains(QRegularExpression("^花生 +1$")));
}

// The whole slip as a 58 mm roll prints it.
void TestTakings::checkoutReceiptOnA58mmRoll() {
    // No table name, no goods and no payment: the expected lines leave out 台名称 and the goods part
    // and print 付款： bare, while the change still prints.
    const CheckoutReceiptInput input{.roomName = "星光桌球",
                                     .checkedOut = QDateTime(kDay, QTime(16, 0, 5)),
                                     .tableNumber = "12",
                                     .tableName = "",
                                     .start = "2013年5月20日15时43分25秒",
                                     .hours = "0.2777777777778",
                                     .price = "15",
                                     .rate = "8",
                                     .due = "4.166666666667",
                                     .afterDiscount = "3.333333333334",
                                     .goodsNames = "",
                                     .goods = "",
                                     .total = "3.333333333334",
                                     .payment = "",
                                     .change = "-3.333333333334"};
    const QList<LaidOutLine> laid = layOutReceipt(checkoutReceipt(input), 32);
    QStringList lines;
    for (const LaidOutLine& line : laid)
        lines.append(line.text);
    // 开时： (6 cells), a blank and the 25-cell time fill the 32 exactly, while 结账时间： (10 cells) and
    // its 23-cell time would make 33, so that time drops to the next line after nine blanks.
    QCOMPARE(lines, (QStringList{
                        "    星光桌球",
                        "            结账小票",
                        "台号：                    12号台",
                        "开时： 2013年5月20日15时43分25秒",
                        "结账时间：",
                        "         2013年5月20日16时0分5秒",
                        "--------------------------------",
                        "时长：         0.2777777777778时",
                        "单价：                      15元",
                        "折率：                       8折",
                        "应付：          4.166666666667元",
                        "实付：          3.333333333334元",
                        "--------------------------------",
                        "共付：          3.333333333334元",
                        "付款：",
                        "找零：         -3.333333333334元",
                        "--------------------------------",
                        "            谢谢惠顾",
                    }));
    QCOMPARE(laid.first().style, LaidOutLine::Style::Heading);
    // Index 13, counting from 0, is the 共付： line.
    QCOMPARE(laid[13].style, LaidOutLine::Style::Emphasised);
}

void TestTakings::receiptOfACashSale() {
    SaleList sale;
    // Picks go in as 可乐, the long beer, then 花生; the receipt lists them newest first.
    sale.AddToSaleList("可乐", "3", "1", "3");
    sale.AddToSaleList("进口精酿啤酒（大瓶装，冰镇）", "12.5", "1", "12.5");
    sale.AddToSaleList("花生", "2.5", "1", "2.5");
    const CashSaleReceiptInput input{.roomName = "",
                                     .sold = QDateTime(kDay, QTime(21, 30)),
                                     .lines = saleReceiptLines(sale.grid()),
                                     .total = sale.UpdateSaleTotal(),
                                     .payment = "20",
                                     .change = SaleChange("20", sale.UpdateSaleTotal(), "")};
    // At 32 cells the beer's name is too wide to share a line with its figures, which go
    // right-aligned on the line below.
    const QStringList lines = receiptTextLines(cashSaleReceipt(input), 32);
    QVERIFY(everyLineFits(lines, 32));
    const qsizetype header = lines.indexOf(QRegularExpression("^商品 +单价  数量  金额$"));
    QVERIFY(header > 0);
    QCOMPARE(lines.mid(header + 1, 4), (QStringList{
                                           "花生             2.5     1   2.5",
                                           "进口精酿啤酒（大瓶装，冰镇）",
                                           "                12.5     1  12.5",
                                           "可乐               3     1     3",
                                       }));
    QCOMPARE(fieldOn(lines, "时间："), QStringLiteral("2013年5月20日21时30分"));
    // 3 + 12.5 + 2.5 = 18, and 20 − 18 leaves 2.
    QCOMPARE(fieldOn(lines, "合计："), QStringLiteral("18元"));
    QCOMPARE(fieldOn(lines, "付款："), QStringLiteral("20元"));
    QCOMPARE(fieldOn(lines, "找零："), QStringLiteral("2元"));

    // An empty list says so, and an empty total is the sum of the lines.
    const QStringList empty = receiptTextLines(cashSaleReceipt({}), 48);
    // A default input has no lines, an empty total and no payment.
    QVERIFY(empty.contains("没有商品"));
    QCOMPARE(fieldOn(empty, "合计："), QStringLiteral("0元"));
}

// The payment and the change are printed as the numbers the till computed with, whatever else was
// typed into their boxes: a guest does not carry "50p元" home.
void TestTakings::receiptPaymentAndChangeAreNumbers_data() {
    // Each typed text goes into both the payment and the change of both receipt kinds. Full-width
    // digits read as digits, trailing zeros drop, text with no number prints 0, and an empty box
    // prints nothing after its caption.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("printed");
    QTest::newRow("a letter after the number") << "50p"
                                               << "50元";
    QTest::newRow("full-width digits") << "５０"
                                       << "50元";
    QTest::newRow("a blank before") << " 50"
                                    << "50元";
    QTest::newRow("trailing zeros") << "13.50"
                                    << "13.5元";
    QTest::newRow("negative") << "-6.5"
                              << "-6.5元";
    QTest::newRow("no number") << "abc"
                               << "0元";
    QTest::newRow("nothing typed") << ""
                                   << "";
}

void TestTakings::receiptPaymentAndChangeAreNumbers() {
    QFETCH(QString, typed);
    QFETCH(QString, printed);
    // Only the fields the checks need are set; the rest keep their defaults.
    CheckoutReceiptInput checkout;
    checkout.tableNumber = "3";
    checkout.total = "36.5";
    checkout.payment = typed;
    checkout.change = typed;
    CashSaleReceiptInput sale;
    sale.total = "18";
    sale.payment = typed;
    sale.change = typed;
    for (const QStringList& lines :
         {receiptTextLines(checkoutReceipt(checkout), 32), receiptTextLines(cashSaleReceipt(sale), 32)}) {
        QCOMPARE(fieldOn(lines, "付款："), printed);
        QCOMPARE(fieldOn(lines, "找零："), printed);
    }
}

// The receipt prints goods picked more than once at one price on one line, quantities and amounts
// added; the sale list and the takings keep one entry per pick.
void TestTakings::cashSaleReceiptCountsRepeatedGoods() {
    SaleList sale;
    // 可乐 at 3 is picked twice, 1 then 2, and once more at 2.5.
    sale.AddToSaleList("可乐", "3", "1", "3");
    sale.AddToSaleList("花生", "2.5", "1", "2.5");
    sale.AddToSaleList("可乐", "3", "2", "6");
    sale.AddToSaleList("可乐", "2.5", "1", "2.5"); // another price: a line of its own
    const CashSaleReceiptInput input{.roomName = "",
                                     .sold = QDateTime(kDay, QTime(21, 30)),
                                     .lines = saleReceiptLines(sale.grid()),
                                     .total = sale.UpdateSaleTotal(),
                                     .payment = "20",
                                     .change = SaleChange("20", sale.UpdateSaleTotal(), "")};
    const QStringList lines = receiptTextLines(cashSaleReceipt(input), 32);
    const qsizetype header = lines.indexOf(QRegularExpression("^商品 +单价  数量  金额$"));
    QVERIFY(header > 0);
    // Newest first: 可乐 at 2.5, then 可乐 at 3 with 1 + 2 = 3 for 3 + 6 = 9, placed by its later
    // pick, then 花生.
    QCOMPARE(lines.mid(header + 1, 4), (QStringList{
                                           "可乐             2.5     1   2.5",
                                           "可乐               3     3     9",
                                           "花生             2.5     1   2.5",
                                           "--------------------------------",
                                       }));
    // 3 + 2.5 + 6 + 2.5 = 14.
    QCOMPARE(fieldOn(lines, "合计："), QStringLiteral("14元"));
    // The takings keep every pick as the list has it.
    QCOMPARE(sale.takingsRows().size(), 4);
}

void TestTakings::goodsOnATableCounted_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("counted"); // name, count, name, count ...
    // Names split at 、 with empty pieces dropped, counted in the order first seen and compared
    // exactly, so case and a leading blank make different goods.
    QTest::newRow("none") << "" << QStringList{};
    QTest::newRow("separators only") << "、、" << QStringList{};
    QTest::newRow("one") << "、可乐" << QStringList{"可乐", "1"};
    QTest::newRow("repeated, first charged first")
        << "、花生、可乐、花生、花生" << QStringList{"花生", "3", "可乐", "1"};
    QTest::newRow("names differing in case and blanks")
        << "、Cola、cola、 Cola" << QStringList{"Cola", "1", "cola", "1", " Cola", "1"};
}

void TestTakings::goodsOnATableCounted() {
    QFETCH(QString, names);
    QFETCH(QStringList, counted);
    QStringList got;
    for (const GoodsCount& goods : countGoodsNames(names))
        got << goods.name << QString::number(goods.count);
    QCOMPARE(got, counted);
}

// "明细表": the goods with their counts and the register's total; a long evening lists twenty and
// counts the rest, and a pasted name is quoted short.
void TestTakings::goodsDetailsOfATable() {
    // Each goods with ×count, then the register's total as 小计.
    QCOMPARE(goodsDetails(countGoodsNames("、可乐、花生、可乐"), "8.5", "第3台 丙厅"),
             QStringLiteral("第3台 丙厅记账的商品：\n可乐 ×2\n花生 ×1\n小计：8.5元"));
    // With no goods there is one line and no 小计.
    QCOMPARE(goodsDetails({}, "", "第1台 甲"), QStringLiteral("第1台 甲没有记账的商品"));
    QString many;
    for (int k = 0; k < 25; ++k)
        many += QStringLiteral("、商品%1").arg(k);
    // A 26th goods with an 8000-character name.
    many += QStringLiteral("、") + QString(8000, QChar(0x6842));
    const QString text = goodsDetails(countGoodsNames(many), "100", "第2台 乙");
    // Twenty of the 26 kinds are listed and the six left are counted, so the huge name is not
    // printed: a heading, 20 goods, the 还有 line and 小计 make 23 lines, 22 breaks.
    QCOMPARE(text.count(QLatin1Char('\n')), 22);
    QVERIFY(text.contains(QStringLiteral("……还有6种")));
    QVERIFY(text.size() < 400);
}

void TestTakings::layoutKeepsEveryLineOnThePaper_data() {
    // Each text goes in as the room name, a goods name and the payment.
    QTest::addColumn<QString>("name");
    QTest::newRow("a long Chinese name") << QString(40, QChar(0x6842));
    QTest::newRow("line breaks and tabs") << "一\r\n二\t三\n";
    QTest::newRow("a long Latin name") << "Golden Cue Billiards and Mahjong Club Downtown";
    QTest::newRow("combining marks and emoji") << "Cafe\u0301 🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱🎱";
    QTest::newRow("direction overrides") << "可乐\u202E啤酒\u200B";
    QTest::newRow("huge figures") << "x";
}

// Whatever the texts, no line is wider than the paper or breaks it, and nothing is lost: the
// texts' characters all come out, in order.
void TestTakings::layoutKeepsEveryLineOnThePaper() {
    QFETCH(QString, name);
    // 20 characters, wider than a 16-cell paper.
    const QString huge = "-1.234567890123e+300";
    const CashSaleReceiptInput input{.roomName = name,
                                     .sold = {},
                                     .lines = {{name, huge, huge, huge}, {"茶", "5", "1", "5"}},
                                     .total = huge,
                                     .payment = name,
                                     .change = "0"};
    for (int width : {16, 32, 48, 72}) {
        const QStringList lines = receiptTextLines(cashSaleReceipt(input), width);
        QVERIFY2(everyLineFits(lines, width), qPrintable(lines.join('\n')));
        QString all = lines.join(QString());
        // Blanks are padding that the layout may add or move, so they are removed before looking
        // for the texts.
        all.remove(QLatin1Char(' '));
        QString wanted = name;
        // Whitespace and format characters such as U+202E and U+200B are not expected to reach the
        // paper, so the wanted text drops them too.
        wanted.remove(QRegularExpression("[\\s\\p{Cf}]"));
        // No right-to-left override reaches the paper, where it would reverse the text that
        // follows.
        QVERIFY(!all.contains(QChar(0x202E)));
        QVERIFY2(all.contains(wanted), qPrintable(lines.join('\n')));
        // Where the number fits on a line it must print whole four times, as price, quantity,
        // amount and total.
        if (width >= textCells(huge))
            QCOMPARE(all.count(huge), 4);
    }
}

// QTEST_APPLESS_MAIN creates no application object, so these tests run without one.
QTEST_APPLESS_MAIN(TestTakings)
#include "test_takings.moc"
