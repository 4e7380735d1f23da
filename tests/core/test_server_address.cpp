#include "ledger/server_address.h"

#include <QTest>

using namespace cuemora;

class TestServerAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesGoodAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");

        QTest::newRow("everything") << "postgresql://desk:secret@192.168.1.20:5433/room"
                                    << "192.168.1.20" << 5433 << "room"
                                    << "desk"
                                    << "secret"
                                    << "postgresql://desk@192.168.1.20:5433/room";
        QTest::newRow("default port") << "postgresql://desk:secret@server/room"
                                      << "server" << 5432 << "room"
                                      << "desk"
                                      << "secret"
                                      << "postgresql://desk@server/room";
        QTest::newRow("short scheme") << "postgres://desk@server/room"
                                      << "server" << 5432 << "room"
                                      << "desk"
                                      << ""
                                      << "postgresql://desk@server/room";
        QTest::newRow("spaces around") << "  postgresql://desk@server/room \n"
                                       << "server" << 5432 << "room"
                                       << "desk"
                                       << ""
                                       << "postgresql://desk@server/room";
        QTest::newRow("IPv6") << "postgresql://desk@[::1]:6000/room"
                              << "::1" << 6000 << "room"
                              << "desk"
                              << ""
                              << "postgresql://desk@[::1]:6000/room";
        // Characters that the URL reserves come %-escaped, and mean themselves in the password.
        QTest::newRow("escaped password") << "postgresql://desk:p%40ss%3Aw%2Fo%25rd%23%20x@server/room"
                                          << "server" << 5432 << "room"
                                          << "desk"
                                          << "p@ss:w/o%rd# x"
                                          << "postgresql://desk@server/room";
        QTest::newRow("colon in password") << "postgresql://desk:a:b@server/room"
                                           << "server" << 5432 << "room"
                                           << "desk"
                                           << "a:b"
                                           << "postgresql://desk@server/room";
        QTest::newRow("Chinese password") << "postgresql://desk:%E5%AF%86%E7%A0%81@server/room"
                                          << "server" << 5432 << "room"
                                          << "desk"
                                          << "密码"
                                          << "postgresql://desk@server/room";
        QTest::newRow("escaped database") << "postgresql://desk@server/my%20room"
                                          << "server" << 5432 << "my room"
                                          << "desk"
                                          << ""
                                          << "postgresql://desk@server/my%20room";
        QTest::newRow("socket folder") << "postgresql://desk@/room?host=/var/run/postgresql"
                                       << "/var/run/postgresql" << 5432 << "room"
                                       << "desk"
                                       << ""
                                       << "postgresql://desk@/room?host=/var/run/postgresql";
        QTest::newRow("socket folder escaped") << "postgresql:///room?host=%2Ftmp%2Fpg%20x&user=desk"
                                               << "/tmp/pg x" << 5432 << "room"
                                               << "desk"
                                               << ""
                                               << "postgresql://desk@/room?host=/tmp/pg%20x";
        QTest::newRow("settings in the query") << "postgresql://server?dbname=room&user=desk&password=a%26b&port=7000"
                                               << "server" << 7000 << "room"
                                               << "desk"
                                               << "a&b"
                                               << "postgresql://desk@server:7000/room";
        QTest::newRow("database named after the user") << "postgresql://desk@server"
                                                       << "server" << 5432 << "desk"
                                                       << "desk"
                                                       << ""
                                                       << "postgresql://desk@server/desk";
        QTest::newRow("ssl") << "postgresql://desk@server/room?sslmode=require"
                             << "server" << 5432 << "room"
                             << "desk"
                             << ""
                             << "postgresql://desk@server/room?sslmode=require";
    }

    void parsesGoodAddresses() {
        QFETCH(QString, url);
        QString error;
        const std::optional<ServerAddress> address = ServerAddress::parse(url, &error);
        QVERIFY2(address, qPrintable(error));
        QCOMPARE(address->location.engine, LedgerLocation::Engine::PostgreSQL);
        QTEST(address->location.path, "host");
        QTEST(address->location.port, "port");
        QTEST(address->location.databaseName, "database");
        QTEST(address->location.userName, "user");
        QTEST(address->location.password, "password");
        QTEST(address->shown(), "shown");
        // What is shown reads back as the same server, without its password.
        const std::optional<ServerAddress> again = ServerAddress::parse(address->shown(), &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->location.path, address->location.path);
        QCOMPARE(again->location.port, address->location.port);
        QCOMPARE(again->location.databaseName, address->location.databaseName);
        QCOMPARE(again->location.password, QString());
    }

    void refusesBadAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("told"); // a piece of the message

        QTest::newRow("empty") << ""
                               << "格式不对";
        QTest::newRow("no scheme") << "desk:hunter2@server/room"
                                   << "postgresql://";
        QTest::newRow("other scheme") << "mysql://desk:hunter2@server/room"
                                      << "postgresql://";
        QTest::newRow("no slashes") << "postgresql:room"
                                    << "格式不对";
        QTest::newRow("port not a number") << "postgresql://desk:hunter2@server:54x/room"
                                           << "格式不对";
        QTest::newRow("port too big") << "postgresql://desk:hunter2@server:70000/room"
                                      << "格式不对";
        QTest::newRow("port zero") << "postgresql://desk:hunter2@server:0/room"
                                   << "1 到 65535";
        QTest::newRow("port in query") << "postgresql://desk:hunter2@server/room?port=-1"
                                       << "1 到 65535";
        QTest::newRow("space in password") << "postgresql://desk:hunter2 x@server/room"
                                           << "格式不对";
        QTest::newRow("unescaped @ in password") << "postgresql://desk:hunter2@x@server/room"
                                                 << "格式不对";
        QTest::newRow("unescaped / in password") << "postgresql://desk:hunter2/x@server/room"
                                                 << "格式不对";
        QTest::newRow("unescaped ? in password") << "postgresql://desk:hunter2?x@server/room"
                                                 << "格式不对";
        QTest::newRow("several hosts") << "postgresql://desk:hunter2@a,b/room"
                                       << "格式不对";
        QTest::newRow("slash in database") << "postgresql://desk:hunter2@server/room/x"
                                           << "“/”";
        QTest::newRow("unknown setting") << "postgresql://desk:hunter2@server/room?options=-c%20x"
                                         << "options";
        QTest::newRow("setting twice") << "postgresql://desk:hunter2@server/room?host=a&host=b"
                                       << "不止一次";
        QTest::newRow("empty socket folder") << "postgresql://desk:hunter2@/room?host="
                                             << "host=";
        QTest::newRow("bad sslmode") << "postgresql://desk:hunter2@server/room?sslmode=yes"
                                     << "sslmode";
        QTest::newRow("no database, no user") << "postgresql://:hunter2@server"
                                              << "没有数据库名";
        QTest::newRow("unescaped #") << "postgresql://desk:hunter2@server/room#x"
                                     << "%23";
    }

    void refusesBadAddresses() {
        QFETCH(QString, url);
        QFETCH(QString, told);
        QString error;
        QVERIFY(!ServerAddress::parse(url, &error));
        QVERIFY2(error.contains(told), qPrintable(error));
        // The password is never repeated, not even in part.
        QVERIFY2(!error.contains(QStringLiteral("hunter")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("x@")), qPrintable(error));
    }

    void connectionStringQuotesItsValues() {
        QString error;
        const auto address =
            ServerAddress::parse(QStringLiteral("postgresql://desk:it%27s%20a%5Cb@/room?host=/tmp/a%20b"), &error);
        QVERIFY2(address, qPrintable(error));
        QCOMPARE(address->conninfo(),
                 QStringLiteral("host='/tmp/a b' port=5432 dbname='room' user='desk' password='it\\'s a\\\\b'"));
        QVERIFY(!address->shown().contains(QStringLiteral("it's")));
        // The link gives up on a silent server in seconds and finds a dead connection by TCP itself.
        QVERIFY(address->connectOptions().contains(QStringLiteral("connect_timeout=3")));
        QVERIFY(address->connectOptions().contains(QStringLiteral("keepalives=1")));
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_server_address.moc"
