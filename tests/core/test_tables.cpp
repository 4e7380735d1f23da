/*
 * Checks the desk's actions on the register of tables through a TestRoom: adding batches with
 * their checks and their saving, resetting, opening a table from a list or by a typed number, the
 * clock that counts seconds, moving guests to another table, and editing cells in place. Each test
 * builds its own room, and most log in first, since setup is refused before a login. Results are
 * read from the register's cells, the messages the room recorded, and the bytes of the register
 * file, which lets a test show that a refused action wrote nothing. Actions that may ask a
 * question run through asking or CallAsking, with the answers queued on the messages beforehand.
 */
#include "common/safe_save.h"
#include "room/asking.h"
#include "support/register_file.h"
#include "support/room_fixture.h"
#include "tables/table_change.h"
#include "tables/table_opening.h"
#include "tables/table_setup.h"

#include <QSignalSpy>

using namespace cuemora;
// Lets AddTablesInput serve as a QTest data column.
Q_DECLARE_METATYPE(cuemora::AddTablesInput)
namespace col = RegisterColumn;

// The slots are defined after the class; each _data slot feeds rows to the slot of the same name.
class TestTables : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void addTablesChecksInOrder_data();
    void addTablesChecksInOrder();
    void addTablesInBatches();
    void addTablesNamesUpToTheColumn();
    void addTablesCount_data();
    void addTablesCount();
    void addTablesRefusesTextTheFileCannotHold();
    void failedSaveIsReported();
    void setupWaitsForALogin();
    void resetEmptiesTheScreenOnly();

    void listsFollowTypeAndState();
    void openFreeTable();
    void openFreeTableRefusesStalePick();
    void openTableByNumber_data();
    void openTableByNumber();
    void openTableInUseAsksFirst();
    void clockCountsOnlyTablesInUse();
    void clockReadsEveryCount_data();
    void clockReadsEveryCount();
    void clockCatchesUp();

    void changeTableChecksInOrder();
    void changeTableMovesTheUse();
    void changeTableRefusesStalePicks_data();
    void changeTableRefusesStalePicks();
    void editInPlace_data();
    void editInPlace();
};

// Each row leaves one field wrong in an otherwise valid input, so exactly one check fires and its
// message shows which one. The first row blanks every field and expects the count message, so the
// count is checked before the other fields.
void TestTables::addTablesChecksInOrder_data() {
    QTest::addColumn<AddTablesInput>("input");
    QTest::addColumn<QString>("message");
    // Three billiard tables named 大厅 at price 20 and rate 10: an input that passes every check.
    const AddTablesInput full{"3", billiardType(), "大厅", "20", "10"};
    // Takes a pointer to a QString member and blanks only that field in a copy of full.
    auto without = [&](QString AddTablesInput::*field) {
        AddTablesInput input = full;
        input.*field = QString();
        return input;
    };
    QTest::newRow("count") << AddTablesInput{"", "", "", "", ""} << "没有设置数量";
    QTest::newRow("type") << without(&AddTablesInput::type) << "没有设置台类型";
    QTest::newRow("name") << without(&AddTablesInput::name) << "没有设置名称";
    QTest::newRow("price") << without(&AddTablesInput::price) << "没有设置单价";
    QTest::newRow("rate") << without(&AddTablesInput::rate) << "没有设置折率";
    // A price and a rate are amounts: the message names the box and what it may hold.
    const QString priceRange = QStringLiteral("不对：请填0到100000之间的数，最多两位小数");
    const QString rateRange = QStringLiteral("不对：请填0到10之间的数，最多两位小数（10就是100%）");
    const auto withPrice = [&](const QString& text) {
        AddTablesInput input = full;
        input.price = text;
        return input;
    };
    const auto withRate = [&](const QString& text) {
        AddTablesInput input = full;
        input.rate = text;
        return input;
    };
    // The message is the field's caption, the text typed in curly quotes, then the allowed range.
    QTest::newRow("price not a number") << withPrice("abc") << "单价/h“abc”" + priceRange;
    QTest::newRow("price negative") << withPrice("-20") << "单价/h“-20”" + priceRange;
    // 1e308 reads as a number but lies far above 100000.
    QTest::newRow("price 1e308") << withPrice("1e308") << "单价/h“1e308”" + priceRange;
    // A 10,000-digit price is quoted as its first 40 characters and an ellipsis, so a long paste
    // does not flood the message.
    QTest::newRow("price 10,000 digits") << withPrice(QString(10000, u'9'))
                                         << "单价/h“" + QString(40, u'9') + "…”" + priceRange;
    // Three decimals, one more than the two allowed.
    QTest::newRow("price with three decimals") << withPrice("20.005") << "单价/h“20.005”" + priceRange;
    QTest::newRow("rate not a number") << withRate("八") << "折率“八”" + rateRange;
    // 50 is above the largest rate, 10.
    QTest::newRow("rate 50") << withRate("50") << "折率“50”" + rateRange;
    QTest::newRow("rate -5") << withRate("-5") << "折率“-5”" + rateRange;
    // The longest name of a batch, its number and "号" included, fits the register's column.
    AddTablesInput longName = full;
    // Ten tables make the longest name "10号" plus 18 characters, 3 + 18 = 21, one over the limit
    // of 20, so the message asks for 1 character less.
    longName.count = "10";
    longName.name = QString(18, QChar(0x5385));
    QTest::newRow("name longer than a table's")
        << longName << "名称太长：台名称连同序号和“号”最多20个字，“" + longName.name + "”要短1个字";
}

