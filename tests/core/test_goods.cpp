/*
 * Tests the goods stock, the sale list, and the paths that take a sale into the day's takings or
 * onto a table's bill. Most tests open a TestRoom and work on its GoodsStock grid, where row 0 is
 * the header and columns 0 to 3 hold name, stock, price and code. AddGoods puts new goods above
 * the older rows, so lists read newest first, and an item index counts rows below the header from
 * 0. A refusal is checked by the exact message shown through the fixture's messages and by the
 * grid left as it was. Saves, reloads and failed writes go through the fixture's data directory
 * and writer.
 */
#include "common/safe_save.h"
#include "goods/goods_stock.h"
#include "goods/sale_list.h"
#include "support/room_fixture.h"
#include "takings/takings_book.h"

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

// Reads column c from row 1 down, skipping the header in row 0; a grid with only its header gives
// an empty list.
QStringList column(const GridStore& grid, int c) {
    QStringList texts;
    for (int r = 1; r < grid.rowCount(); ++r)
        texts.append(grid.cellText(r, c));
    return texts;
}

} // namespace

class TestGoods : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void addGoods_data();
    void addGoods();
    void addGoodsRefusesWhatIsNoAmount_data();
    void addGoodsRefusesWhatIsNoAmount();
    void addGoodsToStockLeavesThePriceUnread();
    void goodsPriceOfAFileIsCheckedWhenSold();
    void addGoodsRefusesTextTheFileCannotHold();
    void deleteEveryRowOfTheName();
    void findGoodsLastMatchWins();
    void textTheFileCannotHoldMatchesNothing();
    void saveAndReload();
    void failedSaveKeepsTheFile();
    void unreadableStockFileIsKept();

    void saleList();
    void saleChange_data();
    void saleChange();
    void cashCheckoutLastEntryOnTop();
    void chargeToTable();
    void chargeToTableRefusesStalePick();
};

void TestGoods::addGoods_data() {
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("result");
    // 2 + 3 gives 5, with no decimal point added.
    QTest::newRow("whole numbers stay whole") << "2"
                                              << "3"
                                              << "5";
    // A stock text that is no number counts as 0, so adding 5 gives 5.
    QTest::newRow("stock not a number") << "abc"
                                        << "5"
                                        << "5";
    // The full-width digit ２ is read as 2: 1 + 2 = 3.
    QTest::newRow("full-width quantity") << "1"
                                         << "２"
                                         << "3";
    // Goods sold by weight.
    QTest::newRow("2.5 to a stock of 10") << "10"
                                          << "2.5"
                                          << "12.5";
    // 0.1 + 0.2 must be written "0.3", not with the binary floating-point remainder.
    QTest::newRow("tenths add without noise") << "0.1"
                                              << "0.2"
                                              << "0.3";
    // 12.75 + 0.25 = 13, written without decimals.
    QTest::newRow("decimals making a whole number") << "12.75"
                                                    << "0.25"
                                                    << "13";
    // An added "5.0" still gives a whole 7.
    QTest::newRow("5.0 written back whole") << "2"
                                            << "5.0"
                                            << "7";
}

