/*
 * Runs the cuemora-grid command-line tool through testtool::runGridTool and checks its exit code,
 * stdout and stderr for the csv, dump and copy commands. Input grids are built in memory with
 * testgrid::GridFile or saved by GridStore, then written into one temporary directory that the
 * whole test object shares. Outputs are compared byte for byte or parsed as JSON. Usage errors
 * must exit 2. Refused, missing or unwritable files must exit 1 with the path on stderr, and a
 * failed copy must leave any existing OUT as it was. A separate timing check shows that dumping a
 * grid that declares a huge size costs about as much as dumping its few real rows.
 */
#include "common/cp936.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"
#include "grid_file_builder.h"
#include "grid_tool_run.h"
#include "hostile_grid_files.h"
#include "picture_builder.h"
#include "small_filesystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace cuemora;

namespace {

using testtool::Run;
// A pointer to the shared runner, so every test starts the tool the same way and gets back a Run
// holding exitCode, out and err.
constexpr auto runTool = &testtool::runGridTool;

// Converts UTF-8 source text to code page 936 bytes, because the grid builder takes cell texts as
// raw bytes in that encoding; the csv test expects the same texts back from the tool as UTF-8.
QByteArray gbk(const char* utf8) {
    return toCp936(QString::fromUtf8(utf8));
}

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; tests that need to know whether a file exists call QFile::exists instead.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the open succeeds and every byte is written; a short write returns false, so the
// QVERIFY around the call fails before the tool runs.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A register-like grid: a picture column, names that need quoting, and a check-box column.
testgrid::GridFile registerFile(int version) {
    testgrid::GridFile f;
    // Only the version differs between calls, so copyUpgradesOldVersions can write the same grid
    // in the layouts of versions 1 to 6 and compare the results.
    f.version = version;
    f.rows = 3;
    f.columns = 3;
    // Two column-kind entries; the dump test expects exactly two columnKinds and reads code 105
    // from the second one.
    f.kinds = {{0, 106, {}, {}, 201}, {2, 105}};
    // A 32 by 32 icon in one opaque colour with no mask bits set; the dump test expects the
    // picture cell built from it to report 3126 pictureBytes.
    const QByteArray icon = testpicture::iconFile(
        32, 32, 32,
        [](int, int) {
            return testpicture::Rgba{0, 128, 0, 255};
        },
        [](int, int) { return false; });
    // Seven cells in row-major order: three header texts, a picture at (1,0), a text with a comma,
    // a checked box at (1,2), and a text with quotes and CRLF at (2,1). No cell is given at (2,2),
    // yet the csv output still has 假 in that place, and the picture comes out as an empty field.
    f.cells = {{0, 0, gbk("图片")},      {0, 1, gbk("台名称")}, {0, 2, gbk("是否使用")},        {1, 0, {}, 0, icon},
               {1, 1, gbk("大厅,一号")}, {1, 2, {}, 1},         {2, 1, "say \"hi\"\r\nthen go"}};
    return f;
}

} // namespace

class TestGridTool : public QObject {
    Q_OBJECT

private:
    // Created once per test object; data rows that reuse a file name simply overwrite the previous
    // file.
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    // Each row is an argument list the tool must reject before it touches any file: no command, an
    // unknown command, or the wrong number of file arguments for csv, dump or copy.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("list"), QStringLiteral("x")};
        QTest::newRow("csv without a file") << QStringList{QStringLiteral("csv")};
        QTest::newRow("dump with two files")
            << QStringList{QStringLiteral("dump"), QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("copy without OUT") << QStringList{QStringLiteral("copy"), QStringLiteral("a")};
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        const Run run = runTool(arguments);
        // Exit code 2 is for usage errors and stays apart from the 1 used for file problems; the
        // usage text must show the csv form, and stdout must stay empty.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("cuemora-grid csv FILE"));
        QVERIFY(run.out.isEmpty());
    }