// Every refused input adds no table, shows exactly its one message under the title "信息：", and
// writes no file.
void TestTables::addTablesChecksInOrder() {
    QFETCH(AddTablesInput, input);
    QFETCH(QString, message);
    TestRoom room;
    room.logIn();
    QCOMPARE(room->tableDesk().AddTables(input), 0);
    QCOMPARE(room.messages.shownTexts(), QStringList{message});
    QCOMPARE(room.messages.shown().first().title, QStringLiteral("信息："));
    QCOMPARE(room.tables.tableCount(), 0);
    // Nothing was added, so nothing is written: after "重设" that would empty the file for good.
    QVERIFY(!room.fileExists(TableRegister::fileName()));
}

// Nine tables make the longest name "9号" plus 18 characters, 2 + 18 = 20, exactly
// kMostTableNameCharacters, so the batch lands with no message.
void TestTables::addTablesNamesUpToTheColumn() {
    TestRoom room;
    room.logIn();
    const QString name(18, QChar(0x5385));
    QCOMPARE(room->tableDesk().AddTables({"9", billiardType(), name, "20", "10"}), 9);
    QCOMPARE(room.tables.name(9), QStringLiteral("9号") + name);
    QCOMPARE(room.tables.name(9).size(), kMostTableNameCharacters);
    QVERIFY(room.messages.shown().isEmpty());
    // Typed into the register in place, the same rule holds.
    QVERIFY(!tableTextRefusal(col::Name, QString(21, QChar(0x5385))).isEmpty());
    QVERIFY(tableTextRefusal(col::Name, QString(20, QChar(0x5385))).isEmpty());
}