void TestGoods::addGoods() {
    QFETCH(QString, stock);
    QFETCH(QString, added);
    QFETCH(QString, result);
    // A fresh room for each row, so the first AddGoods always makes row 1.
    TestRoom room;
    GoodsStock& goods = room->goods();
    // The stock as the file held it, whatever it is.
    QVERIFY(goods.AddGoods("可乐", "0", "3", "A1", room.messages));
    // Overwrites row 1's stock with the row's text as if it had come from the file.
    goods.grid().setCell(1, 1, stock);
    // Same name and code: the quantity is added to row 1 and the price 9 is ignored, so the price
    // stays 3.
    QVERIFY(goods.AddGoods("可乐", added, "9", "A1", room.messages)); // same goods: price kept
    QCOMPARE(goods.grid().rowCount(), 2);
    QCOMPARE(goods.grid().cellText(1, 1), result);
    QCOMPARE(goods.grid().cellText(1, 2), QStringLiteral("3"));
    // A different code makes a new row above, so the codes read A2, A1.
    QVERIFY(goods.AddGoods("可乐", "4", "3.5", "A2", room.messages)); // another code: new goods on top
    QCOMPARE(column(goods.grid(), 3), (QStringList{"A2", "A1"}));
    QVERIFY(goods.AddGoods("花生", "1", "1", "", room.messages));
    // The second 花生 adds to the first, so the stock column reads 2, then 4 for A2, then the summed
    // A1 stock.
    QVERIFY(goods.AddGoods("花生", "1", "1", "", room.messages)); // empty codes match each other
    QCOMPARE(column(goods.grid(), 1), (QStringList{"2", "4", result}));
    QVERIFY(room.messages.shown().isEmpty());
}

// The stock page takes amounts only: every refusal names the box and what it may hold, and
// changes nothing. The price of goods already in stock is not read, so only new goods need one.
void TestGoods::addGoodsRefusesWhatIsNoAmount_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The message tail shared by the quantity rows; the price rows below use their own range.
    const QString quantityRange = QStringLiteral("不对：请填0到1000000之间的数，最多两位小数");
    const QString priceRange = QStringLiteral("不对：请填0到100000之间的数，最多两位小数");
    // An empty name is refused before the amounts are looked at.
    QTest::newRow("empty name") << ""
                                << "1"
                                << "3"
                                << "Z"
                                << "没有填商品名称";
    QTest::newRow("blank name") << "  "
                                << "1"
                                << "3"
                                << "Z"
                                << "没有填商品名称";
    QTest::newRow("negative quantity") << "雪碧"
                                       << "-5"
                                       << "3"
                                       << "Z"
                                       << "数量“-5”" + quantityRange;
    // Two decimals at most, so 2.555 is refused even for goods already in stock.
    QTest::newRow("quantity of 3 decimals") << "可乐"
                                            << "2.555"
                                            << "3"
                                            << "A1"
                                            << "数量“2.555”" + quantityRange;
    QTest::newRow("quantity abc") << "雪碧"
                                  << "abc"
                                  << "3"
                                  << "Z"
                                  << "数量“abc”" + quantityRange;
    // 999999 is within the quantity range, but the existing stock of 10 would make 1000009, over
    // the limit, so the sum is checked too.
    QTest::newRow("stock beyond the most") << "可乐"
                                           << "999999"
                                           << "3"
                                           << "A1"
                                           << "“可乐”的库存加上999999就是1000009，超过了1000000";
    QTest::newRow("price abc") << "雪碧"
                               << "1"
                               << "abc"
                               << "Z"
                               << "单价“abc”" + priceRange;
    QTest::newRow("price 雪碧") << "雪碧"
                                << "1"
                                << "雪碧"
                                << "Z"
                                << "单价“雪碧”" + priceRange;
    // An empty price has its own message, without the quoted text.
    QTest::newRow("price empty") << "雪碧"
                                 << "1"
                                 << ""
                                 << "Z"
                                 << "单价没有填：请填0到100000之间的数，最多两位小数";
    QTest::newRow("price negative") << "雪碧"
                                    << "1"
                                    << "-2"
                                    << "Z"
                                    << "单价“-2”" + priceRange;
    // A number that parses but lies far outside the range is refused like any other bad price.
    QTest::newRow("price 1e308") << "雪碧"
                                 << "1"
                                 << "1e308"
                                 << "Z"
                                 << "单价“1e308”" + priceRange;
}

