#include "room/counter_mark.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cuemora;

// A data directory that served as a counter of a room server keeps which, and a start without a
// server never shows its stale copy of the room as a room of its own.
class TestCounterMark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The mark keeps the address without its password and the counter's name, and reads back.
    void keepsTheServerWithoutItsPassword() {
        QTemporaryDir dir;
        const DataDirectory directory(dir.path());
        QVERIFY(!readCounterMark(directory));
        QString why;
        const std::optional<ServerAddress> address =
            ServerAddress::parse(QStringLiteral("postgresql://cuemora:hunter2@192.168.1.10/room"), &why);
        QVERIFY2(address, qPrintable(why));
        QVERIFY2(writeCounterMark(directory, *address, QStringLiteral("吧台"), &why), qPrintable(why));
        QFile file(directory.filePath(counterMarkFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains("hunter2"), bytes.constData());
        const std::optional<CounterMark> mark = readCounterMark(directory);
        QVERIFY(mark);
        QCOMPARE(mark->server, QStringLiteral("postgresql://cuemora@192.168.1.10/room"));
        QCOMPARE(mark->counter, QStringLiteral("吧台"));
        // The mark's address is one the program takes again.
        QVERIFY2(ServerAddress::parse(mark->server, &why), qPrintable(why));
    }

    void startOnServer_data() {
        QTest::addColumn<QString>("mark"); // the file's bytes; "-" none, "/" a folder in its place
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("emptyGiven");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("told");
        const QString url = QStringLiteral("postgresql://cuemora@192.168.1.10/room");
        const QString mark = url + QStringLiteral("\n吧台\n");
        const int asChosen = int(StartOnServer::Step::AsChosen);
        const int ask = int(StartOnServer::Step::AskForServer);
        const int refuse = int(StartOnServer::Step::Refuse);
        QTest::newRow("a room of files") << QStringLiteral("-") << QString() << false << asChosen << QString();
        QTest::newRow("a room of files, --server ''")
            << QStringLiteral("-") << QString() << true << asChosen << QString();
        QTest::newRow("a room of files given a server") << QStringLiteral("-") << url << false << asChosen << QString();
        QTest::newRow("a counter given its server") << mark << url << false << asChosen << QString();
        QTest::newRow("a counter given another server")
            << mark << QStringLiteral("postgresql://cuemora@10.0.0.2/room") << false << asChosen << QString();
        QTest::newRow("a counter given nothing") << mark << QString() << false << ask << url;
        QTest::newRow("a counter told to use its files")
            << mark << QString() << true << refuse << QStringLiteral("cuemora-grid export");
        QTest::newRow("a mark that cannot be read")
            << QStringLiteral("/") << QString() << false << refuse << QStringLiteral("cuemora-grid export");
        QTest::newRow("an empty mark") << QString() << QString() << false << refuse
                                       << QStringLiteral("不能只用本机的文件打开");
    }

    void startOnServer() {
        QFETCH(QString, mark);
        QFETCH(QString, chosen);
        QFETCH(bool, emptyGiven);
        QFETCH(int, step);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const DataDirectory directory(dir.path());
        const QString path = directory.filePath(counterMarkFileName());
        if (mark == QLatin1String("/")) {
            QVERIFY(QDir().mkdir(path));
        } else if (mark != QLatin1String("-")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mark.toUtf8());
        }
        const StartOnServer start = cuemora::startOnServer(directory, chosen, emptyGiven);
        QCOMPARE(int(start.step), step);
        QVERIFY2(start.text.contains(told), qPrintable(start.text));
        if (start.step == StartOnServer::Step::AskForServer) {
            QCOMPARE(start.mark.server, told);
            QCOMPARE(start.mark.counter, QStringLiteral("吧台"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCounterMark)
#include "test_counter_mark.moc"