void TestTables::addTablesInBatches() {
    TestRoom room;
    room.logIn();
    // Each batch reaches the views as one insertion: told row by row, a view lays itself out again
    // for every table.
    QSignalSpy inserted(&room.tables.grid(), &QAbstractItemModel::rowsInserted);
    QCOMPARE(room->tableDesk().AddTables({"3", billiardType(), "大厅", "20", "10"}), 3);
    // A price typed as 15元 is accepted and stored exactly as typed.
    QCOMPARE(room->tableDesk().AddTables({"2", mahjongType(), "大厅", "15元", "8"}), 2);
    QVERIFY(room.messages.shown().isEmpty());
    QCOMPARE(inserted.size(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new rows: rows 1 to 3 for the first
    // batch, 4 to 5 for the second.
    QCOMPARE(QList<QVariant>({inserted[0][1], inserted[0][2], inserted[1][1], inserted[1][2]}),
             QList<QVariant>({1, 3, 4, 5}));
    // Names restart at 1号 in each batch, so rows 4 and 5 repeat the first batch's names while the
    // Number column keeps counting from 1 to 5.
    const QStringList names{"1号大厅", "2号大厅", "3号大厅", "1号大厅", "2号大厅"};
    for (int r = 1; r <= 5; ++r) {
        QCOMPARE(room.cell(r, col::Number), QString::number(r));
        QCOMPARE(room.cell(r, col::Name), names[r - 1]);
        QCOMPARE(room.cell(r, col::Type), r <= 3 ? billiardType() : mahjongType());
        QCOMPARE(room.cell(r, col::Price), r <= 3 ? QStringLiteral("20") : QStringLiteral("15元"));
        QCOMPARE(room.cell(r, col::Rate), r <= 3 ? QStringLiteral("10") : QStringLiteral("8"));
        QCOMPARE(room.tables.isInUse(r), false);
        QCOMPARE(shownPicture(room.tables, r),
                 pictureCell(r <= 3 ? StatusPicture::BilliardFree : StatusPicture::MahjongFree));
    }
    // A register read back from the file holds all five tables, so each batch was saved.
    TableRegister reloaded;
    QVERIFY(reloaded.LoadRegister(room.data));
    QCOMPARE(reloaded.tableCount(), 5);
    QCOMPARE(reloaded.grid().cellText(4, col::Name), QStringLiteral("1号大厅"));
}

void TestTables::addTablesCount_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("message");
    // The count is read as a number and cut to its whole part: 2.9 adds 2.
    QTest::newRow("fraction truncated") << "2.9" << 2 << false;
    QTest::newRow("full-width digits") << "１２" << 12 << false;
    // Zero, a negative count or text with no number adds nothing and shows no message.
    QTest::newRow("zero") << "0" << 0 << false;
    QTest::newRow("negative") << "-1" << 0 << false;
    QTest::newRow("not a number") << "abc" << 0 << false;
    // 999 is the most one batch may add; 1000 or more is refused with a message.
    QTest::newRow("most of one batch") << "999" << 999 << false;
    QTest::newRow("more than a room") << "1000" << 0 << true;
    QTest::newRow("huge") << "999999999999999999999" << 0 << true;
}

void TestTables::addTablesCount() {
    QFETCH(QString, count);
    QFETCH(int, added);
    QFETCH(bool, message);
    TestRoom room;
    room.logIn();
    QCOMPARE(room->tableDesk().AddTables({count, billiardType(), "大厅", "20", "10"}), added);
    QCOMPARE(room.tables.tableCount(), added);
    QCOMPARE(room.messages.shown().size(), message ? 1 : 0);
    // The file exists only when at least one table was added.
    QCOMPARE(room.fileExists(TableRegister::fileName()), added > 0);
}

void TestTables::addTablesRefusesTextTheFileCannotHold() {
    TestRoom room;
    // appendTables is called directly, so no login is needed. An emoji is text the file cannot
    // hold: the whole batch is refused, and the message quotes the character.
    QCOMPARE(appendTables(room.tables, {"2", billiardType(), QStringLiteral("大厅😀"), "20", "10"}, room.messages), 0);
    QCOMPARE(room.tables.tableCount(), 0);
    QVERIFY(room.messages.lastText().contains(QStringLiteral("😀")));
}

void TestTables::failedSaveIsReported() {
    TestRoom room;
    room.logIn();
    room->tableDesk().AddTables({"2", billiardType(), "大厅", "20", "10"});
    const QByteArray saved = room.fileBytes(TableRegister::fileName());
    // The writer is set to fail after 100 before the second batch.
    room.writer.failAfter(100);
    // The batch still lands on screen, making 3 tables, and AddTables reports the 1 it added; the
    // one message names the file and the device-full error, and the file keeps the bytes of the
    // first save.
    QCOMPARE(room->tableDesk().AddTables({"1", mahjongType(), "包间", "30", "10"}), 1);
    QCOMPARE(room.tables.tableCount(), 3); // still on screen
    QCOMPARE(room.messages.shown().size(), 1);
    QVERIFY(room.messages.lastText().contains(TableRegister::fileName()));
    QVERIFY2(room.messages.lastText().contains(QStringLiteral("设备已满")), qPrintable(room.messages.lastText()));
    QCOMPARE(room.fileBytes(TableRegister::fileName()), saved);
}

// Setup is refused before a login, with a message, changing nothing.
void TestTables::setupWaitsForALogin() {
    // Four different actions each show the same login message, four in all; nothing is added, no
    // file is written, and the takings grid keeps only its header row.
    TestRoom room;
    QCOMPARE(room->tableDesk().AddTables({"2", billiardType(), "大厅", "20", "10"}), 0);
    // done is false when the reset did not happen.
    QVERIFY(!room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); }).done);
    QVERIFY(!room->checkoutDesk().ShowDayTotals(QStringLiteral("2013年5月20日")));
    QVERIFY(!room->staffDesk().ChangeAccount(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("y")).changed);
    QCOMPARE(room.messages.shownTexts(), QStringList(4, QStringLiteral("还没有登陆，请先在“设置”页登陆")));
    QCOMPARE(room.tables.tableCount(), 0);
    QVERIFY(!room.fileExists(TableRegister::fileName()));
    QCOMPARE(room->takings().grid().rowCount(), 1);
}

