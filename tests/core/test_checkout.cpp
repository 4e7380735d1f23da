/*
 * Tests the checkout and takings path end to end, from picking an in-use table through filling the
 * bill window, confirming, recording the takings row and freeing the table. TestRoom builds a
 * register of tables with a controllable clock, a file writer that can be made to fail, and a
 * message sink that records shown texts and feeds preset answers. StartCheckout and
 * CheckoutByNumber choose the table, FillCheckout computes the window's texts, and ConfirmCheckout
 * or recordCheckout asks the question and then writes through TakingsBook. TakingsBook keeps one
 * file per day with the newest rows on top, builds day totals, and must notice files that were
 * deleted, damaged or rewritten between rows.
 */
#include "checkout/checkout.h"
#include "checkout/table_glance.h"
#include "common/safe_save.h"
#include "room/asking.h"
#include "support/register_file.h"
#include "support/room_fixture.h"
#include "tables/table_opening.h"
#include "takings/takings_book.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

// Name of the takings file for the test clock's day; the clock only moves when a test advances it,
// so every row written without an advance lands here.
const QString kToday = QStringLiteral("2013年5月20日收入统计");

// The rows of a grid file, each as its texts.
QList<QStringList> rowsOfFile(const QString& path) {
    // Reads a grid file from disk into plain text rows so tests compare exactly what a later
    // session would load.
    GridStore grid;
    QList<QStringList> rows;
    // A file that is missing or fails to load gives an empty list, so any expectation holding at
    // least a header row then fails.
    if (!loadGridFile(grid, path))
        return rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < grid.columnCount(); ++c)
            texts.append(grid.cellText(r, c));
        rows.append(texts);
    }
    return rows;
}

// Reads only the first three columns (name, detail, charge), which is all a takings grid is
// compared on.
QList<QStringList> rowsOf(const GridStore& grid) {
    QList<QStringList> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows.append({grid.cellText(r, 0), grid.cellText(r, 1), grid.cellText(r, 2)});
    return rows;
}

// Header row that heads every takings file and the statistics grid, both on disk and in the
// window.
const QStringList kHeader{"名称", "明细表", "收费"};

// What happens at the desk while a checkout window is open.
using Change = std::function<void(TestRoom&)>;

// What may happen to the day between two takings rows, besides the rows themselves.
enum class Between { Nothing, TotalsOfToday, TotalsOfAnotherDay, FailedSave, RewrittenInPlace, Deleted, Damaged };

} // namespace

// Lets QFETCH carry the per-row desk action and the expected result type in data-driven tests.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(CheckoutResult)

class TestCheckout : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void charge_data();
    void charge();
    void chooseTable();
    void stalePickIsRefused_data();
    void stalePickIsRefused();
    void checkoutByNumber_data();
    void checkoutByNumber();
    void chargeThatCannotBeMadeIsRefused_data();
    void chargeThatCannotBeMadeIsRefused();
    void confirmChecksTheSession_data();
    void confirmChecksTheSession();
    void confirmOfAFreeTableRecordsNothing();
    void change_data();
    void change();
    void confirmYesRecordsAndFrees();
    void confirmNoRecordsNothing_data();
    void confirmNoRecordsNothing();

    void takingsNewestFirst();
    void unreadableDayFileIsKept();
    void failedTakingsSaveShowsTheRows();
    void dayReadAgainWhenItMayHaveChanged_data();
    void dayReadAgainWhenItMayHaveChanged();
    void rowsTheFileCannotHoldAreShown();
    void dayTotals();
    void dayTotalsWithoutAFile_data();
    void dayTotalsWithoutAFile();

    void clockTexts_data();
    void clockTexts();
    void timeOfDay_data();
    void timeOfDay();
    void owedNow_data();
    void owedNow();
};

// Each row gives the register texts for one in-use table and the four computed boxes; rate 10
// means no discount, so a rate of 8 charges 80 percent of the time part.
void TestCheckout::charge_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QStringList>("boxes"); // hours, due, after discount, total
    // 5400 s is 1.5 h; 1.5 h at 20 is 30; a rate of 8 gives 30 × 8 / 10 = 24; goods 12.5 are added
    // undiscounted, so the total is 36.5.
    QTest::newRow("an hour and a half") << "5400"
                                        << "20"
                                        << "8"
                                        << "12.5" << QStringList{"1.5", "30", "24", "36.5"};
    // 1000 / 3600 h is shown to 13 significant digits, and so is 0.2777… × 15 = 4.166666666667;
    // with rate 10 and no goods all three money boxes match.
    QTest::newRow("full price") << "1000"
                                << "15"
                                << "10"
                                << ""
                                << QStringList{"0.2777777777778", "4.166666666667", "4.166666666667", "4.166666666667"};
    // The discount applies to the shown due text: 4.166666666667 × 0.8 = 3.3333333333336, shown as
    // 3.333333333334, whereas the unrounded value would end in 3.
    QTest::newRow("discount on the shown text")
        << "1000"
        << "15"
        << "8"
        << "" << QStringList{"0.2777777777778", "4.166666666667", "3.333333333334", "3.333333333334"};
    // Zero seconds charge nothing for time, so the total is the goods alone.
    QTest::newRow("just opened: goods only") << "0"
                                             << "20"
                                             << "10"
                                             << "6" << QStringList{"0", "0", "0", "6"};
    // One hour at 20 with rate 5 gives 10 for time; the goods 10 are not discounted, so the total
    // is 20, not 15.
    QTest::newRow("rate never applies to goods") << "3600"
                                                 << "20"
                                                 << "5"
                                                 << "10" << QStringList{"1", "20", "10", "20"};
    // A price that carries its unit after the number still parses to 15, while the price box
    // echoes the text unchanged.
    QTest::newRow("price with its unit") << "3600"
                                         << "15元"
                                         << "10"
                                         << "" << QStringList{"1", "15", "15", "15"};
    // Full-width digits parse like ASCII ones: 2 h at 12.5 gives 25.
    QTest::newRow("full-width price") << "7200"
                                      << "１２.５"
                                      << "10"
                                      << "" << QStringList{"2", "25", "25", "25"};
}

