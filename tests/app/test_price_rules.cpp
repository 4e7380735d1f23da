// Price rules as the desk sees them: the pieces of a checkout under the boxes, and "当前应付" of the
// register and the board equal to the checkout's total at the same moment.
#include "app/widgets/register_presentation.h"
#include "app/windows/checkout_window.h"
#include "app/windows/price_rules_window.h"
#include "checkout/tariff.h"
#include "checkout/tariff_checkout.h"
#include "checkout/tariff_text.h"
#include "room/operations_log.h"
#include "shell_fixture.h"
#include "support/scripted_owner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

QStringList rowOf(const QTableWidget* table, int row) {
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

QString owedShown(const GridView* view, int n, int role = Qt::DisplayRole) {
    return view->model()->index(n - 1, RegisterPresentation::OwedColumn).data(role).toString();
}

// 20 an hour by day and 30 from 18:00 on working days, the bill rounded to the 角.
TariffBook eveningRules() {
    Tariff t;
    t.days[0].slots = {{10 * 60, 18 * 60, 20}, {18 * 60, 2 * 60, 30}};
    t.billRounding = {MoneyStep::Jiao, MoneyRounding::HalfUp};
    TariffBook book;
    book.byType.insert(billiardType(), t);
    return book;
}

template <typename Child>
Child* part(QWidget* window, const QString& name) {
    auto* found = window->findChild<Child*>(name);
    if (found == nullptr)
        qFatal("no %s", qPrintable(name));
    return found;
}

PriceRulesWindow* openRules(Shell& shell, MainWindow& window) {
    shell.logIn();
    window.findChild<QPushButton*>(QStringLiteral("priceRulesButton"))->click();
    return window.findChild<PriceRulesWindow*>();
}

void setCell(QTableWidget* table, int row, const QStringList& texts) {
    if (table->rowCount() <= row)
        table->setRowCount(row + 1);
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

void showTab(PriceRulesWindow* rules, const QString& page) {
    auto* tabs = part<QTabWidget>(rules, QStringLiteral("rulesTabs"));
    tabs->setCurrentWidget(part<QWidget>(rules, page));
}

bool onTab(PriceRulesWindow* rules, const QString& page) {
    return part<QTabWidget>(rules, QStringLiteral("rulesTabs"))->currentWidget()->objectName() == page;
}

} // namespace

class TestPriceRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checkoutShowsPiecesAndOwedNowAgrees() {
        Shell shell;
        // Table 1 a billiard table, table 2 a mahjong table, both in use.
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {1, 2}}));
        MainWindow& window = shell.resume();
        for (int n : {1, 2}) {
            shell.tables().grid().setCell(n, col::Start, QStringLiteral("2026年12月14日17时50分20秒"));
            shell.tables().grid().setCell(n, col::Seconds, QStringLiteral("3000"));
        }
        shell.room->asking(
            [&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(eveningRules(), reply); });
        MainWindowControls controls(&window);
        CheckoutWindow* checkout = window.checkoutWindow();
        const auto ui = std::make_unique<CheckoutWindowControls>(checkout);
        auto* pieces = checkout->findChild<QTableWidget*>(QStringLiteral("piecesTable"));
        auto* notes = checkout->findChild<QLabel*>(QStringLiteral("piecesNotesLabel"));
        QVERIFY(pieces && notes);

        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        QVERIFY(checkout->isVisible());
        QVERIFY(pieces->isVisible());
        QCOMPARE(pieces->rowCount(), 2);
        QCOMPARE(rowOf(pieces, 0), (QStringList{"17:50", "18:00", "10", "20元/时", "3.333333333333"}));
        QCOMPARE(rowOf(pieces, 1), (QStringList{"18:00", "18:40", "40", "30元/时", "20"}));
        // The boxes keep their meaning: the hours played, the time charge before and after the rate.
        QCOMPARE(ui->hoursEdit->text(), QStringLiteral("0.8333333333333"));
        QCOMPARE(ui->dueEdit->text(), QStringLiteral("23.33333333333"));
        QCOMPARE(ui->discountedEdit->text(), QStringLiteral("23.33333333333"));
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("23.3"));
        QVERIFY(notes->isVisible());
        QVERIFY(notes->text().contains(QStringLiteral("总额四舍五入到角")));
        // The prices the rules charged beside the list price, what the rounding let go, and the
        // time as a clock reads it.
        QVERIFY2(notes->text().contains(QStringLiteral("按规则收20元/时、30元/时（台的单价")),
                 qPrintable(notes->text()));
        QVERIFY2(notes->text().contains(QStringLiteral("抹零0.03元")), qPrintable(notes->text()));
        QCOMPARE(checkout->findChild<QLabel*>(QStringLiteral("hoursClockLabel"))->text(),
                 QStringLiteral("（0:50:00）"));

        // "当前应付" of the register and of the board, at the same moment: the checkout's total.
        const GridView* view = controls.TableRegister;
        QCOMPARE(owedShown(view, 1), QStringLiteral("23.30"));
        QCOMPARE(owedShown(view, 1, Qt::ToolTipRole), QStringLiteral("共付：") + ui->totalEdit->text());
        QCOMPARE(controls.TableBoard->tileTexts(1).last(), QStringLiteral("应付 23.30"));

        // The mahjong table has no rule: the old charge, and no pieces.
        controls.checkoutNumberEdit->setText(QStringLiteral("2"));
        controls.输号结账按钮->click();
        QVERIFY(!pieces->isVisible());
        QVERIFY(!notes->isVisible());
        QCOMPARE(ui->dueEdit->text(), QStringLiteral("16.66666666667"));
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("16.66666666667"));
        QCOMPARE(owedShown(view, 2, Qt::ToolTipRole), QStringLiteral("共付：16.66666666667"));

        // A minute later both agree again.
        shell.tick(60);
        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("23.8"));
        QCOMPARE(owedShown(view, 1), QStringLiteral("23.80"));
        checkout->close();
    }

    // "暂停/继续" beside "输号结账", F6 on the board's tile: the clock stands, and both views say so.
    void pauseFromTheDesk() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {1, 2}}));
        MainWindow& window = shell.resume();
        MainWindowControls controls(&window);
        auto* pause = window.findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(pause);
        const GridView* view = controls.TableRegister;
        const QString before = shell.tables().grid().cellText(1, col::Seconds);

        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        pause->click();
        QVERIFY(shell.room->tableDesk().isPaused(1));
        QCOMPARE(controls.checkoutNumberEdit->text(), QString());
        shell.tick(120);
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds), before);
        QVERIFY(view->model()->index(0, col::Seconds).data().toString().endsWith(QStringLiteral(" 暂停")));
        QCOMPARE(controls.TableBoard->tileTexts(1).at(1), QStringLiteral("暂停中"));
        QCOMPARE(controls.TableBoard->tileTexts(2).at(1), QStringLiteral("使用中"));

        // F6 on the board's current tile resumes it.
        controls.boardButton->click();
        controls.TableBoard->setCurrentTable(1);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        controls.TableBoard->setFocus();
        QTest::keyClick(controls.TableBoard, Qt::Key_F6);
        QVERIFY(!shell.room->tableDesk().isPaused(1));
        shell.tick(60);
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds).toLongLong(), before.toLongLong() + 60);
        QCOMPARE(controls.TableBoard->tileTexts(1).at(1), QStringLiteral("使用中"));

        // A free table, or no number, is refused with a message and nothing changes.
        controls.checkoutNumberEdit->setText(QStringLiteral("9"));
        pause->click();
        QVERIFY(!shell.messages.lastText().isEmpty());
        QCOMPARE(controls.checkoutNumberEdit->text(), QStringLiteral("9"));
        controls.boardButton->click();
    }

    // The program ended without a checkout (a kill, a power cut) while table 1 stood paused and
    // table 2 played on prepaid time: at the restart the pause is found again with the session, its
    // time is not charged, the table stays paused until "继续"; table 2 keeps its package; the rules
    // saved on the setup page are the room's again.
    void pauseAndPackageAcrossARestart() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {3, {}}));
        MainWindow& window = shell.start();
        TariffBook book = eveningRules();
        book.packages = {Package{QStringLiteral("2小时50元"), 120, 50}};
        QVERIFY(
            shell.room
                ->asking([&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(book, reply); })
                .done);
        {
            MainWindowControls controls(&window);
            controls.openNumberEdit->setText(QStringLiteral("1"));
            controls.输号开台按钮->click();
            controls.openNumberEdit->setText(QStringLiteral("2"));
            window.findChild<QPushButton*>(QStringLiteral("packageButton"))->click();
            QVERIFY(shell.tables().isInUse(1) && shell.tables().isInUse(2));
            shell.tick(600);
            controls.checkoutNumberEdit->setText(QStringLiteral("1"));
            window.findChild<QPushButton*>(QStringLiteral("pauseButton"))->click();
            QVERIFY(shell.room->tableDesk().isPaused(1));
            // Paused long enough that the clock's last sighting before the crash comes after two
            // minutes of pause: the recovery must not count them as played.
            shell.tick(120);
        }
        // No clean end: 30 minutes pass with the program gone.
        shell.stop();
        shell.clock.advance(1800);
        shell.resume();
        QCOMPARE(shell.room->pricing().rules, book);
        QVERIFY(shell.room->tableDesk().isPaused(1));
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds), QStringLiteral("600"));
        QCOMPARE(shell.tables().grid().cellText(2, col::Seconds), QStringLiteral("2520"));
        QCOMPARE(shell.room->pricing().packages.value(2), book.packages.first());
        QCOMPARE(packageLeftText(shell.tables(), 2), QStringLiteral("剩1:18:00"));
        shell.tick(60);
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds), QStringLiteral("600"));
        QVERIFY(shell.room->tableDesk().TogglePause(1));
        shell.tick(60);
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds), QStringLiteral("660"));
        // A second crash after the resume: the finished pause is still left out.
        shell.stop();
        shell.clock.advance(100);
        shell.resume();
        QVERIFY(!shell.room->tableDesk().isPaused(1));
        QCOMPARE(shell.tables().grid().cellText(1, col::Seconds), QStringLiteral("760"));
    }

    // The menu of a table on the board and in the register: a free table opens on a package of the
    // room's, a table in use pauses and resumes; a room that sells no prepaid time offers nothing for
    // a free table.
    void tableMenuOpensOnAPackageAndPauses() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        QVERIFY(!window.tableMenu(1));
        QVERIFY(!window.tableMenu(3)); // no such table
        TariffBook book;
        book.packages = {Package{QStringLiteral("半小时15元"), 30, 15}, Package{QStringLiteral("2小时50元"), 120, 50}};
        QVERIFY(
            shell.room
                ->asking([&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(book, reply); })
                .done);
        const auto texts = [](const QMenu& menu) {
            QStringList list;
            for (const QAction* action : menu.actions())
                list.append(action->text());
            return list;
        };
        std::unique_ptr<QMenu> menu = window.tableMenu(2);
        QVERIFY(menu);
        QCOMPARE(texts(*menu), (QStringList{"套餐开台：半小时15元", "套餐开台：2小时50元"}));
        menu->actions().at(1)->trigger();
        QVERIFY(shell.tables().isInUse(2));
        QCOMPARE(shell.room->pricing().packages.value(2), book.packages.at(1));
        QCOMPARE(packageLeftText(shell.tables(), 2), QStringLiteral("剩1:59:59"));

        menu = window.tableMenu(2);
        QCOMPARE(texts(*menu), (QStringList{"暂停计时"}));
        menu->actions().first()->trigger();
        QVERIFY(shell.room->tableDesk().isPaused(2));
        menu = window.tableMenu(2);
        QCOMPARE(texts(*menu), (QStringList{"继续计时"}));
        menu->actions().first()->trigger();
        QVERIFY(!shell.room->tableDesk().isPaused(2));
    }

    // "换台" takes the pauses and the prepaid time with the guests, in the database too: after a
    // crash the new table comes back paused, on its package, its pause not charged.
    void changeOfTableKeepsThePauseAcrossARestart() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {3, {}}));
        shell.start();
        TariffBook book;
        book.packages = {Package{QStringLiteral("1小时30元"), 60, 30}};
        QVERIFY(
            shell.room
                ->asking([&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(book, reply); })
                .done);
        QVERIFY(shell.room
                    ->asking([&](const DeskAnswers& reply) {
                        return shell.room->tableDesk().OpenTableOnPackage(QStringLiteral("1"), book.packages.first(),
                                                                          reply);
                    })
                    .started);
        shell.tick(300);
        QVERIFY(shell.room->tableDesk().PauseTable(1));
        shell.tick(60);
        QVERIFY(shell.room->tableDesk().ChangeTable(TableType::Billiard, 1, 3).moved);
        QVERIFY(shell.room->tableDesk().isPaused(3));
        shell.tick(60);
        shell.stop();
        shell.clock.advance(600);
        shell.resume();
        QVERIFY(!shell.tables().isInUse(1));
        QVERIFY(shell.room->tableDesk().isPaused(3));
        // The count of the opening (which starts at 1) is kept: the pause took none of it.
        QCOMPARE(shell.tables().grid().cellText(3, col::Seconds), QStringLiteral("301"));
        QCOMPARE(shell.room->pricing().packages.value(3), book.packages.first());
        QVERIFY(!shell.room->pricing().packages.contains(1));
    }

    // Saving the rules writes what changed into the operations log.
    void ruleSavesAreLogged() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        shell.start();
        QVERIFY(shell.room
                    ->asking([&](const DeskAnswers& reply) {
                        return shell.room->tableDesk().SetPriceRules(eveningRules(), reply);
                    })
                    .done);
        TariffBook later = eveningRules();
        later.byType[billiardType()].days[0].slots[1].price = 35;
        QVERIFY(
            shell.room
                ->asking([&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(later, reply); })
                .done);
        QFile log(shell.dir.filePath(OperationsLog::fileNameFor(shell.clock.now().date())));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("加上 [桌球台] 平日 18:00-02:00 30")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("删去 [桌球台] 平日 18:00-02:00 30")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("加上 [桌球台] 平日 18:00-02:00 35")), qPrintable(text));
    }

    // 套餐: opened on prepaid time, the table shows the time left; at 10 minutes before the end and
    // at the end the row and the tile change colour and one message that blocks nothing tells it.
    void prepaidWarnsAtTenMinutes() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        MainWindowControls controls(&window);
        auto* button = window.findChild<QPushButton*>(QStringLiteral("packageButton"));
        QVERIFY(button);
        QVERIFY(!button->isVisible()); // a room that sells no prepaid time sees none of it
        TariffBook book;
        book.packages = {Package{QStringLiteral("半小时15元"), 30, 15}};
        shell.room->asking(
            [&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(book, reply); });
        QVERIFY(button->isVisible());

        controls.openNumberEdit->setText(QStringLiteral("1"));
        button->click();
        QVERIFY(shell.tables().isInUse(1));
        QCOMPARE(controls.openNumberEdit->text(), QString());
        const GridView* view = controls.TableRegister;
        QVERIFY(view->model()->index(0, col::Seconds).data().toString().endsWith(QStringLiteral("剩0:29:59")));
        const QColor base = view->palette().color(QPalette::Base);
        const auto background = [view] {
            return view->model()->index(0, col::Name).data(Qt::BackgroundRole).value<QBrush>().color();
        };
        QCOMPARE(background(), RegisterPresentation::inUseTint(base));
        QVERIFY(!window.findChild<QMessageBox*>(QStringLiteral("packageNotice")));

        shell.tick(19 * 60 + 59); // 600 seconds left
        auto* notice = window.findChild<QMessageBox*>(QStringLiteral("packageNotice"));
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isModal());
        QVERIFY(notice->text().contains(QStringLiteral("还剩10分钟")));
        QVERIFY(background() != RegisterPresentation::inUseTint(base));
        QVERIFY(controls.TableBoard->tileTexts(1).at(2).endsWith(QStringLiteral("剩0:10:00")));
        const QColor soon = background();

        shell.tick(600); // the end: the same message tells it, the table plays on
        QCOMPARE(window.findChildren<QMessageBox*>(QStringLiteral("packageNotice")).size(), 1);
        QVERIFY(notice->text().contains(QStringLiteral("时间到了")));
        QVERIFY(shell.tables().isInUse(1));
        QVERIFY(background() != soon);
        notice->close();
    }

    // A package's time left beside the clock is never cut where the column ends: a pause that
    // lengthens the text fits the columns again.
    void timeLeftIsNeverCutOff() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        MainWindowControls controls(&window);
        TariffBook book;
        book.packages = {Package{QStringLiteral("两小时50元"), 120, 50}};
        QVERIFY(
            shell.room
                ->asking([&](const DeskAnswers& reply) { return shell.room->tableDesk().SetPriceRules(book, reply); })
                .done);
        controls.openNumberEdit->setText(QStringLiteral("1"));
        window.findChild<QPushButton*>(QStringLiteral("packageButton"))->click();
        QVERIFY(shell.tables().isInUse(1));
        shell.tick(5);
        QVERIFY(shell.room->tableDesk().PauseTable(1));
        shell.tick(1);
        QCoreApplication::processEvents();
        GridView* view = controls.TableRegister;
        const QModelIndex cell = view->model()->index(0, col::Seconds);
        QVERIFY2(cell.data().toString().contains(QStringLiteral("暂停 剩")), qPrintable(cell.data().toString()));
        QVERIFY2(view->columnWidth(col::Seconds) >= view->sizeHintForIndex(cell).width(),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(view->columnWidth(col::Seconds))
                                .arg(view->sizeHintForIndex(cell).width())));
        shell.window.reset();
    }

    // "价格规则" on the setup page: behind the login; a line it cannot read is told with its number
    // and nothing changes; saved rules price the next checkout.
    void rulesPage() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {1}}));
        MainWindow& window = shell.resume();
        shell.tables().grid().setCell(1, col::Start, QStringLiteral("2026年12月14日17时50分20秒"));
        shell.tables().grid().setCell(1, col::Seconds, QStringLiteral("3000"));
        auto* button = window.findChild<QPushButton*>(QStringLiteral("priceRulesButton"));
        QVERIFY(button);
        button->click(); // the setup page is closed until a login
        QVERIFY(!window.findChild<PriceRulesWindow*>());
        shell.logIn();
        button->click();
        auto* rules = window.findChild<PriceRulesWindow*>();
        QVERIFY(rules && rules->isVisible());
        auto* edit = rules->findChild<QPlainTextEdit*>(QStringLiteral("rulesEdit"));
        auto* save = rules->findChild<QPushButton*>(QStringLiteral("saveRulesButton"));
        QCOMPARE(edit->toPlainText(), QString());

        edit->setPlainText(QStringLiteral("[桌球台]\n平日 10:00-18:00 二十"));
        save->click();
        QVERIFY(shell.messages.lastText().startsWith(QStringLiteral("价格规则没有保存。第2行")));
        QVERIFY(shell.room->pricing().rules.byType.isEmpty());

        edit->setPlainText(QStringLiteral("[桌球台]\n平日 10:00-18:00 20\n平日 18:00-02:00 30\n总额取整 角 四舍五入"));
        save->click();
        QVERIFY(shell.room->pricing().rules.byType.contains(billiardType()));
        MainWindowControls controls(&window);
        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        const auto ui = std::make_unique<CheckoutWindowControls>(window.checkoutWindow());
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("23.3"));
        window.checkoutWindow()->close();

        // Emptied, the table is charged as before.
        edit->clear();
        save->click();
        QVERIFY(shell.room->pricing().rules.byType.isEmpty());
        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("16.66666666667"));
        window.checkoutWindow()->close();
        rules->close();
    }

    // The form: the evening's rules typed into the grid of working days, tried in "试算", saved; the
    // preview, the saved rules and the checkout of the same session agree, and the text page writes
    // the same rules out.
    void formSavesWhatTheCheckoutCharges() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {1}}));
        MainWindow& window = shell.resume();
        shell.tables().grid().setCell(1, col::Start, QStringLiteral("2026年12月14日17时50分20秒"));
        shell.tables().grid().setCell(1, col::Seconds, QStringLiteral("3000"));
        PriceRulesWindow* rules = openRules(shell, window);
        QVERIFY(rules && rules->isVisible());
        QVERIFY(onTab(rules, QStringLiteral("formPage")));
        QCOMPARE(part<QComboBox>(rules, QStringLiteral("targetBox"))->currentText(), billiardType());
        auto* work = part<QTableWidget>(rules, QStringLiteral("workdaySlots"));
        part<QPushButton>(rules, QStringLiteral("workdayAddSlot"))->click();
        part<QPushButton>(rules, QStringLiteral("workdayAddSlot"))->click();
        QCOMPARE(work->rowCount(), 2);
        setCell(work, 0, {"10:00", "18:00", "20"});
        setCell(work, 1, {"18:00", "02:00", "30"});
        part<QComboBox>(rules, QStringLiteral("billStepBox"))->setCurrentIndex(2); // 到角
        QCOMPARE(part<QComboBox>(rules, QStringLiteral("billHowBox"))->currentText(), QStringLiteral("四舍五入"));

        part<QDateTimeEdit>(rules, QStringLiteral("previewStartEdit"))
            ->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(17, 50)));
        part<QLineEdit>(rules, QStringLiteral("previewMinutesEdit"))->setText(QStringLiteral("50"));
        part<QPushButton>(rules, QStringLiteral("previewButton"))->click();
        QCOMPARE(part<QLabel>(rules, QStringLiteral("previewTotalLabel"))->text(), QStringLiteral("收 23.3 元"));
        const QString pieces = part<QLabel>(rules, QStringLiteral("previewPiecesLabel"))->text();
        QVERIFY2(pieces.contains(QStringLiteral("17:50-18:00 10分钟 20元/时 = 3.333333333333元")), qPrintable(pieces));
        QVERIFY2(pieces.contains(QStringLiteral("18:00-18:40 40分钟 30元/时 = 20元")), qPrintable(pieces));
        QVERIFY2(pieces.contains(QStringLiteral("总额四舍五入到角")), qPrintable(pieces));
        QVERIFY(shell.room->pricing().rules.byType.isEmpty()); // tried, not saved

        part<QPushButton>(rules, QStringLiteral("saveRulesButton"))->click();
        QCOMPARE(shell.room->pricing().rules, eveningRules());
        QVERIFY(!part<QLabel>(rules, QStringLiteral("savedLabel"))->text().isEmpty());
        MainWindowControls controls(&window);
        controls.checkoutNumberEdit->setText(QStringLiteral("1"));
        controls.输号结账按钮->click();
        const auto ui = std::make_unique<CheckoutWindowControls>(window.checkoutWindow());
        QCOMPARE(ui->totalEdit->text(), QStringLiteral("23.3"));
        window.checkoutWindow()->close();

        showTab(rules, QStringLiteral("textPage"));
        QCOMPARE(part<QPlainTextEdit>(rules, QStringLiteral("rulesEdit"))->toPlainText(), tariffText(eveningRules()));
        rules->close();
    }

    // Each field is checked on its own: what cannot be read is named with its place and the reason,
    // and nothing is saved.
    void formRefusesAField_data() {
        QTest::addColumn<QString>("field"); // a line edit, or "table:row:column"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString amount = QStringLiteral("写元数，例如 20 或 12.5：不能是负数，最多两位小数，不超过9999999.99");
        QTest::newRow("a slot past 24:00") << "workdaySlots:0:1"
                                           << "25:00"
                                           << "桌球台的平日时段第1行的“到”：写成 18:00 这样的时间，00:00 到 24:00";
        QTest::newRow("a slot from 24:00")
            << "workdaySlots:0:0"
            << "24:00"
            << "桌球台的平日时段第1行的“从”：24:00 是一天结束的半夜，只能写在结束的时间；从半夜开始写 00:00";
        QTest::newRow("a slot without its end") << "holidaySlots:0:1"
                                                << ""
                                                << "桌球台的节假日时段第1行的“到”：没有填时间";
        QTest::newRow("a negative weekend price") << "weekendSlots:0:2"
                                                  << "-5"
                                                  << "桌球台的周末时段第1行的价格：" + amount;
        QTest::newRow("a night's price in words") << "workdayNightPrice"
                                                  << "八十"
                                                  << "桌球台的平日包夜的价格：" + amount;
        QTest::newRow("a night until 25:00") << "weekendNightUntil"
                                             << "25:00"
                                             << "桌球台的周末包夜的“包到”：写成 18:00 这样的时间，00:00 到 24:00";
        QTest::newRow("a unit of 0") << "unitEdit"
                                     << "0"
                                     << "桌球台的计费单位：写1到1440之间的整数分钟";
        QTest::newRow("free minutes of a week") << "freeEdit"
                                                << "10080"
                                                << "桌球台的免费分钟：写0到1440之间的整数分钟";
        QTest::newRow("a minimum to the thousandth") << "minimumChargeEdit"
                                                     << "1.234"
                                                     << "桌球台的起步价：" + amount;
        QTest::newRow("a holiday that does not exist")
            << "holidaysEdit"
            << "2027-02-30"
            << "节假日：“2027-02-30”不是日期：写成 2027-01-01 这样，几个日期用空格隔开";
        QTest::newRow("a package name with a blank") << "packagesTable:0:0"
                                                     << "2小时 50元"
                                                     << "第1个套餐的名称：名称里不能有空格、#号或控制字符";
        QTest::newRow("a package of no minutes") << "packagesTable:0:1"
                                                 << "0"
                                                 << "第1个套餐的分钟数：写1到1440之间的整数分钟";
    }

    void formRefusesAField() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        PriceRulesWindow* rules = openRules(shell, window);
        QVERIFY(rules);
        const QStringList cell = field.split(u':');
        if (cell.size() == 3) {
            auto* table = part<QTableWidget>(rules, cell.at(0));
            setCell(table, 0,
                    table->objectName() == u"packagesTable" ? QStringList{"2小时50元", "120", "50"}
                                                            : QStringList{"10:00", "18:00", "20"});
            table->item(0, cell.at(2).toInt())->setText(text);
        } else {
            if (field.contains(QStringLiteral("Night"))) {
                const QString day = field.left(field.indexOf(QStringLiteral("Night")));
                part<QCheckBox>(rules, day + QStringLiteral("Night"))->setChecked(true);
                part<QLineEdit>(rules, day + QStringLiteral("NightPrice"))->setText(QStringLiteral("80"));
            }
            part<QLineEdit>(rules, field)->setText(text);
        }
        part<QPushButton>(rules, QStringLiteral("saveRulesButton"))->click();
        QCOMPARE(shell.messages.lastText(), QStringLiteral("价格规则没有保存。") + message);
        QCOMPARE(shell.room->pricing().rules, TariffBook{});
        QVERIFY(part<QLabel>(rules, QStringLiteral("savedLabel"))->text().isEmpty());
        // What was typed stays, to be put right.
        if (cell.size() == 3)
            QCOMPARE(part<QTableWidget>(rules, cell.at(0))->item(0, cell.at(2).toInt())->text(), text);
        else
            QCOMPARE(part<QLineEdit>(rules, field)->text(), text);
        rules->close();
    }

    // The text page is the same rules: leaving it reads the text into the form, entering it writes
    // the form out. "24:00" stays as typed both ways; a text that cannot be read keeps the page.
    void textPageIsImportAndExport() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {3, {}}));
        MainWindow& window = shell.start();
        PriceRulesWindow* rules = openRules(shell, window);
        auto* edit = part<QPlainTextEdit>(rules, QStringLiteral("rulesEdit"));
        showTab(rules, QStringLiteral("textPage"));
        const QString text = QStringLiteral("周末是 5 6 7\n套餐 2小时50元 120 50\n[桌球台]\n平日 00:00-24:00 40\n"
                                            "包夜 平日 22:00-02:00 到 08:00 80\n[第3台]\n周末 10:00-22:00 60\n");
        edit->setPlainText(text);
        showTab(rules, QStringLiteral("formPage"));
        QVERIFY(onTab(rules, QStringLiteral("formPage")));
        auto* work = part<QTableWidget>(rules, QStringLiteral("workdaySlots"));
        QCOMPARE(work->rowCount(), 1);
        QCOMPARE(work->item(0, 0)->text(), QStringLiteral("00:00"));
        QCOMPARE(work->item(0, 1)->text(), QStringLiteral("24:00"));
        QVERIFY(part<QCheckBox>(rules, QStringLiteral("workdayNight"))->isChecked());
        QCOMPARE(part<QLineEdit>(rules, QStringLiteral("workdayNightUntil"))->text(), QStringLiteral("08:00"));
        auto* targets = part<QComboBox>(rules, QStringLiteral("targetBox"));
        QCOMPARE(targets->count(), 3);
        QCOMPARE(targets->itemText(2), QStringLiteral("第3台"));
        QVERIFY(part<QCheckBox>(rules, QStringLiteral("weekendDay5"))->isChecked());
        QCOMPARE(part<QTableWidget>(rules, QStringLiteral("packagesTable"))->item(0, 0)->text(),
                 QStringLiteral("2小时50元"));
        // Nothing changed in the form: written out again, the text is what was typed.
        showTab(rules, QStringLiteral("textPage"));
        QCOMPARE(edit->toPlainText(), text);
        part<QPushButton>(rules, QStringLiteral("saveRulesButton"))->click();
        const TariffBook& saved = shell.room->pricing().rules;
        QCOMPARE(saved.byType.value(billiardType()).days[0].slots, (QList<TimeSlot>{{0, 1440, 40}}));
        QCOMPARE(saved.byTable.value(3).days[1].slots, (QList<TimeSlot>{{600, 1320, 60}}));
        QCOMPARE(edit->toPlainText(), text);

        // A line that cannot be read: the page stays, with the line and the reason told.
        edit->setPlainText(QStringLiteral("[桌球台]\n平日 24:00-02:00 30"));
        showTab(rules, QStringLiteral("formPage"));
        QVERIFY(onTab(rules, QStringLiteral("textPage")));
        QCOMPARE(shell.messages.lastText(),
                 QStringLiteral("文字没有读进表格。第2行“平日 24:00-02:00 30”：24:00 是一天结束的半夜，只能写在结束的"
                                "时间；从半夜开始写 00:00"));
        QCOMPARE(shell.room->pricing().rules, saved);
        rules->close();
    }

    // Rules of one table beside its type's: added by its number, chosen in "规则属于", taken away
    // again. Choosing another keeps what was typed for the one before; a field that cannot be read
    // keeps the choice until it is put right.
    void rulesOfOneTable() {
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        PriceRulesWindow* rules = openRules(shell, window);
        auto* targets = part<QComboBox>(rules, QStringLiteral("targetBox"));
        auto* work = part<QTableWidget>(rules, QStringLiteral("workdaySlots"));
        auto* number = part<QLineEdit>(rules, QStringLiteral("tableNumberEdit"));
        auto* add = part<QPushButton>(rules, QStringLiteral("addTableRuleButton"));
        setCell(work, 0, {"10:00", "18:00", "20"});

        number->setText(QStringLiteral("9"));
        add->click();
        QCOMPARE(shell.messages.lastText(), QStringLiteral("台号“9”不对：本店的台是第1台到第2台。"));
        QCOMPARE(targets->count(), 2);

        number->setText(QStringLiteral("2"));
        add->click();
        QCOMPARE(targets->currentText(), QStringLiteral("第2台"));
        QCOMPARE(work->rowCount(), 0);
        QVERIFY(part<QPushButton>(rules, QStringLiteral("removeTableRuleButton"))->isVisible());
        setCell(work, 0, {"00:00", "24:00", "50"});
        part<QLineEdit>(rules, QStringLiteral("unitEdit"))->setText(QStringLiteral("半小时"));
        targets->setCurrentIndex(0);
        QCOMPARE(targets->currentIndex(), 2);
        QCOMPARE(shell.messages.lastText(),
                 QStringLiteral("先改好这一项再换：第2台的计费单位：写1到1440之间的整数分钟"));
        part<QLineEdit>(rules, QStringLiteral("unitEdit"))->setText(QStringLiteral("30"));
        targets->setCurrentIndex(0);
        QCOMPARE(targets->currentText(), billiardType());
        QCOMPARE(work->rowCount(), 1);
        QCOMPARE(work->item(0, 2)->text(), QStringLiteral("20"));

        part<QPushButton>(rules, QStringLiteral("saveRulesButton"))->click();
        const TariffBook& saved = shell.room->pricing().rules;
        QCOMPARE(saved.byType.value(billiardType()).days[0].slots, (QList<TimeSlot>{{600, 1080, 20}}));
        QCOMPARE(saved.byTable.value(2).days[0].slots, (QList<TimeSlot>{{0, 1440, 50}}));
        QCOMPARE(saved.byTable.value(2).unitMinutes, 30);

        targets->setCurrentIndex(2);
        part<QPushButton>(rules, QStringLiteral("removeTableRuleButton"))->click();
        QCOMPARE(targets->count(), 2);
        part<QPushButton>(rules, QStringLiteral("saveRulesButton"))->click();
        QVERIFY(shell.room->pricing().rules.byTable.isEmpty());
        QVERIFY(shell.room->pricing().rules.byType.contains(billiardType()));
        rules->close();
    }

    // With operators set, "保存规则" asks the owner's password and a reason, as every change of a
    // price does: cancelled or refused, the rules stay as they were and the page says nothing was
    // saved; allowed, the log names the owner's consent, the reason and the rule lines. Rules saved
    // unchanged ask nothing.
    void rulesAskTheOwnerWhileOperatorsAreSet() {
        FixedRoster roster;
        roster.name = QStringLiteral("小王");
        ScriptedOwner owner;
        Shell shell;
        QVERIFY(testing::writeRegisterFile(shell.data, {2, {}}));
        MainWindow& window = shell.start();
        shell.logIn();
        shell.room->staffDesk().setRoster(&roster);
        shell.room->setOwnerPrompt(&owner);
        window.findChild<QPushButton*>(QStringLiteral("priceRulesButton"))->click();
        auto* rules = window.findChild<PriceRulesWindow*>();
        QVERIFY(rules);
        auto* edit = rules->findChild<QPlainTextEdit*>(QStringLiteral("rulesEdit"));
        auto* save = rules->findChild<QPushButton*>(QStringLiteral("saveRulesButton"));
        auto* saved = rules->findChild<QLabel*>(QStringLiteral("savedLabel"));
        const QString text = QStringLiteral("[桌球台]\n平日 10:00-18:00 20");

        edit->setPlainText(text);
        save->click(); // the owner cancels
        QCOMPARE(owner.asked().size(), 1);
        QCOMPARE(owner.asked().constFirst().action, QStringLiteral("改价格规则"));
        QCOMPARE(owner.asked().constFirst().detail, QStringLiteral("加上 [桌球台] 平日 10:00-18:00 20"));
        QVERIFY(owner.asked().constFirst().needsReason);
        QVERIFY(shell.room->pricing().rules.byType.isEmpty());
        QVERIFY(saved->text().isEmpty());
        QCOMPARE(edit->toPlainText(), text); // what was typed stays, to be saved again

        owner.setNextAnswers({OwnerAnswer{QStringLiteral("948"), QStringLiteral("晚上涨价")}});
        save->click();
        QCOMPARE(shell.messages.lastText(), wrongOwnerPasswordMessage());
        QVERIFY(shell.room->pricing().rules.byType.isEmpty());

        owner.setNextAnswers({OwnerAnswer{QStringLiteral("947"), QStringLiteral("晚上涨价")}});
        save->click();
        QVERIFY(shell.room->pricing().rules.byType.contains(billiardType()));
        QVERIFY(!saved->text().isEmpty());
        QFile log(shell.dir.filePath(OperationsLog::fileNameFor(shell.clock.now().date())));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QStringLiteral("\t店长确认\t改价格规则\t加上 [桌球台] 平日 10:00-18:00 20\t"
                                                "原因：晚上涨价\t收银员：小王\n")),
                 qPrintable(logged));

        save->click(); // unchanged: nothing to allow
        QCOMPARE(owner.asked().size(), 3);
        rules->close();
        shell.room->staffDesk().setRoster(nullptr);
        shell.room->setOwnerPrompt(nullptr);
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestPriceRules)
#include "test_price_rules.moc"