// "重设" asks first, No by default; it is refused while a table is in use; and it stays on screen
// until the next "添加" that adds tables: nothing in between, not even an empty "添加", reaches the
// file.
void TestTables::resetEmptiesTheScreenOnly() {
    TestRoom room;
    room.logIn();
    room->tableDesk().AddTables({"3", billiardType(), "大厅", "20", "10"});
    room->asking(
        [&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(QStringLiteral("2"), reply); });
    // The file after table 2 was opened, kept to compare with later writes.
    const QByteArray saved = room.fileBytes(TableRegister::fileName());
    room.messages.clear();
    // Table 2 is in use, so the reset is refused with a message naming it, and the three tables
    // stay.
    QVERIFY(!room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); }).done);
    QCOMPARE(room.messages.shownTexts(), QStringList{"第2台还在使用中，不能重设。请先给使用中的台结账。"});
    QCOMPARE(room.tables.tableCount(), 3);

    // The queued Yes answers the checkout's question; checking out table 2 frees it, so a reset
    // becomes possible.
    room.messages.setNextAnswers({MessageButton::Yes});
    QVERIFY(room->asking([&](const DeskAnswers& reply) {
        return room->checkoutDesk().ConfirmCheckout({"2", "0.1", "2"}, {}, reply);
    }));
    const QByteArray before = room.fileBytes(TableRegister::fileName());
    room.messages.clear();
    QVERIFY(!room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); })
                 .done); // the default answer: No
    const Message& question = room.messages.shown().first();
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QCOMPARE(question.defaultButton, MessageButton::No);
    // The question says how many tables it will clear: all 3.
    QVERIFY(question.text.contains(QStringLiteral("清空屏幕上的全部3张台")));
    QCOMPARE(room.tables.tableCount(), 3);

    room.messages.setNextAnswers({MessageButton::Yes});
    QVERIFY(room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); }).done);
    // Only the header row is left on screen, with its caption and its check-box column.
    QCOMPARE(room.tables.grid().rowCount(), 1);
    QCOMPARE(room.cell(0, col::Name), QStringLiteral("台名称"));
    QCOMPARE(room.tables.grid().columnKindCode(col::InUse), int(CheckBoxColumn));
    // An empty count adds nothing, so the file still holds the three tables it held before the
    // reset.
    QCOMPARE(room->tableDesk().AddTables({"", billiardType(), "大厅", "20", "10"}), 0); // "没有设置数量"
    QCOMPARE(room.fileBytes(TableRegister::fileName()), before);
    // The checkout itself wrote the file, so the bytes before the reset differ from those saved
    // after the opening.
    QVERIFY(before != saved);

    // The next batch defines the room afresh.
    QCOMPARE(room->tableDesk().AddTables({"1", mahjongType(), "包间", "30", "10"}), 1);
    // Read back, the file holds only the new batch: the reset's empty register reached the file
    // together with it.
    TableRegister reloaded;
    QVERIFY(reloaded.LoadRegister(room.data));
    QCOMPARE(reloaded.tableCount(), 1);
    QCOMPARE(reloaded.name(1), QStringLiteral("1号包间"));
}

void TestTables::listsFollowTypeAndState() {
    TestRoom room;
    // Rows 1 to 3 are billiard, 4 and 5 mahjong, and 6 billiard again; tables 2 and 5 are then put
    // in use.
    room.add(3, billiardType());
    room.add(2, mahjongType());
    room.add(1, billiardType()); // a second "1号大厅"
    room.use(2);
    room.use(5);
    // Each list keeps both the state and the type asked for, in row order; TableType::None lists
    // nothing.
    QCOMPARE(numbersOf(FillTableList(room.tables, ListedTables::Free, TableType::Billiard)), (QList<int>{1, 3, 6}));
    QCOMPARE(numbersOf(FillTableList(room.tables, ListedTables::InUse, TableType::Billiard)), QList<int>{2});
    QCOMPARE(numbersOf(FillTableList(room.tables, ListedTables::Free, TableType::Mahjong)), QList<int>{4});
    QCOMPARE(numbersOf(FillTableList(room.tables, ListedTables::InUse, TableType::Mahjong)), QList<int>{5});
    QVERIFY(FillTableList(room.tables, ListedTables::Free, TableType::None).isEmpty());
    const auto free = FillTableList(room.tables, ListedTables::Free, TableType::Billiard);
    QCOMPARE(free.first().name, free.last().name); // same names, told apart by number
}

void TestTables::openFreeTable() {
    TestRoom room;
    room.add(3, billiardType());
    // A missing type and a pick of -1 are refused in that order, each with its own message, and
    // open nothing.
    QCOMPARE(openChosenTable(room.tables, TableType::None, 2, room.clock, room.messages).started, false);
    QCOMPARE(openChosenTable(room.tables, TableType::Billiard, -1, room.clock, room.messages).started, false);
    QCOMPARE(room.messages.shownTexts(), (QStringList{"请选择类型", "请选择空闲的台"}));

    room.clock.set(QDateTime(QDate(2013, 5, 7), QTime(14, 3, 27)));
    // The picture follows the radio button at the moment of the press.
    const OpenOutcome outcome = openChosenTable(room.tables, TableType::Mahjong, 2, room.clock, room.messages);
    QVERIFY(outcome.started);
    QVERIFY(outcome.clearList);
    // The start text comes from the room's clock at the moment of opening, and the seconds start
    // at 1, not 0.
    QCOMPARE(room.cell(2, col::Start), QStringLiteral("2013年5月7日14时3分27秒"));
    QCOMPARE(room.cell(2, col::Seconds), QStringLiteral("1"));
    QVERIFY(room.tables.isInUse(2));
    QCOMPARE(shownPicture(room.tables, 2), pictureCell(StatusPicture::MahjongInUse));
    QVERIFY(!room.tables.isInUse(1) && !room.tables.isInUse(3));
}