// The fill echoes the register texts unchanged (number, start, price, rate, goods) and derives
// only hours, due, after discount and total.
void TestCheckout::charge() {
    QFETCH(QString, seconds);
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, goods);
    QFETCH(QStringList, boxes);
    TestRoom room;
    room.add(3, billiardType(), QStringLiteral("大厅"), price, rate);
    room.use(3, seconds);
    // Goods are written straight into the grid cell, bypassing the sale list, so only the
    // arithmetic is tested.
    room.tables.grid().setCell(3, col::GoodsTotal, goods);
    const CheckoutTexts t = FillCheckout(room.tables, 3);
    QCOMPARE((QStringList{t.hours, t.due, t.afterDiscount, t.total}), boxes);
    QCOMPARE(t.tableNumber, QStringLiteral("3"));
    QCOMPARE(t.start, QStringLiteral("2013年5月20日14时30分5秒"));
    QCOMPARE(t.price, price);
    QCOMPARE(t.rate, rate);
    QCOMPARE(t.goods, goods);
}

// Checks that a checkout needs both a table type and a chosen row, and what each refusal leaves in
// the pick list.
void TestCheckout::chooseTable() {
    TestRoom room;
    room.add(2, mahjongType());
    room.use(2);
    const CheckoutStart noType = StartCheckout(room.tables, TableType::None, 2, room.messages);
    QCOMPARE(noType.table, 0);
    QVERIFY(!noType.clearList); // the pick stays for the operator to choose the type
    // An index of -1 means nothing was picked in the list; it is refused with its own message.
    QCOMPARE(StartCheckout(room.tables, TableType::Billiard, -1, room.messages).table, 0);
    // Both refusals are shown in order, the missing type first.
    QCOMPARE(room.messages.shownTexts(), (QStringList{"请选择类型", "请选择要结账的台号"}));
    // A valid pick returns its table and asks the caller to clear the list for the next checkout.
    const CheckoutStart chosen = StartCheckout(room.tables, TableType::Mahjong, 2, room.messages);
    QCOMPARE(chosen.table, 2);
    QVERIFY(chosen.clearList);
}

// Picks that were valid when the list was filled but no longer are: a table now free, and an index
// past the shortened register.
void TestCheckout::stalePickIsRefused_data() {
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("message");
    QTest::newRow("checked out since") << 1 << "“1号大厅”已经没有在使用，不能结账，请重新选择使用中的台";
    QTest::newRow("gone with the reset") << 3 << "这张台已经不在台的列表里了，请重新选择使用中的台";
}

// Unlike the missing-type case, a stale pick clears the list so the operator chooses again from
// current rows.
void TestCheckout::stalePickIsRefused() {
    QFETCH(int, chosen);
    QFETCH(QString, message);
    TestRoom room;
    // The room has two free tables, so pick 1 is a free table and pick 3 is outside the register.
    room.add(2, billiardType());
    const CheckoutStart start = StartCheckout(room.tables, TableType::Billiard, chosen, room.messages);
    QCOMPARE(start.table, 0);
    QVERIFY(start.clearList);
    QCOMPARE(room.messages.shownTexts(), QStringList{message});
}

// Typed numbers are parsed as text; only a number naming an in-use table row returns that row, and
// every other input returns 0 with a message.
void TestCheckout::checkoutByNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << 0 << "请输入序号";
    // 3.9 is truncated to 3, which is in use, so checkout proceeds and nothing is shown.
    QTest::newRow("fraction truncated") << "3.9" << 3 << "";
    // A mistyped number of a free table would record a bill of nothing and hand the money back.
    QTest::newRow("free table") << "1" << 0 << "第1台（1号大厅）没有在使用，不能结账。请输入使用中的台的序号";
    // Row 0 is the header row of the register, so 0 counts as no such table.
    QTest::newRow("header row") << "0" << 0 << "没有序号为“0”的台，请输入台的序号";
    QTest::newRow("negative") << "-2" << 0 << "没有序号为“-2”的台，请输入台的序号";
    QTest::newRow("beyond the last") << "4" << 0 << "没有序号为“4”的台，请输入台的序号";
    QTest::newRow("not a number") << "abc" << 0 << "没有序号为“abc”的台，请输入台的序号";
}

// Three tables, with table 3 in use; an empty expected message means lastText stays empty because
// nothing is shown.
void TestCheckout::checkoutByNumber() {
    QFETCH(QString, typed);
    QFETCH(int, table);
    QFETCH(QString, message);
    TestRoom room;
    room.add(3, billiardType());
    room.use(3);
    QCOMPARE(CheckoutByNumber(room.tables, typed, room.messages), table);
    QCOMPARE(room.messages.lastText(), message);
}

