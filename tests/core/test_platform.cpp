// What differs on Windows, where the program's files meet Windows' own rules. Built and run on
// both systems: on Linux the Windows-only checks skip with their reason, and scripts/windows runs
// them under Wine.
#include "accounts/profile_file.h"
#include "common/data_directory.h"
#include "common/platform.h"
#include "common/safe_save.h"
#include "room/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace cuemora;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList namesIn(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_WIN
// Another program holding a file open as editors and scanners do: reading, and letting others
// read, but not letting the file be replaced or deleted.
class HeldOpen {
public:
    explicit HeldOpen(const QString& path) {
        const QString native = QDir::toNativeSeparators(path);
        m_handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~HeldOpen() {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
#endif

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The program's own folder holds the room when files can be made there (the portable folder,
    // or the old program's folder with Cuemora copied into it); the folder Cuemora's installer
    // made never does, even where it can be written: the room goes to the user's local data.
    void dataDirectory() {
        QTemporaryDir portable;
        QVERIFY(portable.isValid());
        QCOMPARE(chooseDataDirectory(QString(), portable.path()), portable.path());
        QCOMPARE(namesIn(portable.path()), QStringList()); // the probe leaves nothing behind

        QTemporaryDir installed;
        QVERIFY(writeFile(QDir(installed.path()).filePath(platform::uninstallerFileName()), "MZ"));
        const QString local = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#ifdef Q_OS_WIN
        QVERIFY(platform::isProgramInstallFolder(installed.path()));
        QCOMPARE(chooseDataDirectory(QString(), installed.path()), QDir::cleanPath(local));
        QVERIFY(QFileInfo(local).isDir());
        QVERIFY(!QFileInfo(local).filePath().startsWith(installed.path()));
#else
        // Linux's installed program lives in /usr/bin, which the Linux tests check; an uninstaller
        // beside a program means nothing here.
        QVERIFY(!platform::isProgramInstallFolder(installed.path()));
        QCOMPARE(chooseDataDirectory(QString(), installed.path()), installed.path());
#endif
    }

    // The save on Windows: flushed with FlushFileBuffers, its place taken through QSaveFile's
    // commit, and with Chinese names in both the folder and the file.
    void saveUnderChineseNames() {
        QTemporaryDir dir;
        const QString room = QDir(dir.path()).filePath(QStringLiteral("桌球室"));
        QVERIFY(QDir().mkpath(room));
        const QString path = QDir(room).filePath(QStringLiteral("2013年5月20日收入统计"));
        QString error;
        QVERIFY2(saveWholeFile(path, QByteArray("first"), &error), qPrintable(error));
        QVERIFY2(saveWholeFile(path, QByteArray(70000, 'x'), &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray(70000, 'x'));
        QCOMPARE(namesIn(room), QStringList{QStringLiteral("2013年5月20日收入统计")});
    }

    // A data file another program holds open cannot be replaced on Windows: the save says so with
    // Windows' reason, the old file stays whole, and no temporary is left beside it.
    void saveOverAFileHeldOpen() {
#ifdef Q_OS_WIN
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("表格设置"));
        QVERIFY(writeFile(path, "the old register"));
        {
            HeldOpen other(path);
            QVERIFY(other.held());
            QString error;
            QVERIFY(!saveWholeFile(path, QByteArray("the new register"), &error));
            QVERIFY2(error.startsWith(QStringLiteral("无法替换原来的文件：")), qPrintable(error));
            QVERIFY2(error.size() > QStringLiteral("无法替换原来的文件：").size(), qPrintable(error));
            QCOMPARE(readAll(path), QByteArray("the old register"));
            QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("表格设置")});
        }
        // Once the other program lets go, the same save goes through.
        QString error;
        QVERIFY2(saveWholeFile(path, QByteArray("the new register"), &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("the new register"));
#else
        QSKIP("Linux replaces a file that another program holds open; only Windows refuses");
#endif
    }

    // The hidden attribute: given to a file and read back, kept when the profile file is rewritten
    // (its replace makes a new file), and a file that is not there says why it cannot be hidden.
    void hiddenAttribute() {
#ifdef Q_OS_WIN
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("账号密码"));
        QVERIFY(writeFile(path, "[账号密码]\r\n"));
        QVERIFY(!platform::isFileHidden(path));
        QString error;
        QVERIFY2(platform::setFileHidden(path, &error), qPrintable(error));
        QVERIFY(platform::isFileHidden(path));
        QVERIFY(QFileInfo(path).isHidden());

        const ProfileFile profile(path);
        QVERIFY2(profile.writeKey(QStringLiteral("账号密码"), QStringLiteral("账号"), QStringLiteral("x"), &error),
                 qPrintable(error));
        QVERIFY(platform::isFileHidden(path));

        const QString missing = QDir(dir.path()).filePath(QStringLiteral("没有"));
        QVERIFY(!platform::setFileHidden(missing, &error));
        QVERIFY2(error.startsWith(QStringLiteral("无法把文件设为隐藏：")) && error.size() > 10, qPrintable(error));
#else
        QString error;
        QVERIFY(platform::setFileHidden(QStringLiteral("/nonexistent"), &error));
        QVERIFY(!platform::isFileHidden(QStringLiteral("/nonexistent")));
        QSKIP("Linux has no hidden attribute; being hidden is a matter of the name there");
#endif
    }

