// The grid files on the disk: reading and writing a path, the reasons given, and a save that
// leaves the grid as it was.
#include "grid/grid_cursor.h"
#include "grid/grid_file.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"
#include "grid_file_builder.h"
#include "support/failing_writer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace cuemora;
using testgrid::GridFile;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

GridFile register30() {
    GridFile f;
    f.rows = 30;
    f.columns = 2;
    f.cells.append({1, 0, QByteArray("1")});
    return f;
}

} // namespace

class TestGridFileIo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Reading gives the whole file, or what failed and the system's words for it.
    void readWholeFileReasons() {
        QTemporaryDir dir;
        QByteArray bytes("left as it was");
        QString why;
        QVERIFY(!readWholeFile(dir.filePath(u"没有"_qs), 100, bytes, why));
        QCOMPARE(why, u"找不到文件"_qs);
        // What is no file is named for what it is, and never opened.
        QVERIFY(!readWholeFile(dir.path(), 100, bytes, why));
        QCOMPARE(why, u"是一个文件夹，不是普通文件"_qs);
        const QString locked = dir.filePath(u"锁住"_qs);
        QVERIFY(writeFile(locked, QByteArray("x")));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        if (!QFile(locked).open(QIODevice::ReadOnly)) { // root reads any file
            QVERIFY(!readWholeFile(locked, 100, bytes, why));
            QVERIFY2(why.contains(u"无法"_qs) && why.contains(u"："_qs), qPrintable(why));
        }
        const QString big = dir.filePath(u"大"_qs);
        QVERIFY(writeFile(big, QByteArray(101, 'x')));
        QVERIFY(!readWholeFile(big, 100, bytes, why));
        QCOMPARE(why, gridfile::fileTooLarge());
        QCOMPARE(bytes, QByteArray("left as it was"));
        QVERIFY(readWholeFile(big, 101, bytes, why));
        QCOMPARE(bytes, QByteArray(101, 'x'));
    }

    // A load takes the file whole or leaves the grid; a codec's refusal comes back as the reason.
    void loadAndItsReasons() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"表格设置"_qs);
        GridStore grid;
        QVERIFY(grid.setCell(0, 0, u"原来"_qs));
        QString why = u"old"_qs;
        QVERIFY(writeFile(path, register30().bytes().left(539)));
        QVERIFY(!loadGridFile(grid, path, &why));
        QCOMPARE(why, u"文件太短"_qs);
        QCOMPARE(grid.cellText(0, 0), u"原来"_qs);
        QVERIFY(writeFile(path, register30().bytes()));
        QVERIFY(loadGridFile(grid, path, &why));
        QVERIFY(why.isEmpty());
        QCOMPARE(grid.rowCount(), 30);
        QCOMPARE(grid.cellText(1, 0), u"1"_qs);
        QCOMPARE(grid.loadedVersion(), 6);
    }

    // A save writes the codec's bytes and changes nothing in the grid: not its revision, not the
    // cursor beside it, not the selected bit of a cell.
    void saveLeavesTheGrid() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"商品库存"_qs);
        GridStore grid({.rows = 30, .columns = 3});
        GridCursor cursor(grid);
        QVERIFY(grid.setCell(2, 1, u"红茶"_qs));
        grid.overrideCell(3, 1, [](Cell& c) { c.state = Cell::SelectedState; });
        cursor.setCell(2, 1);
        const quint64 revision = grid.revision();
        QString why = u"old"_qs;
        QVERIFY(saveGridFile(grid, path, &why));
        QVERIFY(why.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), grid.toBytes());
        QCOMPARE(grid.revision(), revision);
        QCOMPARE(cursor.row(), 2);
        QCOMPARE(cursor.column(), 1);
        QCOMPARE(grid.cell(3, 1)->state, Cell::SelectedState);
        // A device that takes fewer bytes than the file: its reason.
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        FailingDevice short_(&buffer, 100);
        QVERIFY(!writeGridFile(grid, short_, &why));
        QVERIFY(!why.isEmpty());
    }

    // The memory of a file: a load of the same unchanged file builds nothing, any change builds
    // anew, a failed save forgets it.
    void memory() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"2013年5月20日收入统计"_qs);
        GridStore grid({.rows = 30, .columns = 3});
        GridFileMemory memory;
        QVERIFY(saveGridFile(grid, path, nullptr, diskWriter(), &memory));
        quint64 revision = grid.revision();
        QVERIFY(loadGridFile(grid, path, nullptr, &memory));
        QCOMPARE(grid.revision(), revision);
        QVERIFY(grid.setCell(1, 0, u"变"_qs));
        revision = grid.revision();
        QVERIFY(loadGridFile(grid, path, nullptr, &memory));
        QVERIFY(grid.revision() != revision);
        QCOMPARE(grid.cellText(1, 0), QString());
        FailingWriter full;
        full.failAfter(10);
        QVERIFY(!saveGridFile(grid, path, nullptr, full, &memory));
        revision = grid.revision();
        QVERIFY(loadGridFile(grid, path, nullptr, &memory));
        QVERIFY(grid.revision() != revision);
    }

    // A picture's path: a plain file only; a pipe is refused without being read.
    void pictureFromFile() {
        QTemporaryDir dir;
        GridStore grid({.rows = 2, .columns = 1});
        QVERIFY(grid.setColumnKind(0, 6));
#ifndef Q_OS_WIN // FIFOs are the Unix systems'
        const QString pipe = dir.filePath(u"管道"_qs);
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!setPictureFromFile(grid, 1, 0, pipe));
#endif
        QVERIFY(!setPictureFromFile(grid, 1, 0, dir.filePath(u"没有"_qs)));
        QVERIFY(grid.getCell(1, 0).toByteArray().isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestGridFileIo)
#include "test_grid_file_io.moc"