void TestTables::openFreeTableRefusesStalePick() {
    TestRoom room;
    room.add(2, billiardType());
    room.use(1, QStringLiteral("600"));
    // Picking a table already in use, as a list filled before it opened would, is refused: its 600
    // seconds stay, one message is shown, and the list is still cleared so the stale pick goes.
    const OpenOutcome outcome = openChosenTable(room.tables, TableType::Billiard, 1, room.clock, room.messages);
    QVERIFY(!outcome.started);
    QVERIFY(outcome.clearList);
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("600"));
    QCOMPARE(room.messages.shown().size(), 1);
    // Row 7 does not exist, so it opens nothing either.
    QVERIFY(!openChosenTable(room.tables, TableType::Billiard, 7, room.clock, room.messages).started); // gone
}

void TestTables::openTableByNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("opened");
    // Typed numbers are read like other numbers: a fraction is cut to its whole part and
    // full-width digits count.
    QTest::newRow("number") << "3" << 3;
    QTest::newRow("fraction truncated") << "2.9" << 2;
    QTest::newRow("full-width") << "１" << 1;
    // The header row 0, a negative number, a row past the last, text with no number, 1e400 and a
    // long paste all open nothing.
    QTest::newRow("header row") << "0" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("beyond the last") << "4" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("huge") << "1e400" << 0;
    QTest::newRow("long paste") << QString(10000, QLatin1Char('9')) << 0;
}

void TestTables::openTableByNumber() {
    QFETCH(QString, typed);
    QFETCH(int, opened);
    TestRoom room;
    room.add(2, billiardType());
    room.add(1, QStringLiteral("包间")); // neither type: mahjong pictures
    // The grid's bytes before the attempt, to show a refused number changed no row.
    const QByteArray header = room.tables.grid().toBytes();
    const OpenOutcome outcome = CallAsking(room.messages, nullptr, [&](const DeskAnswers& reply) {
        return openTypedTable(room.tables, typed, room.clock, room.messages, reply);
    });
    // started and clearNumber are both true only when a table opened.
    QCOMPARE(outcome.started, opened != 0);
    QCOMPARE(outcome.clearNumber, opened != 0);
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(room.tables.isInUse(r), r == opened);
    if (opened) {
        QVERIFY(room.messages.shown().isEmpty());
        // Table 3's type is neither one, so it gets the mahjong picture; tables 1 and 2 are
        // billiard.
        QCOMPARE(shownPicture(room.tables, opened),
                 pictureCell(opened == 3 ? StatusPicture::MahjongInUse : StatusPicture::BilliardInUse));
    } else {
        QCOMPARE(room.messages.shown().size(), 1);
        QVERIFY(room.messages.lastText().startsWith(QStringLiteral("没有序号为")));
        QCOMPARE(room.tables.grid().toBytes(), header); // nothing changed, the header row least of all
    }
}

void TestTables::openTableInUseAsksFirst() {
    TestRoom room;
    room.add(2, billiardType());
    // An empty number opens nothing and asks for one.
    QCOMPARE(CallAsking(room.messages, nullptr,
                        [&](const DeskAnswers& reply) {
                            return openTypedTable(room.tables, "", room.clock, room.messages, reply);
                        })
                 .started,
             false);
    QCOMPARE(room.messages.lastText(), QStringLiteral("请输入序号"));
    room.use(2, QStringLiteral("3600"));
    room.messages.clear();
    // Table 2 is already in use, so opening it again asks first, Yes or No with No as the default;
    // No keeps its 3600 seconds.
    room.messages.setNextAnswers({MessageButton::No});
    QVERIFY(!CallAsking(room.messages, nullptr, [&](const DeskAnswers& reply) {
                 return openTypedTable(room.tables, "2", room.clock, room.messages, reply);
             }).started);
    QCOMPARE(room.cell(2, col::Seconds), QStringLiteral("3600"));
    QCOMPARE(room.messages.shown().first().buttons, MessageButtons::YesNo);
    QCOMPARE(room.messages.shown().first().defaultButton, MessageButton::No);
    room.messages.setNextAnswers({MessageButton::Yes});
    // Yes opens it afresh, and its count restarts at 1.
    QVERIFY(CallAsking(room.messages, nullptr, [&](const DeskAnswers& reply) {
                return openTypedTable(room.tables, "2", room.clock, room.messages, reply);
            }).started);
    QCOMPARE(room.cell(2, col::Seconds), QStringLiteral("1"));
}

