// Two counters of one room on the room's server: each a whole Room with its own data directory,
// connection and link, as two programs at a front desk and a bar counter.
#include "common/text_rules.h"
#include "grid/grid_file_io.h"
#include "ledger/server_book.h"
#include "ledger/server_schema.h"
#include "payments/payment_entry.h"
#include "room/intent_record.h"
#include "room/room.h"
#include "support/failing_writer.h"
#include "support/postgres_server.h"
#include "support/scripted_messages.h"
#include "tables/table_register.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <memory>
#include <thread>

using namespace cuemora;
using namespace Qt::StringLiterals;

namespace {

// The desk's clock, read by the link's thread too: the real time moved by a shift, and a steady
// clock the test moves.
class DeskClock : public Clock {
public:
    explicit DeskClock(qint64 shiftMs = 0)
        : m_shiftMs(shiftMs) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_shiftMs); }
    qint64 steadyMs() const override { return m_steadyMs.load(); }
    void advance(qint64 seconds) { m_steadyMs += seconds * 1000; }

private:
    const qint64 m_shiftMs;
    std::atomic<qint64> m_steadyMs{1'000'000};
};

struct Counter {
    QTemporaryDir dir;
    FailingWriter writer;
    DataDirectory data{dir.path(), writer};
    ScriptedMessages messages;
    DeskClock clock;
    Room room{data, clock, messages};

    // On `server` as the counter `name`; without a server, on its data directory alone.
    Counter(const PostgresServer* server, const QString& name, qint64 shiftMs = 0)
        : clock(shiftMs) {
        if (!server)
            return;
        ServerAddress address;
        address.location = server->location();
        room.useServer(address, name);
    }
    // The same counter started again on `dir`'s data directory, as after a kill.
    Counter(const PostgresServer* server, const QString& name, const QString& directory)
        : data(directory, writer) {
        ServerAddress address;
        address.location = server->location();
        room.useServer(address, name);
    }
    Room* operator->() { return &room; }
    QString cell(int n, int column) const { return room.tables().grid().cellText(n, column); }
    bool inUse(int n) const { return room.tables().isInUse(n); }
    // A checkout window's bill for table n: an hour's time and the goods the register shows.
    ConfirmInput bill(int n) const {
        const QString goods =
            cell(n, RegisterColumn::GoodsTotal).isEmpty() ? u"0"_qs : cell(n, RegisterColumn::GoodsTotal);
        const QString total = QString::number(20 + goods.toInt());
        return {QString::number(n), u"1"_qs, total, u"20"_qs, goods, total, u"0"_qs};
    }
};

} // namespace

class TestRoomServer : public QObject {
    Q_OBJECT

    PostgresServer m_server;
    std::unique_ptr<LedgerDatabase> m_db; // the test's own look at the server, as a technician's
    std::unique_ptr<ServerBook> m_store;

    qint64 count(const QString& statement) {
        QSqlQuery query(QSqlDatabase::database(m_db->connectionName()));
        return query.exec(statement) && query.next() ? query.value(0).toLongLong() : -1;
    }

    // Counter A with three billiard tables put on the server through "添加", and counter B opened
    // after it.
    void twoCounters(std::unique_ptr<Counter>* a, std::unique_ptr<Counter>* b, qint64 shiftA = 0) {
        *a = std::make_unique<Counter>(&m_server, u"前台"_qs, shiftA);
        QVERIFY2((*a)->room.open(), qPrintable((*a)->messages.shownTexts().join(u'\n')));
        if ((*a)->room.tables().tableCount() == 0) {
            QVERIFY((*a)->room.staffDesk().Login(u"tulip"_qs, u"947"_qs));
            QCOMPARE((*a)->room.tableDesk().AddTables({u"3"_qs, u"桌球台"_qs, u"大厅"_qs, u"20"_qs, u"10"_qs}), 3);
        }
        *b = std::make_unique<Counter>(&m_server, u"吧台"_qs);
        QVERIFY2((*b)->room.open(), qPrintable((*b)->messages.shownTexts().join(u'\n')));
        QCOMPARE((*b)->room.tables().tableCount(), 3);
    }

private Q_SLOTS:
    void initTestCase() {
        // Each room's operations log is echoed as it is written: thousands of lines here.
        QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk=false"));
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
    }

