// Money on disk exactly once, as the operator meets it through the windows: a checkout stopped
// between its takings row and its table, a step of the wall clock before a crash, takings that
// wait for the disk.
#include "app/windows/checkout_window.h"
#include "common/text_rules.h"
#include "grid/grid_file_io.h"
#include "room/intent_record.h"
#include "shell_fixture.h"
#include "support/window_controls.h"

#include <QPushButton>

using namespace cuemora;

namespace {

const QString kToday = QStringLiteral("2013年5月20日收入统计");

QStringList dayRows(const Shell& shell) {
    GridStore grid;
    if (!QFile::exists(shell.dir.filePath(kToday)) || !loadGridFile(grid, shell.dir.filePath(kToday)))
        return {};
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r)
        rows.append(grid.cellText(r, 0) + QLatin1Char('|') + grid.cellText(r, 2));
    return rows;
}

// "结账" of table n through the checkout window, the operator paying 100 and saying Yes.
void checkOut(Shell& shell, int n) {
    MainWindow& window = *shell.window;
    MainWindowControls(&window).checkoutNumberEdit->setText(QString::number(n));
    MainWindowControls(&window).输号结账按钮->click();
    CheckoutWindow* checkout = window.checkoutWindow();
    QTest::keyClicks(CheckoutWindowControls(checkout).paymentEdit, QStringLiteral("100"));
    shell.messages.setNextAnswers({MessageButton::Yes});
    CheckoutWindowControls(checkout).结账结束按钮->click();
}

} // namespace

class TestMoneyWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // The program stopped at the exact point between the takings row and the register (the
    // register's save never lands, then the program is gone): the next start shows one row and
    // the table free, and says that it finished the checkout; the operator is never asked to
    // charge the session again.
    void killBetweenRowAndRegister() {
        Shell shell;
        saveRegister(shell.dir.path(), 4, {2});
        shell.resume();
        shell.writer.failOnly({TableRegister::fileName()});
        shell.writer.failAfter(0);
        checkOut(shell, 2);
        QCOMPARE(dayRows(shell).size(), 1);
        QVERIFY(QFile::exists(shell.dir.filePath(IntentRecord::fileName())));
        shell.stop(); // the kill
        shell.writer.failAfter(-1);
        shell.messages.clear();

        MainWindow& window = shell.start();
        QCOMPARE(shell.messages.shown().size(), 1);
        QVERIFY2(shell.messages.lastText().contains(QStringLiteral("第2台的结账已经记账，已自动结束")),
                 qPrintable(shell.messages.lastText()));
        QVERIFY(!shell.tables().isInUse(2));
        QCOMPARE(dayRows(shell).size(), 1);
        QVERIFY(!QFile::exists(shell.dir.filePath(IntentRecord::fileName())));
        // The board shows it free, and the pending mark has nothing to show.
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("pendingTakingsButton"))->isVisible());
        shell.stop();
    }

    // The wall clock stepped an hour forward while a table ran, then the program died: the table
    // comes back with the seconds the program counted, not the hour, and is named with both.
    void clockStepBeforeAKillIsNotCharged() {
        Shell shell;
        saveRegister(shell.dir.path(), 4, {});
        MainWindow& window = shell.start();
        MainWindowControls(&window).openNumberEdit->setText(QStringLiteral("3"));
        MainWindowControls(&window).输号开台按钮->click();
        QVERIFY(shell.tables().isInUse(3));
        for (int k = 0; k < 10; ++k)
            shell.tick();
        shell.clock.set(shell.clock.now().addSecs(3600));
        shell.tick();
        shell.stop(); // the kill
        shell.clock.advance(1);
        shell.messages.clear();
        shell.start();
        const qint64 seconds = truncateToWhole(shell.tables().grid().cellNumber(3, RegisterColumn::Seconds));
        QVERIFY2(seconds >= 11 && seconds <= 14, qPrintable(QString::number(seconds)));
        const QString told = shell.messages.shownTexts().join(QLatin1Char('\n'));
        QVERIFY2(told.contains(QStringLiteral("程序最后记下的是")) && told.contains(QStringLiteral("3612秒")),
                 qPrintable(told));
        shell.stop();
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestMoneyWindows)
#include "test_money_windows.moc"
