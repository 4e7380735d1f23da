#include "common/data_directory.h"
#include "common/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace cuemora;

// Where the room's files go when the program starts: named, beside the program, or in the user's
// data location; each under a home of the test's own.
class TestDataDirectory : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // Linux's is redirected into the test's home; Windows' is the one of Qt's test mode.
    QString userDataLocation() const {
#ifdef Q_OS_WIN
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
#else
        return m_home.filePath(QStringLiteral("data/cuemora"));
#endif
    }

    // A path under a plain file: no directory can be made there and no file made in it, whoever
    // runs the test (root writes through any permission bits).
    QString unwritable() const {
        return m_home.filePath(QStringLiteral("a-file/bin"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QFile blocker(m_home.filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
#ifdef Q_OS_WIN
        QStandardPaths::setTestModeEnabled(true);
        // The folder Cuemora's installer made, known by its uninstaller.
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("Program Files/Cuemora"))));
        QFile uninstaller(m_home.filePath(QStringLiteral("Program Files/Cuemora/")) + platform::uninstallerFileName());
        QVERIFY(uninstaller.open(QIODevice::WriteOnly));
#endif
    }

    void init() {
        QDir(userDataLocation()).removeRecursively();
    }

    // The directory given on the command line wins, and is made with its parents when missing; a
    // relative one is taken from the current directory.
    void namedDirectory() {
        QTemporaryDir work;
        const QString named = work.filePath(QStringLiteral("room/2013"));
        QCOMPARE(chooseDataDirectory(named, work.path()), named);
        QVERIFY(QFileInfo(named).isDir());

        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const QString relative = chooseDataDirectory(QStringLiteral("./room/../房间/"), unwritable());
        QDir::setCurrent(current);
        QCOMPARE(relative, work.filePath(QStringLiteral("房间")));
        QVERIFY(QFileInfo(relative).isDir());
        QVERIFY(!QFileInfo::exists(userDataLocation()));
    }

    // A program in a folder of its own keeps its room beside itself, as it always has.
    void besideTheProgram() {
        QTemporaryDir program;
        QCOMPARE(chooseDataDirectory(QString(), program.path() + QStringLiteral("/")), program.path());
        QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList()); // the probe leaves nothing behind
        QVERIFY(!QFileInfo::exists(userDataLocation()));
    }

    // A directory the program cannot write, and the system's program folders even for root, send
    // the room to the user's data location, made on the first start and found again on the next.
    void intoTheUserDataLocation_data() {
        QTest::addColumn<QString>("programDirectory");
        QTest::newRow("cannot be written") << unwritable();
#ifdef Q_OS_WIN
        QTest::newRow("installed by the installer") << m_home.filePath(QStringLiteral("Program Files/Cuemora"));
#else
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin");
        QTest::newRow("/bin, a link to it") << QStringLiteral("/bin");
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin");
#endif
    }

    void intoTheUserDataLocation() {
        QFETCH(QString, programDirectory);
        QCOMPARE(chooseDataDirectory(QString(), programDirectory), userDataLocation());
        QVERIFY(QFileInfo(userDataLocation()).isDir());
        QVERIFY(canMakeFilesIn(userDataLocation()));
        QCOMPARE(chooseDataDirectory(QString(), programDirectory), userDataLocation());
    }

    // Nowhere to go: the place is still named, so that the start-up check can say why it fails.
    void nowhereToWrite() {
#ifdef Q_OS_WIN
        QSKIP("Windows' local data location cannot be sent under a file from the environment");
#endif
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("a-file/data"))));
        const QString chosen = chooseDataDirectory(QString(), unwritable());
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(chosen, m_home.filePath(QStringLiteral("a-file/data/cuemora")));
        QString reason;
        QVERIFY(!canMakeFilesIn(chosen, &reason));
        QVERIFY(!reason.isEmpty());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cuemora")); // as the program names itself
    TestDataDirectory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_data_directory.moc"
