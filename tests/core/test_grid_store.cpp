/*
 * Unit tests for GridStore, the table model, and for GridCursor, which holds a focused cell beside
 * it, written as Qt Test slots with data tables. Each test builds a grid from a Definition or from
 * bytes made by the test file builder. It then changes the grid through setCell, overrideCell and
 * row and column calls, and checks the cell texts, the model signals caught by QSignalSpy, and the
 * bytes from toBytes. Many checks compare toBytes before and after a call to show that a refusal
 * changed nothing, or compare two grids reached by different paths to show they end byte for byte
 * the same. The file tests save with saveGridFile and load again with loadGridFile and a
 * GridFileMemory, and read the grid's revision to tell whether a load rebuilt the grid.
 */
#include "common/cp936.h"
#include "common/text_rules.h"
#include "grid/grid_cursor.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"
#include "grid_file_builder.h"
#include "support/failing_writer.h"

#include <QDate>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <utility>
#include <vector>

using namespace cuemora;

namespace {

// A grid with one column of each kind the program relies on, under a header row:
// 0 plain text, 1 check box, 2 image, 3 number (two decimals), 4 money (two decimals).
enum Column { Plain, Check, Image, Number, Money, ColumnCount };

// Three rows by default: header row 0 and data rows 1 and 2, so row 3 is the first row outside,
// which the "row past the grid" case uses.
GridStore::Definition kindsDefinition(int rows = 3) {
    GridStore::Definition d;
    d.rows = rows;
    d.columns = ColumnCount;
    return d;
}

// Column Plain gets no kind entry and stays plain text. QVERIFY inside a void helper returns only
// from the helper, so a failure here is logged and the calling test goes on.
void giveKinds(GridStore& grid) {
    QVERIFY(grid.setColumnKind(Check, 5));
    QVERIFY(grid.setColumnKind(Image, 6));
    QVERIFY(grid.setColumnKind(Number, 2));
    QVERIFY(grid.setColumnKind(Money, 7));
}

// A grid whose number column keeps `decimals` decimals, as a file brings it.
void loadNumberColumn(GridStore& grid, int code, int decimals) {
    // Built from a file rather than with setColumnKind, because setColumnKind takes no decimals
    // count; numberColumns then writes to column 1.
    testgrid::GridFile f;
    f.rows = 3;
    f.columns = 2;
    f.kinds = {{1, code, {}, {}, 0, decimals}};
    f.cells = {{0, 0, QByteArray(80, 'h')}};
    QVERIFY(grid.loadFromBytes(f.bytes()));
}

// What happens to a grid, or to its file, between a save and the next load of that file.
enum class FileChange {
    // Nothing and NotRemembered leave grid and file as saved; the others change one of them, or
    // the path loaded, without changing the file's size or time of change.
    Nothing,
    GridCell,
    // The cells end as they were saved, but the grid has still been through a change.
    RowInAndOut,
    // Same-length bytes written through the same file, then its time of change set back to the
    // save's.
    RewrittenInPlace,
    // The file swapped for a new one with saveWholeFile, then its time of change set back.
    Replaced,
    FailedSave,
    OtherPath,
    // No GridFileMemory is passed to the save or to the loads.
    NotRemembered
};

// Every row's column-0 text, to see where rows went.
QStringList columnTexts(const GridStore& grid, int column = 0) {
    QStringList texts;
    // The list is as long as rowCount() at call time, so comparing it also checks the row count
    // after an insert or delete.
    for (int r = 0; r < grid.rowCount(); ++r)
        texts << grid.cellText(r, column);
    return texts;
}

} // namespace