// A register file written by hand or by an older program may hold any price or rate: it loads as it
// is and the table shows, but no checkout of it starts or is recorded, and the message names the
// table and the value.
void TestCheckout::chargeThatCannotBeMadeIsRefused_data() {
    // Each row puts one out-of-range or unparsable value into table 3's price or rate column.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString price = QStringLiteral(
        "（单价/h要是0到100000之间的数，最多两位小数），不能结账。请登陆后在台的表格里改正单价/h，再结账。");
    const QString rate = QStringLiteral(
        "（折率要是0到10之间的数，最多两位小数（10就是100%）），不能结账。请登陆后在台的表格里改正折率，再结账。");
    // Price must lie in 0 to 100000 with at most two decimals, so 1e308, negatives, letters and an
    // empty cell are all refused.
    QTest::newRow("price 1e308") << int(col::Price) << "1e308"
                                 << "第3台（3号大厅）的单价/h“1e308”不对" + price;
    QTest::newRow("price -20") << int(col::Price) << "-20"
                               << "第3台（3号大厅）的单价/h“-20”不对" + price;
    QTest::newRow("price abc") << int(col::Price) << "abc"
                               << "第3台（3号大厅）的单价/h“abc”不对" + price;
    QTest::newRow("price empty") << int(col::Price) << ""
                                 << "第3台（3号大厅）的单价/h“”不对" + price;
    // Rate must lie in 0 to 10, so 50 is refused even though it could read as a percentage.
    QTest::newRow("rate 50") << int(col::Rate) << "50"
                             << "第3台（3号大厅）的折率“50”不对" + rate;
    QTest::newRow("rate -5") << int(col::Rate) << "-5"
                             << "第3台（3号大厅）的折率“-5”不对" + rate;
}

// The value is written through a separately loaded register and saved before the room opens, so it
// arrives as loaded data, not as an edit the desk validated.
void TestCheckout::chargeThatCannotBeMadeIsRefused() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The file holds the value: it loads and shows as it is.
    TestRoom room(TestRoom::NotOpened);
    // Starts from a written register file with table 3 in use, then changes one cell of it on
    // disk.
    QVERIFY(testing::writeRegisterFile(room.data, {4, {3}}));
    {
        // Scoped so this second register object is gone before the room opens the same file.
        TableRegister file;
        QVERIFY(file.LoadRegister(room.data));
        file.grid().setCell(3, column, text);
        QVERIFY(file.SaveRegister(room.data));
    }
    QVERIFY(room->open());
    // Opening may show messages; clearing them keeps the later comparison to the checkout messages
    // alone.
    room.messages.clear();
    QCOMPARE(room.cell(3, column), text);
    QVERIFY(room.tables.isInUse(3));

    // Both ways of starting a checkout refuse the bad value, each showing the message once.
    QCOMPARE(StartCheckout(room.tables, TableType::Billiard, 3, room.messages).table, 0);
    QCOMPARE(CheckoutByNumber(room.tables, QStringLiteral("3"), room.messages), 0);
    // Confirmed all the same (a window filled before the value came): refused after the Yes.
    const CheckoutTexts texts = FillCheckout(room.tables, 3);
    ConfirmInput input{texts.tableNumber, texts.hours, texts.total};
    input.session = checkoutSession(room.tables, 3);
    room.messages.setNextAnswers({MessageButton::Yes});
    QCOMPARE(
        room->asking([&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); })
            .result,
        CheckoutResult::Refused);
    // Order is the start refusal, the by-number refusal, the confirm question, and the refusal
    // after Yes; the value is checked only after the Yes.
    QCOMPARE(room.messages.shownTexts(), (QStringList{message, message, checkoutQuestion(), message}));
    QVERIFY(room.tables.isInUse(3));
    // No takings file is created, so nothing at all was written for the refused bill.
    QVERIFY(!room.fileExists(kToday));
    // Another table of the same file checks out as ever.
    QCOMPARE(CheckoutByNumber(room.tables, QStringLiteral("1"), room.messages), 0); // free
    // Table 1 was free and refused; once in use it checks out normally, so the refusal is per
    // table, not per file.
    room.use(1);
    QCOMPARE(CheckoutByNumber(room.tables, QStringLiteral("1"), room.messages), 1);
}

// "结账" checks, after the Yes and before anything is written, that the bill is still the one of
// the table: the session that the window was filled for is still at the table, and its goods and
// prices are those of the fill. The seconds that ran on are the charge taken at the fill.
void TestCheckout::confirmChecksTheSession_data() {
    // Each row applies one desk action between filling the window and confirming it, and states
    // the result and the message expected after the question.
    QTest::addColumn<Change>("change");
    QTest::addColumn<CheckoutResult>("result");
    QTest::addColumn<QString>("message");
    const QString gone = QStringLiteral("第4台已经换台或结账了，请重新选择");
    // Time passing alone is not a change: the bill is recorded with the hours and total taken at
    // the fill.
    QTest::newRow("seconds ran on") << Change([](TestRoom& room) { room.tick(30); }) << CheckoutResult::Recorded << "";
    // Charging goods to table 4 after the fill changes its goods total, so confirm recalculates
    // and asks for a recheck instead of recording.
    QTest::newRow("goods charged meanwhile")
        << Change([](TestRoom& room) {
               room->saleList().AddToSaleList(u"香烟中华"_qs, u"65"_qs, u"1"_qs, u"65"_qs);
               QVERIFY(room->checkoutDesk().ChargeToTable(4));
           })
        << CheckoutResult::Changed
        << "打开结账窗口以后，第4台（4号大厅）又记了商品。共付已经按现在的商品重新计算，请核对后再结账。";
    // A price edit after the fill is also caught, with its own message.
    QTest::newRow("price put right meanwhile")
        << Change([](TestRoom& room) { room.tables.grid().setCell(4, col::Price, u"25"_qs); })
        << CheckoutResult::Changed
        << "打开结账窗口以后，第4台（4号大厅）的单价或折率改过了。共付已经重新计算，请核对后再结账。";
    // Moving the guests to table 8 takes the session off table 4, so the old window's bill is
    // gone.
    QTest::newRow("moved to another table")
        << Change([](TestRoom& room) { QVERIFY(room->tableDesk().ChangeTable(TableType::Billiard, 4, 8).moved); })
        << CheckoutResult::Gone << gone;
    // A bill for table 4 confirmed elsewhere frees it; the window's session no longer matches.
    QTest::newRow("checked out meanwhile") << Change([](TestRoom& room) {
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"4"_qs, u"1"_qs, u"20"_qs}, {}, reply);
        }));
    }) << CheckoutResult::Gone << gone;
    // After checkout and a reopen five seconds later the table is in use again, but with a new
    // session, which must still be refused.
    QTest::newRow("checked out and opened again") << Change([](TestRoom& room) {
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
            return room->checkoutDesk().ConfirmCheckout({u"4"_qs, u"1"_qs, u"20"_qs}, {}, reply);
        }));
        room.tick(5);
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"4"_qs, reply); })
                .started);
    }) << CheckoutResult::Gone << gone;
    // Opened afresh with a start that reads the same (within the second): the seconds count anew.
    QTest::newRow("opened afresh, the start reading the same") << Change([](TestRoom& room) {
        // Table 4 is reopened while in use; the Yes answer lets the open go ahead.
        room.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"4"_qs, reply); })
                .started);
        // Copies back the start kept in table 6, so table 4's start text equals the one at fill
        // time; the result must still be Gone, so the session check cannot rest on the start text
        // alone.
        room.tables.grid().setCell(4, col::Start, room.cell(6, col::Start));
    }) << CheckoutResult::Gone << gone;
}

