// The windows on the small screens of a counter: 1024 x 600 at a scale factor of 1, and 1280 x 1024
// at a scale factor of 2 (640 x 512 as the windows count). Built once for each screen; the screen
// is set before the application exists.
#include "app/printing/printing.h"
#include "app/shell/window_places.h"
#include "app/windows/account_window.h"
#include "app/windows/checkout_window.h"
#include "app/windows/operators_window.h"
#include "app/windows/sales_window.h"
#include "app/windows/shift_window.h"
#include "app/windows/statistics_window.h"
#include "checkout/tariff.h"
#include "shell_fixture.h"

#include <QFile>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Every window of the program that may stand on the screen, shown.
QList<QWidget*> secondaryWindows(MainWindow& window) {
    return {window.checkoutWindow(), window.salesWindow(),     window.statisticsWindow(),
            window.accountWindow(),  window.operatorsWindow(), window.shiftWindow()};
}

// True when every control of the dialog's tool bars stands in sight: none went behind a "»".
bool everyToolBarControlShows(QWidget& dialog, QString* missing) {
    for (QToolBar* bar : dialog.findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            QWidget* control = bar->widgetForAction(action);
            const QRect inBar = control ? QRect(control->mapTo(bar, QPoint(0, 0)), control->size()) : QRect();
            if (!control || !control->isVisible() || !bar->rect().contains(inBar)) {
                *missing = action->text().isEmpty() && control ? control->objectName() : action->text();
                return false;
            }
        }
        // The "»" of a bar shows only when something hides behind it.
        for (QWidget* child : bar->findChildren<QWidget*>(QStringLiteral("qt_toolbar_ext_button"))) {
            if (child->isVisible()) {
                *missing = bar->objectName() + QStringLiteral(" »");
                return false;
            }
        }
    }
    return true;
}

} // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // Where a frame goes on an area that panels leave: moved in, shrunk first when larger.
    void fittedFrames_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        const QRect underPanels(0, 27, 1024, 573); // a top panel of 27 pixels
        QTest::newRow("already inside") << QRect(50, 50, 400, 300) << underPanels << QRect(50, 50, 400, 300);
        QTest::newRow("under the top panel") << QRect(50, 0, 400, 300) << underPanels << QRect(50, 27, 400, 300);
        QTest::newRow("kept on a larger screen")
            << QRect(862, 400, 393, 611) << underPanels << QRect(631, 27, 393, 573);
        QTest::newRow("only the title strip showed")
            << QRect(300, 590, 613, 453) << underPanels << QRect(300, 147, 613, 453);
        QTest::newRow("larger than the screen") << QRect(-20, -20, 1500, 1100) << underPanels << underPanels;
        QTest::newRow("on a second screen to the left")
            << QRect(-2000, 100, 800, 600) << QRect(-1920, 0, 1920, 1040) << QRect(-1920, 100, 800, 600);
    }

    void fittedFrames() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(fittedFrame(frame, available), fitted);
    }

    // The main window opens whole on the screen, with its minimum width inside it: the register
    // scrolls instead, and the buttons of the open page can be reached.
    void mainWindowFitsTheScreen() {
        CUEMORA_SKIP_WITHOUT_FONTS();
        Shell shell;
        saveRegister(shell.dir.path(), 12, {2, 5});
        MainWindow& window = shell.resume();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = screenArea();
        QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(window.frameGeometry().x())
                                                                       .arg(window.frameGeometry().y())
                                                                       .arg(window.frameGeometry().width())
                                                                       .arg(window.frameGeometry().height())));
        QVERIFY2(window.minimumSizeHint().width() <= area.width(),
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        MainWindowControls ui(&window);
        for (QWidget* control : std::initializer_list<QWidget*>{ui.换台按钮, ui.sellButton, ui.boardButton, ui.结账按钮,
                                                                ui.输号开台按钮, ui.输号结账按钮}) {
            const QRect onWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
            QVERIFY2(control->isVisible() && window.rect().contains(onWindow), qPrintable(control->objectName()));
        }
        shell.window.reset();
    }

    // Places kept on a larger screen (the checkout window at x=862, the sales window below the
    // bottom, the main window wider than this screen) come back wholly on this one, the windows
    // shrunk where they are larger and their contents scrolling.
    void placesFromALargerScreen() {
        Shell shell;
        {
            MainWindow& window = shell.start();
            for (QWidget* secondary : secondaryWindows(window)) {
                secondary->show();
                secondary->setGeometry(QRect(862, 590, 900, 1000));
                secondary->hide();
            }
            window.setGeometry(QRect(700, 500, 1500, 900));
            window.hide();
        }
        MainWindow& window = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = screenArea();
        QVERIFY(area.contains(window.frameGeometry()));
        for (QWidget* secondary : secondaryWindows(window)) {
            secondary->show();
            QVERIFY(QTest::qWaitForWindowExposed(secondary));
            QVERIFY2(area.contains(secondary->frameGeometry()), qPrintable(secondary->objectName()));
            secondary->hide();
        }
        shell.window.reset();
    }

    // A window opened for the first time opens whole on the screen, however large its contents.
    void firstOpeningsFit() {
        Shell shell;
        MainWindow& window = shell.start();
        const QRect area = screenArea();
        for (QWidget* secondary : secondaryWindows(window)) {
            secondary->show();
            QVERIFY(QTest::qWaitForWindowExposed(secondary));
            QVERIFY2(area.contains(secondary->frameGeometry()), qPrintable(secondary->objectName()));
            secondary->hide();
        }
        // The span of days asks for more room than the day's grid: the window grows, as far as the
        // screen has room.
        shell.logIn();
        StatisticsWindow* statistics = window.statisticsWindow();
        statistics->show();
        statistics->findChild<QTabBar*>(QStringLiteral("statisticsTabs"))->setCurrentIndex(1);
        QVERIFY(area.contains(statistics->frameGeometry()));
        statistics->hide();
        // The member page and the sales window with every method of payment shown.
        window.findChild<QPushButton*>(QStringLiteral("membersButton"))->click();
        auto* members = window.findChild<QWidget*>(QStringLiteral("MembersWindow"));
        QVERIFY(members && QTest::qWaitForWindowExposed(members));
        QVERIFY2(area.contains(members->frameGeometry()), "MembersWindow");
        members->hide();
        // The price rules' form, its grids, its fields and its preview.
        window.findChild<QPushButton*>(QStringLiteral("priceRulesButton"))->click();
        auto* rules = window.findChild<QWidget*>(QStringLiteral("PriceRulesWindow"));
        QVERIFY(rules && QTest::qWaitForWindowExposed(rules));
        QVERIFY2(area.contains(rules->frameGeometry()), "PriceRulesWindow");
        for (const char* button : {"saveRulesButton", "previewButton"}) {
            auto* shown = rules->findChild<QPushButton*>(QLatin1String(button));
            QVERIFY2(QRect(rules->mapToGlobal(QPoint(0, 0)), rules->size())
                         .contains(QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size())),
                     button);
        }
        rules->hide();
        window.salesWindow()->show();
        window.salesWindow()->findChild<QPushButton*>(QStringLiteral("otherPaymentsButton"))->click();
        QVERIFY(area.contains(window.salesWindow()->frameGeometry()));
        window.salesWindow()->hide();
        shell.window.reset();
    }

    // The checkout window shows every one of its buttons on this screen without scrolling: as
    // the room always had it, with the other methods of payment open, and under price rules with
    // four pieces of a charge and their notes.
    void checkoutButtonsInSight_data() {
        QTest::addColumn<bool>("otherPayments");
        QTest::addColumn<bool>("rules");
        QTest::newRow("cash alone") << false << false;
        QTest::newRow("other methods") << true << false;
        QTest::newRow("price rules") << false << true;
        QTest::newRow("price rules and other methods") << true << true;
    }

    void checkoutButtonsInSight() {
        CUEMORA_SKIP_WITHOUT_FONTS();
        QFETCH(bool, otherPayments);
        QFETCH(bool, rules);
        // The checkout is laid out for a screen of 1024 x 600; on a smaller one (640 x 512 as the
        // windows count at a scale of 2) its contents scroll, as placesFromALargerScreen shows.
        if (screenArea().height() < 560)
            QSKIP("the checkout window is laid out for a screen of at least 1024 x 600");
        Shell shell;
        saveRegister(shell.dir.path(), 3, {1});
        MainWindow& window = shell.resume();
        shell.tables().grid().setCell(1, col::Start, QStringLiteral("2026年12月14日11时30分"));
        shell.tables().grid().setCell(1, col::Seconds, QStringLiteral("18000"));
        if (rules) {
            // Four prices over the day: 11:30 to 16:30 is charged in four pieces.
            Tariff t;
            t.days[0].slots = {
                {10 * 60, 12 * 60, 20}, {12 * 60, 14 * 60, 25}, {14 * 60, 16 * 60, 30}, {16 * 60, 24 * 60, 35}};
            t.billRounding = {MoneyStep::Jiao, MoneyRounding::HalfUp};
            TariffBook book;
            book.byType.insert(billiardType(), t);
            QVERIFY(shell.room
                        ->asking([&](const DeskAnswers& reply) {
                            return shell.room->tableDesk().SetPriceRules(book, reply);
                        })
                        .done);
        }
        MainWindowControls controls(&window);
        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        CheckoutWindow* checkout = window.checkoutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(checkout));
        if (otherPayments)
            checkout->findChild<QPushButton*>(QStringLiteral("otherPaymentsButton"))->click();
        auto* pieces = checkout->findChild<QTableWidget*>(QStringLiteral("piecesTable"));
        QCOMPARE(pieces->isVisible(), rules);
        if (rules)
            QCOMPARE(pieces->rowCount(), 4);
        QCoreApplication::processEvents();
        const QRect area = screenArea();
        QVERIFY(area.contains(checkout->frameGeometry()));
        const QList<QPushButton*> buttons = checkout->findChildren<QPushButton*>();
        QVERIFY(buttons.size() >= 4);
        for (QPushButton* button : buttons) {
            if (!button->isVisibleTo(checkout))
                continue;
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(area.contains(onScreen), qPrintable(button->objectName()));
            QVERIFY2(QRect(checkout->mapToGlobal(QPoint(0, 0)), checkout->size()).contains(onScreen),
                     qPrintable(button->objectName()));
            // In sight where a scroll area holds the window's contents: inside its viewport as it
            // stands, unscrolled.
            for (QWidget* up = button->parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
                    QVERIFY2(shown.contains(onScreen), qPrintable(button->objectName()));
                }
            }
        }
        if (rules) {
            // The pieces are read without scrolling their table.
            QVERIFY(pieces->verticalScrollBar()->maximum() == 0);
        }
        checkout->close();
        shell.window.reset();
    }

    // A refusal that quotes a pasted page stays a small box: its OK button is on the screen.
    void refusalOfAPastedPageFitsTheScreen() {
        Shell shell;
        saveRegister(shell.dir.path(), 3, {});
        MainWindow& window = shell.start();
        shell.logIn();
        GridStore& grid = shell.tables().grid();
        const QString page(8000, QChar(0x6842));
        QVERIFY(!grid.setData(grid.index(1, col::Name), page));
        QVERIFY(!grid.setData(grid.index(1, col::Rate), page));
        // The boxes of the setup page hold no more than a register's cell can show.
        MainWindowControls ui(&window);
        ui.tableRateEdit->insert(page);
        QCOMPARE(ui.tableRateEdit->text().size(), kMostTableNameCharacters);
        ui.tableNameEdit->insert(page);
        QCOMPARE(ui.tableNameEdit->text().size(), kMostTableNameCharacters);
        const QStringList texts = shell.messages.shownTexts();
        QCOMPARE(texts.size(), 2);
        for (const QString& text : texts) {
            QVERIFY(text.size() < 120);
            // The box as it is shown, laid out for this screen.
            QMessageBox box(QMessageBox::Information, QStringLiteral("信息："), text, QMessageBox::Ok);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QVERIFY2(box.height() <= screenArea().height() && box.width() <= screenArea().width(),
                     qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
            box.hide();
        }
        QCOMPARE(shell.tables().name(1), QStringLiteral("1号大厅"));
        shell.window.reset();
    }

    // The previews of a receipt and of a day's close show every control of their tool bars at the
    // size they open at: the preview's own, the paper, the room's name and "存为PDF".
    void previewToolBarsShowEveryControl_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("receipt") << int(PrintKind::Receipt);
        QTest::newRow("day close") << int(PrintKind::DayClose);
    }

    void previewToolBarsShowEveryControl() {
        QFETCH(int, kind);
        Shell shell;
        MainWindow& window = shell.start();
        bool checked = false;
        window.printing().setPreviewRunner([&checked](QPrintPreviewDialog& dialog, QPrinter&) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            QString missing;
            const bool all = everyToolBarControlShows(dialog, &missing);
            const bool onScreen = screenArea().contains(dialog.frameGeometry());
            dialog.hide();
            if (!all)
                qWarning("hidden behind a »: %s", qPrintable(missing));
            checked = all && onScreen && dialog.findChild<QWidget*>(QStringLiteral("savePdfButton")) &&
                      dialog.findChild<QWidget*>(QStringLiteral("paperCombo")) &&
                      dialog.findChild<QWidget*>(QStringLiteral("roomNameEdit"));
            return int(QDialog::Rejected);
        });
        window.printing().PreviewAndPrint(
            &window, PrintKind(kind), QStringLiteral("打印小票"),
            [](const QString& roomName) {
                ReceiptBuilder receipt;
                receipt.roomHeading(roomName);
                receipt.field(QStringLiteral("共付："), QStringLiteral("36.5元"), true);
                return receipt.take();
            },
            QStringLiteral("小票.pdf"));
        QVERIFY(checked);
        shell.window.reset();
    }
};

int main(int argc, char** argv) {
    OffscreenScreen screen(CUEMORA_SCREEN_WIDTH, CUEMORA_SCREEN_HEIGHT);
    if (!screen.valid())
        return 1;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(CUEMORA_SCALE_FACTOR));
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStandardPaths::setTestModeEnabled(true);
    loadQtChineseTranslations(app);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_small_screen.moc"