// Each private slot is one test case; a slot named X_data fills the table that X reads with
// QFETCH, and X runs once per row of it.
class TestGridStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // As the row names show, kind 1 writes text, 5 a check mark and 6 a picture, and kind 2 is
    // refused.
    void setCell_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("after"); // getCell afterwards

        const QVariant text = QStringLiteral("桌球台");
        QTest::newRow("text") << 1 << int(Plain) << 1 << text << true << text;
        // The bytes are stored as given, not encoded again, and read back as the text the row
        // expects.
        QTest::newRow("CP936 bytes as they are")
            << 1 << int(Plain) << 1 << QVariant(QByteArray("\xd7\xc0")) << true << QVariant(QStringLiteral("桌"));
        // A text into a check-box data cell is refused, and the cell still reads as an unticked
        // false.
        QTest::newRow("text into a check-box cell") << 1 << int(Check) << 1 << text << false << QVariant(false);
        QTest::newRow("text into an image cell") << 1 << int(Image) << 1 << text << false << QVariant(QByteArray());
        // Row 0 is the header: it takes a caption even in check-box and image columns.
        QTest::newRow("caption of a check-box column") << 0 << int(Check) << 1 << QVariant(QStringLiteral("是否使用"))
                                                       << true << QVariant(QStringLiteral("是否使用"));
        QTest::newRow("caption of an image column")
            << 0 << int(Image) << 1 << QVariant(QStringLiteral("图片")) << true << QVariant(QStringLiteral("图片"));
        QTest::newRow("check mark") << 1 << int(Check) << 5 << QVariant(true) << true << QVariant(true);
        // A check mark takes only a boolean. A number, or the very word a ticked cell shows, is
        // refused.
        QTest::newRow("check mark from a number") << 1 << int(Check) << 5 << QVariant(1) << false << QVariant(false);
        QTest::newRow("check mark from text")
            << 1 << int(Check) << 5 << QVariant(QStringLiteral("真")) << false << QVariant(false);
        QTest::newRow("check mark in a text column")
            << 1 << int(Plain) << 5 << QVariant(true) << false << QVariant(QString());
        QTest::newRow("picture in a text column")
            << 1 << int(Plain) << 6 << QVariant(QByteArray("BM")) << false << QVariant(QString());
        QTest::newRow("kind 2") << 1 << int(Plain) << 2 << text << false << QVariant(QString());
        // Outside the grid getCell reads false, not an empty string, whatever the column.
        QTest::newRow("row past the grid") << 3 << int(Plain) << 1 << text << false << QVariant(false);
        QTest::newRow("negative row") << -1 << int(Plain) << 1 << text << false << QVariant(false);
        QTest::newRow("column past the grid") << 1 << int(ColumnCount) << 1 << text << false << QVariant(false);
        // A character outside CP936 makes the whole text refused, not shortened; getCell stays
        // empty.
        QTest::newRow("text CP936 cannot hold")
            << 1 << int(Plain) << 1 << QVariant(QStringLiteral("台😀")) << false << QVariant(QString());
        // An embedded NUL is refused in the same way, with the grid's bytes left as before.
        QTest::newRow("text with a NUL") << 1 << int(Plain) << 1 << QVariant(QString::fromLatin1("a\0b", 3)) << false
                                         << QVariant(QString());
        // A date or a null variant is not taken as text; numbersAsText lists the variant types
        // that are.
        QTest::newRow("a date") << 1 << int(Plain) << 1 << QVariant(QDate(2013, 5, 20)) << false << QVariant(QString());
        QTest::newRow("nothing") << 1 << int(Plain) << 1 << QVariant() << false << QVariant(QString());
    }

    // What each kind of setCell takes and refuses; a refusal changes nothing.
    void setCell() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QVariant, after);
        GridStore grid(kindsDefinition());
        giveKinds(grid);
        // Kept so that every refused row can show, through the saved bytes, that nothing in the
        // grid moved.
        const QByteArray before = grid.toBytes();
        QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
        QCOMPARE(grid.setCell(row, column, static_cast<CellKind>(kind), value), accepted);
        QCOMPARE(grid.getCell(row, column), after);
        // Exactly one dataChanged for an accepted write, none for a refusal.
        QCOMPARE(changes.size(), accepted ? 1 : 0);
        if (!accepted)
            QCOMPARE(grid.toBytes(), before);
    }

    // Single precision gets six significant digits and an exponent past them (1.5e7 gives
    // 1.5e+07); double gets thirteen (1/3 gives 0.3333333333333). Whole values drop their decimals
    // in both.
    void numbersAsText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QVariant(42) << "42";
        QTest::newRow("short") << QVariant::fromValue<short>(-7) << "-7";
        QTest::newRow("byte") << QVariant::fromValue<uchar>(200) << "200";
        QTest::newRow("unsigned") << QVariant(4000000000u) << "4000000000";
        QTest::newRow("64-bit") << QVariant(Q_INT64_C(1000000000000000)) << "1000000000000000";
        QTest::newRow("single precision") << QVariant(1.0f / 3) << "0.333333";
        QTest::newRow("single precision whole") << QVariant(30.0f) << "30";
        QTest::newRow("single precision large") << QVariant(1.5e7f) << "1.5e+07";
        QTest::newRow("double precision") << QVariant(1.0 / 3) << "0.3333333333333";
        QTest::newRow("double precision whole") << QVariant(30.0) << "30";
        // A boolean written as text takes the same word a ticked check-box cell shows.
        QTest::newRow("truth value") << QVariant(true) << "真";
    }

    void numbersAsText() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        GridStore grid(kindsDefinition());
        QVERIFY(grid.setCell(1, Plain, CellKind::Text, value));
        QCOMPARE(grid.getCell(1, Plain).toString(), text);
    }

    // The codes are those columnKindCode reports; 107 is the money code that setColumnKind gives
    // for kind 7.
    void numberColumns_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        // Extra decimals are rounded to the column's count: 3.14159 with two gives 3.14, and 2.6
        // with none gives 3.
        QTest::newRow("two decimals") << 102 << 2 << false << QVariant("3.14159") << true << "3.14";
        QTest::newRow("whole") << 102 << 2 << false << QVariant("7") << true << "7.00";
        // Full-width digits read as ASCII ones, and text after a leading number is dropped, so 12元
        // gives 12.00.
        QTest::newRow("full-width digits") << 102 << 2 << false << QVariant("１２") << true << "12.00";
        QTest::newRow("leading number") << 102 << 2 << false << QVariant("12元") << true << "12.00";
        QTest::newRow("negative") << 102 << 2 << false << QVariant("-3") << true << "-3.00";
        QTest::newRow("a number value") << 102 << 2 << false << QVariant(1.5) << true << "1.50";
        QTest::newRow("no decimals") << 102 << 0 << false << QVariant("2.6") << true << "3";
        QTest::newRow("nine decimals") << 102 << 9 << false << QVariant("1.5") << true << "1.500000000";
        // Decimals are held to 0 through 9: 12 acts as 9, and -2 as 0, so 1.4 gives 1.
        QTest::newRow("decimals held at nine") << 102 << 12 << false << QVariant("1") << true << "1.000000000";
        QTest::newRow("negative decimals held at none") << 102 << -2 << false << QVariant("1.4") << true << "1";
        QTest::newRow("empty") << 102 << 2 << false << QVariant("") << true << "";
        // Without showZero a zero shows as an empty cell; with it, a zero and even an empty input
        // show as 0.00.
        QTest::newRow("zero hidden") << 102 << 2 << false << QVariant("0") << true << "";
        QTest::newRow("zero shown") << 102 << 2 << true << QVariant("0") << true << "0.00";
        QTest::newRow("empty shown as zero") << 102 << 2 << true << QVariant("") << true << "0.00";
        QTest::newRow("zero number value") << 102 << 2 << false << QVariant(0) << true << "";
        // A zero typed with decimals is refused and the cell keeps "old", unlike the bare 0 three
        // rows up.
        QTest::newRow("zero with decimals") << 102 << 2 << false << QVariant("0.00") << false << "old";
        QTest::newRow("not a number") << 102 << 2 << false << QVariant("abc") << false << "old";
        QTest::newRow("money") << 107 << 2 << false << QVariant("36.5") << true << "36.50";
        // Money cells refuse text as number cells do; the old text stays.
        QTest::newRow("money refuses text") << 107 << 2 << false << QVariant("免费") << false << "old";
    }

    // Number and money columns keep their data cells as numbers with the column's decimals.
    void numberColumns() {
        QFETCH(int, code);
        QFETCH(int, decimals);
        QFETCH(bool, showZero);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        GridStore grid;
        loadNumberColumn(grid, code, decimals);
        // showZero is a control setting; it only decides how zero and empty inputs are shown.
        grid.setControlSettings({.showZero = showZero});
        // The old text and format are placed first, so a refusal can be seen keeping "old", and an
        // accepted write can be seen leaving the format alone.
        grid.overrideCell(1, 1, [](Cell& c) {
            c.text = "old";
            c.format = 0x25;
        });
        QCOMPARE(grid.setCell(1, 1, CellKind::Text, value), accepted);
        QCOMPARE(grid.cellText(1, 1), text);
        QCOMPARE(grid.cell(1, 1)->format, 0x25);             // the cell keeps its text format
        // The column's number rules apply to data rows only.
        QVERIFY(grid.setCell(0, 1, QStringLiteral("单价"))); // the header is free text
        QCOMPARE(grid.cellText(0, 1), QStringLiteral("单价"));
    }

    void setColumnKind() {
        GridStore grid(kindsDefinition());
        // Items set now are copied into a kind 4 entry when it is made; later kinds do not take
        // them.
        grid.setChoiceItems({"a", "b"});
        // Columns outside the grid and kinds 0 and 9 are refused and make no entry at all.
        QVERIFY(!grid.setColumnKind(ColumnCount, 1));
        QVERIFY(!grid.setColumnKind(-1, 1));
        QVERIFY(!grid.setColumnKind(0, 0));
        QVERIFY(!grid.setColumnKind(0, 9));
        QVERIFY(grid.columnKinds().isEmpty());
        QVERIFY(grid.setColumnKind(0, 4));
        QCOMPARE(grid.columnKinds()[0].items, (QList<QByteArray>{"a", "b"}));
        // A kind 3 entry comes with a date format in its textB.
        QVERIFY(grid.setColumnKind(1, 3));
        QCOMPARE(grid.columnKinds()[1].textB, QByteArray("%Y-%m-%d"));
        QVERIFY(grid.setColumnKind(0, 6)); // in place of the column's entry
        // Giving column 0 a new kind keeps two entries, not three, and drops the items of the kind
        // 4 entry.
        QCOMPARE(grid.columnKinds().size(), 2);
        QCOMPARE(grid.columnKinds()[0].code, 106);
        QCOMPARE(grid.columnKinds()[0].x, 201);
        QVERIFY(grid.columnKinds()[0].items.isEmpty());
        QVERIFY(grid.setColumnKind(2, 7));
        // A kind 7 entry carries the yen sign as CP936 bytes in its textA.
        QCOMPARE(grid.columnKinds()[2].textA, toCp936(QStringLiteral("￥")));
        QCOMPARE(grid.columnKindCode(2), 107);
        // A column with no entry reports code 0.
        QCOMPARE(grid.columnKindCode(3), 0);
    }

    // The cells of check-box and image columns read as what they hold; outside the grid they read
    // as false, or as no picture in an image column.
    void getCell() {
        GridStore grid(kindsDefinition());
        giveKinds(grid);
        QVERIFY(grid.setCell(0, Check, QStringLiteral("是否使用")));
        QVERIFY(grid.setChecked(0, Check, true)); // a header cell may carry a check mark too
        QCOMPARE(grid.getCell(0, Check), QVariant(QStringLiteral("是否使用")));
        QVERIFY(grid.isChecked(0, Check));
        // An unticked data cell reads false through getCell and the word for false through
        // cellText.
        QCOMPARE(grid.getCell(2, Check), QVariant(false));
        QCOMPARE(grid.cellText(2, Check), QStringLiteral("假"));
        QVERIFY(grid.setChecked(2, Check, true));
        QCOMPARE(grid.cellText(2, Check), QStringLiteral("真"));
        // A ticked cell counts as 1 for cellNumber.
        QCOMPARE(grid.cellNumber(2, Check), 1.0);
        QCOMPARE(grid.getCell(1, Image), QVariant(QByteArray()));
        // Row 9 is outside: an image column reads as no picture, a plain column as false.
        QCOMPARE(grid.getCell(9, Image), QVariant(QByteArray()));
        QCOMPARE(grid.getCell(9, Plain), QVariant(false));
        QCOMPARE(grid.getCell(1, Plain), QVariant(QString()));
        QVERIFY(grid.setCell(1, Plain, QStringLiteral("１５元")));
        // cellNumber reads full-width digits and ignores the text after the number, as the number
        // columns do.
        QCOMPARE(grid.cellNumber(1, Plain), 15.0);
        // cell() gives a null pointer outside the grid, while a cell never written reports
        // isDefault.
        QVERIFY(grid.cell(9, Plain) == nullptr);
        QVERIFY(grid.cell(1, Number)->isDefault());
    }

    // position -1 stands for an omitted position. A position inside the fixed rows, at the row
    // count or past it appends; "at" is where the new row lands.
    void insertRow_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("fixedRows");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("at");
        QTest::newRow("omitted: appended") << 3 << 1 << -1 << 3;
        QTest::newRow("into the header: appended") << 3 << 1 << 0 << 3;
        QTest::newRow("under the header") << 3 << 1 << 1 << 1;
        QTest::newRow("between data rows") << 4 << 1 << 2 << 2;
        QTest::newRow("at the row count: appended") << 3 << 1 << 3 << 3;
        QTest::newRow("past the end: appended") << 3 << 1 << 9 << 3;
        QTest::newRow("no fixed rows: on top") << 3 << 0 << 0 << 0;
        // With two fixed rows, position 1 is inside them, so the row is appended at 4.
        QTest::newRow("two fixed rows") << 4 << 2 << 1 << 4;
    }

    // A new row goes before the position, gets the heading and the height of row 0; the selection
    // goes, and the focus keeps its row and column numbers.
    void insertRow() {
        QFETCH(int, rows);
        QFETCH(int, fixedRows);
        QFETCH(int, position);
        QFETCH(int, at);
        GridStore::Definition d;
        d.rows = rows;
        d.columns = 2;
        d.fixedRows = fixedRows;
        // The height every new row must take from row 0.
        d.rowHeight = 30;
        GridStore grid(d);
        GridCursor cursor(grid);
        QStringList expected;
        for (int r = 0; r < rows; ++r) {
            grid.setCell(r, 0, QString::number(r));
            expected << QString::number(r);
        }
        expected.insert(at, QStringLiteral("新"));
        // Focus on (1,1) and a selected bit on (2,1) are set up to see what the insert does to
        // each.
        cursor.setCell(1, 1);
        grid.overrideCell(2, 1, [](Cell& c) { c.state = Cell::SelectedState; });
        QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
        QVERIFY(grid.insertRow(QStringLiteral("新"), position));
        QCOMPARE(columnTexts(grid), expected);
        QCOMPARE(grid.rowHeight(at), 30);
        // Focus keeps row 1 even when the row it sat on moved down, so it may then sit on the new
        // row.
        QCOMPARE(cursor.row(), 1);
        QCOMPARE(cursor.column(), 1);
        QCOMPARE(inserted.size(), 1);
        // The second argument of rowsInserted is the first new row.
        QCOMPARE(inserted[0][1].toInt(), at);
        // Every selected bit is cleared, wherever the row went in.
        for (int r = 0; r < grid.rowCount(); ++r)
            QCOMPARE(grid.cell(r, 1)->state, 0);
    }

    void appendRows_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("striped");
        QTest::newRow("under data rows") << 3 << 2 << false;
        QTest::newRow("under data rows, alternate lines") << 3 << 2 << true;
        // An empty grid: the first of the appended rows must also make the header and column that
        // insertIntoEmptyGrid shows.
        QTest::newRow("into an empty grid") << 0 << 0 << false;
    }

    // Many rows appended at once leave what as many insertRow() calls leave, told as one insertion;
    // a count of none is refused.
    void appendRows() {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, striped);
        GridStore::Definition d;
        d.rows = rows;
        d.columns = columns;
        // A fixed header row only when there are rows to hold one.
        d.fixedRows = rows > 0 ? 1 : 0;
        d.rowHeight = 30;
        GridStore once(d), oneByOne(d);
        // Both grids get the same texts, striping and selected bit, so only the way rows are added
        // differs.
        for (GridStore* grid : {&once, &oneByOne}) {
            for (int r = 0; r < rows; ++r)
                grid->setCell(r, 0, QString::number(r));
            if (striped)
                grid->setAlternateColouring({true, true, 0x00FFFF, 0xFFFFFF});
            grid->overrideCell(0, 0, [](Cell& c) { c.state = Cell::SelectedState; });
        }
        QSignalSpy inserted(&once, &QAbstractItemModel::rowsInserted);
        QVERIFY(once.appendRows(4));
        for (int k = 0; k < 4; ++k)
            QVERIFY(oneByOne.insertRow());
        QCOMPARE(once.rowCount(), rows + 4);
        // Identical bytes show that one batched append sizes, colours and clears the selection
        // exactly as four single inserts.
        QCOMPARE(once.toBytes(), oneByOne.toBytes());
        // Only grids that already have columns are checked for one rowsInserted; for three rows it
        // covers rows 3 to 6.
        if (columns > 0) {
            QCOMPARE(inserted.size(), 1);
            QCOMPARE(inserted[0][1].toInt(), rows);
            QCOMPARE(inserted[0][2].toInt(), rows + 3);
        }
        // Counts of 0 and -1 are refused and add no row.
        for (const int count : {0, -1})
            QVERIFY(!once.appendRows(count));
        QCOMPARE(once.rowCount(), rows + 4);
    }

    // An empty grid gets a fixed row and column and one column first.
    void insertIntoEmptyGrid() {
        GridStore::Definition d;
        d.rows = 0;
        d.columns = 0;
        d.fixedRows = 0;
        GridStore grid(d);
        QVERIFY(grid.insertRow(QStringLiteral("名称")));
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.columnCount(), 1);
        QCOMPARE(grid.fixedRowCount(), 1);
        QCOMPARE(grid.fixedColumnCount(), 1);
        // The first row gets height 24, as nothing in the empty definition sets one.
        QCOMPARE(grid.rowHeight(0), 24);
        QCOMPARE(grid.cellText(0, 0), QStringLiteral("名称"));
        QVERIFY(grid.insertRow());
        QCOMPARE(grid.rowCount(), 2);
        QVERIFY(!grid.insertRow(QStringLiteral("😀"))); // a heading CP936 cannot hold
        QCOMPARE(grid.rowCount(), 2);
    }

    // Focus keeps its row number but is pulled up to the new last row when that number falls off
    // the end (5 rows, focus 4, any row deleted: 4 rows, focus 3). It is cleared to -1 when only
    // fixed rows remain; deleting a fixed row lowers the fixed count.
    void deleteRow_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("fixedRows");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("focusAfter");
        QTest::addColumn<int>("fixedAfter");
        QTest::newRow("focused row: the next takes its place") << 5 << 1 << 2 << 2 << 2 << 1;
        QTest::newRow("last row focused and deleted: one up") << 5 << 1 << 4 << 4 << 3 << 1;
        QTest::newRow("last row focused, another deleted") << 5 << 1 << 4 << 1 << 3 << 1;
        QTest::newRow("focus above the deleted row") << 5 << 1 << 1 << 3 << 1 << 1;
        QTest::newRow("focus below the deleted row keeps its number") << 5 << 1 << 3 << 1 << 3 << 1;
        QTest::newRow("only data row") << 2 << 1 << 1 << 1 << -1 << 1;
        QTest::newRow("no focus") << 5 << 1 << -1 << 2 << -1 << 1;
        QTest::newRow("header deleted") << 5 << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("last row under two fixed rows") << 5 << 2 << 4 << 4 << 3 << 2;
        QTest::newRow("only data row under two fixed rows") << 3 << 2 << 2 << 2 << -1 << 2;
    }

    void deleteRow() {
        QFETCH(int, rows);
        QFETCH(int, fixedRows);
        QFETCH(int, focus);
        QFETCH(int, deleted);
        QFETCH(int, focusAfter);
        QFETCH(int, fixedAfter);
        GridStore::Definition d;
        d.rows = rows;
        d.columns = 2;
        d.fixedRows = fixedRows;
        GridStore grid(d);
        GridCursor cursor(grid);
        QStringList expected;
        for (int r = 0; r < rows; ++r) {
            grid.setCell(r, 0, QString::number(r));
            expected << QString::number(r);
        }
        expected.removeAt(deleted);
        // No focus is given as row -1 and column -1 together.
        cursor.setCell(focus, focus < 0 ? -1 : 1);
        QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
        QVERIFY(grid.deleteRow(deleted));
        QCOMPARE(columnTexts(grid), expected);
        QCOMPARE(cursor.row(), focusAfter);
        // A cleared focus clears its column too; a kept one keeps column 1.
        QCOMPARE(cursor.column(), focusAfter < 0 ? -1 : 1);
        QCOMPARE(grid.fixedRowCount(), fixedAfter);
        QCOMPARE(removed.size(), 1);
    }

    void deleteRowOutsideTheGrid() {
        GridStore grid(kindsDefinition());
        GridCursor cursor(grid);
        cursor.setCell(2, 0);
        // Row 3 is past the last row and -1 before the first; both are refused and the focus
        // stays.
        QVERIFY(!grid.deleteRow(3));
        QVERIFY(!grid.deleteRow(-1));
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(cursor.row(), 2);
    }

    // Setting the row or column count: rows (columns) past it go with what they held, every row
    // (column) gets the height (width) of every row (column); 0 or less is refused.
    void rowAndColumnCounts() {
        GridStore::Definition d;
        d.rows = 4;
        d.columns = 3;
        // Two fixed rows, so that shrinking to one row also shows the fixed count being lowered.
        d.fixedRows = 2;
        d.rowHeight = 30;
        GridStore grid(d);
        GridCursor cursor(grid);
        grid.setCell(3, 2, QStringLiteral("丢"));
        QVERIFY(grid.setColumnKind(2, 5));
        cursor.setCell(3, 1);
        QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
        QSignalSpy geometry(&grid, &GridStore::geometryChanged);
        // Refused counts send no modelReset.
        QVERIFY(!grid.setRowCount(0));
        QVERIFY(!grid.setColumnCount(-1));
        QCOMPARE(resets.size(), 0);
        // Shrinking to one row lowers the fixed count to 1 and clears the focus that sat on row 3.
        QVERIFY(grid.setRowCount(1));
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.fixedRowCount(), 1);
        QCOMPARE(cursor.row(), -1);
        // Rows that come back are new: the text once in (3,2) is gone.
        QVERIFY(grid.setRowCount(4));
        QVERIFY(grid.cell(3, 2)->isDefault());
        grid.setCell(1, 2, QStringLiteral("也丢"));
        // A column shrunk away and brought back loses its text and its kind entry.
        QVERIFY(grid.setColumnCount(2));
        QVERIFY(grid.setColumnCount(3));
        QVERIFY(grid.cell(1, 2)->isDefault());
        QCOMPARE(grid.columnKindCode(2), 0); // a column that comes back is plain text
        // One modelReset for each of the four accepted count changes.
        QCOMPARE(resets.size(), 4);
        QVERIFY(geometry.size() >= 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(grid.rowHeight(r), 30);
        QCOMPARE(grid.columnWidth(2), 60);
    }

    // Heights and widths set for every row or column are raised to grid-line width + 6; a single
    // column's width is set exactly.
    void sizes() {
        GridStore::Definition d;
        d.rows = 2;
        d.columns = 2;
        d.gridLineWidth = 2;
        GridStore grid(d);
        QSignalSpy geometry(&grid, &GridStore::geometryChanged);
        grid.setEveryRowHeight(3);
        QCOMPARE(grid.rowHeight(0), 8);
        QCOMPARE(grid.rowHeight(1), 8);
        // The height as set, 3, is kept, even though every row shows 8.
        QCOMPARE(grid.everyRowHeight(), 3);
        grid.setEveryColumnWidth(80);
        QCOMPARE(grid.columnWidth(1), 80);
        // A single column's width is not raised to the least width.
        grid.setColumnWidth(1, 2);
        QCOMPARE(grid.columnWidth(1), 2);
        // A negative width and a column outside the grid are ignored without a signal, so the
        // count stays at 3: every row's height, every column's width, and one column's width.
        grid.setColumnWidth(1, -1);
        grid.setColumnWidth(2, 50);
        QCOMPARE(grid.columnWidth(1), 2);
        QCOMPARE(geometry.size(), 3);
        // A grid-line width of 10 raises the height kept as 3 to 16 for the row added next.
        grid.setControlSettings({.gridLineWidth = 10});
        QVERIFY(grid.setRowCount(3));
        QCOMPARE(grid.rowHeight(2), 16);
        // Rows and columns outside the grid report size 0.
        QCOMPARE(grid.rowHeight(9), 0);
        QCOMPARE(grid.columnWidth(-1), 0);
    }

    // Setting 1 moves right and 2 moves down, each wrapping at the edge and staying put in the
    // last cell; 3 passes the key on and reports it unused, and 0 uses the key without moving.
    void pressEnter_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("used");
        QTest::addColumn<int>("rowAfter");
        QTest::addColumn<int>("columnAfter");
        QTest::newRow("right") << 1 << 1 << 1 << true << 1 << 2;
        // Past the last column the focus goes to the next row, at column 1, the first after the
        // one fixed column.
        QTest::newRow("right from the last column") << 1 << 1 << 2 << true << 2 << 1;
        QTest::newRow("right in the last cell") << 1 << 2 << 2 << true << 2 << 2;
        QTest::newRow("down") << 2 << 1 << 1 << true << 2 << 1;
        // Past the last row the focus goes to the next column, at row 1, the first data row.
        QTest::newRow("down from the last row") << 2 << 2 << 1 << true << 1 << 2;
        QTest::newRow("down in the last cell") << 2 << 2 << 2 << true << 2 << 2;
        QTest::newRow("passed on") << 3 << 1 << 1 << false << 1 << 1;
        QTest::newRow("nothing") << 0 << 1 << 1 << true << 1 << 1;
        QTest::newRow("right without focus") << 1 << -1 << -1 << true << -1 << -1;
    }

    void pressEnter() {
        QFETCH(int, setting);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, used);
        QFETCH(int, rowAfter);
        QFETCH(int, columnAfter);
        GridStore::Definition d;
        d.rows = 3;
        d.columns = 3;
        d.fixedColumns = 1;
        GridStore grid(d);
        GridCursor cursor(grid);
        cursor.setEnterKeySetting(setting);
        cursor.setEnterKeySetting(7); // not a setting: ignored
        QCOMPARE(cursor.enterKeySetting(), setting);
        cursor.setCell(row, column);
        QSignalSpy focus(&cursor, &GridCursor::moved);
        QCOMPARE(cursor.pressEnter(), used);
        QCOMPARE(cursor.row(), rowAfter);
        QCOMPARE(cursor.column(), columnAfter);
        // moved is sent only when the focus cell changed.
        QCOMPARE(focus.size(), rowAfter == row && columnAfter == column ? 0 : 1);
    }

    // Alternate-line colouring colours every data cell by its line, again after every insert and
    // delete; the file holds those colours for the cells that hold something, and nothing for the
    // empty ones, so that a vast empty grid costs nothing to colour or to save.
    void alternateLines() {
        GridStore::Definition d;
        d.rows = 4;
        d.columns = 3;
        d.fixedColumns = 1;
        GridStore grid(d);
        // An own background on (2,2), to see the line colour take its place.
        grid.overrideCell(2, 2, [](Cell& c) { c.background = 0x0000FF; });
        for (int r = 0; r < 4; ++r)
            grid.setCell(r, 1, QStringLiteral("行%1").arg(r));
        grid.setCell(3, 0, QStringLiteral("固定列"));
        // With these settings data rows are coloured by their number: odd rows take the first
        // colour and even rows the second.
        grid.setAlternateColouring({true, true, 0x00FFFF, 0xFF00FF});
        const auto colour = [&](int r, int c) { return grid.data(grid.index(r, c), GridStore::BackgroundRgbRole); };
        QCOMPARE(colour(1, 1), QVariant(0x00FFFFu));
        QCOMPARE(colour(2, 2), QVariant(0xFF00FFu));
        // The header row and the fixed column are not coloured.
        QCOMPARE(colour(0, 1), QVariant());
        QCOMPARE(colour(1, 0), QVariant());
        // cellAt shows the line colour even on an empty cell.
        QCOMPARE(grid.cellAt(3, 2).background, 0x00FFFFu);
        // Inserting at 1 and appending renumbers the rows, and they are coloured again by their
        // new numbers: row 5 takes the odd colour and row 4 the even one.
        QVERIFY(grid.insertRow(QString(), 1));
        QVERIFY(grid.insertRow());
        QCOMPARE(colour(5, 1), QVariant(0x00FFFFu));
        QCOMPARE(colour(4, 2), QVariant(0xFF00FFu));
        QVERIFY(grid.cell(2, 2)->isDefault()); // the line colour took the place of its own
        const QByteArray bytes = grid.toBytes();
        QCOMPARE(testgrid::peek(bytes, testgrid::at::backgrounds), 3); // rows 2, 3 and 4 of column 1
        GridStore back;
        QVERIFY(back.loadFromBytes(bytes));
        // Rows 2 and 4 are even and take the second colour; row 3 is odd and takes the first.
        QCOMPARE(back.cell(2, 1)->background, 0xFF00FFu);
        QCOMPARE(back.cell(3, 1)->background, 0x00FFFFu);
        QCOMPARE(back.cell(4, 1)->background, 0xFF00FFu);
        // Row 5 holds nothing, so the file kept no colour for it, and it loads as a default cell.
        QVERIFY(back.cell(5, 1)->isDefault());
        QCOMPARE(back.cell(4, 0)->text, toCp936(QStringLiteral("固定列")));
        QCOMPARE(back.cell(4, 0)->background, kDefaultColour); // a fixed column keeps its own
        // Loaded and saved again, the bytes are unchanged.
        QCOMPARE(back.toBytes(), bytes);

        // With the first flag off the line colours are taken away, and the cell's own colour does
        // not come back.
        grid.setAlternateColouring({false, true, 0x00FFFF, 0xFF00FF});
        QCOMPARE(colour(5, 1), QVariant());
        QVERIFY(grid.cell(2, 2)->isDefault());
        // With the second flag off the colours go by column: column 1 takes the first colour,
        // column 2 the second.
        grid.setAlternateColouring({true, false, 0x111111, 0x222222});
        QCOMPARE(colour(1, 1), QVariant(0x111111u));
        QCOMPARE(colour(1, 2), QVariant(0x222222u));
    }

    // The model shows one row per grid row, header included.
    void modelRoles() {
        GridStore grid(kindsDefinition());
        giveKinds(grid);
        grid.setCell(0, Check, QStringLiteral("是否使用"));
        grid.setCell(1, Plain, QStringLiteral("红茶"));
        grid.setChecked(1, Check, true);
        grid.overrideCell(1, Plain, [](Cell& c) {
            c.foreground = 0x0000FF;
            c.format = 0x25;
        });
        const auto data = [&](int r, int c, int role) { return grid.data(grid.index(r, c), role); };
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.columnCount(), int(ColumnCount));
        // A flat table: no index has children.
        QCOMPARE(grid.rowCount(grid.index(0, 0)), 0);
        QCOMPARE(data(1, Plain, Qt::DisplayRole), QVariant(QStringLiteral("红茶")));
        QCOMPARE(data(1, Plain, Qt::EditRole), QVariant(QStringLiteral("红茶")));
        QCOMPARE(data(1, Plain, GridStore::ForegroundRgbRole), QVariant(0x0000FFu));
        // A cell with no background of its own gives no background value.
        QCOMPARE(data(1, Plain, GridStore::BackgroundRgbRole), QVariant());
        QCOMPARE(data(1, Plain, GridStore::FormatRole), QVariant(0x25));
        QCOMPARE(data(1, Plain, Qt::CheckStateRole), QVariant());
        QCOMPARE(data(1, Check, Qt::CheckStateRole), QVariant(Qt::Checked));
        QCOMPARE(data(2, Check, Qt::CheckStateRole), QVariant(Qt::Unchecked));
        // A check-box data cell shows no text, only its check state; the header cell shows its
        // caption and no check state.
        QCOMPARE(data(1, Check, Qt::DisplayRole), QVariant());
        QCOMPARE(data(0, Check, Qt::DisplayRole), QVariant(QStringLiteral("是否使用")));
        QCOMPARE(data(0, Check, Qt::CheckStateRole), QVariant());
        // An empty image cell gives no picture value.
        QCOMPARE(data(1, Image, GridStore::PictureRole), QVariant());
        QCOMPARE(data(9, Plain, Qt::DisplayRole), QVariant());
    }

    void modelFlagsAndEdits() {
        GridStore grid(kindsDefinition());
        giveKinds(grid);
        const auto flags = [&](int r, int c) { return grid.flags(grid.index(r, c)); };
        // By default cells are only enabled.
        QCOMPARE(flags(1, Plain), Qt::ItemIsEnabled);
        grid.setLookSetting(5, 1);
        grid.setLookSetting(7, 1);
        // Once look settings 5 and 7 are 1, text cells are editable.
        QCOMPARE(flags(1, Plain), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        // Check-box cells become checkable rather than editable; image and header cells are
        // selectable only.
        QCOMPARE(flags(1, Check), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        QCOMPARE(flags(1, Image), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QCOMPARE(flags(0, Check), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid.overrideCell(2, Plain, [](Cell& c) { c.state = Cell::ReadOnlyState; });
        // The read-only state bit takes away editing from that cell alone.
        QCOMPARE(flags(2, Plain), Qt::ItemIsEnabled | Qt::ItemIsSelectable);

        // An edit through setData follows the column's number rules: a full-width 8 is kept as
        // 8.00, and a non-digit is refused.
        QVERIFY(grid.setData(grid.index(1, Number), QStringLiteral("８"), Qt::EditRole));
        QCOMPARE(grid.cellText(1, Number), QStringLiteral("8.00"));
        QVERIFY(!grid.setData(grid.index(1, Number), QStringLiteral("八"), Qt::EditRole));
        QVERIFY(grid.setData(grid.index(1, Check), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(grid.isChecked(1, Check));
        QVERIFY(grid.setData(grid.index(1, Check), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!grid.isChecked(1, Check));
        // A check state is refused on a plain column, as is any role besides edit and check state.
        QVERIFY(!grid.setData(grid.index(1, Plain), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!grid.setData(grid.index(1, Plain), QStringLiteral("x"), Qt::ToolTipRole));
    }

    // The register's clock rewrites the seconds of every table in use each second: each of those
    // writes tells the views about its one cell, and nothing more.
    void everySecondOneChangePerCell() {
        GridStore::Definition d;
        // A thousand data rows under a header; column 6 plays the seconds column.
        d.rows = 1001;
        d.columns = 11;
        GridStore grid(d);
        QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&grid, &QAbstractItemModel::layoutChanged);
        for (int second = 1; second <= 3; ++second) {
            for (int r = 1; r <= 1000; ++r)
                QVERIFY(grid.setCell(r, 6, integerToText(second)));
        }
        QCOMPARE(changes.size(), 3000);
        // Change 1234 falls in the second pass (changes 1000 to 1999), 234 writes in; rows start
        // at 1, so it is row 235.
        QCOMPARE(changes[1234][0].value<QModelIndex>(), grid.index(235, 6));
        QCOMPARE(changes[1234][1].value<QModelIndex>(), grid.index(235, 6));
        // No reset or layout change: the views hear only of single cells.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        QVERIFY(grid.setCell(5, 6, QStringLiteral("3"))); // the same text again: nothing to tell
        QCOMPARE(changes.size(), 3000);
    }

    // Inside a batch the changed cells are told as one range when the last batch ends, as the
    // clock's count of every table in use is; a row put in meanwhile first tells what was gathered
    // before the rows moved.
    void batchTellsOneRange() {
        GridStore::Definition d;
        d.rows = 1001;
        d.columns = 11;
        GridStore grid(d);
        QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
        const auto range = [&changes](int k) {
            return std::pair(changes[k][0].value<QModelIndex>(), changes[k][1].value<QModelIndex>());
        };
        {
            // Batches nest: the inner ones end each loop pass, but nothing is sent until the outer
            // one ends.
            const GridStore::Batch outer(grid);
            for (int r = 1; r <= 1000; r += 3) {
                const GridStore::Batch inner(grid);
                QVERIFY(grid.setCellBytes(r, 6, "7"));
            }
            QVERIFY(grid.setCell(499, 6, QStringLiteral("7"))); // the same text again: no change
            QCOMPARE(changes.size(), 0);
        }
        QCOMPARE(changes.size(), 1);
        // Writes to rows 1, 4 and so on up to 1000 are joined into one range over column 6, rows 1
        // to 1000.
        QCOMPARE(range(0), std::pair(grid.index(1, 6), grid.index(1000, 6)));
        {
            const GridStore::Batch batch(grid);
            QVERIFY(grid.setCell(5, 2, QStringLiteral("甲")));
            // The insert first sends what was gathered before it, the write to (5,2), so the count
            // reaches 2 before the rows move.
            QVERIFY(grid.insertRow(QStringLiteral("新"), 3));
            QCOMPARE(changes.size(), 2);
            QVERIFY(grid.setCell(8, 4, QStringLiteral("乙")));
            // A NUL makes the write refused, and a refused write adds nothing to the range.
            QVERIFY(!grid.setCellBytes(8, 5, QByteArrayView("a\0b", 3))); // refused: nothing to tell
        }
        QCOMPARE(changes.size(), 3);
        // The gathered change is told at (5,2), where the cell was before the insert moved it
        // down.
        QCOMPARE(range(1), std::pair(grid.index(5, 2), grid.index(5, 2)));
        QCOMPARE(range(2), std::pair(grid.index(8, 4), grid.index(8, 4)));
        QCOMPARE(grid.cellText(6, 2), QStringLiteral("甲")); // moved down with its row
        { const GridStore::Batch nothing(grid); }
        QCOMPARE(changes.size(), 3);
    }

    // A column's texts rewritten in one pass hold what the single writes would have left, by the
    // same rules, in every column kind, and the views hear of it once.
    void rewriteTextsAsSingleWrites_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("plain texts") << int(Plain);
        QTest::newRow("numbers") << int(Number);
        QTest::newRow("ticks") << int(Check);
    }

    void rewriteTextsAsSingleWrites() {
        QFETCH(int, column);
        GridStore rewritten(kindsDefinition(40));
        giveKinds(rewritten);
        for (int r = 1; r < 40; ++r) {
            if (r % 4 != 0)
                rewritten.setCellBytes(r, column, QByteArray::number(r * 37)); // a tick column takes none
        }
        const QByteArray firstRow = rewritten.cellBytes(1, column).toByteArray();
        // Loaded from the other grid's bytes, so both grids start out identical.
        GridStore single(kindsDefinition(40));
        QVERIFY(single.loadFromBytes(rewritten.toBytes()));
        // 70000 bytes, long enough to be refused as too long.
        const QByteArray tooLong(70000, 'x');
        // Longer, shorter, emptied, from nothing, refused (a NUL, too long), left, the same again,
        // and the text of another row of the grid itself.
        auto next = [&](const GridStore& grid, int row, QByteArrayView text) -> std::optional<QByteArrayView> {
            // The row number picks what is done with it, so each case appears on several rows.
            switch (row % 9) {
            case 0:
                return QByteArrayView("12345678901234567890");
            case 1:
                // The first byte only, or nothing when the text is empty.
                return text.first(qMin<qsizetype>(1, text.size()));
            case 2:
                return QByteArrayView();
            case 3:
                return QByteArrayView("a\0b", 3);
            case 4:
                return QByteArrayView(tooLong);
            case 5:
                // No value means the cell is left as it is.
                return std::nullopt;
            case 6:
                return text;
            case 7:
                // The row above is read from the grid being changed. For the two grids to match,
                // the pass must show that row as already rewritten.
                return grid.cellBytes(row - 1, column);
            default:
                return QByteArrayView("9");
            }
        };
        QSignalSpy changes(&rewritten, &QAbstractItemModel::dataChanged);
        // The pass starts at row 2; row 1 must come out untouched.
        rewritten.rewriteTexts(column, 2, [&](int row, QByteArrayView text) { return next(rewritten, row, text); });
        QCOMPARE(changes.size(), column == Check ? 0 : 1); // a tick column takes no text
        if (!changes.isEmpty())
            QCOMPARE(changes[0][0].value<QModelIndex>().row(), 2);
        for (int r = 2; r < 40; ++r) {
            // The same changes as single writes, in row order; an empty optional skips the row.
            if (const std::optional<QByteArrayView> text = next(single, r, single.cellBytes(r, column)))
                single.setCellBytes(r, column, *text);
        }
        QCOMPARE(rewritten.toBytes(), single.toBytes());
        QCOMPARE(rewritten.cellBytes(1, column), firstRow); // above the first row given
    }

    // A text given as a view into the grid's own texts, while they grow and move to make room.
    void textFromItsOwnCells() {
        GridStore grid({.rows = 300, .columns = 2});
        QVERIFY(grid.setCell(1, 0, QStringLiteral("台")));
        for (int r = 2; r < 300; ++r) {
            // Column 1 is given a view into the column-0 bytes of the row above, while the grid
            // may grow its storage during the write.
            QVERIFY(grid.setCellBytes(r, 1, grid.cellBytes(r - 1, 0)));
            // Column 0 gets the column-1 text with r % 7 + 1 x's added: row 2 gets 台 plus three
            // x's, and row 3 gets those bytes plus four more.
            QVERIFY(grid.setCellBytes(r, 0, grid.cellBytes(r, 1).toByteArray() + QByteArray(r % 7 + 1, 'x')));
            // A view into the cell's own bytes, cut to its first two: the two CP936 bytes of 台.
            QVERIFY(grid.setCellBytes(r, 1, grid.cellBytes(r, 1).first(2))); // shorter, in its place
        }
        QByteArray expected = toCp936(QStringLiteral("台"));
        for (int r = 2; r < 300; ++r) {
            QCOMPARE(grid.cellText(r, 1), QStringLiteral("台"));
            expected += QByteArray(r % 7 + 1, 'x');
            QCOMPARE(grid.cellBytes(r, 0), expected);
        }
    }

    // A long day's changes to a loaded grid: texts set and emptied, attributes given and taken
    // back, rows put in and taken out, as many times as make the grid pack its cells and texts
    // and let go of the file's bytes. It holds exactly what was last set, and saves that.
    void longChurnKeepsEveryCell() {
        constexpr int kColumns = 4;
        testgrid::GridFile f;
        f.rows = 1501;
        f.columns = kColumns;
        std::vector<std::array<QByteArray, kColumns>> texts(f.rows);
        // 9 is the margin every cell starts with; the Margin list then sets (7,1) to 4.
        std::vector<std::array<int, kColumns>> margins(f.rows, {9, 9, 9, 9});
        for (int r = 1; r < f.rows; ++r) {
            // Column 3 starts empty, so only texts set later ever fill it.
            texts[r] = {"T" + QByteArray::number(r), QByteArray::number(r % 17), "x", {}};
            for (int c = 0; c < 3; ++c)
                f.cells.append({r, c, texts[r][c]});
        }
        f.lists[testgrid::Margin] = {{7, 1, 4}};
        margins[7][1] = 4;
        GridStore grid;
        QVERIFY(grid.loadFromBytes(f.bytes()));

        // A fixed seed, so every run takes the same 30000 steps.
        QRandomGenerator random(15);
        for (int step = 0; step < 30000; ++step) {
            const int rows = grid.rowCount();
            // Row 0 is never chosen, so the header is not touched.
            const int r = 1 + int(random.bounded(rows - 1));
            const int c = int(random.bounded(kColumns));
            // 0 inserts (1 in 20), 1 deletes while more than two rows remain, up to 3 sets a
            // margin, 4 empties a text, and the rest write a random text.
            const quint32 what = random.bounded(20);
            if (what == 0) {
                const QByteArray heading = "H" + QByteArray::number(step);
                QVERIFY(grid.insertRow(QString::fromLatin1(heading), r));
                texts.insert(texts.begin() + r, {heading, {}, {}, {}});
                margins.insert(margins.begin() + r, {9, 9, 9, 9});
            } else if (what == 1 && rows > 2) {
                QVERIFY(grid.deleteRow(r));
                texts.erase(texts.begin() + r);
                margins.erase(margins.begin() + r);
            } else if (what <= 3) {
                // The margin goes back to the starting 9 a third of the time, so attributes are
                // also taken away, not only given.
                const int margin = int(random.bounded(3)) == 0 ? 9 : int(random.bounded(20));
                QVERIFY(grid.overrideCell(r, c, [margin](Cell& cell) { cell.margin = margin; }));
                margins[r][c] = margin;
            } else {
                // Each column writes its own letter, so a text in the wrong column would be seen.
                const QByteArray text = what == 4 ? QByteArray() : QByteArray(int(random.bounded(40)), char('a' + c));
                QVERIFY(grid.setCellBytes(r, c, text));
                texts[r][c] = text;
            }
        }
        // Every cell is compared with the lists kept beside the grid, both its bytes and its
        // margin.
        const auto holdsTheModel = [&](const GridStore& g) {
            if (g.rowCount() != int(texts.size()))
                return false;
            for (int r = 0; r < g.rowCount(); ++r) {
                for (int c = 0; c < kColumns; ++c) {
                    if (g.cellBytes(r, c) != texts[r][c] || g.cell(r, c)->margin != margins[r][c])
                        return false;
                }
            }
            return true;
        };
        QVERIFY(holdsTheModel(grid));
        const QByteArray saved = grid.toBytes();
        GridStore back;
        QVERIFY(back.loadFromBytes(saved));
        QVERIFY(holdsTheModel(back));
        // The bytes survive a load and save unchanged.
        QCOMPARE(back.toBytes(), saved);
    }

    void remembersItsFile_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("builtAnew");
        QTest::addColumn<QString>("shown"); // the text of cell (1, 0) after the load
        QTest::newRow("nothing") << int(FileChange::Nothing) << false << "甲甲";
        QTest::newRow("a cell of the grid") << int(FileChange::GridCell) << true << "甲甲";
        QTest::newRow("a row added and taken away") << int(FileChange::RowInAndOut) << true << "甲甲";
        // The size and the time of change are the same as at the save, so only the contents can
        // show the change.
        QTest::newRow("the file rewritten in place, same size and time")
            << int(FileChange::RewrittenInPlace) << true << "乙乙";
        QTest::newRow("the file replaced, same size and time") << int(FileChange::Replaced) << true << "乙乙";
        QTest::newRow("a save that failed") << int(FileChange::FailedSave) << true << "甲甲";
        QTest::newRow("another file of the same bytes") << int(FileChange::OtherPath) << true << "甲甲";
        QTest::newRow("a grid that does not remember") << int(FileChange::NotRemembered) << true << "甲甲";
    }

    // A grid that remembers its file builds nothing when it loads that file again while neither has
    // changed (its revision stays), and reads the file anew whenever either may have, even when its
    // size and time of change say nothing.
    void remembersItsFile() {
        QFETCH(int, change);
        QFETCH(bool, builtAnew);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("2013年5月20日收入统计"));
        GridStore grid(kindsDefinition(40)); // a file of 40 rows is long enough to be read
        GridFileMemory memory;
        // A null memory makes the save and every load work without remembering anything.
        GridFileMemory* remembered = change != int(FileChange::NotRemembered) ? &memory : nullptr;
        QVERIFY(grid.setCell(1, Plain, QStringLiteral("甲甲")));
        QVERIFY(saveGridFile(grid, path, nullptr, diskWriter(), remembered));
        // Kept so that keepTime can put the time of change back after the file is rewritten.
        const QDateTime savedAt = QFileInfo(path).lastModified();
        // The same grid with another text of the same length: a file of the same size.
        GridStore other(kindsDefinition(40));
        QVERIFY(other.setCell(1, Plain, QStringLiteral("乙乙")));
        const QByteArray otherBytes = other.toBytes();
        QString loaded = path;
        // Sets the file's time of change back to the save's, so that only its contents differ.
        auto keepTime = [&] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly) && file.setFileTime(savedAt, QFileDevice::FileModificationTime));
        };
        switch (FileChange(change)) {
        case FileChange::GridCell:
            // The file still holds the saved text, so the load shows it again, but it must rebuild
            // the grid to do so.
            QVERIFY(grid.setCell(1, Plain, QStringLiteral("丙")));
            break;
        case FileChange::RowInAndOut:
            // The cells end as saved, but the grid has changed in between, so the load rebuilds
            // it.
            QVERIFY(grid.insertRow(QString(), 1) && grid.deleteRow(1));
            break;
        case FileChange::RewrittenInPlace: {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(otherBytes) == otherBytes.size());
            file.close();
            keepTime();
            break;
        }
        case FileChange::Replaced:
            // The whole file is replaced, then given the save's time of change.
            QVERIFY(saveWholeFile(path, otherBytes));
            keepTime();
            break;
        case FileChange::FailedSave: {
            FailingWriter full;
            full.failAfter(100);
            // The failed save leaves the file holding the saved text, but the memory must forget
            // it.
            QVERIFY(!saveGridFile(grid, path, nullptr, full, remembered));
            break;
        }
        case FileChange::OtherPath:
            loaded = dir.filePath(QStringLiteral("copy"));
            // A copy with the same bytes at another path is not the file the grid remembers.
            QVERIFY(QFile::copy(path, loaded));
            break;
        case FileChange::Nothing:
        case FileChange::NotRemembered:
            break;
        }
        // Every case keeps the time of change, so no result can rest on it.
        QCOMPARE(QFileInfo(path).lastModified(), savedAt);
        const quint64 before = grid.revision();
        QString why;
        QVERIFY2(loadGridFile(grid, loaded, &why, remembered), qPrintable(why));
        // The revision tells whether the load built the grid anew.
        QCOMPARE(grid.revision() != before, builtAnew);
        QCOMPARE(grid.cellText(1, Plain), shown);
        QCOMPARE(grid.loadedVersion(), 6);
        QVERIFY(grid.errorString().isEmpty());
        QVERIFY(why.isEmpty());
        // Loaded or not, the grid is now the file's again: the next load builds nothing.
        if (change != int(FileChange::NotRemembered)) {
            const quint64 after = grid.revision();
            QVERIFY(loadGridFile(grid, loaded, nullptr, remembered));
            QCOMPARE(grid.revision(), after);
        }
    }

    // The selection is a state bit of cells: clearSelection and look setting 7 clear it.
    void selection() {
        GridStore grid(kindsDefinition());
        grid.overrideCell(1, 1, [](Cell& c) { c.state = Cell::SelectedState; });
        grid.overrideCell(2, 1, [](Cell& c) { c.state = Cell::SelectedState | Cell::ReadOnlyState; });
        // clearSelection takes away only the selected bit; the read-only bit of (2,1) stays.
        grid.clearSelection();
        QVERIFY(grid.cell(1, 1)->isDefault());
        QCOMPARE(grid.cell(2, 1)->state, Cell::ReadOnlyState);
        grid.overrideCell(1, 1, [](Cell& c) { c.state = Cell::SelectedState; });
        // Look setting 7 set to 0 also clears the selected bit.
        grid.setLookSetting(7, 0);
        QCOMPARE(grid.cell(1, 1)->state, 0);
        // Row 3 is outside the grid, so overrideCell is refused.
        QVERIFY(!grid.overrideCell(3, 0, [](Cell& c) { c.state = 1; }));
    }

    void focus() {
        GridStore grid(kindsDefinition());
        GridCursor cursor(grid);
        QSignalSpy focus(&cursor, &GridCursor::moved);
        cursor.setCell(2, 3);
        QCOMPARE(cursor.row(), 2);
        QCOMPARE(cursor.column(), 3);
        // The same cell again sends no moved signal.
        cursor.setCell(2, 3);
        cursor.setCell(3, 0); // outside the grid: no focus
        QCOMPARE(cursor.row(), -1);
        QCOMPARE(cursor.column(), -1);
        // Two signals: the first move, and the clearing by the cell outside.
        QCOMPARE(focus.size(), 2);
        // The cleared focus is told as row -1.
        QCOMPARE(focus[1][0].toInt(), -1);
    }

    // A reset empties every cell and brings back the definition's settings, including the ones
    // set as properties since.
    void resetGrid() {
        GridStore::Definition d = kindsDefinition();
        d.look.look1 = 3;
        GridStore grid(d);
        GridCursor cursor(grid);
        giveKinds(grid);
        // Changed after construction; the reset must keep these, as it keeps the look setting from
        // the definition.
        grid.setFixedColumnCount(1);
        grid.setDefaultForeground(0x00FF00);
        grid.setCell(1, Plain, QStringLiteral("红茶"));
        grid.setChecked(1, Check, true);
        cursor.setCell(1, 1);
        // Column kinds and cells are not in the definition, so the reset empties them, and the
        // focus is cleared.
        grid.resetGrid();
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.columnCount(), int(ColumnCount));
        QCOMPARE(grid.fixedColumnCount(), 1);
        QCOMPARE(grid.defaultForeground(), 0x00FF00u);
        QCOMPARE(grid.lookSetting(1), 3);
        QCOMPARE(cursor.row(), -1);
        QVERIFY(grid.columnKinds().isEmpty());
        QVERIFY(grid.cell(1, Check)->isDefault());
        QVERIFY(grid.cell(1, Plain)->isDefault());
    }
};

// Runs the test slots with no application object made.
QTEST_APPLESS_MAIN(TestGridStore)
#include "test_grid_store.moc"
