/*
 * Tests the chain window against a PostgreSQL server that the test case starts itself.
 * initTestCase runs once and creates two databases: "central", which is migrated and filled with
 * chain_rows, and "bare", which is left empty. Each test builds a ChainWindow on an address from
 * addressOf with a fixed today, then calls Refresh or clicks its controls. It reads the results
 * through ChainWindowControls and the row and item helpers. Every shown message goes into
 * m_messages, which cleanup empties after each test once it has checked that no window is still
 * visible.
 */
#include "app/widgets/span_chart.h"
#include "app/windows/chain_window.h"
#include "ledger/server_schema.h"
#include "shell_fixture.h"
#include "support/chain_rows.h"
#include "support/postgres_server.h"

#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QProcess>

using namespace cuemora;

namespace {

// Exposes the window's controls as typed pointer members (roomBox, spanTable, …). It only holds
// the window pointer, so the window must outlive it.
struct ChainWindowControls {
    explicit ChainWindowControls(const QWidget* window)
        : m_window(window) {}
    const QWidget* m_window;
    CUEMORA_CONTROL(QComboBox, roomBox);
    CUEMORA_CONTROL(QDateEdit, fromEdit);
    CUEMORA_CONTROL(QDateEdit, toEdit);
    CUEMORA_CONTROL(QDateEdit, closeDayEdit);
    CUEMORA_CONTROL(QPushButton, refreshButton);
    CUEMORA_CONTROL(QLabel, statusLabel);
    CUEMORA_CONTROL(QTableView, spanTable);
    CUEMORA_CONTROL(SpanChart, spanChart);
    CUEMORA_CONTROL(QPlainTextEdit, closeText);
    CUEMORA_CONTROL(QTableView, sessionsTable);
};

// Collects the display text of each cell in one row, with as many columns as the model reports.
QStringList rowOf(const QTableView* table, int row) {
    QStringList texts;
    const QAbstractItemModel* model = table->model();
    for (int c = 0; c < model->columnCount(); ++c)
        texts.append(model->index(row, c).data().toString());
    return texts;
}

// The span table's last row is its total row ("合计"), so tests read the totals here.
QStringList lastRowOf(const QTableView* table) {
    return rowOf(table, table->model()->rowCount() - 1);
}

QStringList itemsOf(const QComboBox* box) {
    QStringList texts;
    for (int k = 0; k < box->count(); ++k)
        texts.append(box->itemText(k));
    return texts;
}

} // namespace