    // Every row, header included, as UTF-8 CSV: check marks as 真/假, pictures as empty fields.
    void csv() {
        // The file name is not ASCII, so the read can only succeed if the path reaches the tool
        // unchanged.
        const QString file = path("表格设置");
        QVERIFY(writeFile(file, registerFile(6).bytes()));
        const Run run = runTool({QStringLiteral("csv"), file});
        QCOMPARE(run.exitCode, 0);
        // A field holding a comma, a quote or a line break is quoted, and any quotes inside it are
        // doubled, so say "hi" becomes "say ""hi""". The CRLF inside the quoted field is kept as
        // it is, and every row ends in CRLF.
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("图片,台名称,是否使用\r\n"
                                                            ",\"大厅,一号\",真\r\n"
                                                            ",\"say \"\"hi\"\"\r\nthen go\",假\r\n"));
        QVERIFY(run.err.isEmpty());
    }

    void dump() {
        const QString file = path("dump");
        // The grid is written as version 3, so the dump must report the file's own version, not
        // the newest one.
        QVERIFY(writeFile(file, registerFile(3).bytes()));
        const Run run = runTool({QStringLiteral("dump"), file});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 3);
        QCOMPARE(root.value(QStringLiteral("rows")).toInt(), 3);
        QCOMPARE(root.value(QStringLiteral("columns")).toInt(), 3);
        // registerFile does not set the one fixed row, the zero fixed columns, the heights of 24
        // or the widths of 60, so the dump reports them from what the written file holds.
        QCOMPARE(root.value(QStringLiteral("fixedRows")).toInt(), 1);
        QCOMPARE(root.value(QStringLiteral("fixedColumns")).toInt(), 0);
        QCOMPARE(root.value(QStringLiteral("rowHeights")).toArray(), (QJsonArray{24, 24, 24}));
        QCOMPARE(root.value(QStringLiteral("columnWidths")).toArray(), (QJsonArray{60, 60, 60}));
        const QJsonArray kinds = root.value(QStringLiteral("columnKinds")).toArray();
        QCOMPARE(kinds.size(), 2);
        QCOMPARE(kinds[1].toObject().value(QStringLiteral("code")).toInt(), 105);
        QVERIFY(root.value(QStringLiteral("merges")).toArray().isEmpty());
        const QJsonArray cells = root.value(QStringLiteral("cells")).toArray();
        // Only the seven cells present in the file are listed, in the order they were built, so
        // index 3 is the picture at (1,0) and index 5 is the check box at (1,2).
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("台名称"));
        const QJsonObject picture = cells[3].toObject();
        QCOMPARE(picture.value(QStringLiteral("row")).toInt(), 1);
        QCOMPARE(picture.value(QStringLiteral("column")).toInt(), 0);
        QCOMPARE(picture.value(QStringLiteral("pictureBytes")).toInt(), 3126);
        QCOMPARE(cells[5].toObject().value(QStringLiteral("checked")).toBool(), true);
    }

    // A file the store wrote comes out of a copy byte for byte.
    void copyKeepsEveryByte() {
        // This grid is saved by GridStore, not by the test builder, and has a column kind, texts,
        // a check mark and a cell override, so the copy must reproduce what the store itself
        // writes.
        GridStore grid({.rows = 3, .columns = 4});
        grid.setColumnKind(3, 5);
        grid.setCell(0, 0, QStringLiteral("商品名称"));
        grid.setCell(1, 0, QStringLiteral("红茶"));
        grid.setChecked(2, 3, true);
        grid.overrideCell(1, 1, [](Cell& c) { c.background = 0x00FFFF; });
        const QString in = path("商品库存");
        const QString out = path("商品库存-副本");
        QVERIFY(saveGridFile(grid, in));
        const Run run = runTool({QStringLiteral("copy"), in, out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(out), readFile(in));
    }

    void copyUpgradesOldVersions_data() {
        QTest::addColumn<int>("version");
        // Versions 1 through 5; the copy is expected to write every one of them as version 6.
        for (int v = 1; v <= 5; ++v)
            QTest::addRow("version %d", v) << v;
    }

    // An older file comes out as the version-6 file of the same grid.
    void copyUpgradesOldVersions() {
        QFETCH(int, version);
        testgrid::GridFile f = registerFile(version);
        const QString in = path("old");
        const QString out = path("new");
        QVERIFY(writeFile(in, f.bytes()));
        const Run run = runTool({QStringLiteral("copy"), in, out});
        QCOMPARE(run.exitCode, 0);
        GridStore icon; // the picture of the record as a cell keeps it
        // The expected output is the builder's grid stamped as version 6, with its picture bytes
        // replaced by what GridStore holds after setPicture. Row 1, column 0 of this small store
        // matches the place of the picture cell in the register grid.
        f.version = 6;
        icon.setColumnCount(1);
        icon.setRowCount(2);
        icon.setColumnKind(0, 6);
        QVERIFY(icon.setPicture(1, 0, f.cells[3].picture));
        f.cells[3].picture = icon.getCell(1, 0).toByteArray();
        QCOMPARE(readFile(out), f.bytes());
    }

    // A refused or missing file: exit 1, one line naming the file and why, OUT untouched.
    void refusedFiles() {
        const QString shortFile = path("短");
        // A four-byte tag followed by 500 zero bytes must be refused as too short, with exactly
        // one stderr line naming the path and the reason, and no OUT may be created.
        QVERIFY(writeFile(shortFile, QByteArray("EGRD") + QByteArray(500, '\0')));
        const QString out = path("out");
        Run run = runTool({QStringLiteral("copy"), shortFile, out});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.contains(shortFile.toUtf8()));
        QVERIFY(run.err.contains("文件太短"));
        QVERIFY(!QFile::exists(out));

        // OUT now exists with known content, so the next refused copy must leave it exactly as it
        // is.
        QVERIFY(writeFile(out, "the old file"));
        QByteArray version7 = registerFile(6).bytes();
        // Only the version field is patched, to 7, so the refusal comes from the version check
        // alone and its message must name 7.
        testgrid::patch(version7, testgrid::at::version, 7);
        const QString newer = path("新版");
        QVERIFY(writeFile(newer, version7));
        run = runTool({QStringLiteral("copy"), newer, out});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("不支持的版本 7"));
        QCOMPARE(readFile(out), QByteArray("the old file"));

        // Both read-only commands on a path that does not exist must exit 1 with the not-found
        // reason and print nothing on stdout.
        for (const char* command : {"csv", "dump"}) {
            run = runTool({QString::fromLatin1(command), path("没有")});
            QCOMPARE(run.exitCode, 1);
            QVERIFY(run.err.contains("找不到文件"));
            QVERIFY(run.out.isEmpty());
        }
    }

    // The full disk of the repro: a copy onto a filesystem with no room left exits 1 with the
    // file and the system's reason, and the file there stays byte for byte as it was.
    void copyOntoAFullDisk() {
        // The test is skipped, with the reason given, where this small filesystem cannot be
        // mounted.
        SmallFilesystem disk(64);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString takings = QStringLiteral(CUEMORA_TEST_DATA "/grid/takings.grd");
        const QString target = disk.filePath(QStringLiteral("t"));
        // The first copy must succeed, so the target holds a known file before the disk is filled.
        QCOMPARE(runTool({QStringLiteral("copy"), takings, target}).exitCode, 0);
        const QByteArray before = readFile(target);
        QCOMPARE(before, readFile(takings));
        // Once the disk is full the second copy can only fail on ENOSPC. The expected stderr is
        // the target path, a fixed prefix and the system's text for ENOSPC, ending in one newline.
        QVERIFY(disk.fill());
        const Run run =
            runTool({QStringLiteral("copy"), QStringLiteral(CUEMORA_TEST_DATA "/grid/register.grd"), target});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 target + QStringLiteral(": 磁盘空间不够：") + qt_error_string(ENOSPC) + QLatin1Char('\n'));
        // The target keeps its earlier bytes and the directory holds exactly two files, so the
        // failed copy left no partial or temporary file behind.
        QCOMPARE(readFile(target), before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // t and the filler
    }

    // A dump shows the cells that are there: a file that claims 20,000 x 20,000 cells is dumped
    // about as quickly as the same forty rows in a grid of their own size (a walk over every place
    // of the grid took sixty times as long).
    void dumpOfAVastGrid() {
        const QString plain = path("plain");
        // The same 40 takings rows, once as a grid of their own size and once inside a grid that
        // declares 20,000 rows.
        QVERIFY(writeFile(plain, testgrid::hostile::takingsFile(40).bytes()));
        const QString file = path("vast");
        QVERIFY(writeFile(file, testgrid::hostile::vastColoured(testgrid::hostile::takingsFile(40), 20000).bytes()));
        // The fastest of three runs is taken, so one slow start does not decide the result; the
        // bound below allows five times the plain time plus 100 ms.
        const auto fastestOfThree = [](const QString& dumped) {
            qint64 fastest = std::numeric_limits<qint64>::max();
            for (int k = 0; k < 3; ++k) {
                QElapsedTimer clock;
                clock.start();
                runTool({QStringLiteral("dump"), dumped});
                fastest = std::min(fastest, clock.elapsed());
            }
            return fastest;
        };
        const qint64 plainMs = fastestOfThree(plain);
        const qint64 vastMs = fastestOfThree(file);
        QVERIFY2(vastMs < 5 * plainMs + 100,
                 qPrintable(QStringLiteral("%1 ms against %2 ms").arg(vastMs).arg(plainMs)));
        const Run run = runTool({QStringLiteral("dump"), file});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(root.value(QStringLiteral("rows")).toInt(), 20000);
        // The dump reports 20,000 rows but lists only 3 + 3 * 40 = 123 cells, the last of them in
        // row 40, so the places with no cell are not listed.
        QCOMPARE(root.value(QStringLiteral("cells")).toArray().size(), 3 + 3 * 40);
        QCOMPARE(root.value(QStringLiteral("cells")).toArray().last().toObject().value(QStringLiteral("row")).toInt(),
                 40);
    }

    // OUT that cannot be written: exit 1, naming OUT.
    void unwritableOut() {
        const QString in = path("in");
        QVERIFY(writeFile(in, registerFile(6).bytes()));
        // OUT lies under a regular file, so it can never be created; the error must name OUT, and
        // the input must keep its bytes.
        const QString out = in + QStringLiteral("/under-a-file");
        const Run run = runTool({QStringLiteral("copy"), in, out});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(out.toUtf8()));
        QCOMPARE(readFile(in), registerFile(6).bytes());
    }
};

QTEST_APPLESS_MAIN(TestGridTool)
#include "test_grid_tool.moc"
