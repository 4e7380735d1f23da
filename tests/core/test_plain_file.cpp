// What lies where a file of the room should be: only a regular file (or a link to one in the same
// directory) is read or written; the rest is refused before it is opened, never blocks, and a read
// never takes more than its bound, whatever the file claims.

#include "common/file_lock.h"
#include "common/plain_file.h"
#include "common/safe_save.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace cuemora;
using Make = std::function<bool(const QString& path, const QString& directory)>;
Q_DECLARE_METATYPE(Make)

namespace {

#ifdef Q_OS_UNIX
bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}
#endif

// A listening socket's file: it stays while `fd` is open.
bool makeSocket(const QString& path, int* fd) {
#ifdef Q_OS_UNIX
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    *fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return *fd >= 0 && ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
#else
    Q_UNUSED(path);
    Q_UNUSED(fd);
    return false;
#endif
}

} // namespace

class TestPlainFile : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void refusedBeforeOpening_data() {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a directory") << Make([](const QString& p, const QString&) { return QDir().mkdir(p); })
                                     << int(FileKind::Directory) << u"文件夹"_qs;
#ifndef Q_OS_WIN // FIFOs, devices and links as the Unix systems have them
        QTest::newRow("a FIFO") << Make([](const QString& p, const QString&) { return makeFifo(p); })
                                << int(FileKind::Fifo) << u"管道"_qs;
        QTest::newRow("a link to /dev/zero")
            << Make([](const QString& p, const QString&) { return QFile::link(u"/dev/zero"_qs, p); })
            << int(FileKind::LinkOutside) << u"链接"_qs;
        QTest::newRow("a link to a file outside") << Make([](const QString& p, const QString& d) {
            return saveWholeFile(d + u"/../outside"_qs, QByteArray("x")) && QFile::link(d + u"/../outside"_qs, p);
        }) << int(FileKind::LinkOutside) << u"链接"_qs;
        QTest::newRow("a link to nothing")
            << Make([](const QString& p, const QString& d) { return QFile::link(d + u"/none"_qs, p); })
            << int(FileKind::LinkOutside) << u"链接"_qs;
        QTest::newRow("/dev/zero itself")
            << Make([](const QString&, const QString&) { return true; }) << int(FileKind::Device) << u"设备"_qs;
#endif
    }

    // Refused by kind, quickly, and left as it was; a save refuses it too.
    void refusedBeforeOpening() {
        QFETCH(Make, make);
        QFETCH(int, kind);
        QFETCH(QString, words);
        QTemporaryDir base;
        const QString dir = base.filePath(u"room"_qs);
        QVERIFY(QDir().mkdir(dir));
        const QString path = kind == int(FileKind::Device) ? u"/dev/zero"_qs : dir + u"/表格设置"_qs;
        QVERIFY(make(path, dir));
        QCOMPARE(int(fileKindAt(path)), kind);
        QVERIFY2(plainFileRefusal(path).contains(words), qPrintable(plainFileRefusal(path)));

        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        QString error;
        QCOMPARE(readPlainFile(path, 1024, bytes, &error), PlainRead::Refused);
        QVERIFY(bytes.isEmpty());
        QVERIFY(error.contains(words));
        QFile appended;
        QCOMPARE(openPlainFile(path, QIODevice::WriteOnly | QIODevice::Append, appended, &error), PlainRead::Refused);
        if (kind != int(FileKind::Device)) {
            QVERIFY(!saveWholeFile(path, QByteArray("new"), &error));
            QVERIFY2(error.contains(words), qPrintable(error));
            QCOMPARE(int(fileKindAt(path)), kind); // left where it was
        }
        QVERIFY(timer.elapsed() < 2000);
        if (QFile::exists(dir + u"/../outside"_qs)) {
            QFile outside(dir + u"/../outside"_qs);
            QVERIFY(outside.open(QIODevice::ReadOnly));
            QCOMPARE(outside.readAll(), QByteArray("x"));
        }
    }

    void socketIsRefused() {
        QTemporaryDir dir;
        int fd = -1;
        const QString path = dir.filePath(u"商品库存"_qs);
        if (!makeSocket(path, &fd))
            QSKIP("no socket file here");
        QCOMPARE(fileKindAt(path), FileKind::Socket);
        QByteArray bytes;
        QCOMPARE(readPlainFile(path, 1024, bytes), PlainRead::Refused);
#ifdef Q_OS_UNIX
        ::close(fd);
#endif
    }

    // A link that stays in its directory is the file it leads to.
    void linkInsideIsFollowed() {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut file on Windows, which opening a file does not follow");
#endif
        QTemporaryDir dir;
        QVERIFY(saveWholeFile(dir.filePath(u"真的"_qs), QByteArray("abc")));
        QVERIFY(QFile::link(dir.filePath(u"真的"_qs), dir.filePath(u"表格设置"_qs)));
        QCOMPARE(fileKindAt(dir.filePath(u"表格设置"_qs)), FileKind::Regular);
        QByteArray bytes;
        QCOMPARE(readPlainFile(dir.filePath(u"表格设置"_qs), 1024, bytes), PlainRead::Read);
        QCOMPARE(bytes, QByteArray("abc"));
    }

    // The bound holds at the byte: the limit is read, one more is refused.
    void readsAreBounded_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << 0 << 10 << true;
        QTest::newRow("at the bound") << 10 << 10 << true;
        QTest::newRow("a byte beyond") << 11 << 10 << false;
        QTest::newRow("far beyond") << 300000 << 65536 << false;
        QTest::newRow("large, within") << 300000 << 300000 << true;
    }

    void readsAreBounded() {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QByteArray content(size, 'q');
        QVERIFY(saveWholeFile(dir.filePath(u"f"_qs), content));
        QByteArray bytes;
        const PlainRead result = readPlainFile(dir.filePath(u"f"_qs), limit, bytes);
        QCOMPARE(result, read ? PlainRead::Read : PlainRead::TooLarge);
        QCOMPARE(bytes, read ? content : QByteArray());
        QByteArray none;
        QCOMPARE(readPlainFile(dir.filePath(u"missing"_qs), limit, none), PlainRead::Missing);
    }

    // The system's lock holds while its descriptor is open, even when the file is deleted, and
    // goes with it; a directory lock holds with no file at all.
    void fileLockHolds() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u".lock"_qs);
        FileLock first;
        QCOMPARE(first.lock(path, "1\n"), FileLock::Result::Locked);
        QVERIFY(first.stillInPlace());
        FileLock second;
        QCOMPARE(second.lock(path), FileLock::Result::HeldElsewhere);
#ifdef Q_OS_WIN
        // Windows keeps a file that a program holds open from being deleted at all.
        QVERIFY(!QFile::remove(path));
        QVERIFY(first.stillInPlace());
#else
        QVERIFY(QFile::remove(path));
        QVERIFY(!first.stillInPlace());
#endif

#ifndef Q_OS_WIN // where a file held open cannot be deleted, nothing locks the directory itself
        FileLock directory;
        QCOMPARE(directory.lockDirectory(dir.path()), FileLock::Result::Locked);
        FileLock otherDirectory;
        QCOMPARE(otherDirectory.lockDirectory(dir.path()), FileLock::Result::HeldElsewhere);
        directory.unlock();
        QCOMPARE(otherDirectory.lockDirectory(dir.path()), FileLock::Result::Locked);
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlainFile)
#include "test_plain_file.moc"