// The owner's read-only window on a chain's central server, on a server the test starts and fills.
class TestChainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class, so every test shares one server and the same central rows.
    // The admin connection uses the server's own location only to create the two databases.
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
        LedgerDatabase admin;
        QCOMPARE(admin.open(m_server.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QVERIFY(admin.run(QStringLiteral("CREATE DATABASE central")));
        QVERIFY(admin.run(QStringLiteral("CREATE DATABASE bare")));
        LedgerDatabase central;
        QCOMPARE(central.open(addressOf(QStringLiteral("central")).location, serverSchema()),
                 LedgerDatabase::OpenResult::Opened);
        // Only central is migrated; bare must stay without steps so refusesWhatIsNoCentralServer
        // can check that the window did not touch it.
        QVERIFY2(central.migrate(), qPrintable(central.errorString()));
        QVERIFY2(chain_rows::fill(central), qPrintable(central.errorString()));
    }

    // Clearing the messages here lets each test count its own messages from zero.
    void cleanup() {
        QCOMPARE(visibleWindows(), QStringList());
        m_messages.clear();
    }

    // The rooms, the span of the last 7 days, the day's close and the tables in use, for all rooms
    // and then for one; nothing in the window changes anything.
    void showsTheRoomsAndTheirTotals() {
        // Today is fixed at 2026-12-12, so the default span runs from 12-06 to 12-12: seven days
        // including today.
        ChainWindow window(addressOf(QStringLiteral("central")), m_messages, QDate(2026, 12, 12));
        ChainWindowControls c(&window);
        window.show();
        QCOMPARE(c.fromEdit->date(), QDate(2026, 12, 6));
        QCOMPARE(c.toEdit->date(), QDate(2026, 12, 12));
        QVERIFY2(window.Refresh(), qPrintable(m_messages.lastText()));
        QCOMPARE(m_messages.shownTexts(), QStringList());
        QCOMPARE(itemsOf(c.roomBox),
                 (QStringList{QStringLiteral("全部门店"), QStringLiteral("bbbbbbbb"), QStringLiteral("north")}));

        // Every room: 12-09 10元; 12-10 75元 time and 20元 goods; 12-12 20元.
        QCOMPARE(c.spanTable->model()->rowCount(), 8);
        // There are 8 rows: seven days plus the total. Row 4 is 12-10 (12-06 is row 0), and 75 +
        // 20 = 95.
        QCOMPARE(rowOf(c.spanTable, 4), (QStringList{QStringLiteral("2026年12月10日"), QStringLiteral("75"),
                                                     QStringLiteral("20"), QStringLiteral("95")}));
        // Time is 10 + 75 + 20 = 105 and goods are 20, so the sum is 125.
        QCOMPARE(lastRowOf(c.spanTable), (QStringList{QStringLiteral("合计"), QStringLiteral("105"),
                                                      QStringLiteral("20"), QStringLiteral("125")}));
        // One time value per day of the span, in the same order as the table rows.
        QCOMPARE(c.spanChart->timeValues(), (QList<double>{0, 0, 0, 10, 75, 0, 20}));
        // The close day starts as today, and 12-12's only takings are the 20元 of time.
        QCOMPARE(window.dayClose().sums.total, 20.0);
        QVERIFY2(c.closeText->toPlainText().contains(QStringLiteral("全部门店")),
                 qPrintable(c.closeText->toPlainText()));
        QVERIFY(c.closeText->toPlainText().contains(QStringLiteral("日结 2026年12月12日")));
        // Two tables are in use across all rooms; row 1 is north's.
        QCOMPARE(c.sessionsTable->model()->rowCount(), 2);
        const QStringList north = rowOf(c.sessionsTable, 1);
        QCOMPARE(north.at(0), QStringLiteral("north"));
        QCOMPARE(north.at(1), QStringLiteral("5号台"));
        QCOMPARE(north.at(3), QStringLiteral("1时30分"));
        QCOMPARE(north.at(6), QStringLiteral("可乐×2、花生"));

        // One room, and the close of another day.
        c.roomBox->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, so the test emits it as a user's pick would.
        // Index 2 is "north".
        Q_EMIT c.roomBox->activated(2);
        // North alone totals 60 time and 15 goods.
        QCOMPARE(lastRowOf(c.spanTable), (QStringList{QStringLiteral("合计"), QStringLiteral("60"),
                                                      QStringLiteral("15"), QStringLiteral("75")}));
        QCOMPARE(c.sessionsTable->model()->rowCount(), 1);
        // A new close day is only read on Refresh, and the chosen room survives that refresh.
        c.closeDayEdit->setDate(QDate(2026, 12, 10));
        QVERIFY(window.Refresh());
        QCOMPARE(c.roomBox->currentText(), QStringLiteral("north"));
        QCOMPARE(window.dayClose().sums.checkouts, 1);
        QCOMPARE(window.dayClose().sums.hours, 1.5);
        QCOMPARE(window.dayClose().sums.total, 45.0);
        QCOMPARE(window.dayClose().bestSellers.size(), 2);
        const QString close = c.closeText->toPlainText();
        QVERIFY2(close.contains(QStringLiteral("north")) && close.contains(QStringLiteral("可乐")), qPrintable(close));
        QVERIFY(!close.contains(QStringLiteral("打印时间")));
        QCOMPARE(m_messages.shownTexts(), QStringList());

        // Only buttons that read or close.
        QStringList buttons;
        // findChildren reaches nested buttons as well, and sorting makes the check independent of
        // layout order.
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            buttons.append(button->text());
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("关闭"), QStringLiteral("刷新")}));
        // It fits a counter's 1024 x 600 screen, with its frame and a task bar.
        QVERIFY2(
            window.minimumSizeHint().width() <= 1000 && window.minimumSizeHint().height() <= 540,
            qPrintable(
                QStringLiteral("%1x%2").arg(window.minimumSizeHint().width()).arg(window.minimumSizeHint().height())));
        QVERIFY(window.width() <= 1000 && window.height() <= 540);
        window.close();
    }

    // A server that cannot be reached, or a database that is no central server: told in Chinese,
    // shown in the window, the password nowhere, the database not touched.
    void refusesWhatIsNoCentralServer_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("told");
        // host=/nowhere gives no server to connect to. hunter2 is there so the test can check that
        // the password never appears.
        QTest::newRow("nothing there") << QStringLiteral("postgresql://postgres:hunter2@/postgres?host=/nowhere")
                                       << QStringLiteral("连不上连锁的中心服务器");
        // The %1 is replaced in the test by the server's socket folder; bare exists but holds no
        // chain.
        QTest::newRow("no chain in it") << QStringLiteral("postgresql://postgres:hunter2@/bare?host=%1")
                                        << QStringLiteral("不是连锁的中心服务器");
    }

    void refusesWhatIsNoCentralServer() {
        QFETCH(QString, url);
        QFETCH(QString, told);
        QString why;
        // replace changes url in place. The first row has no %1 and passes unchanged.
        const auto address = ServerAddress::parse(url.replace(QStringLiteral("%1"), m_server.socketFolder()), &why);
        QVERIFY2(address, qPrintable(why));
        ChainWindow window(*address, m_messages, QDate(2026, 12, 12));
        ChainWindowControls c(&window);
        QVERIFY(!window.Refresh());
        QCOMPARE(m_messages.shown().size(), 1);
        QVERIFY2(m_messages.lastText().contains(told), qPrintable(m_messages.lastText()));
        QVERIFY2(c.statusLabel->text().contains(told) && c.statusLabel->text().contains(QStringLiteral("刷新")),
                 qPrintable(c.statusLabel->text()));
        QVERIFY(!m_messages.lastText().contains(QStringLiteral("hunter2")));
        QVERIFY(!window.windowTitle().contains(QStringLiteral("hunter2")));
        // After a refusal the room box keeps only the all-rooms item.
        QCOMPARE(itemsOf(c.roomBox), QStringList{QStringLiteral("全部门店")});
        // "刷新" tries again, and is told again.
        c.refreshButton->click();
        QCOMPARE(m_messages.shown().size(), 2);
        LedgerDatabase bare;
        QCOMPARE(bare.open(addressOf(QStringLiteral("bare")).location, serverSchema()),
                 LedgerDatabase::OpenResult::Opened);
        // An empty list shows that the window neither migrated nor wrote to bare.
        QCOMPARE(bare.appliedSteps(), QStringList());
    }

    // A span the wrong way round is refused and the span shown stays; a connection cut is told
    // and the next "刷新" connects anew.
    void keepsWhatItShowedOnARefusal() {
        ChainWindow window(addressOf(QStringLiteral("central")), m_messages, QDate(2026, 12, 12));
        ChainWindowControls c(&window);
        QVERIFY(window.Refresh());
        // 12-13 lies after the end date 12-12, so the span is the wrong way round.
        c.fromEdit->setDate(QDate(2026, 12, 13));
        QVERIFY(!window.Refresh());
        QVERIFY2(m_messages.lastText().contains(QStringLiteral("之后")), qPrintable(m_messages.lastText()));
        QCOMPARE(lastRowOf(c.spanTable).at(3), QStringLiteral("125"));
        // The span is restored so that the next refusal comes from the cut connection alone.
        c.fromEdit->setDate(QDate(2026, 12, 6));

        LedgerDatabase admin;
        QCOMPARE(admin.open(m_server.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        // Ends every backend on central, including the window's. A count of at least one proves
        // the window was holding a connection.
        QVERIFY(admin
                    .value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                          " WHERE datname = 'central'"))
                    .toInt() >= 1);
        m_messages.clear();
        QVERIFY(!window.Refresh());
        QCOMPARE(m_messages.shown().size(), 1);
        QVERIFY2(m_messages.lastText().contains(QStringLiteral("无法读取")), qPrintable(m_messages.lastText()));
        QCOMPARE(lastRowOf(c.spanTable).at(3), QStringLiteral("125"));
        // This refresh reconnects, and the message count staying at 1 shows that a success adds no
        // message.
        QVERIFY2(window.Refresh(), qPrintable(m_messages.lastText()));
        QCOMPARE(m_messages.shown().size(), 1);
        QVERIFY(!c.statusLabel->text().contains(QStringLiteral("刷新")));
    }

    // The program's help names the option.
    void helpNamesTheOption() {
        QProcess program;
        // CUEMORA_PROGRAM is the built program; the test waits up to 30 s for it to exit.
        program.start(QStringLiteral(CUEMORA_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(30'000));
        const QString help = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(help.contains(QStringLiteral("--chain <URL>")), qPrintable(help));
    }

private:
    // Builds a password-less address for a database on the test server's socket folder. A parse
    // failure yields a default ServerAddress, and why is dropped.
    ServerAddress addressOf(const QString& database) const {
        QString why;
        const auto address = ServerAddress::parse(
            QStringLiteral("postgresql://postgres@/%1?host=%2").arg(database, m_server.socketFolder()), &why);
        return address.value_or(ServerAddress());
    }

    // Started once in initTestCase and shared by every test.
    PostgresServer m_server;
    // Collects every message the windows show; cleanup clears it between tests.
    ScriptedMessages m_messages;
};

CUEMORA_WINDOW_TEST_MAIN(TestChainWindow)
#include "test_chain_window.moc"
