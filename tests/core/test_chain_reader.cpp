#include "ledger/chain_reader.h"
#include "ledger/server_schema.h"
#include "support/chain_rows.h"
#include "support/postgres_server.h"

#include <QTest>

#include <memory>

using namespace cuemora;

namespace {

const QString kAll;

// A database of the test's server, its schema made by `steps` and brought up to date.
std::unique_ptr<LedgerDatabase> made(const PostgresServer& server, const QString& name,
                                     const QList<SchemaStep>& steps) {
    auto db = std::make_unique<LedgerDatabase>();
    LedgerLocation location = server.location();
    location.databaseName = name;
    if (db->open(location, steps) != LedgerDatabase::OpenResult::Opened || !db->migrate())
        return nullptr;
    return db;
}

// The same database opened as the owner's view opens it: with the program's schema, never migrated.
std::unique_ptr<LedgerDatabase> opened(const PostgresServer& server, const QString& name) {
    auto db = std::make_unique<LedgerDatabase>();
    LedgerLocation location = server.location();
    location.databaseName = name;
    if (db->open(location, serverSchema()) != LedgerDatabase::OpenResult::Opened)
        return nullptr;
    return db;
}

QString daysText(const QList<ChainDay>& days) {
    QStringList texts;
    for (const ChainDay& day : days)
        texts.append(QStringLiteral("%1:%2+%3").arg(day.day.toString(Qt::ISODate)).arg(day.time).arg(day.goods));
    return texts.join(QLatin1Char(' '));
}

} // namespace

