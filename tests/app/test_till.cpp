// The till through one evening, on the real windows: a checkout window left open while the desk
// goes on (goods charged to the table, its guests moved, the table checked out by its number) never
// records a bill that is no longer the table's, and a register file that holds a price no bill can
// carry loads and shows, but its table is not checked out until the price is put right.
#include "app/shell/main_window.h"
#include "app/windows/checkout_window.h"
#include "app/windows/sales_window.h"
#include "common/text_rules.h"
#include "goods/goods_stock.h"
#include "room/operations_log.h"
#include "shell_fixture.h"
#include "takings/takings_book.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

const QString kToday = QStringLiteral("2013年5月20日收入统计");
const QStringList kHeader{"名称", "明细表", "收费"};

// An evening: eight tables (billiard at odd numbers, mahjong at even ones, "n号大厅", 20 an hour,
// rate 10), the tables of `inUse` in use since 14:30:05, and a goods file with 香烟中华 at 65.
struct Evening {
    Shell shell;
    MainWindow* window = nullptr;
    std::unique_ptr<MainWindowControls> ui;
    CheckoutWindow* checkout = nullptr;
    std::unique_ptr<CheckoutWindowControls> bill;

    explicit Evening(const QList<int>& inUse, const std::function<void(TableRegister&)>& file = {}) {
        saveRegister(shell.dir.path(), 8, inUse);
        if (file) {
            TableRegister tables;
            QVERIFY(tables.LoadRegister(shell.data));
            file(tables);
            QVERIFY(tables.SaveRegister(shell.data));
        }
        GoodsStock stock(shell.data);
        ScriptedMessages quiet;
        stock.ReloadGoods(quiet);
        QVERIFY(stock.AddGoods(u"香烟中华"_qs, u"10"_qs, u"65"_qs, u"Z1"_qs, quiet));
        QVERIFY(stock.SaveGoods(quiet));
        window = &shell.resume();
        ui = std::make_unique<MainWindowControls>(window);
        checkout = window->checkoutWindow();
        bill = std::make_unique<CheckoutWindowControls>(checkout);
    }
    ~Evening() { shell.window.reset(); }

    GridStore& grid() { return shell.tables().grid(); }
    QString cell(int row, int column) { return grid().cellText(row, column); }

    static void dropDownAndPick(TableListBox* list, int n) {
        list->showPopup();
        list->hidePopup();
        const int index = list->findData(n);
        QVERIFY2(index >= 0, "the table is not in the list");
        list->setCurrentIndex(index);
    }

    void checkOutByNumber(const QString& typed) {
        ui->checkoutNumberEdit->setText(typed);
        QTest::mouseClick(ui->输号结账按钮, Qt::LeftButton);
    }

    void checkOutFromTheList(QRadioButton* type, int n) {
        type->click();
        dropDownAndPick(ui->结账组合框, n);
        QTest::mouseClick(ui->结账按钮, Qt::LeftButton);
    }

    // "结账" and Yes in the checkout window.
    void confirm() {
        shell.messages.setNextAnswers({MessageButton::Yes});
        QTest::mouseClick(bill->结账结束按钮, Qt::LeftButton);
    }

    // 香烟中华 charged to table n from the sales window, as the operator does it.
    void chargeCigarettes(int n) {
        QTest::mouseClick(ui->sellButton, Qt::LeftButton);
        SalesWindow* sales = window->salesWindow();
        const SalesWindowControls shop(sales);
        shop.salesTabs->setCurrentWidget(shop.salesPage);
        QListWidget* list = shop.GoodsListBox;
        QCOMPARE(list->count(), 1);
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        (n % 2 ? shop.单选框5 : shop.单选框6)->click();
        dropDownAndPick(shop.开台组合框1, n);
        QTest::mouseClick(shop.完成按钮1, Qt::LeftButton);
        QVERIFY(sales->isHidden());
    }

    QStringList logLines() {
        QFile file(shell.dir.filePath(OperationsLog::fileNameFor(shell.clock.now().date())));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

bool hasCheckoutLine(const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.contains(u"\t结账\t"_qs))
            return true;
    }
    return false;
}

} // namespace