// Setup opens table 6 and, 600 s later, table 4, runs 5400 s, then fills and keeps the session;
// the row's change is applied before confirming.
void TestCheckout::confirmChecksTheSession() {
    QFETCH(Change, change);
    QFETCH(CheckoutResult, result);
    QFETCH(QString, message);
    TestRoom room;
    room.logIn();
    // Extends the register to 8 tables so the move case has a target table.
    QCOMPARE(room->tableDesk().AddTables({u"8"_qs, billiardType(), u"大厅"_qs, u"20"_qs, u"8"_qs}), 8);
    QVERIFY(room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"6"_qs, reply); })
                .started); // another table, for the start a table had
    room.tick(600);
    QVERIFY(room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"4"_qs, reply); })
                .started);
    room.tick(5400);
    // Table 6 keeps a copy of table 4's start for the opened-afresh case, which writes it back
    // after reopening.
    room.tables.grid().setCell(6, col::Start, room.cell(4, col::Start));
    const CheckoutTexts texts = FillCheckout(room.tables, 4);
    ConfirmInput input{texts.tableNumber, texts.hours, texts.total};
    // The session taken at fill time is what ConfirmCheckout compares against the table's current
    // state.
    input.session = checkoutSession(room.tables, 4);
    const QString start = room.cell(4, col::Start);

    change(room);
    // Captured after the change, so rows the change itself recorded form the baseline that a
    // refused confirm must leave untouched.
    const QList<QStringList> rowsBefore = rowsOfFile(room.data.filePath(kToday));
    const bool inUse = room.tables.isInUse(4);
    // Clears messages from setup and the change so only the confirm's messages are compared.
    room.messages.clear();
    room.messages.setNextAnswers({MessageButton::Yes});
    QCOMPARE(
        room->asking([&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); })
            .result,
        result);
    // Every case shows the confirm question first; a refusal adds its message after it.
    const QStringList told =
        message.isEmpty() ? QStringList{checkoutQuestion()} : QStringList{checkoutQuestion(), message};
    QCOMPARE(room.messages.shownTexts(), told);
    const QList<QStringList> rowsAfter = rowsOfFile(room.data.filePath(kToday));
    // A recorded bill is the only row of the file and uses the hours and total from the fill, not
    // the 30 s that ran on.
    if (result == CheckoutResult::Recorded) {
        QCOMPARE(rowsAfter, (QList<QStringList>{kHeader, {"4号台收费", input.hours, input.total}}));
        QVERIFY(!room.tables.isInUse(4));
    } else {
        QCOMPARE(rowsAfter, rowsBefore);         // nothing recorded
        QCOMPARE(room.tables.isInUse(4), inUse); // nothing freed
    }
    // The move case also checks the guests' start time went with them to table 8.
    if (QTest::currentDataTag() == QByteArrayLiteral("moved to another table"))
        QCOMPARE(room.cell(8, col::Start), start); // table 8 keeps the guests' time
}

// Without the session of a window (a routine that confirms a bill of its own), the table must still
// be in use.
void TestCheckout::confirmOfAFreeTableRecordsNothing() {
    // Table 3 is added but never used, and ConfirmCheckout is called with no session.
    TestRoom room;
    room.add(3, billiardType());
    room.messages.setNextAnswers({MessageButton::Yes});
    QCOMPARE(room->asking([&](const DeskAnswers& reply) {
                     return room->checkoutDesk().ConfirmCheckout({u"3"_qs, u"0"_qs, u"0"_qs}, {}, reply);
                 })
                 .result,
             CheckoutResult::Gone);
    // The message is the same one shown when a windowed bill's session is gone.
    QCOMPARE(room.messages.lastText(), QStringLiteral("第3台已经换台或结账了，请重新选择"));
    QVERIFY(!room.fileExists(kToday));
}

// ChangeText subtracts the total from the payment as texts; an empty or unparsable payment counts
// as 0, so the change is minus the total.
void TestCheckout::change_data() {
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("change");
    QTest::newRow("more") << "50"
                          << "36.5"
                          << "13.5";
    QTest::newRow("less") << "30"
                          << "36.5"
                          << "-6.5";
    // A payment typed one key at a time gives a negative change until it covers the total.
    QTest::newRow("first key") << "5"
                               << "36.5"
                               << "-31.5";
    QTest::newRow("empty") << ""
                           << "36.5"
                           << "-36.5";
    QTest::newRow("not a number") << "abc"
                                  << "4.166666666667"
                                  << "-4.166666666667";
    QTest::newRow("full-width") << "１００"
                                << "36.5"
                                << "63.5";
    // Exact to the fen of the texts, never the noise of binary fractions.
    QTest::newRow("a large payment") << "100000"
                                     << "99936.07"
                                     << "63.93";
    // 1000000 − 999936.07 is exactly 63.93, which binary doubles would not give.
    QTest::newRow("a million") << "1000000"
                               << "999936.07"
                               << "63.93";
    // Thirteen-digit totals keep all their digits: 20 − 16.66666666667 = 3.33333333333.
    QTest::newRow("thirteen digits stay") << "20"
                                          << "16.66666666667"
                                          << "3.33333333333";
}

