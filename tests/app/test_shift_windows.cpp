// The operators and the shifts on the real windows: "收银员" behind the setup page's login, who is
// on duty asked after the owner set the desk up, and a shift from 开班 to 交班 with a drawer 5 short,
// its report shown and printed.
#include "app/shell/main_window.h"
#include "app/windows/duty_dialog.h"
#include "app/windows/operators_window.h"
#include "app/windows/shift_window.h"
#include "room/operations_log.h"
#include "shell_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace cuemora;

namespace {

template <typename T>
T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestShiftWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no operator account the desk asks nobody: the start goes on as it always did.
    void noOperatorsAsksNobody() {
        Shell shell;
        MainWindow& window = shell.start();
        QVERIFY(!shell.room->staffDesk().dutyWanted());
        QVERIFY(window.AskDuty());
        QVERIFY(window.dutyDialog() == nullptr);
    }

    // The owner adds an operator (the password twice) and closes the window: the owner, logged in,
    // stays on duty, nothing is asked at once. At the handover the desk asks who is on duty: the
    // operator logs in with the password.
    void addAnOperatorThenTheDutyIsAsked() {
        Shell shell;
        MainWindow& window = shell.start();
        auto* operators = control<QPushButton>(&window, "operatorsButton");
        // Behind the login, as the rest of the setup page.
        QVERIFY(!operators->isEnabledTo(&window) || !operators->isVisibleTo(&window));
        shell.logIn();
        QVERIFY(operators->isEnabledTo(&window));
        operators->click();
        OperatorsWindow* page = window.operatorsWindow();
        QVERIFY(page->isVisible());
        control<QLineEdit>(page, "operatorNameEdit")->setText(u"小王"_qs);
        QTest::keyClicks(control<QLineEdit>(page, "operatorPasswordEdit"), u"w-7731"_qs);
        QTest::keyClicks(control<QLineEdit>(page, "operatorAgainEdit"), u"w-7731"_qs);
        control<QPushButton>(page, "addOperatorButton")->click();
        auto* list = control<QListWidget>(page, "operatorList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u"小王"_qs);
        QVERIFY(control<QLineEdit>(page, "operatorPasswordEdit")->text().isEmpty());
        QVERIFY(window.dutyDialog() == nullptr);

        control<QPushButton>(page, "closeOperatorsButton")->click();
        QVERIFY(window.dutyDialog() == nullptr);
        QCOMPARE(shell.room->staffDesk().onDuty(), u"店长"_qs);
        QVERIFY(!shell.room->staffDesk().dutyWanted());
        // The handover, as "交班" of the shift window ends it.
        QVERIFY(shell.room->staffDesk().OpenShift(u"500"_qs));
        QVERIFY(shell.room->staffDesk().CloseShift(u"500"_qs));
        QVERIFY(shell.room->staffDesk().dutyWanted());
        window.OfferDuty();
        DutyDialog* duty = window.dutyDialog();
        QVERIFY(duty);
        QVERIFY(duty->isVisible());
        auto* names = control<QComboBox>(duty, "dutyNameCombo");
        QCOMPARE(names->count(), 2); // 小王, 店长
        QCOMPARE(names->currentText(), u"小王"_qs);
        QTest::keyClicks(control<QLineEdit>(duty, "dutyPasswordEdit"), u"wrong"_qs);
        shell.messages.clear();
        duty->accept();
        QVERIFY(duty->isVisible());
        QCOMPARE(shell.messages.shownTexts().size(), 1);
        QTest::keyClicks(control<QLineEdit>(duty, "dutyPasswordEdit"), u"w-7731"_qs);
        duty->accept();
        QVERIFY(!duty->isVisible());
        QCOMPARE(shell.room->staffDesk().onDuty(), u"小王"_qs);
        QVERIFY(window.AskDuty());
    }

    // At start, with operators set: the dialog waits until someone is on duty; cancelled, the
    // program must end (AskDuty false).
    void startAsksWhoIsOnDuty_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("logged in") << false;
        QTest::newRow("cancelled") << true;
    }

    void startAsksWhoIsOnDuty() {
        QFETCH(bool, cancel);
        Shell shell;
        shell.start();
        shell.logIn();
        QVERIFY(shell.room->staffDesk().AddOperator(u"小李"_qs, u"li-1"_qs, u"li-1"_qs));
        // The owner who added the operator stays on duty; the next start asks.
        QVERIFY(!shell.room->staffDesk().dutyWanted());
        MainWindow& window = shell.start();
        QVERIFY(shell.room->staffDesk().dutyWanted());
        int seen = 0;
        QTimer::singleShot(0, &window, [&] {
            auto* duty = qobject_cast<DutyDialog*>(QApplication::activeModalWidget());
            if (duty == nullptr)
                return;
            ++seen;
            if (cancel) {
                duty->reject();
                return;
            }
            control<QLineEdit>(duty, "dutyPasswordEdit")->setText(u"li-1"_qs);
            duty->accept();
        });
        QCOMPARE(window.AskDuty(), !cancel);
        QCOMPARE(seen, 1);
        QCOMPARE(shell.room->staffDesk().onDuty(), cancel ? QString() : u"小李"_qs);
    }