void TestGoods::addGoodsRefusesWhatIsNoAmount() {
    QFETCH(QString, name);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, code);
    QFETCH(QString, message);
    TestRoom room;
    GoodsStock& goods = room->goods();
    QVERIFY(goods.AddGoods("可乐", "10", "3", "A1", room.messages));
    // Name, stock and price of row 1, to show the refusal left them as they were.
    const QStringList before{goods.grid().cellText(1, 0), goods.grid().cellText(1, 1), goods.grid().cellText(1, 2)};
    QVERIFY(!goods.AddGoods(name, quantity, price, code, room.messages));
    // Exactly one message, and it is the expected one.
    QCOMPARE(room.messages.shownTexts(), QStringList{message});
    QCOMPARE(goods.grid().rowCount(), 2);
    QCOMPARE((QStringList{goods.grid().cellText(1, 0), goods.grid().cellText(1, 1), goods.grid().cellText(1, 2)}),
             before);
}

// More stock of goods already there: the price box is not read, as before.
void TestGoods::addGoodsToStockLeavesThePriceUnread() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    QVERIFY(goods.AddGoods("可乐", "10", "3", "A1", room.messages));
    // An empty price is accepted because 可乐 with code A1 already exists: stock 10 + 5 + 0 = 15.
    QVERIFY(goods.AddGoods("可乐", "5", "", "A1", room.messages));
    // Even "abc" in the price box is not read, and the price stays 3.
    QVERIFY(goods.AddGoods("可乐", "0", "abc", "A1", room.messages));
    QCOMPARE(goods.grid().cellText(1, 1), QStringLiteral("15"));
    QCOMPARE(goods.grid().cellText(1, 2), QStringLiteral("3"));
    QVERIFY(room.messages.shown().isEmpty());
}

// A goods file written by hand or by an older program loads as it is; goods whose price no bill
// can carry are not sold, and the message names them and the price.
void TestGoods::goodsPriceOfAFileIsCheckedWhenSold() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    QVERIFY(goods.AddGoods("可乐", "10", "3", "A1", room.messages));
    QVERIFY(goods.AddGoods("雪碧", "10", "3", "B1", room.messages));
    // Writes a non-number price straight into the grid, past AddGoods's checks; the save and
    // reload then make it a price from the file.
    goods.grid().setCell(1, 2, QStringLiteral("雪碧")); // as the file held it
    QVERIFY(goods.SaveGoods(room.messages));
    goods.ReloadGoods(room.messages);
    // Reload keeps the file's order, newest first.
    QCOMPARE(goods.names(), (QStringList{"雪碧", "可乐"}));
    // itemPrice gives the raw text, even when it is no price.
    QCOMPARE(goods.itemPrice(0), QStringLiteral("雪碧"));
    // The refusal names the goods and the bad price and tells how to put it right.
    QCOMPARE(goods.itemPriceRefusal(0),
             QStringLiteral("“雪碧”的单价“雪碧”不对（单价要是0到100000之间的数，最多两位小数），不能卖。"
                            "请删除这个商品，再按正确的单价添加。"));
    QCOMPARE(goods.itemPriceRefusal(1), QString());
    // Item 2 is past the two rows, so there is no refusal for it.
    QCOMPARE(goods.itemPriceRefusal(2), QString()); // no row behind the item
}

void TestGoods::addGoodsRefusesTextTheFileCannotHold() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    // A character the goods file cannot hold is refused: the grid keeps only its header and one
    // message is shown.
    QVERIFY(!goods.AddGoods(QStringLiteral("冰淇淋🍦"), "1", "5", "B", room.messages));
    QCOMPARE(goods.grid().rowCount(), 1);
    QCOMPARE(room.messages.shown().size(), 1);
}

void TestGoods::deleteEveryRowOfTheName() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    // The codes differ, so each AddGoods makes its own row.
    for (const QString& code : {u"1"_qs, u"2"_qs})
        goods.AddGoods("瓜子", "1", "2", code, room.messages);
    goods.AddGoods("可乐", "1", "3", "3", room.messages);
    goods.AddGoods("瓜子", "1", "2", "4", room.messages);
    // rows: 瓜子(4), 可乐, 瓜子(2), 瓜子(1): two adjacent rows of the name at the end
    goods.DeleteGoods("瓜子");
    QCOMPARE(column(goods.grid(), 0), QStringList{"可乐"});
    // A name that is not there changes nothing: the header and 可乐 remain.
    goods.DeleteGoods("没有的");
    QCOMPARE(goods.grid().rowCount(), 2);
}

