#include "app/shell/main_window.h"
#include "app/shell/window_keys.h"
#include "app/widgets/grid_view.h"
#include "app/widgets/table_list_box.h"
#include "app/windows/member_card_prompt.h"
#include "app/windows/sales_window.h"
#include "common/safe_save.h"
#include "common/text_rules.h"
#include "goods/goods_stock.h"
#include "room/intent_record.h"
#include "shell_fixture.h"
#include "takings/takings_book.h"

#include <QFile>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

struct Goods {
    QString name, quantity, price, code;
};

// Saves a goods file with these rows, the first one on top, as "保存数据" leaves it.
void saveGoods(const QString& directory, const QList<Goods>& rows) {
    const DataDirectory data(directory);
    ScriptedMessages messages;
    GoodsStock stock(data);
    stock.ReloadGoods(messages); // the headings, as the program writes them
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        QVERIFY(stock.AddGoods(it->name, it->quantity, it->price, it->code, messages));
    QVERIFY(stock.SaveGoods(messages));
}

const QList<Goods> kThreeGoods = {{u"可乐"_qs, u"10"_qs, u"2.5"_qs, u"A1"_qs},
                                  {u"啤酒"_qs, u"20"_qs, u"5"_qs, u"B2"_qs},
                                  {u"雪碧"_qs, u"30"_qs, u"3"_qs, u"C3"_qs}};

QStringList listItems(const QListWidget* list) {
    QStringList texts;
    for (int k = 0; k < list->count(); ++k)
        texts.append(list->item(k)->text());
    return texts;
}

// The data rows of a grid, each as its cells' texts joined by "|".
QStringList gridRows(const GridStore& grid) {
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells.append(grid.cellText(r, c));
        rows.append(cells.join(u'|'));
    }
    return rows;
}

QStringList headerOf(const GridStore& grid) {
    QStringList cells;
    for (int c = 0; c < grid.columnCount(); ++c)
        cells.append(grid.cellText(0, c));
    return cells;
}

// The texts of the sales page's boxes, in the order of the page.
QStringList pageTexts(const std::unique_ptr<SalesWindowControls>& ui) {
    QStringList texts;
    for (const QLineEdit* box : {ui->goodsNameEdit, ui->goodsPriceEdit, ui->goodsQuantityEdit, ui->lineAmountEdit,
                                 ui->saleTotalEdit, ui->searchEdit, ui->paidEdit, ui->cashChangeEdit})
        texts.append(box->text());
    return texts;
}

const QStringList kEmptyPage = {u""_qs, u""_qs, u"1"_qs, u""_qs, u""_qs, u""_qs, u""_qs, u""_qs};

// Types the text into the box one character at a time, those beyond the keyboard's reach as an
// input method commits them.
void type(QLineEdit* box, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(box, ch.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(ch);
            QApplication::sendEvent(box, &commit);
        }
    }
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program with its sales window at hand. open() shows it on its sales page, so that the
// operator's clicks land on its lists; create() leaves it hidden, for the buttons alone.
struct SalesShell : Shell {
    SalesWindow* sales = nullptr;
    std::unique_ptr<SalesWindowControls> ui;

    // The program started, the sales window still hidden.
    SalesWindow& create() {
        start();
        sales = window->salesWindow();
        ui = std::make_unique<SalesWindowControls>(sales);
        return *sales;
    }

    SalesWindow& open() {
        create();
        MainWindowControls(window.get()).sellButton->click();
        ui->salesTabs->setCurrentWidget(ui->salesPage);
        return *sales;
    }

    // A double-click on item k of the goods list.
    void pick(int k) {
        QListWidget* list = ui->GoodsListBox;
        QVERIFY(k < list->count());
        const QPoint at = list->visualItemRect(list->item(k)).center();
        // What the desktop delivers for a double-click: press, release, double-click, release.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    // A click on a cell of the sale list, as the operator chooses the entry to remove.
    void clickEntry(int row, int column = 0) {
        GridView* view = ui->SaleListGrid;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->viewIndex(row, column)).center());
    }

    // Fills the four boxes of the stock page and clicks "添加商品".
    void addGoods(const Goods& goods) {
        ui->stockNameEdit->setText(goods.name);
        ui->stockQuantityEdit->setText(goods.quantity);
        ui->stockPriceEdit->setText(goods.price);
        ui->stockCodeEdit->setText(goods.code);
        ui->添加商品按钮->click();
    }

    // Puts table n of the register in use, as opening it does.
    void useTable(int n) {
        GridStore& grid = tables().grid();
        grid.setCell(n, col::Start, u"2013年5月20日14时30分5秒"_qs);
        grid.setCell(n, col::Seconds, u"1"_qs);
        grid.setChecked(n, col::InUse, true);
    }

    // Drops the list of tables in use down and chooses item k (-1: none).
    void chooseTable(int k) {
        TableListBox* list = ui->开台组合框1;
        list->showPopup();
        list->hidePopup();
        list->setCurrentIndex(k);
    }

    QStringList tableItems() const {
        QStringList names;
        for (int k = 0; k < ui->开台组合框1->count(); ++k)
            names.append(ui->开台组合框1->itemText(k));
        return names;
    }

    QString todaysFile() const { return dir.filePath(TakingsBook::fileNameFor(dayText(clock.now().date()))); }
};

} // namespace

class TestSalesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // At start the goods list holds the saved names in their order, item k for row k + 1, the sale
    // list its header, and the search box waits for the operator.
    void startShowsTheSavedGoods() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        QCOMPARE(gridRows(shell.room->goods().grid()),
                 (QStringList{u"可乐|10|2.5|A1"_qs, u"啤酒|20|5|B2"_qs, u"雪碧|30|3|C3"_qs}));
        QCOMPARE(headerOf(shell.room->goods().grid()),
                 (QStringList{u"商品名称"_qs, u"库存数量"_qs, u"单价"_qs, u"商品编码"_qs}));
        QCOMPARE(headerOf(shell.room->saleList().grid()),
                 (QStringList{u"名称"_qs, u"单价"_qs, u"数量"_qs, u"总价"_qs}));
        QCOMPARE(shell.room->saleList().grid().rowCount(), 1);
        QCOMPARE(sales.focusWidget(), shell.ui->searchEdit);
        QCOMPARE(pageTexts(shell.ui), kEmptyPage);
        QVERIFY(shell.ui->goodsQuantityEdit->isHidden() && shell.ui->多个商品按钮->isHidden());
        QVERIFY(shell.ui->lineAmountEdit->isVisible());
        QVERIFY(shell.messages.shown().isEmpty());
    }

    // Each double-click adds an entry on top, never merged; "<<删除" removes the entry whose cell
    // the operator clicked and the total follows; with no entry clicked nothing goes.
    void pickAndRemoveEntries() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        const GridStore& list = shell.room->saleList().grid();

        shell.pick(0);
        QCOMPARE(sales.focusWidget(), shell.ui->paidEdit);
        QCOMPARE(pageTexts(shell.ui),
                 (QStringList{u"可乐"_qs, u"2.5"_qs, u"1"_qs, u"2.5"_qs, u"2.5"_qs, u""_qs, u""_qs, u""_qs}));
        shell.pick(0);
        QCOMPARE(gridRows(list), (QStringList{u"可乐|2.5|1|2.5"_qs, u"可乐|2.5|1|2.5"_qs}));
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"5"_qs);
        shell.pick(2);
        QCOMPARE(gridRows(list), (QStringList{u"雪碧|3|1|3"_qs, u"可乐|2.5|1|2.5"_qs, u"可乐|2.5|1|2.5"_qs}));
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"8"_qs);

        shell.ui->删除按钮->click(); // no entry clicked yet
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"8"_qs);

        // Closing keeps the sale in progress.
        shell.ui->closeButton->click();
        sales.show();
        QCOMPARE(list.rowCount(), 4);

        shell.clickEntry(3, 2);
        QCOMPARE(shell.room->saleList().cursor().row(), 3);
        shell.ui->删除按钮->click();
        QCOMPARE(gridRows(list), (QStringList{u"雪碧|3|1|3"_qs, u"可乐|2.5|1|2.5"_qs}));
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"5.5"_qs);
        shell.clickEntry(1);
        shell.ui->删除按钮->click();
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"2.5"_qs);
        shell.clickEntry(1);
        shell.ui->删除按钮->click();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"0"_qs);
        QCOMPARE(headerOf(list), (QStringList{u"名称"_qs, u"单价"_qs, u"数量"_qs, u"总价"_qs}));

        // The quantity box is hidden, but a change of it still gives the line amount; the list
        // keeps the entry as it was picked.
        shell.pick(0);
        shell.ui->goodsQuantityEdit->setText(u"3"_qs);
        QCOMPARE(shell.ui->lineAmountEdit->text(), u"7.5"_qs);
        QCOMPARE(gridRows(list), QStringList{u"可乐|2.5|1|2.5"_qs});
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"2.5"_qs);
        sales.hide();
    }

    // The change follows every keystroke of the payment.
    void paymentGivesChange_data() {
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("change");
        QTest::newRow("more than the total") << QList<int>{0, 1} << u"10"_qs << u"2.5"_qs;
        QTest::newRow("less than the total") << QList<int>{0, 1} << u"5"_qs << u"-2.5"_qs;
        QTest::newRow("full-width digits") << QList<int>{0, 1} << u"１０"_qs << u"2.5"_qs;
        QTest::newRow("not a number") << QList<int>{0} << u"abc"_qs << u"-2.5"_qs;
        QTest::newRow("nothing picked") << QList<int>{} << u"3"_qs << u"3"_qs;
    }

    void paymentGivesChange() {
        QFETCH(QList<int>, picks);
        QFETCH(QString, paid);
        QFETCH(QString, change);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        for (int k : picks)
            shell.pick(k);
        type(shell.ui->paidEdit, paid);
        QCOMPARE(shell.ui->paidEdit->text(), paid);
        QCOMPARE(shell.ui->cashChangeEdit->text(), change);
        QCOMPARE(shell.room->saleList().grid().rowCount(), picks.size() + 1);
        sales.hide();
    }

    // "结账" in cash: one row per entry on top of today's file, the last entry of the list (the
    // first picked) first; then the page is empty, the window hidden and the goods as last saved.
    void cashCheckoutRecordsEveryEntry() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        TakingsBook earlier(shell.data, shell.clock);
        QVERIFY(earlier.AddTakingsRows({{u"3号台收费"_qs, u"2"_qs, u"40"_qs}}, shell.messages));
        SalesWindow& sales = shell.open();
        shell.pick(0);
        shell.pick(1);
        shell.pick(2);
        shell.addGoods({u"茶"_qs, u"1"_qs, u"9"_qs, u"D4"_qs}); // not saved: the sale's reload drops it
        type(shell.ui->paidEdit, u"20"_qs);
        shell.ui->完成按钮->click();

        GridStore file;
        QVERIFY(loadGridFile(file, shell.todaysFile()));
        QCOMPARE(gridRows(file), (QStringList{u"可乐|1|2.5"_qs, u"啤酒|1|5"_qs, u"雪碧|1|3"_qs, u"3号台收费|2|40"_qs}));
        QVERIFY(sales.isHidden());
        QCOMPARE(pageTexts(shell.ui), kEmptyPage);
        QCOMPARE(gridRows(shell.room->saleList().grid()), QStringList());
        QCOMPARE(headerOf(shell.room->saleList().grid()),
                 (QStringList{u"名称"_qs, u"单价"_qs, u"数量"_qs, u"总价"_qs}));
        QCOMPARE(gridRows(shell.room->goods().grid()),
                 (QStringList{u"可乐|10|2.5|A1"_qs, u"啤酒|20|5|B2"_qs, u"雪碧|30|3|C3"_qs}));
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        QCOMPARE(sales.focusWidget(), shell.ui->searchEdit);
        QVERIFY(shell.messages.shown().isEmpty());
    }

    // Enter in "付款金额：" with cash alone sells as it always did: the same rows, nothing asked; the
    // database keeps the sale's payment under a key of its own, and nothing is left in the intent.
    void cashSaleByEnterIsRecordedOnceInTheDatabase() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        QVERIFY(!shell.ui->otherPaymentsPanel->isVisible());
        shell.pick(0);
        shell.pick(1);
        type(shell.ui->paidEdit, u"10"_qs);
        QTest::keyClick(shell.ui->paidEdit, Qt::Key_Return);
        QVERIFY(sales.isHidden());
        GridStore file;
        QVERIFY(loadGridFile(file, shell.todaysFile()));
        QCOMPARE(gridRows(file), (QStringList{u"可乐|1|2.5"_qs, u"啤酒|1|5"_qs}));
        QVERIFY(shell.messages.shown().isEmpty());
        const std::optional<Payment> paid = shell.room->checkoutDesk().lastPayment();
        QVERIFY(paid);
        QVERIFY(paid->sessionKey.startsWith(u"sale:"_qs));
        QCOMPARE(paid->kind, u"sale"_qs);
        const std::optional<Payment> stored = shell.room->payments().find(paid->sessionKey);
        QVERIFY(stored);
        QCOMPARE(stored->total, 750);
        QCOMPARE(stored->parts.size(), 1);
        QCOMPARE(stored->parts[0].method, PayMethod::Cash);
        QCOMPARE(stored->parts[0].tendered, 1000);
        QCOMPARE(stored->parts[0].change, 250);
        QVERIFY(!QFile::exists(shell.dir.filePath(IntentRecord::fileName())));
        // A second sale in the same second is a payment of its own.
        sales.show();
        shell.pick(2);
        QTest::keyClick(shell.ui->paidEdit, Qt::Key_Return);
        QVERIFY(shell.room->checkoutDesk().lastPayment());
        QVERIFY(shell.room->checkoutDesk().lastPayment()->sessionKey != paid->sessionKey);
        const QDate today = shell.clock.now().date();
        QCOMPARE(shell.room->payments().Totals(today, today).payments, 2);
        QCOMPARE(shell.room->payments().Totals(today, today).cashTaken, 1050);
    }

    // A sale split over several methods: the rows are those cash alone writes, the database keeps
    // each part, and the change is the cash handed over less the cash part.
    void saleSplitOverMethods_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("handed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("method");
        QTest::newRow("wechat and cash with change")
            << u"wechatEdit"_qs << u"5.5"_qs << u"10"_qs << u"5"_qs << int(PayMethod::WeChat);
        QTest::newRow("alipay and exact cash")
            << u"alipayEdit"_qs << u"0.5"_qs << u"10"_qs << QString() << int(PayMethod::Alipay);
        QTest::newRow("bank card alone") << u"bankCardEdit"_qs << u"10.5"_qs << QString() << QString()
                                         << int(PayMethod::BankCard);
    }

    void saleSplitOverMethods() {
        QFETCH(QString, box);
        QFETCH(QString, amount);
        QFETCH(QString, handed);
        QFETCH(QString, change);
        QFETCH(int, method);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        shell.pick(0);
        shell.pick(1);
        shell.pick(2); // 10.5 in all
        shell.ui->otherPaymentsButton->click();
        QVERIFY(shell.ui->otherPaymentsPanel->isVisible());
        type(sales.findChild<QLineEdit*>(box), amount);
        type(shell.ui->paidEdit, handed);
        QCOMPARE(shell.ui->cashChangeEdit->text(), change);
        shell.ui->完成按钮->click();
        QVERIFY(shell.messages.shown().isEmpty());
        QVERIFY(sales.isHidden());
        GridStore file;
        QVERIFY(loadGridFile(file, shell.todaysFile()));
        QCOMPARE(gridRows(file), (QStringList{u"可乐|1|2.5"_qs, u"啤酒|1|5"_qs, u"雪碧|1|3"_qs}));
        const std::optional<Payment> paid =
            shell.room->payments().find(shell.room->checkoutDesk().lastPayment()->sessionKey);
        QVERIFY(paid);
        QCOMPARE(paid->total, 1050);
        Fen sum = 0;
        for (const PaymentPart& part : paid->parts)
            sum += part.amount;
        QCOMPARE(sum, 1050);
        QCOMPARE(paid->parts.last().method, PayMethod(method));
        QCOMPARE(paid->parts.last().amount, fenFromText(amount));
        if (!handed.isEmpty()) {
            QCOMPARE(paid->parts.first().method, PayMethod::Cash);
            QCOMPARE(paid->parts.first().change, fenFromText(change));
        }
        // The next sale starts with cash alone.
        sales.show();
        QVERIFY(!shell.ui->otherPaymentsPanel->isVisible());
        QVERIFY(shell.ui->wechatEdit->text().isEmpty());
    }

    // A payment that does not make the sale is told, and the sale stays on screen as typed, with
    // nothing recorded anywhere.
    void salePaymentThatDoesNotAddUpIsRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("handed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("more than the sale")
            << u"wechatEdit"_qs << u"20"_qs << QString() << u"其他方式付了 20.00 元，比应收的 7.50 元还多"_qs;
        QTest::newRow("cash short") << u"alipayEdit"_qs << u"5"_qs << u"1"_qs << u"现金收了 1.00 元，不够付 2.50 元"_qs;
        QTest::newRow("credit without a name")
            << u"creditEdit"_qs << u"7.5"_qs << QString() << u"挂账要写上签字人的名字"_qs;
        QTest::newRow("unknown member") << u"memberCardEdit"_qs << u"X9"_qs << QString() << u"没有卡号是“X9”的会员"_qs;
    }

    void salePaymentThatDoesNotAddUpIsRefused() {
        QFETCH(QString, box);
        QFETCH(QString, amount);
        QFETCH(QString, handed);
        QFETCH(QString, refusal);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        shell.pick(0);
        shell.pick(1);
        shell.ui->otherPaymentsButton->click();
        sales.findChild<QLineEdit*>(box)->setText(amount);
        shell.ui->paidEdit->setText(handed);
        QTest::keyClick(shell.ui->paidEdit, Qt::Key_Return);
        QCOMPARE(shell.messages.shownTexts(), QStringList{refusal});
        QVERIFY(sales.isVisible());
        QCOMPARE(sales.findChild<QLineEdit*>(box)->text(), amount);
        QCOMPARE(gridRows(shell.room->saleList().grid()), (QStringList{u"啤酒|5|1|5"_qs, u"可乐|2.5|1|2.5"_qs}));
        QVERIFY(!QFile::exists(shell.todaysFile()));
        const QDate today = shell.clock.now().date();
        QCOMPARE(shell.room->payments().Totals(today, today).payments, 0);
        sales.hide();
    }

    // A member's card at the sale: the member's price on goods (each entry at the level's rate, to
    // the fen), the rows of the day file at that price, the balance debited once.
    void memberPaysTheMembersPriceOnGoods() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        MemberBook& members = shell.room->members();
        const std::optional<qint64> gold = members.AddLevel(u"金卡"_qs, 8, 9);
        QVERIFY(gold);
        const std::optional<qint64> id =
            members.AddMember({u"A001"_qs, u"张三"_qs, u"13800000000"_qs, *gold, {}}, shell.clock.now());
        QVERIFY(id);
        QVERIFY(members.TopUp(*id, 10000, 2000, shell.clock.now(), {}));
        shell.pick(0); // 2.5 at 9 tenths: 2.25
        shell.pick(2); // 3 at 9 tenths: 2.7
        shell.ui->otherPaymentsButton->click();
        type(shell.ui->memberCardEdit, u"A001"_qs);
        QTest::keyClick(shell.ui->memberCardEdit, Qt::Key_Return);
        QCOMPARE(shell.ui->memberInfoLabel->text(), u"张三（金卡） 余额 120.00 元\n会员价 4.95 元（原价 5.5 元）"_qs);
        QCOMPARE(shell.ui->memberPayEdit->text(), u"4.95"_qs);
        // The member's price is the big figure beside the bill, the normal price small after it.
        auto* big = sales.findChild<QLabel*>(u"memberPriceLabel"_qs);
        auto* small = sales.findChild<QLabel*>(u"normalPriceLabel"_qs);
        QVERIFY(big && small && big->isVisible() && small->isVisible());
        QCOMPARE(big->text(), u"会员价 4.95 元"_qs);
        QCOMPARE(small->text(), u"原价 5.5 元"_qs);
        QVERIFY(big->font().pointSizeF() > shell.ui->saleTotalEdit->font().pointSizeF() * 1.4);
        QVERIFY(small->font().pointSizeF() < shell.ui->saleTotalEdit->font().pointSizeF());
        shell.ui->完成按钮->click();
        QVERIFY(shell.messages.shown().isEmpty());
        QVERIFY(sales.isHidden());
        GridStore file;
        QVERIFY(loadGridFile(file, shell.todaysFile()));
        QCOMPARE(gridRows(file), (QStringList{u"可乐|1|2.25"_qs, u"雪碧|1|2.7"_qs}));
        QCOMPARE(members.member(*id)->balance(), 12000 - 495);
        const QList<MemberLedgerRow> rows = members.Statement(*id);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].kind, MemberBook::kSpend);
        QCOMPARE(rows[1].principal + rows[1].bonus, -495);
        QVERIFY(rows[1].reference.startsWith(u"sale:"_qs));
        QCOMPARE(rows[1].reference, shell.room->checkoutDesk().lastPayment()->sessionKey);
    }

    // Where the owner set so, a member's card pays only with the member's password, or for a member
    // without one when the operator has checked the holder; a room that sets nothing asks nothing.
    // Refused or cancelled, nothing is paid and the sale stays on the screen.
    void memberCardAsksForTheHolder_data() {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("password"); // the member's, empty for none
        QTest::addColumn<QString>("answer");   // typed, "cancel", or "yes"/"no" to the holder's check
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("told");
        QTest::newRow("a room that sets nothing") << false << u"2468"_qs << QString() << true << QString();
        QTest::newRow("the password") << true << u"2468"_qs << u"2468"_qs << true << QString();
        QTest::newRow("a wrong password")
            << true << u"2468"_qs << u"2469"_qs << false << u"会员密码不对，没有付款。"_qs;
        QTest::newRow("the password cancelled") << true << u"2468"_qs << u"cancel"_qs << false << QString();
        QTest::newRow("no password, the holder checked") << true << QString() << u"yes"_qs << true << QString();
        QTest::newRow("no password, the holder not checked") << true << QString() << u"no"_qs << false << QString();
    }

    void memberCardAsksForTheHolder() {
        QFETCH(bool, required);
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(bool, paid);
        QFETCH(QString, told);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        MemberBook& members = shell.room->members();
        MemberInput input{u"A001"_qs, u"张三"_qs, {}, 0, {}};
        input.password = password;
        const std::optional<qint64> id = members.AddMember(input, shell.clock.now());
        QVERIFY(id);
        QVERIFY(members.TopUp(*id, 10000, 0, shell.clock.now(), {}));
        if (required)
            QVERIFY(members.SetCardHolderCheckRequired(true));
        QStringList prompts;
        setMemberPasswordAsk([&](QWidget*, const QString& prompt) -> std::optional<QString> {
            prompts.append(prompt);
            if (answer == u"cancel")
                return std::nullopt;
            return answer;
        });
        if (answer == u"yes" || answer == u"no")
            shell.messages.setNextAnswers({answer == u"yes" ? MessageButton::Yes : MessageButton::No});
        shell.pick(0);
        shell.ui->otherPaymentsButton->click();
        type(shell.ui->memberCardEdit, u"A001"_qs);
        QTest::keyClick(shell.ui->memberCardEdit, Qt::Key_Return);
        QCOMPARE(shell.ui->memberPayEdit->text(), u"2.5"_qs);
        shell.ui->完成按钮->click();
        setMemberPasswordAsk({});
        QCOMPARE(members.member(*id)->balance(), paid ? 10000 - 250 : 10000);
        QCOMPARE(sales.isHidden(), paid);
        const bool asksPassword = required && !password.isEmpty();
        QCOMPARE(prompts.size(), asksPassword ? 1 : 0);
        if (asksPassword)
            QVERIFY2(prompts.first().contains(u"会员“张三”（卡号 A001）用会员卡付 2.50 元"_qs),
                     qPrintable(prompts.first()));
        const QStringList shown = shell.messages.shownTexts();
        if (required && password.isEmpty())
            QVERIFY(!shown.isEmpty() && shown.first().contains(u"核对持卡人"_qs));
        if (!told.isEmpty())
            QCOMPARE(shown.last(), told);
        if (!paid)
            QCOMPARE(gridRows(shell.room->saleList().grid()), (QStringList{u"可乐|2.5|1|2.5"_qs}));
        sales.hide();
    }

    // The end of a sale reloads the goods, but while the stock is what its file holds the goods list
    // stays as it is; a file that another program changed meanwhile is read, and the list shows it.
    void saleBuildsTheListAnewOnlyWhenTheStockChanged() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        QSignalSpy rebuilt(shell.ui->GoodsListBox->model(), &QAbstractItemModel::rowsInserted);
        shell.pick(1);
        shell.ui->完成按钮->click();
        QCOMPARE(rebuilt.size(), 0);
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));

        QVERIFY(QFile::remove(shell.dir.filePath(GoodsStock::fileName()))); // another program's stock
        saveGoods(shell.dir.path(), {{u"茶"_qs, u"5"_qs, u"8"_qs, u"D4"_qs}, kThreeGoods[0]});
        MainWindowControls(shell.window.get()).sellButton->click();
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        shell.pick(2);
        shell.ui->完成按钮->click();
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"茶"_qs, u"可乐"_qs}));
        QCOMPARE(gridRows(shell.room->goods().grid()), (QStringList{u"茶|5|8|D4"_qs, u"可乐|10|2.5|A1"_qs}));
        QVERIFY(sales.isHidden());
        QVERIFY(shell.messages.shown().isEmpty());
    }

    // Every goods is one line of the list's width, whatever its name: a name too long for it is cut
    // short and shows whole as its tooltip, and the list never scrolls sideways.
    void longNamesAreCutShortAndShownWhole() {
        CUEMORA_SKIP_WITHOUT_FONTS();
        SalesShell shell;
        const QString longName = u"特大号进口精装礼盒坚果什锦巧克力饼干组合装"_qs.repeated(3);
        saveGoods(shell.dir.path(), {{longName, u"1"_qs, u"99"_qs, u"L1"_qs}, kThreeGoods[0]});
        SalesWindow& sales = shell.open();
        QListWidget* list = shell.ui->GoodsListBox;
        QApplication::processEvents();
        const int width = list->viewport()->width();
        for (int k = 0; k < list->count(); ++k)
            QCOMPARE(list->visualItemRect(list->item(k)).width(), width);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        for (const int k : {1, 0}) {
            const QPoint at = list->visualItemRect(list->item(k)).center();
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &hover);
            QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), k == 0 ? longName : QString());
        }
        shell.pick(0);
        QCOMPARE(shell.ui->goodsNameEdit->text(), longName);
        sales.hide();
    }

    // Each goods shows its price and stock after its name; the item's text is the name alone, so a
    // pick takes the name and typing its first letters finds it.
    void goodsListShowsPriceAndStock() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        auto* list = qobject_cast<GoodsListView*>(shell.ui->GoodsListBox);
        QVERIFY(list);
        QCOMPARE(listItems(list), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        QCOMPARE(list->details(0), u"2.5元  库存10"_qs);
        QCOMPARE(list->details(1), u"5元  库存20"_qs);
        QCOMPARE(list->details(2), u"3元  库存30"_qs);
        QCOMPARE(list->details(3), QString());
        // Drawn at the right of the line, apart from the name.
        QApplication::processEvents();
        const QRect line = list->visualItemRect(list->item(1));
        const QImage drawn = list->viewport()->grab().toImage();
        const QColor background = drawn.pixelColor(line.center().x(), line.center().y());
        bool inked = false;
        for (int x = line.right() - 8; x > line.right() - 40 && !inked; --x) {
            for (int y = line.top(); y <= line.bottom() && !inked; ++y)
                inked = drawn.pixelColor(x, y) != background;
        }
        QVERIFY(inked);
        list->setFocus();
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, u"雪"_qs); // as an input method types it
        QApplication::sendEvent(list, &typed);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(shell.ui->goodsNameEdit->text(), u"雪碧"_qs);
        QCOMPARE(shell.ui->goodsPriceEdit->text(), u"3"_qs);
        sales.hide();
    }

    // Takings that cannot be saved are shown to the operator with their texts to write down, as at a
    // table's checkout; the cash has been taken, so the sale is over and the page is emptied.
    void cashCheckoutThatCannotBeSaved() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        SalesWindow& sales = shell.open();
        shell.pick(0);
        shell.pick(2);
        shell.writer.failAfter(0);
        shell.ui->完成按钮->click();
        QCOMPARE(shell.messages.shown().size(), 1);
        const QString shown = shell.messages.lastText();
        QVERIFY2(shown.contains(u"可乐    1    2.5"_qs) && shown.contains(u"雪碧    1    3"_qs), qPrintable(shown));
        QVERIFY(!QFile::exists(shell.todaysFile()));
        QVERIFY(sales.isHidden());
        QCOMPARE(pageTexts(shell.ui), kEmptyPage);
        QCOMPARE(shell.room->saleList().grid().rowCount(), 1);
    }

    // "记录" puts every entry on the account of the table chosen among the tables in use of the
    // type chosen in this window: "、" and the name per entry, the amounts added. The register is
    // saved at once, and the choice stays for the next sale.
    void chargeToTable() {
        SalesShell shell;
        saveGoods(shell.dir.path(), {{u"A"_qs, u"1"_qs, u"2.5"_qs, u"1"_qs}, {u"B"_qs, u"1"_qs, u"4"_qs, u"2"_qs}});
        saveRegister(shell.dir.path(), 4, {});
        SalesWindow& sales = shell.open();
        for (int n : {1, 2, 3})
            shell.useTable(n);

        shell.chooseTable(-1);
        QCOMPARE(shell.tableItems(), QStringList()); // no type chosen
        shell.ui->单选框6->setChecked(true);
        shell.chooseTable(-1);
        QCOMPARE(shell.tableItems(), QStringList{u"2号大厅"_qs});
        MainWindowControls(shell.window.get())
            .单选框6->setChecked(true); // the main window's radios choose nothing here
        shell.ui->单选框5->setChecked(true);
        shell.chooseTable(1);
        QCOMPARE(shell.tableItems(), (QStringList{u"1号大厅"_qs, u"3号大厅"_qs}));
        QCOMPARE(shell.ui->开台组合框1->chosenTable(), 3);

        shell.pick(1); // the list's order: A on top
        shell.pick(0);
        shell.ui->完成按钮1->click();
        const TableRegister& tables = shell.tables();
        QCOMPARE(tables.grid().cellText(3, col::GoodsNames), u"、A、B"_qs);
        QCOMPARE(tables.grid().cellText(3, col::GoodsTotal), u"6.5"_qs);
        QVERIFY(sales.isHidden());
        QCOMPARE(pageTexts(shell.ui), kEmptyPage);
        QCOMPARE(shell.room->saleList().grid().rowCount(), 1);

        sales.show();
        shell.pick(1);
        shell.ui->完成按钮1->click(); // the same table, still chosen
        QCOMPARE(tables.grid().cellText(3, col::GoodsNames), u"、A、B、B"_qs);
        QCOMPARE(tables.grid().cellText(3, col::GoodsTotal), u"10.5"_qs);
        for (int n : {1, 2, 4}) {
            QCOMPARE(tables.grid().cellText(n, col::GoodsNames), QString());
            QCOMPARE(tables.grid().cellText(n, col::GoodsTotal), QString());
        }
        QVERIFY(tables.isInUse(3));
        // Each charge reached the register file at once.
        TableRegister saved;
        QVERIFY(saved.LoadRegister(shell.data));
        QCOMPARE(saved.grid().cellText(3, col::GoodsNames), u"、A、B、B"_qs);
        QCOMPARE(saved.grid().cellText(3, col::GoodsTotal), u"10.5"_qs);
        QVERIFY(shell.messages.shown().isEmpty());
    }

    // "记录" with no table chosen, or with one that has been checked out since the list dropped
    // down, is refused: the sale stays on screen for another table and no register cell changes.
    void chargeRefused_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("freedSince");
        QTest::addColumn<QString>("message");
        QTest::newRow("no table chosen") << -1 << false << u"请选择要记账的台"_qs;
        QTest::newRow("no longer in use") << 0 << true << u"“1号大厅”已经没有在使用，不能记账，请重新选择使用中的台"_qs;
    }

    void chargeRefused() {
        QFETCH(int, item);
        QFETCH(bool, freedSince);
        QFETCH(QString, message);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        saveRegister(shell.dir.path(), 2, {});
        SalesWindow& sales = shell.open();
        shell.useTable(1);
        shell.ui->单选框5->setChecked(true);
        shell.chooseTable(item);
        if (freedSince)
            shell.tables().grid().setChecked(1, col::InUse, false);
        shell.pick(0);
        shell.pick(1);
        type(shell.ui->paidEdit, u"10"_qs);
        const QStringList page = pageTexts(shell.ui);

        shell.ui->完成按钮1->click();
        QCOMPARE(shell.messages.shownTexts(), QStringList{message});
        QVERIFY(sales.isVisible());
        QCOMPARE(pageTexts(shell.ui), page);
        QCOMPARE(gridRows(shell.room->saleList().grid()), (QStringList{u"啤酒|5|1|5"_qs, u"可乐|2.5|1|2.5"_qs}));
        for (int n : {1, 2})
            QCOMPARE(shell.tables().grid().cellText(n, col::GoodsNames), QString());
        sales.hide();
    }

    // "添加商品": the same name and code add to the stock and keep the price; another code is new
    // goods on top. The boxes keep what was typed; nothing is written before "保存数据".
    void addGoods_data() {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("result");
        QTest::newRow("whole numbers") << u"2"_qs << u"3"_qs << u"5"_qs;
        QTest::newRow("full-width digits") << u"2"_qs << u"１２"_qs << u"14"_qs;
    }

    void addGoods() {
        QFETCH(QString, stock);
        QFETCH(QString, added);
        QFETCH(QString, result);
        SalesShell shell;
        shell.create();
        shell.addGoods({u"可乐"_qs, stock, u"3"_qs, u"A1"_qs});
        shell.addGoods({u"可乐"_qs, added, u"9"_qs, u"A1"_qs});
        QCOMPARE(gridRows(shell.room->goods().grid()), QStringList{u"可乐|"_qs + result + u"|3|A1"_qs});
        shell.addGoods({u"可乐"_qs, u"1"_qs, u"4"_qs, u"A2"_qs});
        QCOMPARE(gridRows(shell.room->goods().grid()),
                 (QStringList{u"可乐|1|4|A2"_qs, u"可乐|"_qs + result + u"|3|A1"_qs}));
        QCOMPARE(shell.ui->stockNameEdit->text(), u"可乐"_qs);
        QCOMPARE(shell.ui->stockQuantityEdit->text(), u"1"_qs);
        QCOMPARE(shell.ui->stockPriceEdit->text(), u"4"_qs);
        QCOMPARE(shell.ui->stockCodeEdit->text(), u"A2"_qs);
        QCOMPARE(shell.ui->GoodsListBox->count(), 0);
        QVERIFY(!QFile::exists(shell.dir.filePath(GoodsStock::fileName())));

        shell.ui->保存数据按钮->click(); // the first save makes the file
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"可乐"_qs}));
        GridStore file;
        QVERIFY(loadGridFile(file, shell.dir.filePath(GoodsStock::fileName())));
        QCOMPARE(gridRows(file), gridRows(shell.room->goods().grid()));
        QVERIFY(shell.messages.shown().isEmpty());
    }

    // The stock page takes amounts only: each refusal names the box and what it may hold, the goods
    // stay as they were and the boxes keep what was typed, to be corrected.
    void stockPageRefusesWhatIsNoAmount_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::newRow("price abc") << u"雪碧"_qs << u"1"_qs << u"abc"_qs
                                   << u"单价“abc”不对：请填0到100000之间的数，最多两位小数"_qs;
        QTest::newRow("price 雪碧") << u"雪碧"_qs << u"1"_qs << u"雪碧"_qs
                                    << u"单价“雪碧”不对：请填0到100000之间的数，最多两位小数"_qs;
        QTest::newRow("price 1e308") << u"雪碧"_qs << u"1"_qs << u"1e308"_qs
                                     << u"单价“1e308”不对：请填0到100000之间的数，最多两位小数"_qs;
        QTest::newRow("negative quantity")
            << u"雪碧"_qs << u"-5"_qs << u"3"_qs << u"数量“-5”不对：请填0到1000000之间的数，最多两位小数"_qs;
        // Goods sold by weight take two decimals, not three.
        QTest::newRow("three decimals of a quantity")
            << u"雪碧"_qs << u"2.555"_qs << u"3"_qs << u"数量“2.555”不对：请填0到1000000之间的数，最多两位小数"_qs;
        QTest::newRow("empty name") << u""_qs << u"1"_qs << u"3"_qs << u"没有填商品名称"_qs;
    }

    // Goods sold by weight: 2.5 added to a stock of 10 is 12.5 on the page, and in the file once
    // saved.
    void stockTakesDecimals() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        shell.create();
        for (QLineEdit* box :
             {shell.ui->stockNameEdit, shell.ui->stockQuantityEdit, shell.ui->stockPriceEdit, shell.ui->stockCodeEdit})
            box->clear();
        type(shell.ui->stockNameEdit, u"可乐"_qs);
        type(shell.ui->stockQuantityEdit, u"2.5"_qs);
        type(shell.ui->stockCodeEdit, u"A1"_qs);
        shell.ui->添加商品按钮->click();
        QVERIFY(shell.messages.shownTexts().isEmpty());
        QVERIFY(gridRows(shell.room->goods().grid()).contains(u"可乐|12.5|2.5|A1"_qs));
        QVERIFY(shell.room->goods().SaveGoods(shell.messages));
        GoodsStock saved(shell.data);
        saved.ReloadGoods(shell.messages);
        QVERIFY(gridRows(saved.grid()).contains(u"可乐|12.5|2.5|A1"_qs));
    }

    void stockPageRefusesWhatIsNoAmount() {
        QFETCH(QString, name);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, message);
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        shell.create();
        const QStringList before = gridRows(shell.room->goods().grid());
        for (QLineEdit* box :
             {shell.ui->stockNameEdit, shell.ui->stockQuantityEdit, shell.ui->stockPriceEdit, shell.ui->stockCodeEdit})
            box->clear();
        type(shell.ui->stockNameEdit, name);
        type(shell.ui->stockQuantityEdit, quantity);
        type(shell.ui->stockPriceEdit, price);
        type(shell.ui->stockCodeEdit, u"S1"_qs);
        shell.ui->添加商品按钮->click();
        QCOMPARE(shell.messages.shownTexts(), QStringList{message});
        QCOMPARE(gridRows(shell.room->goods().grid()), before);
        QCOMPARE(shell.ui->stockPriceEdit->text(), price);
        QCOMPARE(shell.ui->stockQuantityEdit->text(), quantity);
    }

    // A goods file written by hand or by an older program may hold a price that is no amount: the
    // goods load and are listed, but a double-click sells nothing and names the goods and the price.
    void goodsOfAFileWithAPriceNoBillCanCarry() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        {
            GridStore file;
            QVERIFY(loadGridFile(file, shell.dir.filePath(GoodsStock::fileName())));
            QVERIFY(file.setCell(3, 2, u"雪碧"_qs)); // 雪碧's price
            QVERIFY(saveGridFile(file, shell.dir.filePath(GoodsStock::fileName())));
        }
        shell.open();
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        shell.pick(2);
        QCOMPARE(shell.messages.shownTexts(),
                 QStringList{u"“雪碧”的单价“雪碧”不对（单价要是0到100000之间的数，最多两位小数），不能卖。"
                             u"请删除这个商品，再按正确的单价添加。"_qs});
        QCOMPARE(shell.room->saleList().grid().rowCount(), 1);
        QCOMPARE(pageTexts(shell.ui), kEmptyPage);
        shell.pick(0);
        QCOMPARE(gridRows(shell.room->saleList().grid()), QStringList{u"可乐|2.5|1|2.5"_qs});
        shell.sales->hide();
    }

    // Deleting a name removes every row of it, adjacent ones included; the goods list keeps the old
    // names until "保存数据", and a pick meanwhile takes the name from the list and the price from
    // the stock row at the same place (none at all past the last row).
    void listFollowsTheStockOnlyAtASave() {
        SalesShell shell;
        saveGoods(shell.dir.path(), {{u"可乐"_qs, u"1"_qs, u"2.5"_qs, u"A1"_qs},
                                     {u"可乐"_qs, u"1"_qs, u"2.5"_qs, u"A2"_qs},
                                     {u"雪碧"_qs, u"1"_qs, u"3"_qs, u"C3"_qs}});
        SalesWindow& sales = shell.open();
        const QStringList before = {u"可乐"_qs, u"可乐"_qs, u"雪碧"_qs};

        shell.addGoods({u"茶"_qs, u"5"_qs, u"8"_qs, u"D4"_qs});
        QCOMPARE(listItems(shell.ui->GoodsListBox), before);
        shell.pick(2);
        QCOMPARE(gridRows(shell.room->saleList().grid()), QStringList{u"雪碧|2.5|1|2.5"_qs});

        shell.ui->deleteNameEdit->setText(u"可乐"_qs);
        shell.ui->删除商品按钮->click();
        QCOMPARE(gridRows(shell.room->goods().grid()), (QStringList{u"茶|5|8|D4"_qs, u"雪碧|1|3|C3"_qs}));
        QCOMPARE(listItems(shell.ui->GoodsListBox), before);
        shell.pick(2);
        QCOMPARE(gridRows(shell.room->saleList().grid()).first(), u"雪碧||1|0"_qs);
        QCOMPARE(shell.ui->saleTotalEdit->text(), u"2.5"_qs);

        shell.ui->searchEdit->setText(u"雪"_qs);
        shell.ui->保存数据按钮->click();
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"茶"_qs, u"雪碧"_qs}));
        QCOMPARE(sales.focusWidget(), shell.ui->searchEdit);
        QCOMPARE(shell.ui->searchEdit->text(), u"雪"_qs);
        QCOMPARE(shell.room->saleList().grid().rowCount(), 3); // a save leaves the sale in progress alone
        GridStore file;
        QVERIFY(loadGridFile(file, shell.dir.filePath(GoodsStock::fileName())));
        QCOMPARE(gridRows(file), (QStringList{u"茶|5|8|D4"_qs, u"雪碧|1|3|C3"_qs}));
        QVERIFY(shell.messages.shown().isEmpty());
        sales.hide();
    }

    // A save that fails is reported; the unsaved goods stay on screen and the file as it was.
    void failedSaveKeepsTheUnsavedGoods() {
        SalesShell shell;
        saveGoods(shell.dir.path(), kThreeGoods);
        const QString path = shell.dir.filePath(GoodsStock::fileName());
        const QByteArray saved = fileBytes(path);
        shell.create();
        shell.addGoods({u"茶"_qs, u"5"_qs, u"8"_qs, u"D4"_qs});
        shell.writer.failAfter(0);
        shell.ui->保存数据按钮->click();
        // The full disk refuses the day's backup first, then the save.
        QCOMPARE(shell.messages.shown().size(), 2);
        QVERIFY(shell.messages.shown().first().text.contains(u"备份"_qs));
        QVERIFY(shell.messages.lastText().startsWith(u"商品没有保存到文件“商品库存”"_qs));
        QCOMPARE(gridRows(shell.room->goods().grid()).first(), u"茶|5|8|D4"_qs);
        QCOMPARE(shell.room->goods().grid().rowCount(), 5);
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
        QCOMPARE(fileBytes(path), saved);

        shell.writer.failAfter(-1);
        shell.ui->保存数据按钮->click(); // the goods are still there to be saved again
        QCOMPARE(listItems(shell.ui->GoodsListBox), (QStringList{u"茶"_qs, u"可乐"_qs, u"啤酒"_qs, u"雪碧"_qs}));
    }

    // "查找" selects the goods whose whole name or code is the text, the last match winning; with no
    // match the selection stays. The stock is searched, so unsaved goods shift what is found.
    void findGoods_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unsavedGoods");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("selected");
        QTest::newRow("name") << u"雪碧"_qs << false << 0 << 2;
        QTest::newRow("code") << u"A1"_qs << false << 2 << 0;
        QTest::newRow("a name, and a later code") << u"可乐"_qs << false << 0 << 2;
        QTest::newRow("part of a name") << u"可"_qs << false << 1 << 1;
        QTest::newRow("case counts") << u"a1"_qs << false << 1 << 1;
        QTest::newRow("empty") << u""_qs << false << 1 << 1;
        QTest::newRow("unsaved goods on top") << u"B2"_qs << true << 0 << 2;
        QTest::newRow("found past the list") << u"可乐"_qs << true << 0 << 0;
    }

    void findGoods() {
        QFETCH(QString, text);
        QFETCH(bool, unsavedGoods);
        QFETCH(int, before);
        QFETCH(int, selected);
        SalesShell shell;
        saveGoods(shell.dir.path(), {{u"可乐"_qs, u"1"_qs, u"2.5"_qs, u"A1"_qs},
                                     {u"啤酒"_qs, u"1"_qs, u"5"_qs, u"B2"_qs},
                                     {u"雪碧"_qs, u"1"_qs, u"3"_qs, u"可乐"_qs}});
        shell.create();
        QListWidget* list = shell.ui->GoodsListBox;
        if (unsavedGoods)
            shell.addGoods({u"茶"_qs, u"5"_qs, u"8"_qs, u"D4"_qs});
        list->setCurrentRow(before);
        shell.ui->searchEdit->setText(text);
        shell.ui->查找按钮->click();
        QCOMPARE(list->currentRow(), selected);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->item(selected)});
    }

    // A text with a character the goods file cannot hold names no goods: "删除商品" deletes nothing
    // and "查找" finds nothing, even goods that are really called "?", the byte such a character
    // would become.
    void textTheFileCannotHoldMatchesNothing() {
        SalesShell shell;
        saveGoods(shell.dir.path(), {{u"?"_qs, u"1"_qs, u"2"_qs, u"?"_qs}, {u"可乐"_qs, u"1"_qs, u"2.5"_qs, u"A1"_qs}});
        shell.create();
        QListWidget* list = shell.ui->GoodsListBox;
        list->setCurrentRow(1);
        shell.ui->searchEdit->setText(u"🍦"_qs);
        shell.ui->查找按钮->click();
        QCOMPARE(list->currentRow(), 1);
        shell.ui->deleteNameEdit->setText(u"🍦"_qs);
        shell.ui->删除商品按钮->click();
        QCOMPARE(gridRows(shell.room->goods().grid()), (QStringList{u"?|1|2|?"_qs, u"可乐|1|2.5|A1"_qs}));
        QVERIFY(shell.messages.shown().isEmpty());
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestSalesWindow)
#include "test_sales_window.moc"
