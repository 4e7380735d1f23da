// "cuemora-grid import DIR URL" and "cuemora-grid export URL DIR": a small room's files carried onto a
// PostgreSQL server the test starts itself and back. The server's rows must be what the files hold, a
// second import must add nothing, and a file that cannot be taken must stop the import with nothing on
// the server; the files exported must be the room again, with what the counters did on the server
// since, and a directory that holds anything is never written into. The room's database
// ("cuemora.db") goes with the files: its books read the same on the server and back in an exported
// room, a row the server holds otherwise is reported and kept as the server has it.
#include "checkout/tariff_text.h"
#include "common/data_directory.h"
#include "common/text_rules.h"
#include "goods/goods_stock.h"
#include "ledger/ledger_copy.h"
#include "ledger/ledger_database.h"
#include "ledger/member_book.h"
#include "ledger/operator_book.h"
#include "ledger/payment_book.h"
#include "ledger/price_rule_book.h"
#include "ledger/server_book.h"
#include "ledger/server_schema.h"
#include "ledger/shift_book.h"
#include "room/room.h"
#include "room/room_export.h"
#include "support/failing_writer.h"
#include "support/manual_clock.h"
#include "support/postgres_server.h"
#include "support/register_file.h"
#include "support/scripted_messages.h"
#include "tables/table_register.h"
#include "takings/takings_book.h"
#include "takings/takings_day.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cuemora;

namespace {

const QString kStart = QStringLiteral("2013年5月20日9时30分");
const QString kFirstDay = QStringLiteral("2013年5月19日收入统计");

struct Tool {
    int code = -1;
    QString out, err;
};

Tool runTool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(CUEMORA_GRID_TOOL), args);
    Tool run;
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

Tool runImport(const QString& dir, const QString& url) {
    return runTool({QStringLiteral("import"), dir, url});
}

Tool runExport(const QString& url, const QString& dir) {
    return runTool({QStringLiteral("export"), url, dir});
}

// The statistics of the days of the room's files, as "cuemora-grid days" prints them.
QString daysCsv(const QString& dir) {
    const Tool run = runTool({QStringLiteral("days"), QStringLiteral("2013-05-18"), QStringLiteral("2013-05-21"), dir});
    return run.code == 0 ? run.out : QStringLiteral("exit %1: %2").arg(run.code).arg(run.err);
}

// The register's cells that say what each table is and how it is used, one string a table. The
// seconds in use are left out: they are counted to the moment of the export.
QStringList registerRows(const QString& dir) {
    TableRegister tables;
    if (!tables.LoadRegister(DataDirectory(dir)))
        return {QStringLiteral("unreadable")};
    QStringList all;
    for (int n = 1; n <= tables.tableCount(); ++n) {
        QStringList cells;
        for (int c = RegisterColumn::Number; c < RegisterColumn::Count; ++c) {
            if (c == RegisterColumn::Seconds)
                continue;
            cells.append(c == RegisterColumn::InUse ? QString::number(tables.isInUse(n))
                                                    : tables.grid().cellText(n, c));
        }
        all.append(cells.join(QLatin1Char('|')));
    }
    return all;
}

// The goods file's rows, sorted: the server keeps no order of goods.
QStringList goodsRows(const QString& dir) {
    const DataDirectory data(dir);
    ScriptedMessages messages;
    GoodsStock goods(data);
    goods.ReloadGoods(messages);
    QStringList all;
    for (int r = 1; r < goods.grid().rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells.append(goods.grid().cellText(r, c));
        all.append(cells.join(QLatin1Char('|')));
    }
    all.sort();
    return messages.shown().isEmpty() ? all : QStringList{QStringLiteral("unreadable")};
}

// A day file's rows as the program reads them, the newest first.
QStringList dayRows(const QString& dir, const QDate& day) {
    GridStore grid;
    const DayFileRead read = readTakingsDay(DataDirectory(dir), dayText(day), grid);
    if (read.state != DayFileState::Read)
        return {QStringLiteral("unreadable: ") + read.reason};
    QStringList all;
    for (int r = 1; r < grid.rowCount(); ++r)
        all.append(grid.cellText(r, 0) + QLatin1Char('|') + grid.cellText(r, 1) + QLatin1Char('|') +
                   grid.cellText(r, 2));
    return all;
}