void TestCheckout::change() {
    QFETCH(QString, payment);
    QFETCH(QString, total);
    QFETCH(QString, change);
    QCOMPARE(ChangeText(payment, total), change);
}

// Drives recordCheckout directly with texts, answering Yes, to check the question's exact form and
// what recording clears.
void TestCheckout::confirmYesRecordsAndFrees() {
    TestRoom room;
    room.add(3, billiardType());
    room.use(3, QStringLiteral("5400"));
    room.tables.grid().setCell(3, col::GoodsNames, QStringLiteral("、可乐"));
    room.tables.grid().setCell(3, col::GoodsTotal, QStringLiteral("12.5"));
    TakingsBook& takings = room->takings();
    room.messages.setNextAnswers({MessageButton::Yes});
    // CallAsking runs the desk step with the preset answers and returns whether it completed.
    QVERIFY(CallAsking(room.messages, nullptr, [&](const DeskAnswers& reply) {
        return recordCheckout(room.tables, takings, {"3", "1.5", "36.5"}, room.messages, reply);
    }));
    const Message& question = room.messages.shown().first();
    QCOMPARE(question.text, QStringLiteral("   是否结账？\r\n按 “ 是 ” 钮,关闭程序？。"));
    QCOMPARE(question.icon, MessageIcon::Information);
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QCOMPARE(question.title, QStringLiteral("信息："));
    QCOMPARE(room.messages.shown().size(), 1);
    // Start, seconds and both goods cells are emptied, which is what makes the table count as
    // free.
    for (int c : {col::Start, col::Seconds, col::GoodsNames, col::GoodsTotal})
        QCOMPARE(room.cell(3, c), QString());
    QVERIFY(!room.tables.isInUse(3));
    // Row 0 is the header and must keep its label after the row is cleared.
    QCOMPARE(room.cell(0, col::Start), QStringLiteral("开始时间"));
    // The takings row is named after the table number and carries the hours and total given to
    // recordCheckout.
    QCOMPARE(rowsOfFile(room.data.filePath(kToday)), (QList<QStringList>{kHeader, {"3号台收费", "1.5", "36.5"}}));
}

// No, and the question closed without an answer (Escape, its close box), which answers No though
// Enter would answer Yes.
void TestCheckout::confirmNoRecordsNothing_data() {
    // An empty answer list means the question is closed without a button, which must count as No.
    QTest::addColumn<QList<MessageButton>>("answers");
    QTest::newRow("No") << QList<MessageButton>{MessageButton::No};
    QTest::newRow("closed") << QList<MessageButton>{};
}

void TestCheckout::confirmNoRecordsNothing() {
    QFETCH(QList<MessageButton>, answers);
    TestRoom room;
    room.add(1, billiardType());
    // Table 1 has run 100 s; the texts passed are 100 / 3600 h and the matching total.
    room.use(1, QStringLiteral("100"));
    TakingsBook& takings = room->takings();
    room.messages.setNextAnswers(answers);
    QVERIFY(!CallAsking(room.messages, nullptr, [&](const DeskAnswers& reply) {
        return recordCheckout(room.tables, takings, {"1", "0.02777777777778", "0.5555555555556"}, room.messages, reply);
    }));
    QCOMPARE(room.messages.shown().size(), 1);
    // The question's default button is Yes, so Enter would record; only an explicit No or closing
    // avoids it.
    QCOMPARE(room.messages.shown().first().defaultButton, MessageButton::Yes);
    QVERIFY(room.tables.isInUse(1));
    QVERIFY(!room.fileExists(kToday));
    // The table keeps running after a No: after one count the hours read 0.02805555555556, which
    // is 101 / 3600.
    countSeconds(room.tables);
    QCOMPARE(FillCheckout(room.tables, 1).hours, QStringLiteral("0.02805555555556"));
}

// Each AddTakingsRows call puts its rows above the older ones, and the rows of one call come out
// in reverse, so the last given is on top.
void TestCheckout::takingsNewestFirst() {
    TestRoom room;
    TakingsBook& takings = room->takings();
    QVERIFY(takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages));
    QVERIFY(takings.AddTakingsRows({{"1号台收费", "0.5", "10"}}, room.messages));
    QVERIFY(takings.AddTakingsRows({{"可乐", "1", "3"}, {"瓜子", "1", "2"}, {"啤酒", "1", "5"}}, room.messages));
    const QList<QStringList> expected{kHeader,
                                      {"啤酒", "1", "5"},
                                      {"瓜子", "1", "2"},
                                      {"可乐", "1", "3"},
                                      {"1号台收费", "0.5", "10"},
                                      {"3号台收费", "1.5", "36.5"}};
    QCOMPARE(rowsOfFile(room.data.filePath(kToday)), expected);
    // The book's grid matches the file, so the statistics window shows today's rows without
    // reloading.
    QCOMPARE(rowsOf(takings.grid()), expected); // the statistics window shows today's rows
    // The next day starts its own file.
    room.clock.advance(24 * 3600);
    // After the clock moves a day the same book writes a new file named for that day, leaving the
    // earlier file alone.
    QVERIFY(takings.AddTakingsRows({{"2号台收费", "1", "20"}}, room.messages));
    QCOMPARE(rowsOfFile(room.data.filePath(QStringLiteral("2013年5月21日收入统计"))),
             (QList<QStringList>{kHeader, {"2号台收费", "1", "20"}}));
    // None of these writes shows a message.
    QVERIFY(room.messages.shown().isEmpty());
}