// The owner's view of a chain, read from a central server the test fills with two rooms' rows as the
// replication leaves them.
class TestChainReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
        auto admin = opened(m_server, QStringLiteral("postgres"));
        QVERIFY(admin);
        for (const char* name : {"central", "emptychain", "unnamed", "bare"})
            QVERIFY2(admin->run(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(name))),
                     qPrintable(admin->errorString()));
        auto central = made(m_server, QStringLiteral("central"), serverSchema());
        QVERIFY(central);
        QVERIFY2(chain_rows::fill(*central), qPrintable(central->errorString()));
        QVERIFY(made(m_server, QStringLiteral("emptychain"), serverSchema()));
        // A central server set up before the rooms' names were kept: the steps before "chain.1".
        auto unnamed = made(m_server, QStringLiteral("unnamed"), serverSchema().mid(0, serverSchema().size() - 1));
        QVERIFY(unnamed);
        QVERIFY2(chain_rows::fill(*unnamed) == false, "the table of names is not there");
        m_central = opened(m_server, QStringLiteral("central"));
        QVERIFY(m_central);
        m_reader = std::make_unique<ChainReader>(*m_central);
        QVERIFY2(m_reader->check(), qPrintable(m_reader->errorString()));
    }

    void cleanupTestCase() {
        m_reader.reset();
        m_central.reset();
    }

    // The rooms by name; a room without one under its id's head.
    void listsTheRooms() {
        const auto rooms = m_reader->rooms();
        QVERIFY2(rooms, qPrintable(m_reader->errorString()));
        QCOMPARE(rooms->size(), 2);
        QCOMPARE(rooms->at(0).id, chain_rows::kSecond);
        QCOMPARE(rooms->at(0).name, QStringLiteral("bbbbbbbb"));
        QCOMPARE(rooms->at(1).id, chain_rows::kNorth);
        QCOMPARE(rooms->at(1).name, QStringLiteral("north"));
    }

    void sumsTheDaysOfASpan_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("days");
        QTest::newRow("north") << chain_rows::kNorth << QDate(2026, 12, 10) << QDate(2026, 12, 12)
                               << "2026-12-10:3000+1500 2026-12-11:0+0 2026-12-12:2000+0";
        QTest::newRow("second room") << chain_rows::kSecond << QDate(2026, 12, 10) << QDate(2026, 12, 12)
                                     << "2026-12-10:4500+500 2026-12-11:0+0 2026-12-12:0+0";
        QTest::newRow("all rooms") << kAll << QDate(2026, 12, 9) << QDate(2026, 12, 13)
                                   << "2026-12-09:1000+0 2026-12-10:7500+2000 2026-12-11:0+0 2026-12-12:2000+0"
                                      " 2026-12-13:9999+0";
        QTest::newRow("one day") << kAll << QDate(2026, 12, 13) << QDate(2026, 12, 13) << "2026-12-13:9999+0";
        QTest::newRow("a room not there")
            << QStringLiteral("nowhere") << QDate(2026, 12, 10) << QDate(2026, 12, 10) << "2026-12-10:0+0";
        // A room's id that reads as SQL stays a value.
        QTest::newRow("quote in the id") << QStringLiteral("x' OR ''='") << QDate(2026, 12, 10) << QDate(2026, 12, 10)
                                         << "2026-12-10:0+0";
    }

    void sumsTheDaysOfASpan() {
        QFETCH(QString, room);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, days);
        const auto span = m_reader->takings(room, from, to);
        QVERIFY2(span, qPrintable(m_reader->errorString()));
        QCOMPARE(daysText(*span), days);
    }

    void refusesASpanTheWrongWayRound() {
        QVERIFY(!m_reader->takings(kAll, QDate(2026, 12, 12), QDate(2026, 12, 10)));
        QVERIFY(!m_reader->errorString().isEmpty());
        QVERIFY(!m_reader->takings(kAll, QDate(), QDate(2026, 12, 10)));
    }

    void closesADay_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("figures"); // checkouts hours time goodsLines goods
        QTest::addColumn<QString>("best");
        QTest::newRow("north") << chain_rows::kNorth << QDate(2026, 12, 10) << "1 1.5 3000 2 1500"
                               << "可乐 2 1000, 花生 1 500";
        QTest::newRow("second room") << chain_rows::kSecond << QDate(2026, 12, 10) << "1 2.25 4500 1 500"
                                     << "可乐 1 500";
        QTest::newRow("all rooms") << kAll << QDate(2026, 12, 10) << "2 3.75 7500 3 2000"
                                   << "可乐 3 1500, 花生 1 500";
        QTest::newRow("checkouts only") << kAll << QDate(2026, 12, 13) << "1 3 9999 0 0"
                                        << "";
        QTest::newRow("a day without rows") << kAll << QDate(2026, 12, 11) << "0 0 0 0 0"
                                            << "";
    }

    void closesADay() {
        QFETCH(QString, room);
        QFETCH(QDate, day);
        QFETCH(QString, figures);
        QFETCH(QString, best);
        const auto close = m_reader->dayClose(room, day, 5);
        QVERIFY2(close, qPrintable(m_reader->errorString()));
        QCOMPARE(close->day, day);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(close->checkouts)
                     .arg(close->hours)
                     .arg(close->time)
                     .arg(close->goodsLines)
                     .arg(close->goods),
                 figures);
        QStringList sellers;
        for (const ChainBestSeller& goods : close->bestSellers)
            sellers.append(QStringLiteral("%1 %2 %3").arg(goods.name).arg(goods.quantity).arg(goods.takings));
        QCOMPARE(sellers.join(QStringLiteral(", ")), best);
        QCOMPARE(close->total(), close->time + close->goods);
        // The best sellers stop at the count asked for.
        const auto one = m_reader->dayClose(room, day, 1);
        QVERIFY(one);
        QCOMPARE(one->bestSellers.size(), std::min<qsizetype>(1, close->bestSellers.size()));
    }

    // The sessions open now with the goods charged to them; a closed session and a receipt into
    // stock are not among them.
    void readsTheTablesInUse_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("sessions");
        QTest::newRow("north") << chain_rows::kNorth << "aaaaaaaa 5 前台 小王 可乐2 花生1";
        QTest::newRow("second room") << chain_rows::kSecond << "bbbbbbbb 2 前台 小王";
        QTest::newRow("all rooms") << kAll << "aaaaaaaa 5 前台 小王 可乐2 花生1 | bbbbbbbb 2 前台 小王";
    }

    void readsTheTablesInUse() {
        QFETCH(QString, room);
        QFETCH(QString, sessions);
        const auto open = m_reader->openSessions(room);
        QVERIFY2(open, qPrintable(m_reader->errorString()));
        QStringList texts;
        for (const ChainSession& s : open->sessions) {
            QString text =
                QStringLiteral("%1 %2 %3 %4").arg(s.roomId.left(8)).arg(s.tableNumber).arg(s.openedCounter, s.openedBy);
            for (const auto& [goods, quantity] : s.goods)
                text += QStringLiteral(" %1%2").arg(goods).arg(quantity);
            texts.append(text);
            // The time in use is counted to the server's moment of the reading.
            const qint64 minutes = s.openedAt.secsTo(open->serverNow) / 60;
            QVERIFY2(minutes >= 90 && minutes < 95, qPrintable(QString::number(minutes)));
        }
        QCOMPARE(texts.join(QStringLiteral(" | ")), sessions);
    }

    // A central server with its tables and no room yet: empty answers, no error.
    void readsAnEmptyCentralServer() {
        auto db = opened(m_server, QStringLiteral("emptychain"));
        QVERIFY(db);
        ChainReader reader(*db);
        QVERIFY2(reader.check(), qPrintable(reader.errorString()));
        const auto rooms = reader.rooms();
        QVERIFY2(rooms && rooms->isEmpty(), qPrintable(reader.errorString()));
        const auto span = reader.takings(kAll, QDate(2026, 12, 10), QDate(2026, 12, 11));
        QVERIFY(span);
        QCOMPARE(daysText(*span), QStringLiteral("2026-12-10:0+0 2026-12-11:0+0"));
        const auto close = reader.dayClose(kAll, QDate(2026, 12, 10), 5);
        QVERIFY(close);
        QCOMPARE(close->total(), Fen(0));
        QCOMPARE(close->checkouts + close->goodsLines, 0);
        const auto open = reader.openSessions(kAll);
        QVERIFY(open && open->sessions.isEmpty());
        QVERIFY(open->serverNow.isValid());
    }

    // A central server made before the names were kept shows every room under its id's head, and
    // the view adds nothing to it.
    void readsACentralServerWithoutNames() {
        auto db = opened(m_server, QStringLiteral("unnamed"));
        QVERIFY(db);
        ChainReader reader(*db);
        QVERIFY2(reader.check(), qPrintable(reader.errorString()));
        const auto rooms = reader.rooms();
        QVERIFY2(rooms, qPrintable(reader.errorString()));
        QCOMPARE(rooms->size(), 2);
        QCOMPARE(rooms->at(0).name, QStringLiteral("aaaaaaaa"));
        QCOMPARE(rooms->at(1).name, QStringLiteral("bbbbbbbb"));
        QVERIFY(!db->appliedSteps().contains(QStringLiteral("chain.1")));
    }

    // Two rooms subscribed under one name are told apart by their ids; a room is found by a row in
    // any of the tables the rooms send.
    void tellsApartTwoRoomsOfOneName() {
        auto admin = made(m_server, QStringLiteral("emptychain"), serverSchema());
        QVERIFY(admin);
        QVERIFY(admin->run(QStringLiteral("INSERT INTO chain_rooms (room_id, name) VALUES ('r1-aaaaaaaaaa', 'shop'),"
                                          " ('r2-bbbbbbbbbb', 'shop'), ('r3-cccccccccc', 'bar')")));
        QVERIFY(admin->run(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                          " VALUES ('r4-stock', '可乐', 24, 'k'), ('r4-stock', '花生', 5, 'k')")));
        QVERIFY(admin->run(QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_counter, open_key,"
                                          " closed_at) VALUES ('r5-session', 1, 'x', 'k', now())")));
        auto db = opened(m_server, QStringLiteral("emptychain"));
        ChainReader reader(*db);
        QVERIFY(reader.check());
        const auto rooms = reader.rooms();
        QVERIFY2(rooms, qPrintable(reader.errorString()));
        QStringList names;
        for (const ChainRoom& room : *rooms)
            names.append(room.name);
        QCOMPARE(names, (QStringList{QStringLiteral("bar"), QStringLiteral("r4-stock"), QStringLiteral("r5-sessi"),
                                     QStringLiteral("shop（r1-aaaaa）"), QStringLiteral("shop（r2-bbbbb）")}));
        for (const char* table : {"chain_rooms", "stock_movements", "room_sessions"})
            QVERIFY(admin->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    }

    // The reader's connection refuses every change: the owner's view cannot alter the central server.
    void cannotChangeTheCentralServer() {
        QVERIFY(!m_central->run(QStringLiteral("INSERT INTO chain_rooms (room_id, name) VALUES ('x', 'x')")));
        QVERIFY2(m_central->errorString().contains(QStringLiteral("read-only")), qPrintable(m_central->errorString()));
        QVERIFY(!m_central->run(QStringLiteral("DELETE FROM room_takings")));
        // Its readings go on.
        QVERIFY(m_reader->rooms());
        auto writer = opened(m_server, QStringLiteral("central"));
        QCOMPARE(writer->value(QStringLiteral("SELECT count(*) FROM room_takings")).toInt(), 8);
    }

    // A database without the chain's tables is told in the owner's words.
    void refusesADatabaseThatIsNoCentralServer() {
        auto db = opened(m_server, QStringLiteral("bare"));
        QVERIFY(db);
        ChainReader reader(*db);
        QVERIFY(!reader.check());
        QVERIFY2(reader.errorString().contains(QStringLiteral("不是连锁的中心服务器")),
                 qPrintable(reader.errorString()));
        QVERIFY(db->appliedSteps().isEmpty());
    }

    // The connection cut between two readings (the server restarted, a network gone): the reading
    // fails with a reason, never a crash, and a reader on a new connection reads again.
    void failsWhenTheConnectionIsCut() {
        auto db = opened(m_server, QStringLiteral("emptychain"));
        QVERIFY(db);
        ChainReader reader(*db);
        QVERIFY(reader.check());
        auto admin = opened(m_server, QStringLiteral("postgres"));
        QVERIFY(admin
                    ->value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                           " WHERE datname = 'emptychain'"))
                    .toInt() >= 1);
        QVERIFY(!reader.rooms());
        QVERIFY(!reader.errorString().isEmpty());
        QVERIFY(!reader.openSessions(kAll));
        auto again = opened(m_server, QStringLiteral("emptychain"));
        ChainReader fresh(*again);
        QVERIFY(fresh.check());
        QVERIFY(fresh.rooms());
    }

private:
    PostgresServer m_server;
    std::unique_ptr<LedgerDatabase> m_central;
    std::unique_ptr<ChainReader> m_reader;
};

QTEST_GUILESS_MAIN(TestChainReader)
#include "test_chain_reader.moc"