// Two tables, the second (mahjong) in use with tea and cola on its account; tea in stock and cola sold
// out; two days of takings, a checkout and a sale on the first and a sale on the second.
bool makeRoom(const QString& dir) {
    const DataDirectory data(dir);
    if (!testing::writeRegisterFile(data, 2, {2}, kStart))
        return false;
    TableRegister tables;
    if (!tables.LoadRegister(data))
        return false;
    tables.grid().setCell(2, RegisterColumn::GoodsNames, QStringLiteral("茶、可乐"));
    tables.grid().setCell(2, RegisterColumn::GoodsTotal, QStringLiteral("17"));
    if (!tables.SaveRegister(data))
        return false;
    ScriptedMessages messages;
    GoodsStock goods(data);
    goods.ReloadGoods(messages);
    if (!goods.AddGoods(QStringLiteral("茶"), QStringLiteral("24"), QStringLiteral("12"), QStringLiteral("T1"),
                        messages) ||
        !goods.AddGoods(QStringLiteral("可乐"), QStringLiteral("0"), QStringLiteral("5"), QString(), messages) ||
        !goods.SaveGoods(messages))
        return false;
    ManualClock clock(QDateTime(QDate(2013, 5, 19), QTime(22, 0)));
    TakingsBook book(data, clock);
    if (!book.AddTakingsRows({{QStringLiteral("1号台收费"), QStringLiteral("1.5"), QStringLiteral("30")}}, messages) ||
        !book.AddTakingsRows({{QStringLiteral("茶"), QStringLiteral("2"), QStringLiteral("24")}}, messages))
        return false;
    clock.set(QDateTime(QDate(2013, 5, 20), QTime(10, 0)));
    return book.AddTakingsRows({{QStringLiteral("可乐"), QStringLiteral("1"), QStringLiteral("5")}}, messages) &&
           messages.shown().isEmpty();
}

// Every file of the directory with a digest of its bytes: an import must change none of them.
QStringList snapshot(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.append(path + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    files.sort();
    return files;
}

const QDateTime kOpened(QDate(2013, 5, 19), QTime(20, 0));

QString ledgerPath(const QString& dir) {
    return DataDirectory(dir).filePath(LedgerDatabase::fileName());
}

// The room's database as the desk leaves it: a level, two members (the first with a top-up and a
// payment partly from the card), a payment by bank card and member card, an operator, a shift opened
// and handed over, a price rule with a holiday and a package, and a pause of table 1.
bool makeLedger(const QString& dir) {
    LedgerDatabase db;
    if (db.open(LedgerLocation::sqliteFile(ledgerPath(dir))) != LedgerDatabase::OpenResult::Opened || !db.migrate())
        return false;
    MemberBook members(db);
    const std::optional<qint64> level = members.AddLevel(QStringLiteral("金卡"), 8, 9.5);
    if (!level)
        return false;
    const std::optional<qint64> zhang = members.AddMember(
        {QStringLiteral("A001"), QStringLiteral("张三"), QStringLiteral("13800000000"), *level, QStringLiteral("老客")},
        kOpened);
    const std::optional<qint64> li =
        members.AddMember({QStringLiteral("A002"), QStringLiteral("李四"), QString(), 0, QString()}, kOpened);
    if (!zhang || !li || !members.TopUp(*zhang, 50000, 5000, kOpened, QStringLiteral("小王")))
        return false;
    Payment payment;
    payment.sessionKey = tableSessionKey(1, kOpened);
    payment.kind = QStringLiteral("table");
    payment.tableNumber = 1;
    payment.startedAt = kOpened;
    payment.paidAt = kOpened.addSecs(7200);
    payment.total = 3000;
    payment.memberId = *zhang;
    payment.operatorName = QStringLiteral("小王");
    payment.parts = {{PayMethod::MemberCard, 1000}, {PayMethod::BankCard, 2000}};
    PaymentBook payments(db, members);
    if (payments.Record(payment) != PaymentBook::Result::Recorded)
        return false;
    OperatorBook operators(db);
    ShiftBook shifts(db);
    if (!operators.Add(QStringLiteral("小王"), QStringLiteral("wang1234"), kOpened) ||
        !shifts.Open(QStringLiteral("小王"), 20000, kOpened.addSecs(-60)) ||
        !shifts.Close(20000, kOpened.addSecs(3 * 3600), QStringLiteral("小王")))
        return false;
    TariffBook book;
    Tariff rule;
    rule.days[int(DayKind::Workday)].slots = {{9 * 60, 18 * 60, 30}, {18 * 60, 24 * 60, 40}};
    rule.unitMinutes = 15;
    rule.minimumCharge = 10;
    book.byType.insert(QStringLiteral("桌球台"), rule);
    book.calendar.holidays.insert(QDate(2013, 10, 1));
    book.packages = {{QStringLiteral("2小时50元"), 120, 50}};
    SessionBook sessions(db);
    return PriceRuleBook(db).Save(book) &&
           sessions.AddPause(1, kOpened, {kOpened.addSecs(600), kOpened.addSecs(900)}, QStringLiteral("小王"));
}

// What the room's books read from a database, one line a thing, through the books themselves.
QStringList booksView(LedgerDatabase& db) {
    QStringList view;
    MemberBook members(db);
    for (const MemberLevel& l : members.levels())
        view << QStringLiteral("level %1 %2 %3 %4").arg(l.id).arg(l.name).arg(l.timeRate).arg(l.goodsRate);
    for (const Member& m : members.Find(QString())) {
        view << QStringLiteral("member %1 %2 %3 %4 %5 %6+%7 %8 %9")
                    .arg(m.id)
                    .arg(m.card, m.name, m.phone)
                    .arg(m.levelId)
                    .arg(m.principal)
                    .arg(m.bonus)
                    .arg(m.joinedAt, m.note);
        for (const MemberLedgerRow& r : members.Statement(m.id))
            view << QStringLiteral("  ledger %1 %2 %3 %4 %5 %6 %7 %8")
                        .arg(r.id)
                        .arg(r.kind)
                        .arg(r.principal)
                        .arg(r.bonus)
                        .arg(r.principalAfter)
                        .arg(r.bonusAfter)
                        .arg(r.reference, r.operatorName);
    }
    PaymentBook payments(db, members);
    if (const std::optional<Payment> p = payments.find(tableSessionKey(1, kOpened))) {
        view << QStringLiteral("payment %1 %2 %3 %4 %5")
                    .arg(p->sessionKey)
                    .arg(p->total)
                    .arg(p->memberId)
                    .arg(p->operatorName, p->paidAt.toString(Qt::ISODate));
        for (const PaymentPart& part : p->parts)
            view << QStringLiteral("  part %1 %2").arg(payMethodCode(part.method)).arg(part.amount);
    } else {
        view << QStringLiteral("no payment");
    }
    OperatorBook operators(db);
    for (const OperatorAccount& o : operators.operators())
        view << QStringLiteral("operator %1 %2 %3").arg(o.id).arg(o.name).arg(o.stopped);
    view << QStringLiteral("password known %1")
                .arg(operators.Verify(QStringLiteral("小王"), QStringLiteral("wang1234")));
    ShiftBook shifts(db);
    for (const Shift& s : shifts.ShiftsOfDay(kOpened.date())) {
        view << QStringLiteral("shift %1 %2 %3 %4 %5 %6")
                    .arg(s.id)
                    .arg(s.operatorName)
                    .arg(s.floatAmount)
                    .arg(s.closedAt.toString(Qt::ISODate))
                    .arg(s.expectedCash)
                    .arg(s.difference);
        for (const MethodTakings& m : s.byMethod)
            view << QStringLiteral("  method %1 %2 %3 %4").arg(m.method).arg(m.takings).arg(m.topUps).arg(m.refunds);
    }
    const std::optional<TariffBook> book = PriceRuleBook(db).Load();
    view << (book ? tariffText(*book) : QStringLiteral("no rules"));
    for (const Pause& p : SessionBook(db).Pauses(1, kOpened))
        view << QStringLiteral("pause %1 %2").arg(p.from.toString(Qt::ISODate), p.to.toString(Qt::ISODate));
    return view;
}

QStringList booksViewOf(const QString& dir) {
    LedgerDatabase db;
    if (db.open(LedgerLocation::sqliteFile(ledgerPath(dir))) != LedgerDatabase::OpenResult::Opened)
        return {QStringLiteral("unreadable: ") + db.notice()};
    return booksView(db);
}

} // namespace

