// The codec alone: grid data to and from the bytes of a grid file, with no grid model and no disk.
#include "grid/grid_file.h"
#include "grid_file_builder.h"

#include <QTest>

using namespace cuemora;
using testgrid::GridFile;

class TestGridCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every version is read into the data as its layout says, and written back as version 6.
    void readsEveryVersion_data() {
        QTest::addColumn<int>("version");
        for (int v = 1; v <= 6; ++v)
            QTest::addRow("version %d", v) << v;
    }
    void readsEveryVersion() {
        QFETCH(int, version);
        GridFile f;
        f.version = version;
        f.rows = 30; // long enough to pass the 540 bytes
        f.columns = 2;
        f.fixedColumns = 1;
        f.look[6] = 1;
        f.cells.append({1, 1, QByteArray("\xba\xec\xb2\xe8")}); // 红茶
        f.lists[testgrid::Format].append({1, 1, 0x825});
        if (version >= 2)
            f.lists[testgrid::State].append({2, 1, 8});
        if (version >= 3)
            f.rulesA.append({1, 2, 3, 4});
        if (version >= 4)
            f.rulesB.append({1, 1, 5, 6});
        GridData data;
        const gridfile::ReadResult read = gridfile::read(f.bytes(), 7, data);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.version, version);
        QCOMPARE(data.rowCount(), 30);
        QCOMPARE(data.columnCount(), 2);
        QCOMPARE(data.fixedColumns, 1);
        QCOMPARE(data.look.selectCells, 1);
        QCOMPARE(data.text(*data.find(1, 1)), QByteArrayView("\xba\xec\xb2\xe8"));
        QCOMPARE(data.extrasOf(*data.find(1, 1))->format, 0x825);
        QCOMPARE(data.calculationRules.size(), version >= 3 ? 1 : 0);
        QCOMPARE(data.rangeRules.size(), version >= 4 ? 1 : 0);

        GridFile expected = f;
        expected.version = 6;
        QCOMPARE(gridfile::write(data, LogFont(), std::nullopt), expected.bytes());
    }

    // What the codec refuses, with the reason, before it builds anything.
    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        GridFile f;
        f.rows = 30;
        QTest::newRow("short") << f.bytes().left(539) << u"文件太短"_qs;
        QByteArray magic = f.bytes();
        magic[0] = 'X';
        QTest::newRow("magic") << magic << u"不是表格文件"_qs;
        GridFile seven = f;
        seven.version = 7;
        QTest::newRow("version 7") << seven.bytes() << u"不支持的版本 7"_qs;
        GridFile vast = f;
        vast.rows = gridfile::kMostRows + 1; // 4 MB of row heights: within the file's own bound
        QTest::newRow("rows") << vast.bytes() << u"行数太多：1000001 行，最多 1000000 行"_qs;
        QTest::newRow("cut") << f.bytes().left(f.bytes().size() - 1) << u"文件不完整"_qs;
    }
    void refusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        GridData data;
        const gridfile::ReadResult read = gridfile::read(bytes, 7, data);
        QVERIFY(!read.ok);
        QCOMPARE(read.error, error);
    }

    // A grid beyond the bounds gives no bytes for a save, and says why; within them, the same bytes
    // as write().
    void writesWithinBounds() {
        GridData data;
        data.rows.resize(3);
        data.columnWidths.assign(2, 60);
        QString beyond;
        QCOMPARE(gridfile::writeWithinBounds(data, LogFont(), std::nullopt, beyond),
                 gridfile::write(data, LogFont(), std::nullopt));
        QVERIFY(beyond.isEmpty());
        data.columnWidths.assign(gridfile::kMostColumns + 1, 60);
        QVERIFY(gridfile::writeWithinBounds(data, LogFont(), std::nullopt, beyond).isEmpty());
        QCOMPARE(beyond, u"列数太多：1000001 列，最多 1000000 列"_qs);
    }
};

QTEST_APPLESS_MAIN(TestGridCodec)
#include "test_grid_codec.moc"