// A day file that cannot be read is kept under a new name rather than overwritten, and a fresh
// file takes the row.
void TestCheckout::unreadableDayFileIsKept() {
    TestRoom room;
    // Bytes of a file that is not a loadable grid; the exact content matters only as bytes to
    // compare after renaming.
    const QByteArray damaged("EGRD\x06\x00\x00\x00 the rest of a day that was cut short", 45);
    QVERIFY(saveWholeFile(room.data.filePath(kToday), damaged));
    TakingsBook& takings = room->takings();
    QVERIFY(takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages));
    QCOMPARE(room.messages.shown().size(), 1);
    // The message names the renamed copy, so the operator can find the kept data.
    QVERIFY(room.messages.lastText().contains(kToday + QStringLiteral(".无法读取1")));
    // The renamed copy holds the original bytes unchanged.
    QCOMPARE(room.fileBytes(kToday + QStringLiteral(".无法读取1")), damaged);
    QCOMPARE(rowsOfFile(room.data.filePath(kToday)), (QList<QStringList>{kHeader, {"3号台收费", "1.5", "36.5"}}));
    // Told once: the next row goes into the new file without a word.
    QVERIFY(takings.AddTakingsRows({{"1号台收费", "1", "20"}}, room.messages));
    // The second row goes into the new file with no message, so the unreadable file is reported
    // only once.
    QCOMPARE(room.messages.shown().size(), 1);
}

// A failed save must leave the day file as it was and show the rows so they can be written down by
// hand.
void TestCheckout::failedTakingsSaveShowsTheRows() {
    TestRoom room;
    TakingsBook& takings = room->takings();
    QVERIFY(takings.AddTakingsRows({{"1号台收费", "1", "20"}}, room.messages));
    const QByteArray before = room.fileBytes(kToday);
    // The writer is set to fail after a byte limit, so the second save cannot finish.
    room.writer.failAfter(600);
    QVERIFY(!takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages));
    // The file on disk is byte-for-byte the one from before the failed save.
    QCOMPARE(room.fileBytes(kToday), before);
    QCOMPARE(room.messages.shown().size(), 1);
    const QString text = room.messages.lastText();
    QVERIFY(text.contains(QStringLiteral("3号台收费")) && text.contains(QStringLiteral("1.5")) &&
            text.contains(QStringLiteral("36.5")));
}

// Each row names what happens between two takings rows, and whether the file's rows should be kept
// under the next row.
void TestCheckout::dayReadAgainWhenItMayHaveChanged_data() {
    QTest::addColumn<int>("between");
    QTest::addColumn<bool>("fileKept"); // the next row lands on top of the rows the file holds
    QTest::newRow("nothing") << int(Between::Nothing) << true;
    // Showing totals adds a total row to the grid; it must not reach the file with the next row.
    QTest::newRow("统计 of today, with its total row") << int(Between::TotalsOfToday) << true;
    QTest::newRow("统计 of another day") << int(Between::TotalsOfAnotherDay) << true;
    QTest::newRow("a row whose save failed") << int(Between::FailedSave) << true;
    QTest::newRow("rewritten in place by another program, same size and time")
        << int(Between::RewrittenInPlace) << true;
    // A deleted or damaged file is not kept: the next row starts a file with only the header and
    // that row.
    QTest::newRow("deleted") << int(Between::Deleted) << false;
    QTest::newRow("damaged") << int(Between::Damaged) << false;
}

// The book keeps the day it last wrote and builds it anew only when the grid or the file may
// differ from it: the file after the next row always holds that row on top of what the file held,
// and nothing else (no total row, no other day's rows, no row the operator was told to write down).
void TestCheckout::dayReadAgainWhenItMayHaveChanged() {
    // Writes two rows, applies the change, reads back what the file holds, then writes one more
    // row and checks file and grid.
    QFETCH(int, between);
    QFETCH(bool, fileKept);
    TestRoom room;
    TakingsBook& takings = room->takings();
    QVERIFY(takings.AddTakingsRows({{"1号台收费", "1", "20"}}, room.messages));
    QVERIFY(takings.AddTakingsRows({{"可乐", "1", "3"}}, room.messages));
    const QString path = room.data.filePath(kToday);
    switch (Between(between)) {
    case Between::Nothing:
        break;
    case Between::TotalsOfToday:
        // Totals for today are built in the same grid that writes take place from.
        takings.ShowDayTotals(QStringLiteral("2013年5月20日"), room.messages);
        break;
    case Between::TotalsOfAnotherDay: {
        // A second book writes one row for the previous day, then the clock is set back to today
        // before asking for that day's totals.
        TakingsBook yesterday(room.data, room.clock);
        room.clock.advance(-24 * 3600);
        QVERIFY(yesterday.AddTakingsRows({{"2号台收费", "2", "40"}}, room.messages));
        room.clock.advance(24 * 3600);
        takings.ShowDayTotals(QStringLiteral("2013年5月19日"), room.messages);
        break;
    }
    case Between::FailedSave:
        // The failing write leaves one row pending; resetting to -1 lets the next save succeed.
        room.writer.failAfter(100);
        QVERIFY(!takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages));
        room.writer.failAfter(-1);
        break;
    case Between::RewrittenInPlace: {
        // Another program's day of the same length, written within the same tick of the clock.
        const QDateTime written = QFileInfo(path).lastModified();
        GridStore other;
        QVERIFY(loadGridFile(other, path));
        // Replaces the name in row 1, the newest row, keeping the file the same length.
        QVERIFY(other.setCell(1, 0, QStringLiteral("雪碧")));
        const QByteArray bytes = other.toBytes();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Restoring the old modification time makes the rewritten file match in both size and
        // time.
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(path).size(), room.fileBytes(kToday).size());
        break;
    }
    case Between::Deleted:
        QVERIFY(QFile::remove(path));
        break;
    case Between::Damaged:
        // 700 bytes that are not a grid file make the day file unreadable.
        QVERIFY(saveWholeFile(path, QByteArray(700, 'x')));
        break;
    }
    // Read after the change, so for a rewrite it includes the other program's row and for a
    // deleted or damaged file it is empty.
    const QList<QStringList> held = rowsOfFile(path);
    QVERIFY(takings.AddTakingsRows({{"5号台收费", "0.5", "10"}}, room.messages));
    // Layout expected: header, new row, the pending row if any, then the held rows without their
    // header.
    QList<QStringList> expected{kHeader, {"5号台收费", "0.5", "10"}};
    // A row whose save failed was kept as pending: it goes in before the new one, under it.
    const bool pendingRow = Between(between) == Between::FailedSave;
    if (pendingRow)
        expected.append({"3号台收费", "1.5", "36.5"});
    // Keeping the rewritten row means the book must notice the change even though size and time
    // match.
    if (fileKept)
        expected += held.mid(1);
    QCOMPARE(rowsOfFile(path), expected);
    QCOMPARE(rowsOf(takings.grid()), expected);
    // Kept files held exactly the two earlier rows, so no total row or other day's row slipped in.
    if (fileKept)
        QCOMPARE(expected.size(), pendingRow ? 5 : 4);
}