void TestTables::clockCountsOnlyTablesInUse() {
    TestRoom room;
    room.add(3, billiardType());
    // Table 1 is opened through the desk and starts at 1; table 3 is put in use with the
    // unreadable count "abc".
    room->asking(
        [&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply); });
    room.use(3, QStringLiteral("abc"));
    for (int tick = 0; tick < 60; ++tick)
        room.tick();
    // After 60 ticks table 1 reads 1 + 60 = 61, table 3 reads 0 + 60 = 60, and the free table 2
    // stays empty.
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("61"));
    QCOMPARE(room.cell(2, col::Seconds), QString());
    QCOMPARE(room.cell(3, col::Seconds), QStringLiteral("60"));
}

// Whatever a file left in a count, a tick adds its second to the number the text reads as, by the
// same rule as every other number of the program.
void TestTables::clockReadsEveryCount_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("after");
    // Each row gives the text a file left in the count and the text after one second is added.
    QTest::newRow("the clock's own") << u"59"_qs << u"60"_qs;
    QTest::newRow("leading zeros") << u"007"_qs << u"8"_qs;
    // Fifteen digits still add 1 exactly.
    QTest::newRow("15 digits") << u"999999999999999"_qs << u"1000000000000000"_qs;
    // Beyond what a double holds exactly the text reads as its nearest double.
    QTest::newRow("17 digits") << u"90071992547409931"_qs << u"90071992547409937"_qs; // read as ...936
    QTest::newRow("blank before") << u" 12"_qs << u"13"_qs;
    // Letters after the number are ignored.
    QTest::newRow("letters after") << u"12abc"_qs << u"13"_qs;
    QTest::newRow("full-width digits") << u"１２"_qs << u"13"_qs;
    // The fraction does not survive: 1.9 comes out as 2.
    QTest::newRow("a fraction") << u"1.9"_qs << u"2"_qs;
    // 1e3 reads as 1000, so the count becomes 1001.
    QTest::newRow("an exponent") << u"1e3"_qs << u"1001"_qs;
    QTest::newRow("negative") << u"-5"_qs << u"-4"_qs;
    // Text with no number reads as 0 and becomes 1.
    QTest::newRow("no number") << u"abc"_qs << u"1"_qs;
    // At the largest signed 64-bit value the count stays where it is.
    QTest::newRow("at the largest count") << u"9223372036854775807"_qs << u"9223372036854775807"_qs;
}

void TestTables::clockReadsEveryCount() {
    QFETCH(QString, seconds);
    QFETCH(QString, after);
    TestRoom room;
    room.add(1, billiardType());
    room.use(1, seconds);
    // Adds one second to each table in use.
    countSeconds(room.tables);
    QCOMPARE(room.cell(1, col::Seconds), after);
}

// Each tick counts the whole seconds the steady clock says have passed since the last one counted:
// a tick that comes late, or after a stall, catches up; ticks that come early or twice count
// nothing more; the wall clock set back or forward changes nothing.
void TestTables::clockCatchesUp() {
    TestRoom room;
    room.add(1, billiardType());
    room->ClockTick(); // before any opening the clock does not count
    room->asking(
        [&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(QStringLiteral("1"), reply); });
    // Opening a table starts the clock.
    QVERIFY(room->clockRunning());
    room->ClockTick(); // no time has passed
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("1"));
    room.clock.advanceMs(950); // a precise timer a little early: its second counts
    room->ClockTick();
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("2"));
    room.clock.advanceMs(1050); // ... and the next one a little late: no second twice, none lost
    room->ClockTick();
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("3"));
    room.clock.advanceMs(20'000); // the program stopped for 20 s: one tick brings the time back
    room->ClockTick();
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("23"));
    // The steady clock has moved 950 + 1050 + 20,000 = 22,000 ms since the opening, 22 whole
    // seconds, so 400 ms more still make 22 and the count stays at 1 + 22 = 23.
    room.clock.advanceMs(400);
    room->ClockTick();
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("23"));
    room.clock.set(room.clock.now().addSecs(-3600)); // the wall clock goes back an hour
    // One more second counts as one, 24, although the wall clock went back an hour.
    room.tick(1);
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("24"));
    // The wall clock a day ahead still adds only the one second that passed.
    room.clock.set(room.clock.now().addDays(1));
    room.tick(1);
    QCOMPARE(room.cell(1, col::Seconds), QStringLiteral("25"));
}