void TestGoods::findGoodsLastMatchWins() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    goods.AddGoods("X9", "1", "1", "c1", room.messages);
    goods.AddGoods("茶", "1", "1", "X9", room.messages);
    goods.AddGoods("X9", "1", "1", "c3", room.messages);
    // Rows (newest first): 1 X9/c3, 2 茶/X9, 3 X9/c1. X9 is a name in rows 1 and 3 and a code in
    // row 2; the last match, row 3, is item 2 of the list.
    QCOMPARE(goods.FindGoods("X9"), 2);
    // 茶 is in row 2, which is item 1.
    QCOMPARE(goods.FindGoods("茶"), 1);
    // Matching takes the whole text and is case-sensitive, so neither x9 nor X matches.
    QCOMPARE(goods.FindGoods("x9"), -1); // whole text, case counts
    QCOMPARE(goods.FindGoods("X"), -1);
}

void TestGoods::textTheFileCannotHoldMatchesNothing() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    // Goods really named "?" and coded "?": a typed character CP936 lacks would become that byte.
    goods.AddGoods("?", "1", "1", "?", room.messages);
    // The emoji matches nothing, even though it would turn into the "?" byte the goods really
    // carry.
    QCOMPARE(goods.FindGoods(QStringLiteral("🍦")), -1);
    goods.DeleteGoods(QStringLiteral("🍦"));
    QCOMPARE(column(goods.grid(), 0), QStringList{"?"});
    // The real "?" is still found, as item 0.
    QCOMPARE(goods.FindGoods("?"), 0);
}

void TestGoods::saveAndReload() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    // Reloading before any save gives no goods.
    goods.ReloadGoods(room.messages);
    QVERIFY(goods.names().isEmpty());
    goods.AddGoods("可乐", "10", "3", "A1", room.messages);
    goods.AddGoods("瓜子", "5", "2.5", "B1", room.messages);
    QVERIFY(goods.SaveGoods(room.messages));
    // A second GoodsStock over the same data directory reads back only what was saved.
    GoodsStock again(room.data);
    again.ReloadGoods(room.messages);
    QCOMPARE(again.names(), (QStringList{"瓜子", "可乐"}));
    // Item 0 is 瓜子, the newest, with its price 2.5.
    QCOMPARE(again.itemPrice(0), QStringLiteral("2.5"));
    // An item with no row behind it (the list is older than the stock) has no price: neither the
    // text of the absent cell ("假") nor the header's caption.
    QCOMPARE(again.itemPrice(2), QString());
    // A negative index gives no price either.
    QCOMPARE(again.itemPrice(-1), QString());
    // The header caption is kept through the save and reload.
    QCOMPARE(again.grid().cellText(0, 3), QStringLiteral("商品编码"));
    QVERIFY(room.messages.shown().isEmpty());
}

void TestGoods::failedSaveKeepsTheFile() {
    TestRoom room;
    GoodsStock& goods = room->goods();
    goods.AddGoods("可乐", "10", "3", "A1", room.messages);
    QVERIFY(goods.SaveGoods(room.messages));
    const QByteArray saved = room.fileBytes(GoodsStock::fileName());
    goods.AddGoods("瓜子", "5", "2.5", "B1", room.messages);
    // The fixture's writer is set to fail, so this save cannot complete.
    room.writer.failAfter(10);
    QVERIFY(!goods.SaveGoods(room.messages));
    // The file still holds the earlier save byte for byte.
    QCOMPARE(room.fileBytes(GoodsStock::fileName()), saved);
    QCOMPARE(room.messages.shown().size(), 1);
    // The header and both goods stay in memory.
    QCOMPARE(goods.grid().rowCount(), 3); // the unsaved goods are still there
}