    void init() {
        m_store.reset();
        m_db.reset();
        QString why;
        QVERIFY2(m_server.empty(&why), qPrintable(why));
        m_db = std::make_unique<LedgerDatabase>();
        QCOMPARE(m_db->open(m_server.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY(m_db->migrate());
        m_store = std::make_unique<ServerBook>(*m_db, u"技术员"_qs);
        QVERIFY(m_store->reload());
    }

    void cleanupTestCase() {
        m_store.reset();
        m_db.reset();
    }

    // A database with nothing in it: a counter whose data directory holds a room of files is told to
    // import it first and makes nothing there (before, it made the whole schema and then said so); a
    // counter with no room of its own begins the room there, as before.
    void emptyDatabaseWaitsForTheImport_data() {
        QTest::addColumn<bool>("roomOfFiles");
        QTest::newRow("a room of files") << true;
        QTest::newRow("no room yet") << false;
    }
    void emptyDatabaseWaitsForTheImport() {
        QFETCH(bool, roomOfFiles);
        m_store.reset();
        m_db.reset();
        QString why;
        QVERIFY2(m_server.empty(&why), qPrintable(why));
        Counter counter(&m_server, u"前台"_qs);
        if (roomOfFiles) {
            QFile file(counter.data.filePath(TableRegister::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old room");
        }
        QCOMPARE(counter->open(), !roomOfFiles);
        LedgerDatabase look;
        QVERIFY(look.connectOnly(m_server.location()));
        const int tables = look.value(u"SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"_qs).toInt();
        if (roomOfFiles) {
            QCOMPARE(tables, 0);
            QVERIFY2(counter.messages.lastText().contains(u"cuemora-grid import"_qs),
                     qPrintable(counter.messages.lastText()));
            QVERIFY(!counter.messages.lastText().contains(u"连不上"_qs));
        } else {
            QVERIFY(tables > 0);
        }
    }

    // What one counter opens, the other shows in use within a second, with the same start; its
    // checkout frees the table on the other. The latency is the time from the call to the other's
    // register showing it.
    void anotherCounterFollows() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QList<qint64> latencies;
        QList<qint64> openings; // the opening and the checkout at the counter that does them
        for (int round = 0; round < 20; ++round) {
            const int n = round % 3 + 1;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(a->room
                        .asking([&](const DeskAnswers& reply) {
                            return a->room.tableDesk().OpenTableByNumber(QString::number(n), reply);
                        })
                        .started);
            qint64 own = timer.nsecsElapsed();
            QVERIFY2(QTest::qWaitFor([&] { return b->inUse(n); }, 1000), "not shown within a second");
            latencies.append(timer.nsecsElapsed() / 1000);
            QCOMPARE(b->cell(n, RegisterColumn::Start), a->cell(n, RegisterColumn::Start));
            a->messages.setNextAnswers({MessageButton::Yes});
            timer.restart();
            QCOMPARE(a->room
                         .asking([&](const DeskAnswers& reply) {
                             return a->room.checkoutDesk().ConfirmCheckout(a->bill(n), {}, reply);
                         })
                         .result,
                     CheckoutResult::Recorded);
            openings.append((own + timer.nsecsElapsed()) / 1000);
            QVERIFY2(QTest::qWaitFor([&] { return !b->inUse(n); }, 1000), "checkout not shown within a second");
        }
        // The same opening and checkout on a room of files, for the cost of the server at the desk.
        QList<qint64> onFiles;
        Counter files(nullptr, {});
        QVERIFY(files.room.open());
        QVERIFY(files.room.staffDesk().Login(u"tulip"_qs, u"947"_qs));
        QCOMPARE(files.room.tableDesk().AddTables({u"3"_qs, u"桌球台"_qs, u"大厅"_qs, u"20"_qs, u"10"_qs}), 3);
        for (int round = 0; round < 20; ++round) {
            const int n = round % 3 + 1;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(files.room
                        .asking([&](const DeskAnswers& reply) {
                            return files.room.tableDesk().OpenTableByNumber(QString::number(n), reply);
                        })
                        .started);
            files.messages.setNextAnswers({MessageButton::Yes});
            QCOMPARE(files.room
                         .asking([&](const DeskAnswers& reply) {
                             return files.room.checkoutDesk().ConfirmCheckout(files.bill(n), {}, reply);
                         })
                         .result,
                     CheckoutResult::Recorded);
            onFiles.append(timer.nsecsElapsed() / 1000);
        }
        std::sort(latencies.begin(), latencies.end());
        std::sort(openings.begin(), openings.end());
        std::sort(onFiles.begin(), onFiles.end());
        qInfo("opening on one counter shown on the other: median %lld us, worst %lld us", latencies.at(10),
              latencies.last());
        qInfo("an opening and its checkout at the desk: %lld us on the server, %lld us on files (medians)",
              openings.at(10), onFiles.at(10));
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NOT NULL"_qs), 20);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 20);
    }

    // Both counters check out the same session, the second before it heard of the first: the server
    // records one, the second is told and records nothing, not even in its own takings file.
    void secondCheckoutIsRefused() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started);
        QVERIFY(QTest::qWaitFor([&] { return b->inUse(2); }, 1000));
        const ConfirmInput billA = a->bill(2);
        const ConfirmInput billB = b->bill(2);
        a->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.checkoutDesk().ConfirmCheckout(billA, {}, reply);
                     })
                     .result,
                 CheckoutResult::Recorded);
        // B has not processed the notice yet: its register still shows the table in use.
        QVERIFY(b->inUse(2));
        b->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(b->room
                     .asking([&](const DeskAnswers& reply) {
                         return b->room.checkoutDesk().ConfirmCheckout(billB, {}, reply);
                     })
                     .result,
                 CheckoutResult::Gone);
        QVERIFY2(b->messages.lastText().contains(u"另一个收银台"_qs), qPrintable(b->messages.lastText()));
        QVERIFY(!b->inUse(2));
        QCOMPARE(b->room.pendingTakingsRows(), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_counter = '前台'"_qs), 1);
        // Only A's day file has the row.
        const QString dayFile = TakingsBook::fileNameFor(dayText(QDate::currentDate()));
        QVERIFY(QFile::exists(a->data.filePath(dayFile)));
        QVERIFY(!QFile::exists(b->data.filePath(dayFile)));
    }

    // The loser of a race for the same free table is told which table and why, and then shows the
    // winner's session; of a move and an opening of the same table, one goes through.
    void racesForATable() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QVERIFY(!b->inUse(1)); // B has not heard of it yet
        QVERIFY(!b->room
                     .asking([&](const DeskAnswers& reply) {
                         return b->room.tableDesk().OpenTableByNumber(u"1"_qs, reply);
                     })
                     .started);
        QVERIFY2(b->messages.lastText().contains(u"第1台已由另一个收银台（前台）开台"_qs),
                 qPrintable(b->messages.lastText()));
        QVERIFY(b->inUse(1));
        QCOMPARE(b->cell(1, RegisterColumn::Start), a->cell(1, RegisterColumn::Start));
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL"_qs), 1);

        // A moves table 1's guests to table 3 while B, not yet told, opens table 3.
        QVERIFY(a->room.tableDesk().ChangeTable(TableType::Billiard, 1, 3).moved);
        QVERIFY(!b->room
                     .asking([&](const DeskAnswers& reply) {
                         return b->room.tableDesk().OpenTableByNumber(u"3"_qs, reply);
                     })
                     .started);
        QVERIFY(b->inUse(3));
        QVERIFY(!b->inUse(1));
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL AND table_number = 3"_qs), 1);
        // and B, still showing the session at 3, cannot move it from 1 any more
        QVERIFY(!b->room.tableDesk().ChangeTable(TableType::Billiard, 1, 2).moved);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL"_qs), 1);
    }

    // Two counters charge the last bottle to their tables: one gets it, the other is told and its
    // sale stays on screen.
    void lastUnitOfStock() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(m_store->ReceiveGoods(u"进货1"_qs, u"可乐"_qs, 300, {}, 1).recorded());
        QVERIFY(QTest::qWaitFor([&] { return b->room.goods().names().contains(u"可乐"_qs); }, 1000));
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QVERIFY(
            b->room
                .asking([&](const DeskAnswers& reply) { return b->room.tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started);
        QVERIFY(QTest::qWaitFor([&] { return a->inUse(2) && b->inUse(1); }, 1000));
        a->room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"1"_qs, u"3"_qs);
        b->room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"1"_qs, u"3"_qs);
        QVERIFY(a->room.checkoutDesk().ChargeToTable(1));
        QCOMPARE(a->cell(1, RegisterColumn::GoodsTotal), u"3"_qs);
        QVERIFY(!b->room.checkoutDesk().ChargeToTable(2));
        QVERIFY2(b->messages.lastText().contains(u"可乐"_qs), qPrintable(b->messages.lastText()));
        QCOMPARE(b->room.saleList().grid().rowCount(), 2); // the sale is still there to be paid otherwise
        QCOMPARE(m_store->stockOf(u"可乐"_qs), std::optional<qint64>(0));
        QVERIFY(QTest::qWaitFor([&] { return b->cell(1, RegisterColumn::GoodsTotal) == u"3"_qs; }, 1000));
        // The charge is paid with the table: the bill with its goods is taken, one without is refused.
        a->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.checkoutDesk().ConfirmCheckout(a->bill(1), {}, reply);
                     })
                     .result,
                 CheckoutResult::Recorded);
        QCOMPARE(count(u"SELECT SUM(amount_fen) FROM room_takings"_qs), 2300);
    }

    // What the desk charges is what the server records: a price changed on the sale list (or a
    // member's rate) reaches the server's takings and the table's account, not the list price.
    void theDeskAmountsReachTheServer() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(m_store->ReceiveGoods(u"进货"_qs, u"可乐"_qs, 300, {}, 5).recorded());
        QVERIFY(QTest::qWaitFor([&] { return a->room.goods().names().contains(u"可乐"_qs); }, 1000));
        a->room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"2"_qs, u"5"_qs);
        QVERIFY(a->room.checkoutDesk().CashCheckout({u"5"_qs, u"0"_qs}));
        a->room.checkoutDesk().EndSale();
        QCOMPARE(count(u"SELECT SUM(amount_fen) FROM room_takings WHERE kind = 'sale'"_qs), 500);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        a->room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"1"_qs, u"2.5"_qs);
        QVERIFY(a->room.checkoutDesk().ChargeToTable(1));
        QCOMPARE(a->cell(1, RegisterColumn::GoodsTotal), u"2.5"_qs);
        QVERIFY(QTest::qWaitFor([&] { return b->cell(1, RegisterColumn::GoodsTotal) == u"2.5"_qs; }, 1000));
        QCOMPARE(m_store->stockOf(u"可乐"_qs), std::optional<qint64>(2));
    }

    // A counter whose clock is three years off dates and counts its tables by the server's clock.
    void wrongDeskClock() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b, -3LL * 365 * 24 * 3600 * 1000);
        QVERIFY(QTest::qWaitFor(
            [&] { return std::llabs(a->room.clock().now().secsTo(QDateTime::currentDateTime())) < 5; }, 3000));
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        const QDateTime start = dateTimeFromText(a->cell(1, RegisterColumn::Start));
        QVERIFY2(std::llabs(start.secsTo(QDateTime::currentDateTime())) < 5,
                 qPrintable(a->cell(1, RegisterColumn::Start)));
        QVERIFY(a->cell(1, RegisterColumn::Seconds).toLongLong() <= 3);
    }

    // The server goes away: the counter knows within its heartbeat, refuses every change of money and
    // keeps what it shows; when the server is back it reads the room again by itself.
    void serverAway() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QSignalSpy lost(&a->room, &Room::serverLost);
        QSignalSpy back(&a->room, &Room::serverRestored);
        m_store.reset();
        m_db.reset();
        QString why;
        QVERIFY2(m_server.kill(&why), qPrintable(why));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(QTest::qWaitFor([&] { return a->room.serverAway(); }, 3000));
        qInfo("server killed: the counter knew after %lld ms", timer.elapsed());
        QCOMPARE(lost.size(), 1);
        a->messages.clear();
        QVERIFY(!a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.tableDesk().OpenTableByNumber(u"2"_qs, reply);
                     })
                     .started);
        QVERIFY(a->messages.lastText().contains(u"和房间服务器的连接断了"_qs));
        QVERIFY(!a->inUse(2));
        a->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.checkoutDesk().ConfirmCheckout(a->bill(1), {}, reply);
                     })
                     .result,
                 CheckoutResult::PaymentRefused);
        QVERIFY(a->inUse(1)); // what it showed stays
        a->room.saleList().AddToSaleList(u"茶"_qs, u"5"_qs, u"1"_qs, u"5"_qs);
        QVERIFY(!a->room.checkoutDesk().CashCheckout());
        QCOMPARE(a->room.pendingTakingsRows(), 0);

        QVERIFY2(m_server.start(&why), qPrintable(why));
        timer.restart();
        QVERIFY(QTest::qWaitFor([&] { return back.size() == 1; }, 15000));
        qInfo("server started again: the counter was back after %lld ms", timer.elapsed());
        QVERIFY(!a->room.serverAway());
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started);
        QVERIFY(QTest::qWaitFor([&] { return b->inUse(2) && !b->room.serverAway(); }, 15000));
    }

    // A pause on one counter is a pause on the other: the table's charge stands on both.
    void pauseFollows() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QVERIFY(QTest::qWaitFor([&] { return b->inUse(1); }, 1000));
        QVERIFY(a->room.tableDesk().PauseTable(1));
        QVERIFY(QTest::qWaitFor([&] { return b->room.tableDesk().isPaused(1); }, 1000));
        QVERIFY(b->room.tableDesk().ResumeTable(1));
        QVERIFY(QTest::qWaitFor([&] { return !a->room.tableDesk().isPaused(1); }, 1000));
    }

    // Two whole rooms, each on a thread of its own, do the same at the same moment for 1,000 rounds:
    // both open table 1, both charge the one bottle in stock to it, both check it out. Each round
    // ends with one opening, one charge and one checkout, recorded once on the server and once in
    // the day file of the counter that took it.
    void roomsRace() {
#ifdef CUEMORA_SANITIZED
        const int rounds = 100;
#else
        const int rounds = 1000;
#endif
        {
            std::unique_ptr<Counter> a, b;
            twoCounters(&a, &b); // the tables on the server
        }
        std::barrier sync(2);
        std::atomic<int> opened{0}, charged{0}, checkedOut{0}, stuck{0};
        std::atomic<int> takingsRows{0};
        const auto desk = [&](int k) {
            Counter c(&m_server, k == 0 ? u"前台"_qs : u"吧台"_qs);
            if (!c.room.open()) {
                ++stuck;
                sync.arrive_and_drop();
                return;
            }
            LedgerDatabase own;
            std::unique_ptr<ServerBook> supplier;
            if (k == 0) {
                own.open(m_server.location(), serverSchema());
                supplier = std::make_unique<ServerBook>(own, u"进货"_qs);
            }
            for (int round = 0; round < rounds; ++round) {
                if (supplier && !supplier->ReceiveGoods(u"进货%1"_qs.arg(round), u"可乐"_qs, 300, {}, 1).recorded())
                    ++stuck;
                sync.arrive_and_wait();
                c.room.ReadServer();
                opened += c.room.asking([&](const DeskAnswers& reply) {
                                    return c.room.tableDesk().OpenTableByNumber(u"1"_qs, reply);
                                }).started
                              ? 1
                              : 0;
                sync.arrive_and_wait();
                c.room.ReadServer();
                c.room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"1"_qs, u"3"_qs);
                if (c.room.checkoutDesk().ChargeToTable(1))
                    ++charged;
                c.room.checkoutDesk().EndSale();
                sync.arrive_and_wait();
                c.room.ReadServer();
                const ConfirmInput bill = c.bill(1);
                sync.arrive_and_wait();
                c.messages.setNextAnswers({MessageButton::Yes});
                if (c.room
                        .asking([&](const DeskAnswers& reply) {
                            return c.room.checkoutDesk().ConfirmCheckout(bill, {}, reply);
                        })
                        .result == CheckoutResult::Recorded)
                    ++checkedOut;
                sync.arrive_and_wait();
            }
            // The rows under the header of this counter's day file (the round never crosses midnight:
            // the test takes seconds).
            GridStore day;
            if (loadGridFile(day, c.data.filePath(TakingsBook::fileNameFor(dayText(c.room.clock().now().date())))))
                takingsRows += day.rowCount() - 1;
        };
        QElapsedTimer timer;
        timer.start();
        std::thread front(desk, 0);
        std::thread bar(desk, 1);
        front.join();
        bar.join();
        qInfo("%d rounds of two rooms racing: %lld ms", rounds, timer.elapsed());
        QCOMPARE(stuck.load(), 0);
        QCOMPARE(opened.load(), rounds);
        QCOMPARE(charged.load(), rounds);
        QCOMPARE(checkedOut.load(), rounds);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions"_qs), rounds);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL"_qs), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_charges"_qs), rounds);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings WHERE kind = 'table'"_qs), rounds);
        QCOMPARE(count(u"SELECT COALESCE(SUM(delta), 0) FROM stock_movements"_qs), 0);
        QCOMPARE(takingsRows.load(), rounds);
    }

    // The checkout, its payment and the takings row are one transaction of the server's: a payment
    // the server does not take (here a rule of the technician's refuses every payment) leaves the
    // session open, no takings row and no payment there, and no row in the counter's day file.
    void paymentInTheSameStep() {
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started);
        QVERIFY(m_db->run(u"CREATE FUNCTION refuse_payment() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$ BEGIN RAISE EXCEPTION 'payments refused'; END $$"_qs));
        QVERIFY(m_db->run(u"CREATE TRIGGER refuse_payment BEFORE INSERT ON payments"
                          " FOR EACH ROW EXECUTE FUNCTION refuse_payment()"_qs));
        PaymentTexts wechat;
        wechat.wechat = u"20"_qs;
        a->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.checkoutDesk().ConfirmCheckout(a->bill(2), wechat, reply);
                     })
                     .result,
                 CheckoutResult::PaymentRefused);
        QVERIFY(a->inUse(2));
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL AND table_number = 2"_qs), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM payments"_qs), 0);
        QVERIFY(!QFile::exists(a->data.filePath(TakingsBook::fileNameFor(dayText(QDate::currentDate())))));
        QVERIFY(!QFile::exists(a->data.filePath(IntentRecord::fileName())));
        // Once the server takes payments again, the same checkout goes through once.
        QVERIFY(m_db->run(u"DROP TRIGGER refuse_payment ON payments"_qs));
        a->messages.setNextAnswers({MessageButton::Yes});
        QCOMPARE(a->room
                     .asking([&](const DeskAnswers& reply) {
                         return a->room.checkoutDesk().ConfirmCheckout(a->bill(2), wechat, reply);
                     })
                     .result,
                 CheckoutResult::Recorded);
        QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM payments"_qs), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM payment_parts WHERE method = 'wechat' AND amount_fen = 2000"_qs), 1);
        QVERIFY(m_db->run(u"DROP FUNCTION refuse_payment()"_qs));
    }

    // A counter killed after the server committed its checkout (its own day file had not taken the
    // row yet), and a counter killed after noting the checkout but before sending it: the next start
    // asks the server with the same key, and each checkout is whole once (the server's session
    // closed, its takings row and its payment, one row in the counter's day file), and said so; a
    // checkout that another counter made meanwhile is not begun, and said so.
    void killedCounterFindsItsCheckoutWholeOnce_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("after the server's commit") << u"committed"_qs;
        QTest::newRow("before it was sent") << u"noted"_qs;
        QTest::newRow("before it was sent, checked out by the other") << u"other"_qs;
    }

    void killedCounterFindsItsCheckoutWholeOnce() {
        QFETCH(QString, when);
        std::unique_ptr<Counter> a, b;
        twoCounters(&a, &b);
        QVERIFY(
            a->room
                .asking([&](const DeskAnswers& reply) { return a->room.tableDesk().OpenTableByNumber(u"2"_qs, reply); })
                .started);
        QVERIFY(QTest::qWaitFor([&] { return b->inUse(2); }, 1000));
        const QString dayFile = TakingsBook::fileNameFor(dayText(a->room.clock().now().date()));
        PaymentTexts wechat;
        wechat.wechat = u"20"_qs;
        if (when == u"committed"_qs) {
            a->writer.failOnly({dayFile});
            a->writer.failAfter(0);
            a->messages.setNextAnswers({MessageButton::Yes});
            QCOMPARE(a->room
                         .asking([&](const DeskAnswers& reply) {
                             return a->room.checkoutDesk().ConfirmCheckout(a->bill(2), wechat, reply);
                         })
                         .result,
                     CheckoutResult::Recorded);
            QCOMPARE(a->room.pendingTakingsRows(), 1);
        } else {
            // What the intent record holds when the kill fell between the note and the request.
            IntentOperation checkout;
            checkout.kind = IntentOperation::Kind::Checkout;
            checkout.table = 2;
            checkout.start = a->cell(2, RegisterColumn::Start);
            checkout.key = u"结账|2|"_qs + checkout.start;
            checkout.day = dayFile;
            checkout.rowsBefore = -1;
            checkout.rows = {{u"2号台收费"_qs, u"1"_qs, u"20"_qs}};
            checkout.takingsLanded = false;
            checkout.registerLanded = false;
            const qint64 session =
                count(u"SELECT id FROM room_sessions WHERE closed_at IS NULL AND table_number = 2"_qs);
            Payment payment;
            payment.kind = u"table"_qs;
            payment.tableNumber = 2;
            payment.startedAt = dateTimeFromText(checkout.start);
            payment.sessionKey = tableSessionKey(2, payment.startedAt);
            payment.paidAt = a->room.clock().now();
            payment.total = 2000;
            PaymentPart part;
            part.method = PayMethod::WeChat;
            part.amount = 2000;
            payment.parts = {part};
            checkout.payment = paymentToJson(payment);
            checkout.serverCheckout = QJsonObject{{u"key"_qs, u"前台|结账|"_qs + QString::number(session)},
                                                  {u"session"_qs, QString::number(session)},
                                                  {u"time"_qs, u"2000"_qs},
                                                  {u"goods"_qs, u"0"_qs},
                                                  {u"paid"_qs, u"2000"_qs},
                                                  {u"hours"_qs, u"1"_qs},
                                                  {u"operator"_qs, QString()}};
            IntentRecord record(a->data);
            QString error;
            QVERIFY2(record.add(checkout, &error), qPrintable(error));
            if (when == u"other"_qs) {
                b->messages.setNextAnswers({MessageButton::Yes});
                QCOMPARE(b->room
                             .asking([&](const DeskAnswers& reply) {
                                 return b->room.checkoutDesk().ConfirmCheckout(b->bill(2), {}, reply);
                             })
                             .result,
                         CheckoutResult::Recorded);
            }
        }
        const QString directory = a->dir.path();
        a->dir.setAutoRemove(false);
        a.reset(); // the kill: nothing more of it runs
        Counter again(&m_server, u"前台"_qs, directory);
        QVERIFY2(again.room.open(), qPrintable(again.messages.shownTexts().join(u'\n')));
        const QString told = again.messages.shownTexts().join(u'\n');
        QVERIFY(!QFile::exists(again.data.filePath(IntentRecord::fileName())));
        if (when == u"other"_qs) {
            QVERIFY2(told.contains(u"没有做成"_qs), qPrintable(told));
            QVERIFY(!QFile::exists(again.data.filePath(dayFile)));
            // The other counter's checkout alone, paid in cash there.
            QCOMPARE(count(u"SELECT COUNT(*) FROM payments"_qs), 1);
            QCOMPARE(count(u"SELECT COUNT(*) FROM payment_parts WHERE method = 'wechat'"_qs), 0);
            QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 1);
        } else {
            QVERIFY2(told.contains(u"已经记账，已自动结束"_qs), qPrintable(told));
            GridStore grid;
            QVERIFY(loadGridFile(grid, again.data.filePath(dayFile)));
            QCOMPARE(grid.rowCount(), 2); // the header and one row
            QCOMPARE(count(u"SELECT COUNT(*) FROM payments"_qs), 1);
            QCOMPARE(count(u"SELECT COUNT(*) FROM room_takings"_qs), 1);
            QCOMPARE(count(u"SELECT COUNT(*) FROM room_sessions WHERE closed_counter = '前台'"_qs), 1);
            QVERIFY(!again.inUse(2));
        }
        QDir(directory).removeRecursively();
    }

    // Without a server nothing of it runs: the files as ever.
    void fileModeUnchanged() {
        Counter c(nullptr, {});
        QVERIFY(c.room.open());
        QVERIFY(!c.room.onServer());
        QVERIFY(!c.room.serverAway());
        QVERIFY(!c.room.ReadServer());
        QVERIFY(c.room.serverShown().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRoomServer)
#include "test_room_server.moc"