void TestTables::changeTableChecksInOrder() {
    TestRoom room;
    room.add(2, billiardType());
    room.use(1);
    // The type, then the source table, then the target are checked in that order; each failure
    // shows its message, and table 1 stays in use.
    QVERIFY(!moveGuestsToTable(room.tables, TableType::None, 1, 2, room.messages).moved);
    QVERIFY(!moveGuestsToTable(room.tables, TableType::Billiard, -1, 2, room.messages).moved);
    QVERIFY(!moveGuestsToTable(room.tables, TableType::Billiard, 1, -1, room.messages).moved);
    QCOMPARE(room.messages.shownTexts(), (QStringList{"请选择类型", "请选择现在用的台号", "请选择现在要换的台号"}));
    QVERIFY(room.tables.isInUse(1));
}

void TestTables::changeTableMovesTheUse() {
    TestRoom room;
    room.add(2, billiardType());
    // Table 3 is a mahjong 包间 at price 30 and rate 8.
    room.add(1, mahjongType(), QStringLiteral("包间"), QStringLiteral("30"), QStringLiteral("8"));
    room.use(1, QStringLiteral("1200"));
    // The goods names are stored as this text, leading 、 included, and must arrive at the target
    // unchanged.
    room.tables.grid().setCell(1, col::GoodsNames, QStringLiteral("、可乐、瓜子"));
    room.tables.grid().setCell(1, col::GoodsTotal, QStringLiteral("7.5"));
    // Across types: the lists showed the type chosen when each dropped down.
    const ChangeOutcome outcome = moveGuestsToTable(room.tables, TableType::Mahjong, 1, 3, room.messages);
    QVERIFY(outcome.moved && outcome.clearLists);
    QCOMPARE(room.cell(3, col::Start), QStringLiteral("2013年5月20日14时30分5秒"));
    QCOMPARE(room.cell(3, col::Seconds), QStringLiteral("1200"));
    QCOMPARE(room.cell(3, col::GoodsNames), QStringLiteral("、可乐、瓜子"));
    QCOMPARE(room.cell(3, col::GoodsTotal), QStringLiteral("7.5"));
    QCOMPARE(room.cell(3, col::Price), QStringLiteral("30")); // price and rate stay with their table
    QVERIFY(room.tables.isInUse(3));
    for (int c : {col::Start, col::Seconds, col::GoodsNames, col::GoodsTotal})
        QCOMPARE(room.cell(1, c), QString());
    QVERIFY(!room.tables.isInUse(1));
    QCOMPARE(shownPicture(room.tables, 1), pictureCell(StatusPicture::BilliardFree));
    QCOMPARE(shownPicture(room.tables, 3), pictureCell(StatusPicture::MahjongInUse));
    countSeconds(room.tables);
    // The moved count goes on from 1200 at the next second, 1201.
    QCOMPARE(room.cell(3, col::Seconds), QStringLiteral("1201"));
}

void TestTables::changeTableRefusesStalePicks_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Tables 1 and 4 are in use. Each pick is one a list filled earlier could still hold: a source
    // now free, a target now in use, the same table twice, or a row that no longer exists.
    QTest::newRow("source checked out since") << 2 << 3;
    QTest::newRow("target opened since") << 1 << 4;
    QTest::newRow("same table") << 1 << 1;
    QTest::newRow("target gone") << 1 << 9;
}

void TestTables::changeTableRefusesStalePicks() {
    QFETCH(int, from);
    QFETCH(int, to);
    TestRoom room;
    room.add(4, billiardType());
    room.use(1, QStringLiteral("500"));
    room.use(4, QStringLiteral("70"));
    const QByteArray before = room.tables.grid().toBytes();
    const ChangeOutcome outcome = moveGuestsToTable(room.tables, TableType::Billiard, from, to, room.messages);
    QVERIFY(!outcome.moved);
    // Even a refused move clears the lists, and the grid's bytes stay as before.
    QVERIFY(outcome.clearLists);
    QCOMPARE(room.messages.shown().size(), 1);
    QCOMPARE(room.tables.grid().toBytes(), before);
}

