// The room server's store on a PostgreSQL server the test starts itself: two counters racing over
// the same tables, sessions and goods, a server killed during a stream of checkouts, and the
// refusals the desk shows.
#include "ledger/ledger_database.h"
#include "ledger/ledger_schema.h"
#include "ledger/server_book.h"
#include "ledger/server_schema.h"
#include "support/postgres_server.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

using namespace cuemora;

namespace {

const QString kFront = QStringLiteral("前台");
const QString kBar = QStringLiteral("吧台");
const QString kTea = QStringLiteral("茶");
const QString kCola = QStringLiteral("可乐");
constexpr Fen kTeaPrice = 1200;
constexpr Fen kColaPrice = 500;

// One counter: its own connection and its store, used from the thread that made them.
struct Counter {
    std::unique_ptr<LedgerDatabase> db;
    std::unique_ptr<ServerBook> store;
};

} // namespace

Q_DECLARE_METATYPE(StoreOutcome)

class TestServerBook : public QObject {
    Q_OBJECT

    PostgresServer m_server;
    Counter m_front;

    LedgerLocation location() const { return m_server.location(); }

    Counter counter(const QString& name) const {
        Counter c;
        c.db = std::make_unique<LedgerDatabase>();
        if (c.db->open(location(), serverSchema()) != LedgerDatabase::OpenResult::Opened || !c.db->migrate())
            qWarning() << "open:" << c.db->notice() << c.db->errorString();
        c.store = std::make_unique<ServerBook>(*c.db, name);
        return c;
    }

    qint64 count(const QString& statement, const QVariantList& values = {}) {
        const QVariant v = m_front.db->value(statement, values);
        if (!v.isValid())
            qWarning() << statement << m_front.db->errorString();
        return v.toLongLong();
    }

