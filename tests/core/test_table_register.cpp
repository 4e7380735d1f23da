/*
 * Checks the register of tables kept in a grid: a header row and eleven columns, one row per table
 * below it, each numbered by its row and shown with a picture chosen from its type and whether its
 * in-use box is ticked. The helper addTables writes rows straight into the grid and then renumbers
 * and refreshes the pictures once every row is in, so later checks read derived numbers and
 * pictures. Saving and loading go through a data directory, and a missing or unreadable file
 * leaves the empty register as it was. The picture checks read the icons' little-endian headers
 * through le16 and le32, and the exit checks read the refusal text built from the tables in use.
 */
#include "tables/table_register.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace cuemora;

namespace {

// One row to add. Its start and seconds go into the grid only when start is not empty, and such a
// row also gets its in-use box ticked.
struct Table {
    QString type;
    QString name;
    QString start; // empty for a free table
    QString seconds;
};

// Appends each row after the existing ones, giving every table the same price 20 and rate 10. A
// failed QVERIFY here returns from this helper only, so the calling test carries on and fails on
// its own later checks.
void addTables(TableRegister& tables, const QList<Table>& rows) {
    GridStore& grid = tables.grid();
    for (const Table& table : rows) {
        QVERIFY(grid.insertRow());
        // The new row is the last one, after the header row 0 and any rows added before it.
        const int r = grid.rowCount() - 1;
        grid.setCell(r, RegisterColumn::Type, table.type);
        grid.setCell(r, RegisterColumn::Name, table.name);
        grid.setCell(r, RegisterColumn::Price, QStringLiteral("20"));
        grid.setCell(r, RegisterColumn::Rate, QStringLiteral("10"));
        if (!table.start.isEmpty()) {
            grid.setCell(r, RegisterColumn::Start, table.start);
            grid.setCell(r, RegisterColumn::Seconds, table.seconds);
            // setChecked reports through its return value whether the tick was taken; a refused
            // tick stops the adding here.
            QVERIFY(grid.setChecked(r, RegisterColumn::InUse, true));
        }
    }
    // Numbers and pictures are worked out from the rows as they stand, so both steps run once,
    // after all rows are in.
    tables.RenumberTables();
    tables.RefreshPictures();
}

// Reads a 32-bit little-endian value at byte offset at; no bounds are checked, so the caller must
// keep at + 4 within the bytes.
quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Reads a 16-bit little-endian value at byte offset at; at + 2 must stay within the bytes.
quint16 le16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

// Each slot builds its own registers, so no state passes between tests; each _data slot feeds rows
// to the slot of the same name.
class TestTableRegister : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh register: the header row alone, eleven captions and widths, pictures in the one fixed
    // column and check boxes in "是否使用", every row 30 pixels high.
    void freshRegister_data() {
        // One data row per column, tagged with its index and caption so a failure names the
        // column. The list order must be the grid's column order, because the loop index is used
        // as the column.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        const QList<std::pair<QString, int>> heads = {
            {u"图片"_qs, 40},     {u"序号"_qs, 30},      {u"类型"_qs, 50},     {u"台名称"_qs, 120},
            {u"单价/h"_qs, 60},   {u"开始时间"_qs, 120}, {u"使用时长"_qs, 60}, {u"记录商品名称"_qs, 120},
            {u"记录总价"_qs, 60}, {u"是否使用"_qs, 60},  {u"折率"_qs, 40},
        };
        for (int column = 0; column < heads.size(); ++column)
            QTest::addRow("%d %s", column, qPrintable(heads[column].first))
                << column << heads[column].first << heads[column].second;
    }

    void freshRegister() {
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(int, width);
        // As built, and as "重设" leaves a register that held tables.
        TableRegister fresh;
        // This register is given one billiard table in use and then reset, so every check below
        // must hold both for a new register and for one that held a table.
        TableRegister reset;
        addTables(reset, {{billiardType(), u"1号大厅"_qs, u"2013年5月20日9时"_qs, u"60"_qs}});
        reset.reset();
        for (TableRegister* tables : {&fresh, &reset}) {
            const GridStore& grid = tables->grid();
            QCOMPARE(grid.rowCount(), 1);
            QCOMPARE(grid.columnCount(), 11);
            QCOMPARE(grid.fixedRowCount(), 1);
            QCOMPARE(grid.fixedColumnCount(), 1);
            QCOMPARE(grid.rowHeight(0), 30);
            QCOMPARE(tables->tableCount(), 0);
            QCOMPARE(grid.cellText(0, column), caption);
            QCOMPARE(grid.columnWidth(column), width);
            // Only the picture column and the in-use column expect a kind code; every other column
            // must report 0.
            const int kind = column == RegisterColumn::Picture ? ImageColumn
                             : column == RegisterColumn::InUse ? CheckBoxColumn
                                                               : 0;
            QCOMPARE(grid.columnKindCode(column), kind);
            QCOMPARE(grid.lookSetting(5), 1); // the operator edits cells in place
            QCOMPARE(grid.gridLineColour(), 0xC0C0C0u);
        }
        // Beyond the properties checked one by one, the serialized grid of the reset register must
        // equal the new one byte for byte, so the reset may leave no trace of the removed row.
        QCOMPARE(reset.grid().toBytes(), fresh.grid().toBytes());
    }

    // RenumberTables gives rows 1 to 3 the numbers 1 to 3. isTable accepts only rows from 1
    // through tableCount, so the header row 0 and row 4, past the last table, are refused.
    void tablesAreNumberedByTheirRows() {
        TableRegister tables;
        addTables(tables, {{billiardType(), u"1号大厅"_qs, {}, {}},
                           {billiardType(), u"2号大厅"_qs, {}, {}},
                           {mahjongType(), u"1号包间"_qs, {}, {}}});
        QCOMPARE(tables.tableCount(), 3);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(tables.grid().cellText(n, RegisterColumn::Number), QString::number(n));
        QCOMPARE(tables.name(3), u"1号包间"_qs);
        QVERIFY(tables.isTable(3));
        QVERIFY(!tables.isTable(0));
        QVERIFY(!tables.isTable(4));
    }

    // A register saved with tables in use comes back at the next start with their ticks, start
    // times, seconds and the in-use picture of each row's type.
    void savedRegisterComesBack() {
        QTemporaryDir dir;
        // The data directory points into the temporary directory, which is removed when the test
        // ends.
        const DataDirectory data(dir.path());
        {
            // The saving register lives in its own scope and is gone before loading, so the loaded
            // one can rest only on what reached the file.
            TableRegister saved;
            addTables(saved, {{billiardType(), u"1号大厅"_qs, {}, {}},
                              {billiardType(), u"2号大厅"_qs, u"2013年5月7日14时3分27秒"_qs, u"65"_qs},
                              {mahjongType(), u"1号包间"_qs, u"2013年5月7日9时"_qs, u"3600"_qs},
                              {mahjongType(), u"2号包间"_qs, {}, {}}});
            QString error;
            // On failure the message shows the error text SaveRegister filled in.
            QVERIFY2(saved.SaveRegister(data, &error), qPrintable(error));
        }
        QVERIFY(QFile::exists(dir.filePath(TableRegister::fileName())));

        TableRegister loaded;
        QVERIFY(loaded.LoadRegister(data));
        // Pictures are refreshed before they are read, as after addTables.
        loaded.RefreshPictures();
        const GridStore& grid = loaded.grid();
        QCOMPARE(loaded.tableCount(), 4);
        QCOMPARE(grid.cellText(0, RegisterColumn::Start), u"开始时间"_qs);
        QCOMPARE(grid.columnKindCode(RegisterColumn::InUse), int(CheckBoxColumn));
        // Rows 2 and 3 were given start times and ticks, so only they are in use; the types run
        // billiard, billiard, mahjong, mahjong.
        const QList<bool> inUse = {false, true, true, false};
        const QList<StatusPicture> pictures = {StatusPicture::BilliardFree, StatusPicture::BilliardInUse,
                                               StatusPicture::MahjongInUse, StatusPicture::MahjongFree};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(loaded.isInUse(n), inUse[n - 1]);
            QCOMPARE(grid.getCell(n, RegisterColumn::Picture).toByteArray(), statusPictureBitmap(pictures[n - 1]));
        }
        QCOMPARE(grid.cellText(2, RegisterColumn::Start), u"2013年5月7日14时3分27秒"_qs);
        QCOMPARE(grid.cellText(2, RegisterColumn::Seconds), u"65"_qs);
        QCOMPARE(grid.cellText(3, RegisterColumn::Start), u"2013年5月7日9时"_qs);
        // A free table's start cell stays empty through the save and the load.
        QCOMPARE(grid.cellText(4, RegisterColumn::Start), QString());
        // Of the tables in use, 2 and 3, the highest number is 3.
        QCOMPARE(loaded.lastTableInUse(), 3);
    }

    // No file, or a file the grid refuses: the empty register stays as it was.
    void unreadableFileLeavesTheEmptyRegister_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("present");
        // With present false no file is written; every other row writes its contents under the
        // register's file name first.
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("not a grid file") << QByteArray("桌球台 1号大厅 20 10\r\n") << true;
        // Thirty-seven bytes of the same value, not a grid file of any length the grid accepts.
        QTest::newRow("cut short") << QByteArray(37, '\x01') << true;
    }

    void unreadableFileLeavesTheEmptyRegister() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, present);
        QTemporaryDir dir;
        if (present) {
            QFile file(dir.filePath(TableRegister::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        TableRegister tables;
        // LoadRegister fails in every row, and the header caption and width still read as in a new
        // register, so a failed load leaves no half-read grid behind.
        QVERIFY(!tables.LoadRegister(DataDirectory(dir.path())));
        tables.RefreshPictures();
        QCOMPARE(tables.grid().rowCount(), 1);
        QCOMPARE(tables.grid().cellText(0, RegisterColumn::Name), u"台名称"_qs);
        QCOMPARE(tables.grid().columnWidth(RegisterColumn::Name), 120);
    }

    // Only the exact text "桌球台" gets the billiard pictures; every other type the mahjong ones.
    void pictureFollowsTypeAndState_data() {
        // The same row is checked twice: through statusPictureFor directly, and through the
        // register's own refresh after addTables.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<int>("picture");
        QTest::newRow("billiard free") << billiardType() << false << int(StatusPicture::BilliardFree);
        QTest::newRow("billiard in use") << billiardType() << true << int(StatusPicture::BilliardInUse);
        QTest::newRow("mahjong free") << mahjongType() << false << int(StatusPicture::MahjongFree);
        QTest::newRow("mahjong in use") << mahjongType() << true << int(StatusPicture::MahjongInUse);
        QTest::newRow("other type free") << u"斯诺克"_qs << false << int(StatusPicture::MahjongFree);
        QTest::newRow("other type in use") << u"斯诺克"_qs << true << int(StatusPicture::MahjongInUse);
        QTest::newRow("empty type") << QString() << true << int(StatusPicture::MahjongInUse);
        // The match is exact: a trailing ASCII blank is enough to fall to the mahjong pictures.
        QTest::newRow("billiard with a blank") << u"桌球台 "_qs << false << int(StatusPicture::MahjongFree);
        // A trailing full-width blank likewise falls to the mahjong pictures.
        QTest::newRow("full-width look-alike") << u"桌球台　"_qs << true << int(StatusPicture::MahjongInUse);
    }

    void pictureFollowsTypeAndState() {
        QFETCH(QString, type);
        QFETCH(bool, inUse);
        QFETCH(int, picture);
        const auto expected = StatusPicture(picture);
        QCOMPARE(statusPictureFor(type, inUse), expected);

        TableRegister tables;
        // A start text is given only when the table should be in use, and addTables ticks the box
        // with it; the seconds go into the grid only alongside a start.
        addTables(tables, {{type, u"1号"_qs, inUse ? u"2013年5月7日"_qs : QString(), u"1"_qs}});
        QCOMPARE(tables.grid().getCell(1, RegisterColumn::Picture).toByteArray(), statusPictureBitmap(expected));
    }

    // The four pictures are 32 x 32, 32-bit icons of 4,286 bytes, distinct from each other, and the
    // grid keeps each as a 24-bit bitmap of the same size.
    void statusPicturesAreTheProgramsIcons() {
        // Holds the whole bytes of each icon, so two equal icons would collapse into one entry and
        // fail the final count.
        QSet<QByteArray> seen;
        for (StatusPicture picture : {StatusPicture::BilliardFree, StatusPicture::BilliardInUse,
                                      StatusPicture::MahjongFree, StatusPicture::MahjongInUse}) {
            const QByteArray icon = statusPictureIcon(picture);
            // 4286 = 6-byte directory + 16-byte entry + 40-byte info header + 32 × 32 × 4 colour
            // bytes (4096) + 32 × 32 / 8 mask bytes (128).
            QCOMPARE(icon.size(), 4286);
            // The first field of the standard ICO directory is reserved and must be 0.
            QCOMPARE(le16(icon, 0), quint16(0));
            QCOMPARE(le16(icon, 2), quint16(1)); // an icon
            QCOMPARE(le16(icon, 4), quint16(1)); // one image
            // Width and height are single bytes in the directory entry.
            QCOMPARE(quint8(icon[6]), quint8(32));
            QCOMPARE(quint8(icon[7]), quint8(32));
            QCOMPARE(le16(icon, 12), quint16(32)); // bits per pixel
            // Size of the image data: every byte after the 22 bytes of directory and entry, 4286 −
            // 22 = 4264.
            QCOMPARE(le32(icon, 14), 4286u - 22u);
            // The image starts right after the 6-byte directory and the one 16-byte entry.
            QCOMPARE(le32(icon, 18), 22u);
            // The image begins with a 40-byte bitmap info header.
            QCOMPARE(le32(icon, 22), 40u);
            QCOMPARE(le32(icon, 30), 64u); // the height counts the mask
            seen.insert(icon);

            const QByteArray bitmap = statusPictureBitmap(picture);
            QVERIFY(bitmap.startsWith("BM"));
            // 3126 = 14-byte file header + 40-byte info header + 32 × 32 × 3 pixel bytes (3072);
            // rows of 96 bytes need no padding.
            QCOMPARE(bitmap.size(), 3126);
        }
        // Four distinct icons, one per picture.
        QCOMPARE(seen.size(), 4);
    }

    // The program may end only when no table is in use; the highest one in use is named first, then,
    // when more are in use, every one of them (the first eight of many, and how many more).
    void exitIsRefusedWhileATableIsInUse_data() {
        QTest::addColumn<QList<int>>("inUse");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means the program may end.
        QTest::newRow("none") << QList<int>{} << QString();
        QTest::newRow("tables 2 and 5") << QList<int>{2, 5}
                                        << u"还有第5台没有结账，不能退出\n使用中的台共2张：\n第2台 2号\n第5台 5号"_qs;
        // A single table in use gives the first line alone, with no list after it.
        QTest::newRow("only the first") << QList<int>{1} << u"还有第1台没有结账，不能退出"_qs;
        // Eleven tables in use: the first line names 12, the highest; the list stops after the
        // eighth and says 11 − 8 = 3 more remain.
        QTest::newRow("eleven tables")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}
            << u"还有第12台没有结账，不能退出\n使用中的台共11张：\n第1台 1号\n第2台 2号\n第3台 3号\n第4台 4号\n"
               u"第5台 5号\n第6台 6号\n第7台 7号\n第8台 8号\n……还有3张"_qs;
    }

    void exitIsRefusedWhileATableIsInUse() {
        QFETCH(QList<int>, inUse);
        QFETCH(QString, refusal);
        TableRegister tables;
        QList<Table> rows;
        // Twelve tables, odd numbers billiard and even numbers mahjong, named by number; those
        // listed in inUse get a start time and so a ticked box.
        for (int n = 1; n <= 12; ++n)
            rows.append({n % 2 ? billiardType() : mahjongType(), QString::number(n) + u"号"_qs,
                         inUse.contains(n) ? u"2013年5月7日"_qs : QString(), u"1"_qs});
        addTables(tables, rows);
        QCOMPARE(exitRefusal(tables), refusal);
    }
};

QTEST_APPLESS_MAIN(TestTableRegister)
#include "test_table_register.moc"