// A row the file cannot store is left out and shown instead, while the other rows of the same call
// are written.
void TestCheckout::rowsTheFileCannotHoldAreShown() {
    TestRoom room;
    TakingsBook& takings = room->takings();
    // An amount edited by hand into something the file cannot hold would be recorded as nothing.
    QVERIFY(!takings.AddTakingsRows({{"3号台收费", "1.5", "36.5😀"}, {"可乐", "1", "3"}}, room.messages));
    // Only the valid row reaches the file, and the call returns false.
    QCOMPARE(rowsOfFile(room.data.filePath(kToday)), (QList<QStringList>{kHeader, {"可乐", "1", "3"}}));
    QCOMPARE(room.messages.shown().size(), 1);
    // The shown text joins the row's fields with four spaces.
    QVERIFY(room.messages.lastText().contains(QStringLiteral("3号台收费    1.5    36.5😀")));
}

// The total row adds the charges as numbers and the details by their whole parts.
void TestCheckout::dayTotals() {
    TestRoom room;
    TakingsBook& takings = room->takings();
    takings.AddTakingsRows({{"1号台收费", "0.2777777777778", "4.166666666667"}}, room.messages);
    takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages);
    // Running totals twice must replace the total row, not add another.
    for (int press = 0; press < 2; ++press) { // a second press shows one total row, not two
        takings.ShowDayTotals(QStringLiteral("2013年5月20日"), room.messages);
        // 36.5 + 4.166666666667 gives 40.66666666667 at 13 digits; details 1.5 and 0.277…
        // contribute 1 and 0, so the detail total is 1.
        QCOMPARE(rowsOf(takings.grid()), (QList<QStringList>{kHeader,
                                                             {"3号台收费", "1.5", "36.5"},
                                                             {"1号台收费", "0.2777777777778", "4.166666666667"},
                                                             {"总收入", "1", "40.66666666667"}}));
    }
    // Details add their whole parts one by one: 0.5 three times gives 0.
    takings.AddTakingsRows({{"a", "0.5", "1"}, {"b", "0.5", "1"}, {"c", "0.5", "1"}}, room.messages);
    room.clock.advance(24 * 3600);
    // A new day's file holds only these three rows, so the next total covers them alone.
    takings.AddTakingsRows({{"a", "0.5", "1"}, {"b", "0.5", "1"}, {"c", "0.5", "1"}}, room.messages);
    takings.ShowDayTotals(QStringLiteral("2013年5月21日"), room.messages);
    // Each 0.5 adds its whole part 0, so the details total 0, while the charges add to 3.
    QCOMPARE(rowsOf(takings.grid()).last(), (QStringList{"总收入", "0", "3"}));
    QVERIFY(room.messages.shown().isEmpty());
}

// Queries that name no readable day file in the data folder give an empty total row.
void TestCheckout::dayTotalsWithoutAFile_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("damaged");
    // Zero-padded months and days do not match the file name's form.
    QTest::newRow("leading zeros") << "2013年05月20日" << false;
    QTest::newRow("a day without takings") << "2013年5月19日" << false;
    QTest::newRow("not a day") << "abc" << false;
    // A query with a folder part must not reach the copy placed under sub.
    QTest::newRow("a path") << "sub/2013年5月20日" << false;
    // Only the unreadable file shows a message; the other queries are silent.
    QTest::newRow("unreadable file") << "2013年5月18日" << true;
}

void TestCheckout::dayTotalsWithoutAFile() {
    QFETCH(QString, query);
    QFETCH(bool, damaged);
    TestRoom room;
    TakingsBook& takings = room->takings();
    takings.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, room.messages);
    // An unreadable takings file for one day, used by the damaged row.
    QVERIFY(saveWholeFile(room.data.filePath(QStringLiteral("2013年5月18日收入统计")), QByteArray(600, 'x')));
    // A readable takings file one folder down, which a query must not reach.
    QVERIFY(QDir(room.dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QFile::copy(room.data.filePath(kToday), room.data.filePath(QStringLiteral("sub/") + kToday)));
    takings.ShowDayTotals(query, room.messages);
    // Whatever the query, the grid shows only the header and a zero total.
    QCOMPARE(rowsOf(takings.grid()), (QList<QStringList>{kHeader, {"总收入", "0", "0"}}));
    QCOMPARE(room.messages.shown().size(), damaged ? 1 : 0);
}