    // The profile file keeps Windows' line ends on every system: a new file and a rewritten one
    // have CR LF after every line, and no bare LF.
    void profileLineEnds() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("账号密码"));
        const ProfileFile profile(path);
        QString error;
        QVERIFY2(profile.writeKey(QStringLiteral("账号密码"), QStringLiteral("账号"), QStringLiteral("a"), &error),
                 qPrintable(error));
        QVERIFY2(profile.writeKey(QStringLiteral("账号密码"), QStringLiteral("密码"), QStringLiteral("b"), &error),
                 qPrintable(error));
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains("\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(profile.readKey(QStringLiteral("账号密码"), QStringLiteral("密码")), QStringLiteral("b"));
    }

    // One Cuemora a data directory, also under a Chinese name: a second lock is refused while the
    // first is held, and taken once it is let go.
    void directoryLock() {
        QTemporaryDir dir;
        const QString room = QDir(dir.path()).filePath(QStringLiteral("麻雀室"));
        QVERIFY(QDir().mkpath(room));
        const DataDirectory data(room);
        {
            InstanceLock first(data);
            QCOMPARE(first.tryLock(), InstanceLock::Result::Locked);
            InstanceLock second(data);
            QCOMPARE(second.tryLock(), InstanceLock::Result::HeldElsewhere);
        }
        InstanceLock again(data);
        QCOMPARE(again.tryLock(), InstanceLock::Result::Locked);
    }

    // The families asked for first are the ones the system has: Windows' Chinese faces there.
    // Two names of one settings file are found to be one, so that moving old settings into it never
    // deletes it: on Windows names that differ in case only are one file.
    void sameFile() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("设置")));
        const QString file = dir.filePath(QStringLiteral("设置/cuemora.ini"));
        QVERIFY(saveWholeFile(file, QByteArray("[a]\n")));
        QVERIFY(saveWholeFile(dir.filePath(QStringLiteral("other.ini")), QByteArray("[a]\n")));
        QVERIFY(platform::isSameFile(file, file));
        QVERIFY(platform::isSameFile(file, dir.filePath(QStringLiteral("设置/../设置/cuemora.ini"))));
        QVERIFY(!platform::isSameFile(file, dir.filePath(QStringLiteral("other.ini"))));
        QVERIFY(
            !platform::isSameFile(dir.filePath(QStringLiteral("没有.ini")), dir.filePath(QStringLiteral("没有.ini"))));
#ifdef Q_OS_WIN
        QVERIFY(platform::isSameFile(file, dir.filePath(QStringLiteral("设置/CUEMORA.ini"))));
#else
        QVERIFY(!platform::isSameFile(file, dir.filePath(QStringLiteral("设置/CUEMORA.ini"))));
#endif
    }

    void fontFamilies() {
#ifdef Q_OS_WIN
        QCOMPARE(platform::receiptFontFamilies().value(0), QStringLiteral("NSimSun"));
        QVERIFY(platform::chineseFontFamilies().contains(QStringLiteral("Microsoft YaHei")));
        QVERIFY(platform::chineseFontFamilies().contains(QStringLiteral("SimSun")));
#else
        QCOMPARE(platform::receiptFontFamilies(), QStringList{QStringLiteral("WenQuanYi Micro Hei Mono")});
        QVERIFY(platform::chineseFontFamilies().isEmpty());
#endif
    }

    // A missing driver is told in the system's own terms: a Windows user is never sent to a Debian
    // package, a Debian user never to a folder of DLLs.
    void missingDriverAdvice_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("onLinux");
        QTest::addColumn<QString>("onWindows");
        QTest::newRow("postgresql") << QStringLiteral("QPSQL") << QStringLiteral("请安装 libqt6sql6-psql")
                                    << QStringLiteral(
                                           "程序文件夹里缺 sqldrivers\\qsqlpsql.dll 或 libpq.dll，请重新安装 Cuemora");
        QTest::newRow("sqlite") << QStringLiteral("QSQLITE") << QStringLiteral("请安装 libqt6sql6-sqlite")
                                << QStringLiteral("程序文件夹里缺 sqldrivers\\qsqlite.dll，请重新安装 Cuemora");
    }
    void missingDriverAdvice() {
        QFETCH(QString, driver);
        QFETCH(QString, onLinux);
        QFETCH(QString, onWindows);
#ifdef Q_OS_WIN
        QCOMPARE(platform::missingSqlDriverAdvice(driver), onWindows);
#else
        QCOMPARE(platform::missingSqlDriverAdvice(driver), onLinux);
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