class TestTill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // Table 4's checkout window is filled; 香烟中华 for 65 is charged to table 4 from the sales
    // window; "结账" and Yes: the operator is told, the window shows the bill with the 65 and keeps
    // the payment typed, and only the next Yes records it, 65 included.
    void goodsChargedWhileTheWindowIsOpen() {
        Evening evening({4});
        evening.shell.tick(600);
        evening.checkOutByNumber(u"4"_qs);
        QVERIFY(evening.checkout->isVisible());
        const QString timeCharge = evening.bill->discountedEdit->text();
        QCOMPARE(evening.bill->totalEdit->text(), timeCharge);
        QTest::keyClicks(evening.bill->paymentEdit, u"100"_qs);

        evening.chargeCigarettes(4);
        QCOMPARE(evening.cell(4, col::GoodsTotal), u"65"_qs);
        evening.confirm();
        QCOMPARE(
            evening.shell.messages.shownTexts(),
            (QStringList{
                checkoutQuestion(),
                u"打开结账窗口以后，第4台（4号大厅）又记了商品。共付已经按现在的商品重新计算，请核对后再结账。"_qs}));
        QVERIFY(evening.checkout->isVisible());
        QVERIFY(!QFile::exists(evening.shell.dir.filePath(kToday)));
        QVERIFY(evening.shell.tables().isInUse(4));
        const QString total = realToText(textToNumber(timeCharge) + 65);
        QCOMPARE(evening.bill->goodsSubtotalEdit->text(), u"65"_qs);
        QCOMPARE(evening.bill->discountedEdit->text(), timeCharge); // the charge taken at the first fill
        QCOMPARE(evening.bill->totalEdit->text(), total);
        QCOMPARE(evening.bill->paymentEdit->text(), u"100"_qs);
        QCOMPARE(evening.bill->changeEdit->text(), ChangeText(u"100"_qs, total));
        QCOMPARE(evening.checkout->focusWidget(), static_cast<QWidget*>(evening.bill->paymentEdit));

        evening.shell.messages.clear();
        evening.confirm();
        QCOMPARE(evening.shell.messages.shownTexts(), QStringList{checkoutQuestion()});
        QVERIFY(evening.checkout->isHidden());
        QCOMPARE(rowsOfFile(evening.shell, kToday),
                 (QList<QStringList>{kHeader, {u"4号台收费"_qs, evening.bill->hoursEdit->text(), total}}));
        QVERIFY(!evening.shell.tables().isInUse(4));
    }

    // Table 5's checkout window is filled; its guests move to table 8 with "换台"; "结账" and Yes is
    // refused: nothing is recorded, the window hides, and table 8 runs on with the guests' time.
    void guestsMovedWhileTheWindowIsOpen() {
        Evening evening({5}, [](TableRegister& tables) { tables.grid().setCell(8, col::Type, billiardType()); });
        evening.checkOutFromTheList(evening.ui->单选框3, 5);
        QVERIFY(evening.checkout->isVisible());
        const QString start = evening.cell(5, col::Start);
        const QString seconds = evening.cell(5, col::Seconds);

        evening.ui->单选框5->click();
        Evening::dropDownAndPick(evening.ui->开台组合框1, 5);
        Evening::dropDownAndPick(evening.ui->开台组合框2, 8);
        QTest::mouseClick(evening.ui->换台按钮, Qt::LeftButton);
        QVERIFY(evening.shell.tables().isInUse(8));
        evening.shell.tick(3);

        evening.confirm();
        QCOMPARE(evening.shell.messages.shownTexts(),
                 (QStringList{checkoutQuestion(), u"第5台已经换台或结账了，请重新选择"_qs}));
        QVERIFY(evening.checkout->isHidden());
        QVERIFY(!QFile::exists(evening.shell.dir.filePath(kToday)));
        QVERIFY(!evening.shell.tables().isInUse(5));
        QVERIFY(evening.shell.tables().isInUse(8));
        QCOMPARE(evening.cell(8, col::Start), start);
        QCOMPARE(evening.cell(8, col::Seconds), QString::number(seconds.toLongLong() + 3));
        QVERIFY(!hasCheckoutLine(evening.logLines()));
    }

    // "输号结账" with the number of a free table: a message, no window, nothing recorded, and the
    // number stays to be corrected; the table that runs is untouched.
    void numberOfAFreeTable() {
        Evening evening({4});
        evening.checkOutByNumber(u"3"_qs);
        QCOMPARE(evening.shell.messages.shownTexts(),
                 QStringList{u"第3台（3号大厅）没有在使用，不能结账。请输入使用中的台的序号"_qs});
        QVERIFY(evening.checkout->isHidden());
        QCOMPARE(evening.ui->checkoutNumberEdit->text(), u"3"_qs);
        QVERIFY(!QFile::exists(evening.shell.dir.filePath(kToday)));
        QVERIFY(!hasCheckoutLine(evening.logLines()));
        QVERIFY(evening.shell.tables().isInUse(4));
    }

    // A register file with the price 1e308 loads and shows it; neither way of checking the table
    // out opens the window, and the message names the table and the price. Once a logged-in
    // operator has put the price right in place, the table checks out.
    void registerFileWithAPriceNoBillCanCarry() {
        Evening evening({3}, [](TableRegister& tables) { tables.grid().setCell(3, col::Price, u"1e308"_qs); });
        const GridView* view = evening.ui->TableRegister;
        QCOMPARE(view->viewIndex(3, col::Price).data().toString(), u"1e308"_qs);
        const QString refusal = u"第3台（3号大厅）的单价/h“1e308”不对（单价/h要是0到100000之间的数，最多两位小数），"
                                u"不能结账。请登陆后在台的表格里改正单价/h，再结账。"_qs;
        evening.checkOutByNumber(u"3"_qs);
        evening.checkOutFromTheList(evening.ui->单选框3, 3);
        QCOMPARE(evening.shell.messages.shownTexts(), (QStringList{refusal, refusal}));
        QVERIFY(evening.checkout->isHidden());
        QVERIFY(!QFile::exists(evening.shell.dir.filePath(kToday)));

        evening.shell.messages.clear();
        evening.shell.logIn();
        GridStore& grid = evening.grid();
        QVERIFY(evening.shell.room->tableDesk().mayEditInPlace(3, col::Price));
        QVERIFY(grid.setData(grid.index(3, col::Price), u"20"_qs));
        QVERIFY(evening.shell.messages.shown().isEmpty());
        evening.checkOutByNumber(u"3"_qs);
        QVERIFY(evening.checkout->isVisible());
        evening.confirm();
        QCOMPARE(rowsOfFile(evening.shell, kToday).size(), 2);
        QVERIFY(!evening.shell.tables().isInUse(3));
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestTill)
#include "test_till.moc"