// clockText turns a whole number of seconds into hours, minutes and seconds; any other text is
// returned as it is.
void TestCheckout::clockTexts_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("just opened") << "1"
                                 << "0:00:01";
    // 6017 s is 1 h, 40 min and 17 s.
    QTest::newRow("an hour and a bit") << "6017"
                                       << "1:40:17";
    QTest::newRow("a whole hour") << "3600"
                                  << "1:00:00";
    // 10^9 s is 277777 h (999997200 s) plus 2800 s, which is 46 min 40 s; hours are not wrapped
    // into days.
    QTest::newRow("10^9 seconds") << "1000000000"
                                  << "277777:46:40";
    QTest::newRow("the most a count holds") << "999999999999999999"
                                            << "277777777777777:46:39";
    QTest::newRow("free") << ""
                          << "";
    // Text that is not a plain non-negative whole number, including a trailing suffix, a sign or a
    // fraction, is shown unchanged.
    QTest::newRow("not a number") << "abc"
                                  << "abc";
    QTest::newRow("a number with more") << "12abc"
                                        << "12abc";
    QTest::newRow("negative") << "-5"
                              << "-5";
    QTest::newRow("a fraction") << "1.5"
                                << "1.5";
    // Twenty digits are beyond the count the function parses, so the text is shown as it is.
    QTest::newRow("too long to count") << "12345678901234567890"
                                       << "12345678901234567890";
}

// Each row compares clockText's output with the expected clock text.
void TestCheckout::clockTexts() {
    QFETCH(QString, seconds);
    QFETCH(QString, shown);
    QCOMPARE(clockText(seconds), shown);
}

// A start on the reference day shows only the time; an earlier day shows month and day as well.
void TestCheckout::timeOfDay_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shown");
    QTest::newRow("today") << "2026年12月10日18时45分40秒"
                           << "18:45:40";
    // Missing minutes and seconds read as zero, and the hour is padded to two digits.
    QTest::newRow("today, on the hour") << "2026年12月10日9时"
                                        << "09:00:00";
    QTest::newRow("yesterday") << "2026年12月9日23时5分7秒"
                               << "12月9日 23:05:07";
    QTest::newRow("free") << ""
                          << "";
    QTest::newRow("not a moment") << "abc"
                                  << "abc";
    // A date that does not exist is returned as typed, like any other text that does not parse.
    QTest::newRow("no such day") << "2026年2月30日8时"
                                 << "2026年2月30日8时";
}

// The reference day is passed in, so the output does not depend on today's date.
void TestCheckout::timeOfDay() {
    QFETCH(QString, start);
    QFETCH(QString, shown);
    QCOMPARE(timeOfDayText(start, QDate(2026, 12, 10)), shown);
}

// owedNowText is the amount owed so far, rounded to cents, from seconds, price, rate and goods.
void TestCheckout::owedNow_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("owed");
    // 1.5 h at 20 is 30, at rate 8 it is 24, plus 12.5 goods gives 36.50.
    QTest::newRow("the worked example") << "5400"
                                        << "20"
                                        << "8"
                                        << "12.5"
                                        << "36.50";
    QTest::newRow("with drinks") << "5400"
                                 << "20"
                                 << "8"
                                 << "8.5"
                                 << "32.50";
    // 4.1666… at rate 8 is 3.333…, rounded to 3.33.
    QTest::newRow("a third of a cent") << "1000"
                                       << "15"
                                       << "8"
                                       << ""
                                       << "3.33";
    // 4.1666… rounds up to 4.17.
    QTest::newRow("half a cent up") << "1000"
                                    << "15"
                                    << "10"
                                    << ""
                                    << "4.17";
    // An unparsable price contributes nothing, so only the goods 8.50 remain.
    QTest::newRow("price abc") << "5400"
                               << "abc"
                               << "10"
                               << "8.5"
                               << "8.50";
    QTest::newRow("seconds abc") << "abc"
                                 << "20"
                                 << "10"
                                 << ""
                                 << "0.00";
    // 10^9 s at 20 per hour is 5555555.555…, rounded to 5555555.56.
    QTest::newRow("10^9 seconds") << "1000000000"
                                  << "20"
                                  << "10"
                                  << ""
                                  << "5555555.56";
    // Amounts too large for cents are shown in exponent form.
    QTest::newRow("beyond cents") << "3600"
                                  << "1e20"
                                  << "10"
                                  << ""
                                  << "1e+20";
}

// Table 1 is in use with the row's texts, table 2 stays free.
void TestCheckout::owedNow() {
    QFETCH(QString, seconds);
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, goods);
    QFETCH(QString, owed);
    TestRoom room;
    room.add(2, billiardType());
    // Only table 1 is put in use, so the empty results for table 2 come from it being free.
    room.use(1, seconds);
    room.tables.grid().setCell(1, col::Price, price);
    room.tables.grid().setCell(1, col::Rate, rate);
    room.tables.grid().setCell(1, col::GoodsTotal, goods);
    // Computing the figure must not write the seconds or any other cell.
    QCOMPARE(owedNowText(room.tables, 1), owed);
    // The view's figure leaves the checkout's own texts as they are.
    QCOMPARE(room.cell(1, col::Seconds), seconds);
    // A free table, a number past the register and the header row all give an empty text.
    QCOMPARE(owedNowText(room.tables, 2), QString()); // free
    QCOMPARE(owedNowText(room.tables, 3), QString()); // no such table
    QCOMPARE(owedNowText(room.tables, 0), QString()); // the header row
}

// Runs without an application object; shown messages and their answers go through room.messages.
QTEST_APPLESS_MAIN(TestCheckout)
#include "test_checkout.moc"