void TestGoods::unreadableStockFileIsKept() {
    TestRoom room(TestRoom::NotOpened);
    // Begins with the four bytes shown and goes on with 700 bytes of 0xff, which the stock cannot
    // load.
    const QByteArray junk = QByteArray("EGRD") + QByteArray(700, '\xff');
    QVERIFY(saveWholeFile(room.data.filePath(GoodsStock::fileName()), junk));
    // Opening the room still succeeds, with no goods and one message.
    QVERIFY(room->open());
    QVERIFY(room->goods().names().isEmpty());
    QCOMPARE(room.messages.shown().size(), 1);
    // The unreadable file is kept under a new name with the same bytes, and nothing remains under
    // the stock's own name.
    QCOMPARE(room.fileBytes(GoodsStock::fileName() + QStringLiteral(".无法读取1")), junk);
    QVERIFY(!room.fileExists(GoodsStock::fileName()));
}

void TestGoods::saleList() {
    SaleList sale;
    // An empty list totals "0".
    QCOMPARE(sale.UpdateSaleTotal(), QStringLiteral("0"));
    // Each addition returns the new total: 2.5, then 5.
    QCOMPARE(sale.AddToSaleList("瓜子", "2.5", "1", LineAmount("2.5", "1")), QStringLiteral("2.5"));
    QCOMPARE(sale.AddToSaleList("瓜子", "2.5", "1", LineAmount("2.5", "1")), QStringLiteral("5"));
    // With no price the line adds nothing, and the total stays 5.
    QCOMPARE(sale.AddToSaleList("啤酒", "", "1", LineAmount("", "1")), QStringLiteral("5"));
    // Newest first: 啤酒, then the two 瓜子 rows.
    QCOMPARE(column(sale.grid(), 0), (QStringList{"啤酒", "瓜子", "瓜子"}));
    // Without a focus nothing goes; the header row never does.
    QCOMPARE(sale.RemoveFromSaleList(), QStringLiteral("5"));
    // The focus on the header row removes nothing either.
    sale.cursor().setCell(0, 0);
    QCOMPARE(sale.RemoveFromSaleList(), QStringLiteral("5"));
    QCOMPARE(sale.grid().cellText(0, 3), QStringLiteral("总价"));
    // Row 2 is the first 瓜子; removing it leaves 5 − 2.5 = 2.5.
    sale.cursor().setCell(2, 1);
    QCOMPARE(sale.RemoveFromSaleList(), QStringLiteral("2.5"));
    QCOMPARE(column(sale.grid(), 0), (QStringList{"啤酒", "瓜子"}));
    // Clearing leaves only the header row.
    sale.clearList();
    QCOMPARE(sale.grid().rowCount(), 1);
    QCOMPARE(sale.grid().cellText(0, 0), QStringLiteral("名称"));
}

void TestGoods::saleChange_data() {
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("change");
    // Change is paid minus total: 10 − 7.5 = 2.5.
    QTest::newRow("more") << "10"
                          << "7.5"
                          << "2.5"
                          << "2.5";
    // Short payment gives a negative change: 5 − 7.5 = −2.5.
    QTest::newRow("less") << "5"
                          << "7.5"
                          << "2.5"
                          << "-2.5";
    // With no total, the line stands in: 5 − 2.5 = 2.5.
    QTest::newRow("no total yet: the line") << "5"
                                            << ""
                                            << "2.5"
                                            << "2.5";
    // Nothing paid counts as 0: 0 − 7.5 = −7.5.
    QTest::newRow("nothing paid") << ""
                                  << "7.5"
                                  << ""
                                  << "-7.5";
    // 100000 − 99936.07 must be exactly 63.93, to the fen.
    QTest::newRow("a large note, exact to the fen") << "100000"
                                                    << "99936.07"
                                                    << ""
                                                    << "63.93";
}