class TestRoomImport : public QObject {
    Q_OBJECT

    PostgresServer m_server;
    std::unique_ptr<LedgerDatabase> m_db;

    QString url() const { return m_server.url(); }

    // Every row of a query, its values joined by "|", one string a row.
    QStringList rows(const QString& statement) {
        QSqlQuery q(QSqlDatabase::database(m_db->connectionName(), false));
        if (!q.exec(statement))
            qWarning() << statement << q.lastError().text();
        QStringList all;
        while (q.next()) {
            QStringList values;
            for (int k = 0; k < q.record().count(); ++k)
                values.append(q.value(k).toString());
            all.append(values.join(QLatin1Char('|')));
        }
        return all;
    }

    // How many rows each table of the room's state holds.
    QStringList rowCounts() {
        QStringList counts;
        for (const char* table :
             {"room_tables", "room_goods", "room_sessions", "room_charges", "room_takings", "stock_movements"})
            counts += rows(QStringLiteral("SELECT '%1', COUNT(*) FROM %1").arg(QLatin1String(table)));
        return counts;
    }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
    }

    // Each test on an empty server, its schema made as the tool makes it.
    void init() {
        m_db.reset();
        QString why;
        QVERIFY2(m_server.empty(&why), qPrintable(why));
        m_db = std::make_unique<LedgerDatabase>();
        QVERIFY(m_db->open(m_server.location(), serverSchema()) == LedgerDatabase::OpenResult::Opened &&
                m_db->migrate());
    }

    void cleanupTestCase() { m_db.reset(); }

    void importMatchesTheFilesAndAddsNothingTheSecondTime() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()));
        const QStringList before = snapshot(dir.path());

        const Tool first = runImport(dir.path(), url());
        QVERIFY2(first.code == 0, qPrintable(first.out + first.err));
        QCOMPARE(snapshot(dir.path()), before);

        QCOMPARE(rows(QStringLiteral("SELECT table_number, name, kind, hourly_fen, rate FROM room_tables"
                                     " ORDER BY table_number")),
                 QStringList({QStringLiteral("1|1号大厅|桌球台|2000|10"), QStringLiteral("2|2号大厅|麻雀台|2000|10")}));
        QCOMPARE(rows(QStringLiteral("SELECT g.name, g.price_fen, g.code, COALESCE(SUM(m.delta), 0) FROM room_goods g"
                                     " LEFT JOIN stock_movements m ON m.room_id = g.room_id AND m.goods = g.name"
                                     " GROUP BY g.name, g.price_fen, g.code ORDER BY g.name")),
                 QStringList({QStringLiteral("可乐|500||0"), QStringLiteral("茶|1200|T1|24")}));
        // The session of the table in use counts from the register's start, not from the import.
        const QStringList sessions =
            rows(QStringLiteral("SELECT table_number, (extract(epoch FROM opened_at) * 1000)::bigint FROM room_sessions"
                                " WHERE closed_at IS NULL"));
        QCOMPARE(sessions, QStringList{QStringLiteral("2|%1").arg(dateTimeFromText(kStart).toMSecsSinceEpoch())});
        QCOMPARE(rows(QStringLiteral("SELECT s.table_number, c.goods, c.amount_fen FROM room_charges c"
                                     " JOIN room_sessions s ON s.id = c.session_id")),
                 QStringList{QStringLiteral("2|茶、可乐|1700")});
        // Each day's rows, its first row first, as "统计" adds them.
        QCOMPARE(rows(QStringLiteral("SELECT day, line, kind, COALESCE(table_number, 0), item, detail, amount_fen"
                                     " FROM room_takings ORDER BY day, line")),
                 QStringList({QStringLiteral("2013-05-19|1|table|1|1号台收费|1.5|3000"),
                              QStringLiteral("2013-05-19|2|sale|0|茶|2|2400"),
                              QStringLiteral("2013-05-20|1|sale|0|可乐|1|500")}));
        QVERIFY2(first.out.contains(QStringLiteral("收入行（2 天）：新导入 3，服务器上已有 0")), qPrintable(first.out));

        const QStringList counts = rowCounts();
        const Tool second = runImport(dir.path(), url());
        QVERIFY2(second.code == 0, qPrintable(second.out + second.err));
        QCOMPARE(rowCounts(), counts);
        QVERIFY2(second.out.contains(QStringLiteral("商品：新导入 0，服务器上已有 2")), qPrintable(second.out));
        QVERIFY2(second.out.contains(QStringLiteral("使用中的台：新导入 0，服务器上已有 1")), qPrintable(second.out));
        QVERIFY2(second.out.contains(QStringLiteral("收入行（2 天）：新导入 0，服务器上已有 3")),
                 qPrintable(second.out));

        // A later day of the same room: the rows of the earlier import stay once, the new ones come.
        ScriptedMessages messages;
        ManualClock clock(QDateTime(QDate(2013, 5, 20), QTime(11, 0)));
        const DataDirectory data(dir.path());
        TakingsBook book(data, clock);
        QVERIFY(book.AddTakingsRows({{QStringLiteral("茶"), QStringLiteral("1"), QStringLiteral("12")}}, messages));
        const Tool third = runImport(dir.path(), url());
        QVERIFY2(third.code == 0, qPrintable(third.out + third.err));
        QVERIFY2(third.out.contains(QStringLiteral("收入行（2 天）：新导入 1，服务器上已有 3")), qPrintable(third.out));
        QCOMPARE(
            rows(QStringLiteral("SELECT day, COUNT(*), SUM(amount_fen) FROM room_takings GROUP BY day ORDER BY day")),
            QStringList({QStringLiteral("2013-05-19|2|5400"), QStringLiteral("2013-05-20|2|1700")}));
    }

    void aFileThatCannotBeTakenImportsNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // what the file is made to hold; empty: the file goes
        QTest::addColumn<QString>("named");    // what the message must name
        QTest::newRow("register damaged")
            << TableRegister::fileName() << QByteArray("not a grid") << TableRegister::fileName();
        QTest::newRow("register missing") << TableRegister::fileName() << QByteArray() << QStringLiteral("找不到文件");
        QTest::newRow("goods damaged") << GoodsStock::fileName() << QByteArray("\x01\x02\x03", 3)
                                       << GoodsStock::fileName();
        QTest::newRow("a day damaged") << kFirstDay << QByteArray("junk") << kFirstDay;
    }

    void aFileThatCannotBeTakenImportsNothing() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()));
        const QString path = DataDirectory(dir.path()).filePath(file);
        QVERIFY(QFile::remove(path));
        if (!bytes.isEmpty()) {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(bytes) == bytes.size());
        }
        const QStringList before = snapshot(dir.path());
        const QStringList empty = rowCounts();

        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(file) && run.err.contains(named), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("没有导入任何东西")), qPrintable(run.err));
        QCOMPARE(rowCounts(), empty);
        QCOMPARE(snapshot(dir.path()), before);
    }

    // The server already has the table in use (a counter opened it there): that session is another
    // than the files', and neither may be lost. The import says so and fails; the rest is imported, and
    // a second run once the table is free adds the session alone.
    void aTableInUseOnTheServerIsNotOpenedTwice() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()));
        ServerBook desk(*m_db, QStringLiteral("前台"));
        QVERIFY(desk.PutTable({2, QStringLiteral("2号大厅"), QStringLiteral("麻雀台"), 2000, 10}).recorded());
        const StoreReply opened = desk.OpenTable(QStringLiteral("o1"), 2, QStringLiteral("小王"));
        QVERIFY2(opened.outcome == StoreOutcome::Recorded, qPrintable(opened.message));

        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains(QStringLiteral("第2台在服务器上已经在使用中")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("使用中的台：新导入 0，服务器上已有 0，没有导入 1")),
                 qPrintable(run.out));
        QCOMPARE(rows(QStringLiteral("SELECT opened_counter FROM room_sessions")), QStringList{QStringLiteral("前台")});
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM room_takings")), QStringList{QStringLiteral("3")});

        CheckoutRequest checkout;
        checkout.key = QStringLiteral("c1");
        checkout.sessionId = opened.sessionId;
        QVERIFY(desk.CheckOut(checkout).recorded());
        const Tool again = runImport(dir.path(), url());
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QVERIFY2(again.out.contains(QStringLiteral("使用中的台：新导入 1，服务器上已有 0")), qPrintable(again.out));
        QVERIFY2(again.out.contains(QStringLiteral("收入行（2 天）：新导入 0，服务器上已有 3")), qPrintable(again.out));
    }

    // A register cell the server could not take as it stands stops the import too, naming the file and
    // the table.
    void aRegisterCellThatCannotBeTakenImportsNothing_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("price") << 1 << int(RegisterColumn::Price) << QStringLiteral("二十") << QStringLiteral("第1台");
        QTest::newRow("rate") << 1 << int(RegisterColumn::Rate) << QStringLiteral("11") << QStringLiteral("第1台");
        QTest::newRow("no name") << 1 << int(RegisterColumn::Name) << QString() << QStringLiteral("第1台");
        QTest::newRow("start of a table in use")
            << 2 << int(RegisterColumn::Start) << QStringLiteral("昨天") << QStringLiteral("第2台");
        QTest::newRow("goods total below 0")
            << 2 << int(RegisterColumn::GoodsTotal) << QStringLiteral("-3") << QStringLiteral("第2台");
    }

    void aRegisterCellThatCannotBeTakenImportsNothing() {
        QFETCH(int, table);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()));
        const DataDirectory data(dir.path());
        TableRegister tables;
        QVERIFY(tables.LoadRegister(data));
        tables.grid().setCell(table, column, text);
        QVERIFY(tables.SaveRegister(data));
        const QStringList empty = rowCounts();
        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(TableRegister::fileName()) && run.err.contains(named), qPrintable(run.err));
        QCOMPARE(rowCounts(), empty);
    }
    // Imported and exported again, the room's files are the room: the statistics of every day, the
    // tables and the ones in use with their goods, and the goods with their stock. What counters do
    // on the server afterwards (an opening, a charge, a checkout, a cash sale) is in the next export.
    void exportWritesTheRoomBackWithTheServersChanges() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString room = work.filePath(QStringLiteral("room"));
        QVERIFY(QDir().mkpath(room));
        QVERIFY(makeRoom(room));
        const Tool imported = runImport(room, url());
        QVERIFY2(imported.code == 0, qPrintable(imported.out + imported.err));

        const QString first = work.filePath(QStringLiteral("first")); // a directory not there yet
        const Tool exported = runExport(url(), first);
        QVERIFY2(exported.code == 0, qPrintable(exported.out + exported.err));
        QVERIFY2(daysCsv(room).contains(QStringLiteral("2013年5月19日")), qPrintable(daysCsv(room)));
        QCOMPARE(daysCsv(first), daysCsv(room));
        QCOMPARE(registerRows(first), registerRows(room));
        QCOMPARE(goodsRows(first), goodsRows(room));
        QCOMPARE(dayRows(first, QDate(2013, 5, 19)), dayRows(room, QDate(2013, 5, 19)));
        QStringList written = QDir(first).entryList(QDir::Files);
        written.sort();
        QStringList expected{GoodsStock::fileName(), kFirstDay, QStringLiteral("2013年5月20日收入统计"),
                             TableRegister::fileName()};
        expected.sort();
        QCOMPARE(written, expected);

        // Table 1 opened with tea charged; table 2 (the files' session) checked out; tea sold for cash.
        ServerBook desk(*m_db, QStringLiteral("吧台"));
        const StoreReply opened = desk.OpenTable(QStringLiteral("o1"), 1, QStringLiteral("小王"));
        QVERIFY2(opened.outcome == StoreOutcome::Recorded, qPrintable(opened.message));
        QVERIFY(desk.ChargeSession(QStringLiteral("c1"), opened.sessionId, {{QStringLiteral("茶"), 1}},
                                   QStringLiteral("小王"))
                    .recorded());
        const std::optional<LiveState> live = desk.liveState();
        QVERIFY(live && live->sessions.size() == 2 && live->sessions[1].tableNumber == 2);
        CheckoutRequest checkout;
        checkout.key = QStringLiteral("k2");
        checkout.sessionId = live->sessions[1].id;
        checkout.time = 4050;
        checkout.goods = 1700;
        checkout.paid = 5750;
        checkout.hours = QStringLiteral("2.25");
        QVERIFY(desk.CheckOut(checkout).recorded());
        const StoreReply sold = desk.SellForCash(QStringLiteral("s1"), {{QStringLiteral("茶"), 2}}, QString());
        QVERIFY2(sold.recorded(), qPrintable(sold.message));

        const QString second = work.filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(second)); // an empty directory takes the files too
        const Tool again = runExport(url(), second);
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QCOMPARE(daysCsv(second), daysCsv(room));
        const QStringList tables = registerRows(second);
        QCOMPARE(tables.size(), 2);
        const QString start = dateTimeToText(opened.at.toLocalTime());
        QCOMPARE(tables[0], QStringLiteral("1|桌球台|1号大厅|20|%1|、茶|12|1|10").arg(start));
        QCOMPARE(tables[1], QStringLiteral("2|麻雀台|2号大厅|20||||0|10"));
        QCOMPARE(goodsRows(second), QStringList({QStringLiteral("可乐|0|5|"), QStringLiteral("茶|21|12|T1")}));
        // The server's day of the checkout and the sale: the sale, the later, on top.
        const QStringList today = rows(QStringLiteral("SELECT MAX(day) FROM room_takings"));
        QCOMPARE(dayRows(second, QDate::fromString(today.value(0), Qt::ISODate)),
                 QStringList({QStringLiteral("茶|2|24"), QStringLiteral("2号台收费|2.25|57.5")}));

        // Opened as a room of files, the folder's table in use is the server's, not one a program
        // left when it died: its first start says where it came from; a later start is any other.
        QVERIFY(QFileInfo::exists(QDir(second).filePath(exportMarkFileName())));
        for (int run = 0; run < 2; ++run) {
            ScriptedMessages messages;
            ManualClock clock(QDateTime::currentDateTime());
            Room files(DataDirectory(second), clock, messages);
            QVERIFY(files.open());
            QString told;
            for (const Message& message : messages.shown())
                told += message.text + QLatin1Char('\n');
            QVERIFY2(!told.contains(QStringLiteral("没有正常结束")) || run == 1, qPrintable(told));
            if (run == 0) {
                QVERIFY2(told.contains(QStringLiteral("cuemora-grid export")) && told.contains(QStringLiteral("第1台")),
                         qPrintable(told));
                QVERIFY2(!told.contains(QStringLiteral("hunter2")), qPrintable(told));
            }
            QVERIFY(files.tables().isInUse(1));
        }
        QVERIFY(!QFileInfo::exists(QDir(second).filePath(exportMarkFileName())));
    }

    // A directory that holds anything, or a file where the directory would be, is never written into:
    // not a byte of it changes.
    void exportRefusesAPlaceThatHoldsSomething_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plainFile"); // a file at the path itself, not one inside it
        QTest::newRow("a room's register") << TableRegister::fileName() << false;
        QTest::newRow("a hidden file") << QStringLiteral(".lock") << false;
        QTest::newRow("a file, not a directory") << QString() << true;
    }

    void exportRefusesAPlaceThatHoldsSomething() {
        QFETCH(QString, name);
        QFETCH(bool, plainFile);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString room = work.filePath(QStringLiteral("room"));
        QVERIFY(QDir().mkpath(room) && makeRoom(room));
        QVERIFY(runImport(room, url()).code == 0);
        const QString target = work.filePath(QStringLiteral("target"));
        const QString path = plainFile ? target : target + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
        file.close();
        const QStringList before = snapshot(work.path());

        const Tool run = runExport(url(), target);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(target) &&
                     run.err.contains(plainFile ? QStringLiteral("不是目录") : QStringLiteral("目录不是空的")),
                 qPrintable(run.err));
        QCOMPARE(snapshot(work.path()), before);
    }

    // The register's row is its table's number: a server that skips a number cannot be written as a
    // register, and the export writes nothing rather than a register of other numbers.
    void exportOfTablesWithAGapWritesNothing() {
        ServerBook desk(*m_db, QStringLiteral("前台"));
        QVERIFY(desk.PutTable({1, QStringLiteral("甲"), QStringLiteral("桌球台"), 2000, 10}).recorded());
        QVERIFY(desk.PutTable({3, QStringLiteral("丙"), QStringLiteral("桌球台"), 2000, 10}).recorded());
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString target = work.filePath(QStringLiteral("target"));
        const Tool run = runExport(url(), target);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(TableRegister::fileName()) && run.err.contains(QStringLiteral("没有第2台")),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(target));
    }
    // A disk that fills up under one of the files: the export fails naming that file and why, and
    // what it had written before stays whole.
    void anExportThatMeetsAFullDiskNamesTheFile_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("register") << TableRegister::fileName();
        QTest::newRow("goods") << GoodsStock::fileName();
        QTest::newRow("a day") << QStringLiteral("2013年5月20日收入统计");
    }

    void anExportThatMeetsAFullDiskNamesTheFile() {
        QFETCH(QString, file);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString room = work.filePath(QStringLiteral("room"));
        QVERIFY(QDir().mkpath(room) && makeRoom(room));
        QVERIFY(runImport(room, url()).code == 0);
        ServerBook store(*m_db, QStringLiteral("导出"));
        const std::optional<RoomSnapshot> snapshot = store.snapshot();
        QVERIFY2(snapshot, qPrintable(store.errorString()));
        FailingWriter writer;
        writer.failOnly({file});
        writer.failAfter(10);
        const QString target = work.filePath(QStringLiteral("target"));
        RoomExport files;
        QStringList lines;
        QVERIFY(!files.write(*snapshot, target, &lines, writer));
        QVERIFY2(files.error().contains(file + QStringLiteral("：")) ||
                     files.error().contains(file + QStringLiteral("”：")),
                 qPrintable(files.error()));
        QVERIFY2(!files.error().endsWith(QStringLiteral("：")), qPrintable(files.error())); // and says why
        QVERIFY(!QFileInfo::exists(DataDirectory(target).filePath(file)));
        if (file != TableRegister::fileName())
            QCOMPARE(registerRows(target), registerRows(room));
    }

    // How many rows each table of the ledger holds on the server.
    QStringList ledgerCounts() {
        QStringList counts;
        for (const QString& table : LedgerCopy::ledgerTables())
            counts += rows(QStringLiteral("SELECT '%1', COUNT(*) FROM %1").arg(table));
        return counts;
    }

    // The room's database onto the server with the files: the books read there what they read in the
    // room, and the room's file is not touched; a second import adds nothing; the server's next
    // member and payment take ids past the copied ones; exported into a new directory, the books read
    // there what the server holds.
    void theRoomsDatabaseGoesOntoTheServerAndBack() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString room = work.filePath(QStringLiteral("room"));
        QVERIFY(QDir().mkpath(room) && makeRoom(room) && makeLedger(room));
        const QStringList books = booksViewOf(room);
        QVERIFY2(books.size() > 12 && !books.contains(QStringLiteral("no payment")), qPrintable(books.join('\n')));
        QVERIFY(books.contains(QStringLiteral("password known 1")));
        const QStringList before = snapshot(room);

        const Tool first = runImport(room, url());
        QVERIFY2(first.code == 0, qPrintable(first.out + first.err));
        QCOMPARE(snapshot(room), before);
        QCOMPARE(booksView(*m_db), books);
        QVERIFY2(first.out.contains(QStringLiteral("数据库表 members：新加 2 行，服务器上已有 0 行")),
                 qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("数据库表 payment_parts：新加 2 行")), qPrintable(first.out));

        const QStringList counts = ledgerCounts();
        const Tool second = runImport(room, url());
        QVERIFY2(second.code == 0, qPrintable(second.out + second.err));
        QCOMPARE(ledgerCounts(), counts);
        QCOMPARE(booksView(*m_db), books);
        QVERIFY2(second.out.contains(QStringLiteral("数据库“cuemora.db”：新导入 0 行")), qPrintable(second.out));
        QVERIFY2(second.out.contains(QStringLiteral("数据库表 members：新加 0 行，服务器上已有 2 行")),
                 qPrintable(second.out));

        // The identities went past the copied ids: the server numbers its own rows after them.
        MemberBook members(*m_db);
        const std::optional<qint64> wang =
            members.AddMember({QStringLiteral("B001"), QStringLiteral("王五"), QString(), 0, QString()}, kOpened);
        QVERIFY2(wang, qPrintable(members.refusal()));
        QCOMPARE(*wang, qint64(3));
        QVERIFY(members.TopUp(*wang, 1000, 0, kOpened, QString()));
        Payment sale;
        sale.sessionKey = saleSessionKey(kOpened.addSecs(60), QStringLiteral("s"));
        sale.kind = QStringLiteral("sale");
        sale.paidAt = kOpened.addSecs(60);
        sale.total = 500;
        sale.parts = {{PayMethod::WeChat, 500}};
        PaymentBook payments(*m_db, members);
        QCOMPARE(payments.Record(sale), PaymentBook::Result::Recorded);
        QVERIFY(OperatorBook(*m_db).Add(QStringLiteral("小李"), QStringLiteral("li123456"), kOpened));
        QCOMPARE(rows(QStringLiteral("SELECT MAX(id) FROM payments")), QStringList{QStringLiteral("2")});
        QCOMPARE(rows(QStringLiteral("SELECT MAX(id) FROM member_ledger")), QStringList{QStringLiteral("3")});
        const QStringList onServer = booksView(*m_db);
        QVERIFY(onServer != books);

        const QString back = work.filePath(QStringLiteral("back"));
        const Tool exported = runExport(url(), back);
        QVERIFY2(exported.code == 0, qPrintable(exported.out + exported.err));
        QVERIFY2(exported.out.contains(QStringLiteral("数据库表 members：新加 3 行")), qPrintable(exported.out));
        QCOMPARE(booksViewOf(back), onServer);
        // The room moved back is a room of the program: its database takes new rows after the copied.
        LedgerDatabase moved;
        QCOMPARE(moved.open(LedgerLocation::sqliteFile(ledgerPath(back))), LedgerDatabase::OpenResult::Opened);
        QVERIFY(moved.migrate());
        MemberBook backMembers(moved);
        QCOMPARE(
            backMembers.AddMember({QStringLiteral("C001"), QStringLiteral("赵六"), QString(), 0, QString()}, kOpened),
            std::optional<qint64>(4));
    }

    // A server whose ledger is empty writes no database: the exported room is as it was before the
    // database came (the export of the files alone is tested above).
    void anEmptyLedgerWritesNoDatabase() {
        ServerBook desk(*m_db, QStringLiteral("前台"));
        QVERIFY(desk.PutTable({1, QStringLiteral("甲"), QStringLiteral("桌球台"), 2000, 10}).recorded());
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString target = work.filePath(QStringLiteral("target"));
        const Tool run = runExport(url(), target);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY(!QFileInfo::exists(ledgerPath(target)));
        QVERIFY2(run.out.contains(QStringLiteral("没有写“cuemora.db”")), qPrintable(run.out));
    }

    // The server has a member 1 of its own, another than the room's: it is kept as the server has it
    // and reported, and so is every row that hangs on the room's member 1 (its ledger, its payment and
    // the payment's parts), which would otherwise land under another person. The rest is imported.
    void aRowTheServerHoldsOtherwiseIsReportedNotOverwritten() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()) && makeLedger(dir.path()));
        MemberBook members(*m_db);
        QCOMPARE(members.AddMember({QStringLiteral("S001"), QStringLiteral("孙七"), QString(), 0, QString()}, kOpened),
                 std::optional<qint64>(1));

        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains(
                     QStringLiteral("数据库表 members（id=1）：服务器上已有这一行，内容不同（card：服务器上是“S001”，"
                                    "要复制的是“A001”），没有覆盖")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("数据库表 member_ledger（id=1）：它所属的行（member_id=1）没有复制")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("数据库表 payments（id=1）：它所属的行（member_id=1）没有复制")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("数据库表 payment_parts（id=2）：它所属的行（payment_id=1）没有复制")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(
                     QStringLiteral("数据库表 members：新加 1 行，服务器上已有 0 行，与服务器上的不同、没有覆盖 1 行")),
                 qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("有些没有导入")), qPrintable(run.err));
        const std::optional<Member> kept = members.member(1);
        QVERIFY(kept);
        QCOMPARE(kept->name, QStringLiteral("孙七"));
        QCOMPARE(kept->balance(), Fen(0));
        QVERIFY(members.Statement(1).isEmpty());
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM payments")), QStringList{QStringLiteral("0")});
        // What hangs on nothing left out is there: the other member, the operator, the shift, the rules.
        QCOMPARE(rows(QStringLiteral("SELECT id, card FROM members ORDER BY id")),
                 QStringList({QStringLiteral("1|S001"), QStringLiteral("2|A002")}));
        QVERIFY(OperatorBook(*m_db).Verify(QStringLiteral("小王"), QStringLiteral("wang1234")));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM shift_methods")).value(0).toInt() > 0, true);
        QVERIFY(PriceRuleBook(*m_db).Load().value_or(TariffBook{}).byType.contains(QStringLiteral("桌球台")));
    }

    // A database the import cannot take stops it before anything reaches the server, and the room's
    // file is left as it was: not set aside, not brought up to date.
    void aDatabaseThatCannotBeTakenImportsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("named");
        QTest::newRow("damaged") << QStringLiteral("damaged") << QStringLiteral("损坏");
        QTest::newRow("of a newer program") << QStringLiteral("newer") << QStringLiteral("future.1");
        QTest::newRow("a directory") << QStringLiteral("directory") << LedgerDatabase::fileName();
    }

    void aDatabaseThatCannotBeTakenImportsNothing() {
        QFETCH(QString, how);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()));
        const QString path = ledgerPath(dir.path());
        if (how == QLatin1String("damaged")) {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(QByteArray(8192, 'x')) == 8192);
        } else if (how == QLatin1String("newer")) {
            QVERIFY(makeLedger(dir.path()));
            LedgerDatabase db;
            QCOMPARE(db.open(LedgerLocation::sqliteFile(path)), LedgerDatabase::OpenResult::Opened);
            QVERIFY(db.run(QStringLiteral("INSERT INTO schema_steps (name, position, applied_at) VALUES"
                                          " ('future.1', 99, '2030-01-01T00:00:00')")));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        const QStringList before = snapshot(dir.path());
        const QStringList empty = rowCounts();
        const QStringList ledgerEmpty = ledgerCounts();

        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(LedgerDatabase::fileName()) && run.err.contains(named), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("没有导入任何东西")), qPrintable(run.err));
        QCOMPARE(rowCounts(), empty);
        QCOMPARE(ledgerCounts(), ledgerEmpty);
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A row the server refuses (SQLite keeps text in a column of numbers; PostgreSQL does not) fails
    // the copy of the database as a whole: the rows copied before it are taken back, and the tool
    // says the database was not imported.
    void aRowTheServerRefusesImportsNoneOfTheDatabase() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(makeRoom(dir.path()) && makeLedger(dir.path()));
        {
            LedgerDatabase db;
            QCOMPARE(db.open(LedgerLocation::sqliteFile(ledgerPath(dir.path()))), LedgerDatabase::OpenResult::Opened);
            QVERIFY(db.run(QStringLiteral("INSERT INTO packages (ordinal, name, minutes, price_fen)"
                                          " VALUES (9, '坏', 60, '五十元')")));
        }
        const QStringList ledgerEmpty = ledgerCounts();
        const Tool run = runImport(dir.path(), url());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains(QStringLiteral("数据库“cuemora.db”没有导入（什么都没有记上）")) &&
                     run.out.contains(QStringLiteral("packages")),
                 qPrintable(run.out));
        QCOMPARE(ledgerCounts(), ledgerEmpty);
        // The files went all the same: they are imported before the database and stand by themselves.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM room_takings")), QStringList{QStringLiteral("3")});
    }
};

QTEST_GUILESS_MAIN(TestRoomImport)
#include "test_room_import.moc"