    // 开班 with 500; a checkout of 25 paid with 30; 交班 with 520 counted: 525 expected, 5 short,
    // shown as typed, kept, and the report shown with its figures, previewed for printing when asked.
    void shiftFromOpenToHandoverFiveShort() {
        Shell shell;
        saveRegister(shell.dir.path(), 4, {2});
        MainWindow& window = shell.resume();
        int previews = 0;
        window.printing().setPreviewRunner([&previews](QPrintPreviewDialog&, QPrinter&) {
            ++previews;
            return int(QDialog::Rejected);
        });
        control<QPushButton>(&window, "shiftButton")->click();
        ShiftWindow* shift = window.shiftWindow();
        QVERIFY(shift->isVisible());
        auto* closeShift = control<QPushButton>(shift, "closeShiftButton");
        QVERIFY(!closeShift->isEnabled());
        QTest::keyClicks(control<QLineEdit>(shift, "floatEdit"), u"500"_qs);
        control<QPushButton>(shift, "openShiftButton")->click();
        QVERIFY(shell.room->staffDesk().currentShift());
        QVERIFY(closeShift->isEnabled());
        QVERIFY(!control<QWidget>(shift, "openShiftGroup")->isEnabled());

        shell.clock.advance(600);
        shell.messages.setNextAnswers({MessageButton::Yes});
        QVERIFY(shell.room->asking([&](const DeskAnswers& reply) {
            return shell.room->checkoutDesk().ConfirmCheckout(
                {u"2"_qs, u"1"_qs, u"25"_qs, u"25"_qs, u"0"_qs, u"30"_qs, u"5"_qs}, {}, reply);
        }));
        shell.clock.advance(600);
        control<QPushButton>(&window, "shiftButton")->click();
        QTest::keyClicks(control<QLineEdit>(shift, "countedEdit"), u"520"_qs);
        QCOMPARE(control<QLabel>(shift, "differenceValue")->text(), u"-5元（短款）"_qs);
        // The three figures of the handover stand at the top, above the report, each named.
        for (const auto& [name, text, caption] : {std::tuple{"expectedCashValue", u"525元"_qs, u"应有现金"_qs},
                                                  {"countedCashValue", u"520元"_qs, u"实点现金"_qs},
                                                  {"differenceValue", u"-5元（短款）"_qs, u"差额"_qs}}) {
            auto* figure = control<QLabel>(shift, name);
            QCOMPARE(figure->text(), text);
            QCOMPARE(figure->accessibleName(), caption);
            QVERIFY(figure->font().pointSizeF() > shift->font().pointSizeF());
            QVERIFY(figure->mapTo(shift, QPoint(0, 0)).y() <
                    control<QWidget>(shift, "shiftReportView")->mapTo(shift, QPoint(0, 0)).y());
        }
        const QString before = control<QPlainTextEdit>(shift, "shiftReportView")->toPlainText();
        QVERIFY2(before.contains(u"525元"_qs), qPrintable(before));

        closeShift->click();
        QCOMPARE(previews, 0); // the preview only when asked
        QVERIFY(!shell.room->staffDesk().currentShift());
        const QString report = control<QPlainTextEdit>(shift, "shiftReportView")->toPlainText();
        for (const QString& line :
             {u"交班单"_qs, u"收银员："_qs, u"店长"_qs, u"现金"_qs, u"备用金："_qs, u"500元"_qs, u"30元"_qs,
              u"- 找零："_qs, u"5元"_qs, u"525元"_qs, u"520元"_qs, u"-5元（短款）"_qs})
            QVERIFY2(report.contains(line), qPrintable(line + u"\n"_qs + report));
        QCOMPARE(control<QLabel>(shift, "differenceValue")->text(), u"-5元（短款）"_qs);
        // One word for each kind of cash, on the screen, on the paper and in the log alike.
        QVERIFY2(report.contains(u"+ 现金收入："_qs) && report.contains(u"实点现金："_qs), qPrintable(report));
        QFile log(shell.dir.filePath(OperationsLog::fileNameFor(shell.clock.now().date())));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(u"备用金 500"_qs) && logged.contains(u"\t应有现金 525\t实点现金 520\t差额 -5"_qs),
                 qPrintable(logged));
        for (const QString& other : {u"点出"_qs, u"现金收款"_qs}) {
            QVERIFY2(!report.contains(other), qPrintable(other));
            QVERIFY2(!logged.contains(other), qPrintable(other));
        }
        QVERIFY(control<QPushButton>(shift, "printShiftButton")->isEnabled());
        control<QPushButton>(shift, "printShiftButton")->click();
        QCOMPARE(previews, 1);
        // No operator accounts: nobody is asked after the handover.
        QVERIFY(window.dutyDialog() == nullptr);
        const QList<Shift> day = shell.room->staffDesk().shiftsOfDay(QDate(2013, 5, 20));
        QCOMPARE(day.size(), 1);
        QCOMPARE(day[0].difference, -500);
        QVERIFY(control<QWidget>(shift, "openShiftGroup")->isEnabled());
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestShiftWindows)
#include "test_shift_windows.moc"