// What a table is may be changed in place only after a login, and the price and the rate of a table
// in use not at all (the session played so far would be charged anew), unless the register holds
// one that no checkout can charge by: that one is put right. The views ask before an editor opens
// (mayEditInPlace) and the edit is asked again as it lands.
void TestTables::editInPlace_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("row"); // table 2 is in use, table 3 free
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("held"); // the file's text in the cell, empty for its own
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: the edit lands
    const QString login = QStringLiteral("还没有登陆，请先在“设置”页登陆");
    // %1 appears twice and is filled with the field's caption.
    const QString inUse = QStringLiteral(
        "第2台（2号大厅）正在使用中，不能修改%1：已经用过的时间也会按新的%1计算。请先给这张台结账，再修改。");
    const QString priceRange = QStringLiteral("不对：请填0到100000之间的数，最多两位小数");
    // Before a login every edit, even of a name, gets the login message.
    QTest::newRow("name before a login") << false << 3 << int(col::Name) << ""
                                         << "3号包间" << login;
    QTest::newRow("price before a login") << false << 3 << int(col::Price) << ""
                                          << "1" << login;
    // The login check comes before the in-use check: a table in use before a login still gets the
    // login message.
    QTest::newRow("price of a table in use, before a login") << false << 2 << int(col::Price) << ""
                                                             << "1" << login;
    QTest::newRow("price of a free table") << true << 3 << int(col::Price) << ""
                                           << "25"
                                           << "";
    QTest::newRow("rate of a free table") << true << 3 << int(col::Rate) << ""
                                          << "8.5"
                                          << "";
    // The same range rules as adding tables hold for an edit in place.
    QTest::newRow("price 1e308") << true << 3 << int(col::Price) << ""
                                 << "1e308"
                                 << "单价/h“1e308”" + priceRange;
    QTest::newRow("price -20") << true << 3 << int(col::Price) << ""
                               << "-20"
                               << "单价/h“-20”" + priceRange;
    QTest::newRow("rate 50") << true << 3 << int(col::Rate) << ""
                             << "50"
                             << "折率“50”不对：请填0到10之间的数，最多两位小数（10就是100%）";
    QTest::newRow("price of a table in use") << true << 2 << int(col::Price) << ""
                                             << "1" << inUse.arg(u"单价/h");
    QTest::newRow("rate of a table in use") << true << 2 << int(col::Rate) << ""
                                            << "5" << inUse.arg(u"折率");
    // The name and type of a table in use may still change; only price and rate are held.
    QTest::newRow("name of a table in use") << true << 2 << int(col::Name) << ""
                                            << "2号包间"
                                            << "";
    QTest::newRow("type of a table in use") << true << 2 << int(col::Type) << "" << billiardType() << "";
    // The file left a price of 1e308, one no checkout can charge by, so it may be replaced by 20
    // while the table is in use.
    QTest::newRow("a price of a table in use that no bill can carry") << true << 2 << int(col::Price) << "1e308"
                                                                      << "20"
                                                                      << "";
    QTest::newRow("a rate of a table in use that no bill can carry") << true << 2 << int(col::Rate) << "-5"
                                                                     << "10"
                                                                     << "";
    // Replacing it with -1, also out of range, is refused with the range message.
    QTest::newRow("put right with another that no bill can carry") << true << 2 << int(col::Price) << "1e308"
                                                                   << "-1"
                                                                   << "单价/h“-1”" + priceRange;
}

void TestTables::editInPlace() {
    QFETCH(bool, loggedIn);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // NotOpened lets the file be written before the room opens.
    TestRoom room(TestRoom::NotOpened);
    // Four tables, with table 2 in use.
    QVERIFY(testing::writeRegisterFile(room.data, {4, {2}}));
    // When held is given, the cell is changed through a separate register and saved, so the room
    // loads the file's text rather than its own.
    if (!held.isEmpty()) {
        TableRegister file;
        QVERIFY(file.LoadRegister(room.data));
        file.grid().setCell(row, column, held);
        QVERIFY(file.SaveRegister(room.data));
    }
    QVERIFY(room->open());
    if (loggedIn)
        room.logIn();
    room.messages.clear();
    // The cell and the file before the edit, to show a refused edit changed neither.
    const QString old = room.cell(row, column);
    const QByteArray file = room.fileBytes(TableRegister::fileName());
    const bool accepted = message.isEmpty();
    // Before an editor opens: refused at once when the cell may not be changed now.
    const bool mayOpen = room->tableDesk().mayEditInPlace(row, column);
    // mayEditInPlace shows a message exactly when it refuses. It need not agree with accepted: a
    // cell that may be edited can still refuse the text typed.
    QCOMPARE(room.messages.shown().size(), mayOpen ? 0 : 1);
    room.messages.clear();
    GridStore& grid = room.tables.grid();
    // setData through the model is the edit as it lands; it returns whether the edit was taken.
    QCOMPARE(grid.setData(grid.index(row, column), typed), accepted);
    QCOMPARE(room.messages.shownTexts(), accepted ? QStringList() : QStringList{message});
    if (accepted) {
        QCOMPARE(room.cell(row, column), typed);
        // An accepted edit is written to the file at once.
        QVERIFY(room.fileBytes(TableRegister::fileName()) != file);
    } else {
        QCOMPARE(room.cell(row, column), old);
        // A refused edit leaves the file's bytes as they were.
        QCOMPARE(room.fileBytes(TableRegister::fileName()), file);
    }
    QVERIFY(room.tables.isInUse(2)); // an edit never touches a table's use
}

QTEST_APPLESS_MAIN(TestTables)
#include "test_tables.moc"