    // The rows of every table of the store: a refusal must leave each as it was.
    QList<qint64> rowCounts() {
        QList<qint64> counts;
        for (const char* table : {"room_sessions", "room_charges", "room_takings", "stock_movements", "room_goods"})
            counts.append(count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)));
        counts.append(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL")));
        return counts;
    }

    void putTables(ServerBook& store, int first, int last) {
        for (int n = first; n <= last; ++n) {
            const StoreReply r =
                store.PutTable({n, QStringLiteral("%1号台").arg(n), QStringLiteral("桌球台"), 3000, 10});
            QVERIFY2(r.outcome == StoreOutcome::Recorded, qPrintable(r.message));
        }
    }

    // The median of a sample, in milliseconds.
    static double medianMs(std::vector<qint64> ns) {
        std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
        return ns[ns.size() / 2] / 1e6;
    }

    // The baseline of the race's figures, measured in the same run: an empty transaction (BEGIN,
    // SELECT 1, COMMIT) on a counter's connection.
    double emptyTransactionMs() {
        QSqlDatabase db = QSqlDatabase::database(m_front.db->connectionName(), false);
        std::vector<qint64> ns;
        for (int k = 0; k < 201; ++k) {
            QElapsedTimer clock;
            clock.start();
            db.transaction();
            QSqlQuery(db).exec(QStringLiteral("SELECT 1"));
            db.commit();
            ns.push_back(clock.nsecsElapsed());
        }
        return medianMs(ns);
    }

    qint64 sessionOf(int table) {
        return count(QStringLiteral("SELECT id FROM room_sessions WHERE table_number = ? ORDER BY id DESC LIMIT 1"),
                     {table});
    }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
    }

    void init() {
        m_front = {};
        QString why;
        QVERIFY2(m_server.empty(&why), qPrintable(why));
        m_front = counter(kFront);
        QVERIFY(!m_front.store->roomId().isEmpty());
    }

    void cleanup() { m_front = {}; }

    void schemaIsTheLedgerAndTheServerStep() {
        QStringList names;
        for (const SchemaStep& step : serverSchema())
            names.append(step.name);
        // The ledger's steps, then the server's own: its live state, the notices of its changes, the chain's names.
        QCOMPARE(names.mid(0, ledgerSchema().size()), [] {
            QStringList ledger;
            for (const SchemaStep& step : ledgerSchema())
                ledger.append(step.name);
            return ledger;
        }());
        QCOMPARE(names.mid(ledgerSchema().size()), (QStringList{QStringLiteral("server.1"), QStringLiteral("live.1"),
                                                                QStringLiteral("live.2"), QStringLiteral("chain.1")}));
        QCOMPARE(m_front.db->appliedSteps(), names);
        // A second counter finds the schema made and the same room.
        Counter bar = counter(kBar);
        QCOMPARE(bar.db->appliedSteps(), names);
        QCOMPARE(bar.store->roomId(), m_front.store->roomId());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'room_sessions_one_open'")),
                 1);
        // A program that knows the ledger only refuses the server's database instead of changing it.
        LedgerDatabase older;
        QCOMPARE(older.open(location()), LedgerDatabase::OpenResult::Refused);
    }

    void aSessionFromOpeningToCheckout() {
        ServerBook& store = *m_front.store;
        putTables(store, 1, 2);
        QCOMPARE(store.ReceiveGoods(QStringLiteral("r1"), kTea, kTeaPrice, QStringLiteral("T1"), 10).outcome,
                 StoreOutcome::Recorded);
        QCOMPARE(store.ReceiveGoods(QStringLiteral("r2"), kCola, kColaPrice, QString(), 5).outcome,
                 StoreOutcome::Recorded);

        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
        const StoreReply opened = store.OpenTable(QStringLiteral("o1"), 2, QStringLiteral("小王"));
        QCOMPARE(opened.outcome, StoreOutcome::Recorded);
        QVERIFY(opened.sessionId > 0);
        QVERIFY2(opened.at >= before && opened.at <= QDateTime::currentDateTimeUtc().addSecs(5),
                 qPrintable(opened.at.toString(Qt::ISODateWithMs)));

        // A table in use may be renamed; its price stays as it was.
        QCOMPARE(store.PutTable({2, QStringLiteral("2号台"), QStringLiteral("桌球台"), 3000, 10}).outcome,
                 StoreOutcome::Recorded);

        const StoreReply charged = store.ChargeSession(QStringLiteral("c1"), opened.sessionId,
                                                       {{kTea, 2}, {kCola, 1}, {kTea, 1}}, QStringLiteral("小王"));
        QCOMPARE(charged.outcome, StoreOutcome::Recorded);
        QCOMPARE(charged.tableNumber, 2);
        QCOMPARE(charged.amount, 3 * kTeaPrice + kColaPrice);
        QCOMPARE(store.stockOf(kTea), std::optional<qint64>(7));
        QCOMPARE(store.stockOf(kCola), std::optional<qint64>(4));
        // One movement a goods, whatever the lines.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE op_key = 'charge:c1'")), 2);

        const std::optional<LiveState> live = store.liveState();
        QVERIFY2(live.has_value(), qPrintable(store.errorString()));
        QCOMPARE(live->sessions.size(), 1);
        const LiveSession& s = live->sessions.first();
        QCOMPARE(s.id, opened.sessionId);
        QCOMPARE(s.tableNumber, 2);
        QCOMPARE(s.tableName, QStringLiteral("2号台"));
        QCOMPARE(s.openedAt, opened.at);
        QCOMPARE(s.openedCounter, kFront);
        QCOMPARE(s.openedBy, QStringLiteral("小王"));
        QCOMPARE(s.goods, 3 * kTeaPrice + kColaPrice);
        QCOMPARE(s.goodsNames, (QStringList{kTea, kCola, kTea}));
        QVERIFY(live->serverNow >= s.openedAt);

        const StoreReply sold = store.SellForCash(QStringLiteral("s1"), {{kCola, 3}}, QStringLiteral("小王"));
        QCOMPARE(sold.outcome, StoreOutcome::Recorded);
        QCOMPARE(sold.amount, 3 * kColaPrice);
        QCOMPARE(store.stockOf(kCola), std::optional<qint64>(1));

        CheckoutRequest bill{QStringLiteral("k1"),   opened.sessionId,      3000, s.goods, 3000 + s.goods,
                             QStringLiteral("1.00"), QStringLiteral("小王")};
        const StoreReply out = store.CheckOut(bill);
        QCOMPARE(out.outcome, StoreOutcome::Recorded);
        QCOMPARE(out.tableNumber, 2);
        QCOMPARE(out.amount, bill.paid);
        QVERIFY(out.at >= opened.at);
        QVERIFY(store.liveState()->sessions.isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions WHERE closed_counter = ? AND"
                                      " time_fen = 3000 AND goods_fen = ? AND paid_fen = ?"),
                       {kFront, s.goods, bill.paid}),
                 1);
        // The day's takings: the sale's row and the checkout's, on the server's day.
        QSqlQuery rows = m_front.db->prepare(QStringLiteral(
            "SELECT kind, item, detail, amount_fen, day = to_char(now(), 'YYYY-MM-DD') FROM room_takings ORDER BY id"));
        QVERIFY(m_front.db->exec(rows));
        QList<QStringList> takings;
        while (rows.next())
            takings.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString(),
                            rows.value(3).toString(), rows.value(4).toString()});
        QCOMPARE(takings,
                 (QList<QStringList>{{QStringLiteral("sale"), kCola, QStringLiteral("3"), QStringLiteral("1500"),
                                      QStringLiteral("true")},
                                     {QStringLiteral("table"), QStringLiteral("2号台收费"), QStringLiteral("1.00"),
                                      QString::number(bill.paid), QStringLiteral("true")}}));
        // The table is free for its next session.
        QCOMPARE(store.OpenTable(QStringLiteral("o2"), 2, QString()).outcome, StoreOutcome::Recorded);
    }

    // Every routine sent again with its key (its reply lost) finds what it recorded and records nothing
    // more, even after the session has moved on.
    void theSameKeyRecordsOnce_data() {
        QTest::addColumn<QString>("routine");
        QTest::newRow("opening") << QStringLiteral("open");
        QTest::newRow("charge") << QStringLiteral("charge");
        QTest::newRow("cash sale") << QStringLiteral("sale");
        QTest::newRow("checkout") << QStringLiteral("checkout");
        QTest::newRow("receipt of goods") << QStringLiteral("receipt");
    }

    void theSameKeyRecordsOnce() {
        QFETCH(QString, routine);
        ServerBook& store = *m_front.store;
        putTables(store, 1, 1);
        QCOMPARE(store.ReceiveGoods(QStringLiteral("r"), kTea, kTeaPrice, QString(), 3).outcome,
                 StoreOutcome::Recorded);
        const qint64 session = store.OpenTable(QStringLiteral("o"), 1, QString()).sessionId;
        QVERIFY(session > 0);
        Counter bar = counter(kBar);

        const auto send = [&](ServerBook& s) -> StoreReply {
            if (routine == QLatin1String("open"))
                return s.OpenTable(QStringLiteral("o"), 1, QString());
            if (routine == QLatin1String("charge"))
                return s.ChargeSession(QStringLiteral("k"), session, {{kTea, 2}}, QString());
            if (routine == QLatin1String("sale"))
                return s.SellForCash(QStringLiteral("k"), {{kTea, 3}}, QString());
            if (routine == QLatin1String("checkout"))
                return s.CheckOut({QStringLiteral("k"), session, 500, 0, 500, QString(), QString()});
            return s.ReceiveGoods(QStringLiteral("r"), kTea, kTeaPrice, QString(), 3);
        };
        // Opening and receiving were sent once above; the others now.
        StoreReply first;
        if (routine == QLatin1String("open") || routine == QLatin1String("receipt")) {
            first = send(store);
            QCOMPARE(first.outcome, StoreOutcome::AlreadyRecorded);
        } else {
            first = send(store);
            QCOMPARE(first.outcome, StoreOutcome::Recorded);
        }
        const QList<qint64> counts = rowCounts();
        const qint64 stock = *store.stockOf(kTea);
        // Sent again from this counter, and from another that took over the retry.
        for (ServerBook* s : {&store, bar.store.get()}) {
            const StoreReply again = send(*s);
            QCOMPARE(again.outcome, StoreOutcome::AlreadyRecorded);
            QVERIFY(again.message.isEmpty());
            QCOMPARE(again.sessionId, first.sessionId);
            QCOMPARE(again.amount, first.amount);
            QCOMPARE(again.at.isValid(), first.at.isValid());
            if (first.at.isValid())
                QCOMPARE(again.at, first.at);
        }
        QCOMPARE(rowCounts(), counts);
        QCOMPARE(*store.stockOf(kTea), stock);
        // And after the session was checked out (a late retry of an opening or a charge).
        if (routine != QLatin1String("checkout") && routine != QLatin1String("sale") &&
            routine != QLatin1String("receipt")) {
            QCOMPARE(store
                         .CheckOut({QStringLiteral("late"), session, 0,
                                    routine == QLatin1String("charge") ? 2 * kTeaPrice : 0, 0, QString(), QString()})
                         .outcome,
                     StoreOutcome::Recorded);
            QCOMPARE(send(store).outcome, StoreOutcome::AlreadyRecorded);
        }
    }

    // What the desk is refused, naming the table and why; each leaves every row as it was.
    void refusals_data() {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("table");     // the table whose latest session the routine addresses
        QTest::addColumn<QString>("goods"); // lines of this quantity each, separated by commas
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Table 1 is open (opened by 吧台, a tea on it), table 2 was checked out by 吧台 with key
        // "bar-out", table 3 checked out here, table 4 is free; tea has 3 in stock, cola 0.
        QTest::newRow("no such table") << "open" << 9 << "" << 0 << "n"
                                       << "没有序号为“9”的台";
        QTest::newRow("no table 0") << "open" << 0 << "" << 0 << "n"
                                    << "没有序号为“0”的台";
        QTest::newRow("open at another counter") << "open" << 1 << "" << 0 << "n"
                                                 << "第1台已由另一个收银台（吧台）开台，请重新选择空闲的台";
        QTest::newRow("opening key used on another table") << "open" << 4 << "" << 0 << "bar-open-1"
                                                           << "这个开台单号已经用在第1台，第4台没有开台";
        QTest::newRow("opening without key") << "open" << 4 << "" << 0 << ""
                                             << "开台没有单号";
        QTest::newRow("charge to a closed session") << "charge" << 2 << "茶" << 1 << "n"
                                                    << "第2台已由另一个收银台（吧台）结账，没有在使用，不能记账";
        QTest::newRow("charge to a session closed here") << "charge" << 3 << "茶" << 1 << "n"
                                                         << "第3台已经结账，没有在使用，不能记账";
        QTest::newRow("charge to no session") << "charge" << 4 << "茶" << 1 << "n"
                                              << "这张台的这次开台不在服务器上，不能记账";
        QTest::newRow("charge beyond stock") << "charge" << 1 << "茶" << 4 << "n"
                                             << "第1台没有记账：“茶”的库存只有3，不够这次的4";
        QTest::newRow("charge of unknown goods") << "charge" << 1 << "咖啡" << 1 << "n"
                                                 << "第1台没有记账：没有商品“咖啡”";
        QTest::newRow("charge of no goods") << "charge" << 1 << "" << 0 << "n"
                                            << "没有要记账的商品";
        QTest::newRow("charge of 0") << "charge" << 1 << "茶" << 0 << "n"
                                     << "“茶”的数量是0";
        QTest::newRow("charge of less than 0") << "charge" << 1 << "茶" << -2 << "n"
                                               << "“茶”的数量是-2";
        QTest::newRow("sale beyond stock") << "sale" << 0 << "茶" << 5 << "n"
                                           << "没有卖出：“茶”的库存只有3，不够这次的5";
        QTest::newRow("sale of the last but none") << "sale" << 0 << "可乐" << 1 << "n"
                                                   << "没有卖出：“可乐”的库存只有0，不够这次的1";
        QTest::newRow("sale with one line short") << "sale" << 0 << "茶,可乐" << 1 << "n"
                                                  << "没有卖出：“可乐”的库存只有0，不够这次的1";
        QTest::newRow("sale of unknown goods") << "sale" << 0 << "咖啡" << 1 << "n"
                                               << "没有卖出：没有商品“咖啡”";
        QTest::newRow("sale of too many") << "sale" << 0 << "茶" << 1'000'001 << "n"
                                          << "“茶”的数量是1000001";
        QTest::newRow("sale without key") << "sale" << 0 << "茶" << 1 << ""
                                          << "卖东西没有单号";
        QTest::newRow("checkout of a session closed by another counter")
            << "checkout" << 2 << "" << 0 << "n"
            << "第2台已由另一个收银台（吧台）结账，没有在使用";
        QTest::newRow("checkout of a session closed here") << "checkout" << 3 << "" << 0 << "n"
                                                           << "第3台已经结账，没有在使用";
        QTest::newRow("checkout of no session") << "checkout" << 4 << "" << 0 << "n"
                                                << "这张台的这次开台不在服务器上，不能结账";
        QTest::newRow("checkout missing goods charged since")
            << "checkout" << 1 << "" << 0 << "n"
            << "打开结账窗口以后，第1台又记了商品（现在商品共 12 元）";
        QTest::newRow("checkout of more goods than charged") << "checkout" << 1 << "" << 1300 << "n"
                                                             << "第1台的商品共 12 元，结账算的是 13 元，第1台没有结账";
        QTest::newRow("checkout key used on another table") << "checkout" << 1 << "" << 1 << "bar-out"
                                                            << "这个结账单号已经用在第2台，第1台没有结账";
        QTest::newRow("checkout without key") << "checkout" << 1 << "" << 1 << ""
                                              << "结账没有单号";
        // Here quantity is the new hourly price, or the receipt's price.
        QTest::newRow("new price of a table in use") << "table" << 1 << "" << 3100 << ""
                                                     << "第1台正在使用中，不能修改单价和折率";
        QTest::newRow("receipt of known goods at another price")
            << "receive" << 0 << "茶" << 1300 << "r9"
            << "“茶”已经有了，单价 12 元、商品编码“”，和这次写的（13 元、“”）不一样";
    }

    void refusals() {
        QFETCH(QString, routine);
        QFETCH(int, table);
        QFETCH(QString, goods);
        QFETCH(int, quantity);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        ServerBook& front = *m_front.store;
        Counter bar = counter(kBar);
        putTables(front, 1, 4);
        QVERIFY(front.ReceiveGoods(QStringLiteral("r1"), kTea, kTeaPrice, QString(), 4).recorded());
        QVERIFY(front.ReceiveGoods(QStringLiteral("r2"), kCola, kColaPrice, QString(), 1).recorded());
        QVERIFY(front.SellForCash(QStringLiteral("s"), {{kCola, 1}}, QString()).recorded());
        const qint64 one = bar.store->OpenTable(QStringLiteral("bar-open-1"), 1, QString()).sessionId;
        QVERIFY(bar.store->ChargeSession(QStringLiteral("tea"), one, {{kTea, 1}}, QString()).recorded());
        const qint64 two = front.OpenTable(QStringLiteral("open-2"), 2, QString()).sessionId;
        QVERIFY(bar.store->CheckOut({QStringLiteral("bar-out"), two, 0, 0, 0, QString(), QString()}).recorded());
        const qint64 three = front.OpenTable(QStringLiteral("open-3"), 3, QString()).sessionId;
        QVERIFY(front.CheckOut({QStringLiteral("out-3"), three, 0, 0, 0, QString(), QString()}).recorded());
        const qint64 noSession = 987654;

        const QList<qint64> counts = rowCounts();
        QList<GoodsLine> lines;
        for (const QString& name : goods.split(QLatin1Char(','), Qt::SkipEmptyParts))
            lines.append({name, quantity});
        const qint64 session = table == 4 ? noSession : (table > 0 ? sessionOf(table) : 0);
        StoreReply reply;
        if (routine == QLatin1String("open"))
            reply = front.OpenTable(key, table, QString());
        else if (routine == QLatin1String("charge"))
            reply = front.ChargeSession(key, session, lines, QString());
        else if (routine == QLatin1String("sale"))
            reply = front.SellForCash(key, lines, QString());
        else if (routine == QLatin1String("checkout"))
            reply = front.CheckOut({key, session, 0, quantity, quantity, QString(), QString()});
        else if (routine == QLatin1String("table"))
            reply = front.PutTable({table, QStringLiteral("新名字"), QStringLiteral("桌球台"), quantity, 10});
        else
            reply = front.ReceiveGoods(key, goods, quantity, QString(), 5);
        QCOMPARE(reply.outcome, StoreOutcome::Refused);
        QVERIFY2(reply.message.startsWith(expected), qPrintable(reply.message));
        QCOMPARE(rowCounts(), counts);
        QCOMPARE(front.stockOf(kTea), std::optional<qint64>(3));
    }

    void aBrokenConnectionRecordsNothing() {
        ServerBook& store = *m_front.store;
        putTables(store, 1, 1);
        const qint64 session = store.OpenTable(QStringLiteral("o"), 1, QString()).sessionId;
        Counter bar = counter(kBar);
        // The front counter's connection is cut between two routines, as a restarted server or a
        // dropped network would.
        const QVariant pid = m_front.db->value(QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(bar.db->value(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
        const CheckoutRequest bill{QStringLiteral("k"), session, 100, 0, 100, QString(), QString()};
        const StoreReply cut = store.CheckOut(bill);
        QCOMPARE(cut.outcome, StoreOutcome::NotRecorded);
        QVERIFY2(cut.message.contains(QStringLiteral("没有记下")), qPrintable(cut.message));
        QVERIFY(!store.liveState().has_value());
        QCOMPARE(bar.store->liveState()->sessions.size(), 1);
        // Opened again, the same checkout records once.
        QCOMPARE(m_front.db->open(location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QCOMPARE(store.CheckOut(bill).outcome, StoreOutcome::Recorded);
        QCOMPARE(store.CheckOut(bill).outcome, StoreOutcome::AlreadyRecorded);
    }

    // The connection breaks while the server commits: the desk cannot know whether it was recorded,
    // and says so apart from a refusal and from a failure before the commit. The server here dies
    // with the commit (a deferred trigger ends its own connection), so nothing was recorded, and the
    // same key sent again records it once.
    void aCommitCutOffIsUnknown() {
        ServerBook& store = *m_front.store;
        putTables(store, 1, 1);
        const qint64 session = store.OpenTable(QStringLiteral("o"), 1, QString()).sessionId;
        QVERIFY(m_front.db->run(QStringLiteral(
            "CREATE FUNCTION cut_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " IF NEW.item LIKE '%号台收费' AND NOT EXISTS (SELECT 1 FROM room_settings WHERE name = 'cut_done') THEN"
            " PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; RETURN NULL; END $$")));
        QVERIFY(m_front.db->run(
            QStringLiteral("CREATE CONSTRAINT TRIGGER cut_at_commit AFTER INSERT ON room_takings"
                           " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cut_at_commit()")));
        const CheckoutRequest bill{QStringLiteral("k"), session, 100, 0, 100, QString(), QString()};
        const StoreReply cut = store.CheckOut(bill);
        QCOMPARE(cut.outcome, StoreOutcome::Unknown);
        QVERIFY2(cut.message.startsWith(QStringLiteral("第1台的结账送到了服务器")), qPrintable(cut.message));
        QVERIFY2(cut.message.contains(QStringLiteral("不知道记下了没有")), qPrintable(cut.message));

        QCOMPARE(m_front.db->open(location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY(m_front.db->run(QStringLiteral("INSERT INTO room_settings (name, value) VALUES ('cut_done', '')")));
        QCOMPARE(store.CheckOut(bill).outcome, StoreOutcome::Recorded);
        QCOMPARE(store.CheckOut(bill).outcome, StoreOutcome::AlreadyRecorded);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE session_id = ?"), {session}), 1);
    }

    // Two counters, each with its own connection in its own thread, doing the same thing at the same
    // moment, round after round: opening the same table, charging the same session, selling the last
    // unit of stock, a charge against a checkout of the same session, then both checking it out.
    void twoCountersRacing() {
        const int rounds = 1000;
        const int tables = 10;
        putTables(*m_front.store, 1, tables);
        QVERIFY(m_front.store->ReceiveGoods(QStringLiteral("tea"), kTea, kTeaPrice, QString(), 4 * rounds).recorded());
        QVERIFY(m_front.store->ReceiveGoods(QStringLiteral("cola"), kCola, kColaPrice, QString(), 1).recorded());
        QVERIFY(m_front.store->SellForCash(QStringLiteral("cola0"), {{kCola, 1}}, QString()).recorded());

        struct Round {
            StoreReply open, charge, last, lateCharge, checkout, firstCheckout;
        };
        std::vector<std::array<Round, 2>> results(rounds);
        std::vector<qint64> sessions(rounds, 0);
        std::vector<qint64> roundNs(rounds, 0);
        std::barrier sync(2);
        std::atomic<bool> broken{false};

        const auto race = [&](int side) {
            const QString name = side == 0 ? kFront : kBar;
            Counter c = counter(name);
            if (c.store->roomId().isEmpty()) {
                broken = true;
            }
            ServerBook& s = *c.store;
            const auto key = [&](const char* what, int round) {
                return QStringLiteral("%1-%2-%3").arg(name, QLatin1String(what)).arg(round);
            };
            QElapsedTimer roundClock;
            for (int r = 0; r < rounds; ++r) {
                roundClock.start();
                Round& mine = results[r][side];
                const int table = 1 + r % tables;
                if (side == 0)
                    s.ReceiveGoods(key("cola", r), kCola, kColaPrice, QString(), 1);
                sync.arrive_and_wait();
                mine.open = s.OpenTable(key("open", r), table, QString());
                if (mine.open.outcome == StoreOutcome::Recorded)
                    sessions[r] = mine.open.sessionId;
                sync.arrive_and_wait();
                const qint64 session = sessions[r];
                mine.charge = s.ChargeSession(key("charge", r), session, {{kTea, 1}}, QString());
                sync.arrive_and_wait();
                mine.last = s.SellForCash(key("last", r), {{kCola, 1}}, QString());
                sync.arrive_and_wait();
                // The front counter checks out what it saw (two teas) while the bar charges a third.
                if (side == 0)
                    mine.firstCheckout =
                        s.CheckOut({key("out", r), session, 0, 2 * kTeaPrice, 2 * kTeaPrice, QString(), QString()});
                else
                    mine.lateCharge = s.ChargeSession(key("late", r), session, {{kTea, 1}}, QString());
                sync.arrive_and_wait();
                // Both check out what the session holds now; the front counter, whose checkout may have
                // been recorded already, sends its key again.
                const Fen goods = results[r][1].lateCharge.recorded() ? 3 * kTeaPrice : 2 * kTeaPrice;
                const bool frontDone = results[r][0].firstCheckout.recorded();
                mine.checkout = s.CheckOut({side == 0 && frontDone ? key("out", r) : key("again", r), session, 0, goods,
                                            goods, QString(), QString()});
                sync.arrive_and_wait();
                if (side == 0)
                    roundNs[r] = roundClock.nsecsElapsed();
            }
        };
        const double baseline = emptyTransactionMs();
        QElapsedTimer clock;
        clock.start();
        std::thread bar(race, 1);
        race(0);
        bar.join();
        const double seconds = clock.nsecsElapsed() / 1e9;
        QVERIFY(!broken);

        int doubles = 0, losses = 0, otherOutcomes = 0;
        int frontOpened = 0, frontSold = 0, frontCheckedOut = 0, chargeBeforeCheckout = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto& [front, barSide] = results[r];
            const auto recorded = [](const StoreReply& reply) {
                return reply.outcome == StoreOutcome::Recorded ? 1 : 0;
            };
            const auto refused = [](const StoreReply& reply) { return reply.outcome == StoreOutcome::Refused ? 1 : 0; };
            const int opened = recorded(front.open) + recorded(barSide.open);
            const int charged = recorded(front.charge) + recorded(barSide.charge);
            const int sold = recorded(front.last) + recorded(barSide.last);
            // Of a charge and a checkout of the same session, exactly one lands: both would leave the
            // charge unpaid, neither would lose the checkout.
            const int late = recorded(front.firstCheckout) + recorded(barSide.lateCharge);
            const int closed = recorded(front.firstCheckout) + recorded(front.checkout) + recorded(barSide.checkout);
            doubles +=
                std::max(0, opened - 1) + std::max(0, sold - 1) + std::max(0, closed - 1) + std::max(0, late - 1);
            losses += (opened == 0) + (2 - charged) + (sold == 0) + (late == 0) + (closed == 0);
            otherOutcomes += (opened + refused(front.open) + refused(barSide.open) != 2) +
                             (sold + refused(front.last) + refused(barSide.last) != 2) +
                             (late + refused(front.firstCheckout) + refused(barSide.lateCharge) != 2);
            frontOpened += recorded(front.open);
            frontSold += recorded(front.last);
            frontCheckedOut += recorded(front.firstCheckout) + recorded(front.checkout);
            chargeBeforeCheckout += recorded(barSide.lateCharge);
            if (opened != 1 || late != 1 || closed != 1)
                qWarning() << "round" << r << front.open.message << barSide.open.message << front.firstCheckout.message
                           << barSide.lateCharge.message << front.checkout.message << barSide.checkout.message;
        }
        qInfo("%d rounds in %.2f s (%.0f rounds/s); doubles %d, losses %d; the front counter won %d openings, "
              "%d last units, %d checkouts; the late charge came first %d times",
              rounds, seconds, rounds / seconds, doubles, losses, frontOpened, frontSold, frontCheckedOut,
              chargeBeforeCheckout);
        const double round = medianMs(roundNs);
        qInfo("median round %.2f ms (eleven transactions over two counters); median empty transaction %.3f ms;"
              " ratio %.1f",
              round, baseline, round / baseline);
        QCOMPARE(doubles, 0);
        QCOMPARE(losses, 0);
        QCOMPARE(otherOutcomes, 0);
        // The database agrees: every session closed once with one takings row, every charge paid,
        // every unit of stock sold once.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions")), rounds);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE kind = 'table'")), rounds);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE kind = 'sale'")), rounds + 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions s WHERE goods_fen <> (SELECT"
                                      " COALESCE(SUM(amount_fen), 0) FROM room_charges c WHERE c.session_id = s.id)")),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_charges")), 2 * rounds + chargeBeforeCheckout);
        QCOMPARE(m_front.store->stockOf(kCola), std::optional<qint64>(0));
        QCOMPARE(m_front.store->stockOf(kTea), std::optional<qint64>(4 * rounds - 2 * rounds - chargeBeforeCheckout));
#ifndef CUEMORA_SANITIZED
        // Kept small for the suite: a round is ten transactions on the two counters.
        QVERIFY2(seconds < 120, qPrintable(QString::number(seconds)));
#endif
    }

    // The server killed (as by a power cut) while a counter checks out table after table, then
    // started again: every checkout is recorded once or not at all, and each one not told recorded,
    // sent again with its key, ends recorded exactly once.
    void serverKilledDuringCheckouts() {
        const int tables = 150;
        const int cycles = 3;
        int unknowns = 0, notRecorded = 0, recordedBeforeKill = 0, foundAfterRestart = 0;
        putTables(*m_front.store, 1, tables);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            std::vector<qint64> sessions(tables);
            for (int n = 1; n <= tables; ++n) {
                const StoreReply opened =
                    m_front.store->OpenTable(QStringLiteral("o%1-%2").arg(cycle).arg(n), n, QString());
                QVERIFY2(opened.outcome == StoreOutcome::Recorded, qPrintable(opened.message));
                sessions[n - 1] = opened.sessionId;
            }
            const auto bill = [&](int k) {
                return CheckoutRequest{
                    QStringLiteral("k%1-%2").arg(cycle).arg(k), sessions[k], 100 + k, 0, 100 + k, QString(), QString()};
            };
            std::vector<StoreReply> replies(tables);
            std::atomic<int> done{0};
            std::thread desk([&] {
                Counter c = counter(kBar);
                for (int k = 0; k < tables; ++k) {
                    replies[k] = c.store->CheckOut(bill(k));
                    ++done;
                }
            });
            // Somewhere in the stream, never at the same place twice.
            const int killAt = 20 + static_cast<int>(QRandomGenerator::global()->bounded(tables / 2));
            while (done < killAt)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            QString why;
            QVERIFY2(m_server.kill(&why), qPrintable(why));
            desk.join();
            QVERIFY2(m_server.start(&why), qPrintable(why));
            QCOMPARE(m_front.db->open(location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
            QVERIFY(m_front.store->reload());

            int cut = 0;
            for (int k = 0; k < tables; ++k) {
                const StoreReply& reply = replies[k];
                const qint64 rows =
                    count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE session_id = ?"), {sessions[k]});
                const qint64 closed =
                    count(QStringLiteral(
                              "SELECT COUNT(*) FROM room_sessions WHERE id = ? AND checkout_key = ? AND paid_fen = ?"),
                          {sessions[k], bill(k).key, bill(k).paid});
                // Once or not at all, and the close with its row.
                QVERIFY2(rows <= 1 && rows == closed, qPrintable(QStringLiteral("table %1").arg(k + 1)));
                switch (reply.outcome) {
                case StoreOutcome::Recorded:
                    QCOMPARE(rows, 1);
                    ++recordedBeforeKill;
                    break;
                case StoreOutcome::NotRecorded:
                    QCOMPARE(rows, 0);
                    ++notRecorded;
                    ++cut;
                    break;
                case StoreOutcome::Unknown:
                    ++unknowns;
                    foundAfterRestart += static_cast<int>(rows);
                    ++cut;
                    break;
                default:
                    QFAIL(qPrintable(QStringLiteral("table %1: %2").arg(k + 1).arg(reply.message)));
                }
            }
            QVERIFY2(cut > 0, "the kill fell after the stream");
            // Each checkout not told recorded, sent again with its key.
            for (int k = 0; k < tables; ++k) {
                if (replies[k].outcome == StoreOutcome::Recorded)
                    continue;
                const StoreReply again = m_front.store->CheckOut(bill(k));
                QVERIFY2(again.recorded(), qPrintable(again.message));
            }
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL")), 0);
            for (int k = 0; k < tables; ++k)
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE session_id = ?"), {sessions[k]}),
                         1);
        }
        qInfo("%d kills: %d checkouts recorded before the kill, %d not recorded, %d unknown (%d of them found"
              " recorded after the restart); each sent again ended recorded once",
              cycles, recordedBeforeKill, notRecorded, unknowns, foundAfterRestart);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM room_takings WHERE kind = 'table'")), cycles * tables);
    }
};

QTEST_GUILESS_MAIN(TestServerBook)
#include "test_server_book.moc"