void TestGoods::saleChange() {
    QFETCH(QString, paid);
    QFETCH(QString, total);
    QFETCH(QString, line);
    QFETCH(QString, change);
    QCOMPARE(SaleChange(paid, total, line), change);
}

void TestGoods::cashCheckoutLastEntryOnTop() {
    TestRoom room;
    TakingsBook& takings = room->takings();
    SaleList& sale = room->saleList();
    sale.AddToSaleList("可乐", "3", "1", "3");
    sale.AddToSaleList("瓜子", "2.5", "1", "2.5");
    sale.AddToSaleList("啤酒", "5", "1", "5");
    // The list reads 啤酒, 瓜子, 可乐; each entry goes in under the header, so 可乐 ends on top.
    QVERIFY(recordCashSale(sale, takings, room.messages));
    GridStore day;
    // The day file for the fixture's date, read back as a grid.
    QVERIFY(loadGridFile(day, room.data.filePath(QStringLiteral("2013年5月20日收入统计"))));
    QCOMPARE(column(day, 0), (QStringList{"可乐", "瓜子", "啤酒"}));
    QCOMPARE(column(day, 1), (QStringList{"1", "1", "1"}));
    QCOMPARE(column(day, 2), (QStringList{"3", "2.5", "5"}));
}

void TestGoods::chargeToTable() {
    TestRoom room;
    // The test expects table 2 to exist after this, so it can be used and charged.
    room.add(2, billiardType());
    room.use(2);
    SaleList& sale = room->saleList();
    sale.AddToSaleList("B", "2.5", "1", "2.5");
    sale.AddToSaleList("A", "3", "1", "3");
    // The sale list reads A then B, so the names go on as "、A、B" with 3 + 2.5 = 5.5.
    QVERIFY(chargeSaleToTable(sale, room.tables, 2, room.messages));
    QCOMPARE(room.cell(2, col::GoodsNames), QStringLiteral("、A、B"));
    QCOMPARE(room.cell(2, col::GoodsTotal), QStringLiteral("5.5"));
    // Charging again appends to the same cells: 5.5 + 5.5 = 11, which shows the list is not
    // cleared by a charge.
    QVERIFY(chargeSaleToTable(sale, room.tables, 2, room.messages));
    QCOMPARE(room.cell(2, col::GoodsNames), QStringLiteral("、A、B、A、B"));
    QCOMPARE(room.cell(2, col::GoodsTotal), QStringLiteral("11"));
    // Table 1 gets nothing.
    QCOMPARE(room.cell(1, col::GoodsNames), QString());
    QVERIFY(room.messages.shown().isEmpty());
}

void TestGoods::chargeToTableRefusesStalePick() {
    TestRoom room;
    room.add(2, billiardType());
    // Only table 1 is in use, so table 2 is free.
    room.use(1);
    SaleList& sale = room->saleList();
    sale.AddToSaleList("A", "3", "1", "3");
    const QByteArray before = room.tables.grid().toBytes();
    // −1 stands for no table chosen.
    QVERIFY(!chargeSaleToTable(sale, room.tables, -1, room.messages)); // no table chosen
    QVERIFY(!chargeSaleToTable(sale, room.tables, 2, room.messages));  // checked out since the list dropped down
    QVERIFY(!chargeSaleToTable(sale, room.tables, 5, room.messages));  // gone
    // Each refusal shows its own message.
    QCOMPARE(room.messages.shown().size(), 3);
    // The register bytes are unchanged after all three refusals.
    QCOMPARE(room.tables.grid().toBytes(), before);
    // The sale list keeps its entry: the header and A.
    QCOMPARE(sale.grid().rowCount(), 2);
}

QTEST_APPLESS_MAIN(TestGoods)
#include "test_goods.moc"
