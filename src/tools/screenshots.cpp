// Draws each of the five windows over a small room of demonstration data and saves them as PNG
// files for the README and docs/: scripts/screenshots runs it under a virtual screen with Chinese fonts.
#include "app/printing/printing.h"
#include "app/shell/main_window.h"
#include "app/shell/server_settings.h"
#include "app/shell/startup.h"
#include "app/shell/user_settings.h"
#include "app/shell/window_places.h"
#include "app/windows/account_window.h"
#include "app/windows/checkout_window.h"
#include "app/windows/members_window.h"
#include "app/windows/operators_window.h"
#include "app/windows/price_rules_window.h"
#include "app/windows/sales_window.h"
#include "app/windows/shift_window.h"
#include "app/windows/statistics_window.h"
#include "common/text_rules.h"
#include "goods/goods_stock.h"
#include "takings/takings_book.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace cuemora;

namespace {

// The evening of the pictures: 10 December 2026, a quarter past eight.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 10), QTime(20, 15, 40)); }
    qint64 steadyMs() const override { return 0; }
};

// The evening of an earlier day, for its takings.
class DayClock : public Clock {
public:
    explicit DayClock(QDateTime at)
        : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    qint64 steadyMs() const override { return 0; }

private:
    QDateTime m_at;
};

// Nothing here asks the operator anything; a message would only stand in front of the pictures.
class QuietMessages : public MessageService {
public:
    MessageButton show(const Message& message) override {
        std::printf("message: %s\n", qPrintable(message.text));
        return message.defaultButton;
    }
};

// A control of a window by the name its form gives it.
template <typename T>
T* control(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromUtf8(name));
    if (!found)
        qFatal("%s has no control %s", window->metaObject()->className(), name);
    return found;
}

void settle() {
    for (int k = 0; k < 20; ++k) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

bool save(QWidget* window, const QString& directory, const QString& name) {
    window->show();
    window->raise();
    settle();
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Eight tables (three in use, one with drinks on its account), four goods, and the day's takings.
void demoRoom(const DataDirectory& data, const Clock& clock) {
    QuietMessages quiet;
    TableRegister tables;
    GridStore& grid = tables.grid();
    const QStringList names = {"1号大厅", "2号大厅", "3号大厅", "4号大厅", "5号大厅", "1号包间", "2号包间", "3号包间"};
    for (int n = 1; n <= names.size(); ++n) {
        grid.insertRow();
        grid.setCell(n, RegisterColumn::Type, n <= 5 ? billiardType() : mahjongType());
        grid.setCell(n, RegisterColumn::Name, names[n - 1]);
        grid.setCell(n, RegisterColumn::Price, n <= 5 ? QStringLiteral("20") : QStringLiteral("30"));
        grid.setCell(n, RegisterColumn::Rate, n == 3 ? QStringLiteral("8") : QStringLiteral("10"));
    }
    const struct {
        int n;
        int seconds;
    } inUse[] = {{2, 2017}, {3, 5400}, {7, 6017}};
    for (const auto& use : inUse) {
        grid.setCell(use.n, RegisterColumn::Start, dateTimeToText(clock.now().addSecs(-use.seconds)));
        grid.setCell(use.n, RegisterColumn::Seconds, QString::number(use.seconds));
        grid.setChecked(use.n, RegisterColumn::InUse, true);
    }
    grid.setCell(3, RegisterColumn::GoodsNames, QStringLiteral("、可乐、矿泉水"));
    grid.setCell(3, RegisterColumn::GoodsTotal, QStringLiteral("8.5"));
    tables.RenumberTables();
    tables.RefreshPictures();
    tables.SaveRegister(data);

    GoodsStock goods(data);
    goods.ReloadGoods(quiet);
    goods.AddGoods("矿泉水", "48", "2", "6901", quiet);
    goods.AddGoods("瓜子", "20", "5", "6902", quiet);
    goods.AddGoods("啤酒", "24", "8", "6903", quiet);
    goods.AddGoods("可乐", "36", "3", "6904", quiet);
    goods.SaveGoods(quiet);

    TakingsBook takings(data, clock);
    takings.AddTakingsRows({{"5号台收费", "2.25", "45"}, {"可乐", "1", "3"}, {"1号台收费", "1.5", "30"}}, quiet);

    // The days of the month before, for the span: the room was closed on the 4th.
    const QList<QList<TakingsRow>> days = {
        {{"1号台收费", "3", "60"}, {"啤酒", "4", "32"}, {"6号台收费", "4", "120"}},
        {{"2号台收费", "2.5", "50"}, {"可乐", "2", "6"}},
        {{"7号台收费", "5", "150"}, {"瓜子", "3", "15"}, {"3号台收费", "2", "32"}},
        {},
        {{"4号台收费", "1.5", "30"}, {"啤酒", "6", "48"}},
        {{"6号台收费", "6", "180"}, {"8号台收费", "4", "120"}, {"可乐", "5", "15"}, {"啤酒", "8", "64"}},
        {{"5号台收费", "3.5", "70"}, {"瓜子", "2", "10"}, {"矿泉水", "4", "8"}},
        {{"1号台收费", "2", "40"}, {"2号台收费", "1", "20"}},
        {{"7号台收费", "3", "90"}, {"啤酒", "5", "40"}, {"可乐", "3", "9"}},
    };
    for (int d = 0; d < days.size(); ++d) {
        if (days[d].isEmpty())
            continue;
        const DayClock dayClock(QDateTime(QDate(2026, 12, d + 1), QTime(22, 0)));
        TakingsBook(data, dayClock).AddTakingsRows(days[d], quiet);
    }
}

// A preview as the operator sees it, at the size it opens at, taken and closed unprinted.
Printing::PreviewRunner grabPreview(const QString& directory, const QString& name, bool* ok) {
    return [directory, name, ok](QPrintPreviewDialog& dialog, QPrinter&) {
        *ok = save(&dialog, directory, name) && *ok;
        return int(QDialog::Rejected);
    };
}

} // namespace

int main(int argc, char** argv) {
    // The pictures start from the program's first look, whatever the user chose: settings of their own.
    // The windows stand where they first open, too.
    QTemporaryDir settings;
    setUserSettingsFile(settings.filePath(QStringLiteral("cuemora.ini")));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    loadQtChineseTranslations(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    QTemporaryDir dir;
    QuietMessages messages;
    FixedClock clock;
    const DataDirectory data(dir.path());
    demoRoom(data, clock);
    Room room(data, clock, messages);
    if (!room.open())
        return 1;
    MainWindow window(room, [] { return true; });
    bool ok = save(&window, out, QStringLiteral("main_window"));
    control<QPushButton>(&window, "boardButton")->click();
    ok = save(&window, out, QStringLiteral("main_window_board")) && ok;
    control<QPushButton>(&window, "boardButton")->click();

    control<QTabWidget>(&window, "tabWidget")->setCurrentWidget(control<QWidget>(&window, "setupPage"));
    AccountWindow* account = window.accountWindow();
    control<QLineEdit>(account, "accountEdit")->setText(QStringLiteral("tulip"));
    ok = save(account, out, QStringLiteral("account_window")) && ok;
    control<QLineEdit>(account, "passwordEdit")->setText(QStringLiteral("947"));
    control<QPushButton>(account, "enterButton")->click();
    account->hide();
    control<QLineEdit>(&window, "tableCountEdit")->setText(QStringLiteral("2"));
    control<QComboBox>(&window, "tableTypeCombo")->setCurrentIndex(1);
    control<QLineEdit>(&window, "tableNameEdit")->setText(QStringLiteral("包间"));
    control<QLineEdit>(&window, "tablePriceEdit")->setText(QStringLiteral("30"));
    ok = save(&window, out, QStringLiteral("main_window_setup")) && ok;
    control<QPushButton>(&window, "operatorsButton")->click();
    control<QLineEdit>(window.operatorsWindow(), "operatorNameEdit")->setText(QStringLiteral("小王"));
    ok = save(window.operatorsWindow(), out, QStringLiteral("operators_window")) && ok;
    window.operatorsWindow()->hide();
    {
        // "服务器" of the setup page, as a counter of a room on its server fills it.
        ServerSettingsDialog server(room.messages(),
                                    {QStringLiteral("postgresql://cuemora@192.168.1.10/room"), QStringLiteral("吧台")},
                                    &window);
        server.urlEdit()->setText(QStringLiteral("postgresql://cuemora@192.168.1.10/room"));
        server.counterEdit()->setText(QStringLiteral("吧台"));
        server.show();
        ok = save(&server, out, QStringLiteral("server_settings")) && ok;
    }
    control<QTabWidget>(&window, "tabWidget")->setCurrentWidget(control<QWidget>(&window, "openPage"));

    // The evening's shift, opened with a float of 500 before the checkouts below.
    control<QPushButton>(&window, "shiftButton")->click();
    control<QLineEdit>(window.shiftWindow(), "floatEdit")->setText(QStringLiteral("500"));
    control<QPushButton>(window.shiftWindow(), "openShiftButton")->click();
    window.shiftWindow()->hide();

    control<QLineEdit>(&window, "checkoutNumberEdit")->setText(QStringLiteral("3"));
    control<QPushButton>(&window, "输号结账按钮")->click();
    control<QLineEdit>(window.checkoutWindow(), "paymentEdit")->setText(QStringLiteral("50"));
    ok = save(window.checkoutWindow(), out, QStringLiteral("checkout_window")) && ok;
    // The bill split: the other ways to pay shown, part of it by 微信.
    control<QPushButton>(window.checkoutWindow(), "otherPaymentsButton")->setChecked(true);
    control<QLineEdit>(window.checkoutWindow(), "wechatEdit")->setText(QStringLiteral("20"));
    ok = save(window.checkoutWindow(), out, QStringLiteral("checkout_window_payments")) && ok;
    control<QPushButton>(window.checkoutWindow(), "otherPaymentsButton")->setChecked(false);
    // "打印小票": the checkout is confirmed (the quiet messages answer Yes) and its receipt previewed.
    window.printing().setPreviewRunner(grabPreview(out, QStringLiteral("receipt_preview"), &ok));
    control<QPushButton>(window.checkoutWindow(), "printReceiptButton")->click();
    window.checkoutWindow()->hide();

    control<QPushButton>(&window, "sellButton")->click();
    SalesWindow* sales = window.salesWindow();
    QListWidget* list = control<QListWidget>(sales, "GoodsListBox");
    for (int k : {0, 2}) {
        list->setCurrentRow(k);
        Q_EMIT list->itemDoubleClicked(list->item(k));
    }
    control<QLineEdit>(sales, "paidEdit")->setText(QStringLiteral("20"));
    ok = save(sales, out, QStringLiteral("sales_window")) && ok;
    control<QTabWidget>(sales, "salesTabs")->setCurrentIndex(1);
    ok = save(sales, out, QStringLiteral("sales_window_stock")) && ok;
    sales->hide();

    control<QPushButton>(&window, "findButton")->click();
    control<QPushButton>(window.statisticsWindow(), "statisticsButton")->click();
    ok = save(window.statisticsWindow(), out, QStringLiteral("statistics_window")) && ok;
    window.statisticsWindow()->hide();

    window.printing().setPreviewRunner(grabPreview(out, QStringLiteral("day_close"), &ok));
    control<QPushButton>(window.statisticsWindow(), "dayCloseButton")->click();

    StatisticsWindow* statistics = window.statisticsWindow();
    control<QTabBar>(statistics, "statisticsTabs")->setCurrentIndex(1);
    control<QDateEdit>(statistics, "spanFromEdit")->setDate(QDate(2026, 12, 1));
    control<QPushButton>(statistics, "spanButton")->click();
    ok = save(statistics, out, QStringLiteral("statistics_span")) && ok;
    statistics->hide();

    // The whole desk: the checkout window where it opens, beside the main window and clear of the
    // register, for a table still in use (table 3 was checked out with its receipt above).
    control<QLineEdit>(&window, "checkoutNumberEdit")->setText(QStringLiteral("2"));
    control<QPushButton>(&window, "输号结账按钮")->click();
    control<QLineEdit>(window.checkoutWindow(), "paymentEdit")->setText(QStringLiteral("20"));
    window.raise();
    window.checkoutWindow()->raise();
    settle();
    const QString desk = QDir(out).filePath(QStringLiteral("desk.png"));
    const bool deskSaved = window.screen()->grabWindow(0).save(desk);
    std::printf("%s %s\n", deskSaved ? "wrote" : "could not write", qPrintable(desk));
    window.checkoutWindow()->hide();

    // The price rules of the evening in docs/desk.md, and table 5 checked out under them: opened at
    // 17:20:00, 10540 seconds played by a quarter past eight.
    control<QPushButton>(&window, "priceRulesButton")->click();
    auto* rules = window.findChild<PriceRulesWindow*>();
    control<QPlainTextEdit>(rules, "rulesEdit")
        ->setPlainText(QStringLiteral("节假日期 2027-01-01 2027-10-01\n套餐 2小时50元 120 50\n[桌球台]\n"
                                      "平日 10:00-18:00 20\n平日 18:00-02:00 30\n周末 10:00-02:00 35\n"
                                      "包夜 平日 22:00-02:00 到 08:00 80\n计费单位 15 不足也算\n免费 5\n"
                                      "起步价 10\n时间费取整 角 四舍五入\n总额取整 元 抹零\n"));
    control<QPushButton>(rules, "saveRulesButton")->click();
    // What table 5's evening below would cost, tried on the form.
    control<QDateTimeEdit>(rules, "previewStartEdit")->setDateTime(QDateTime(QDate(2026, 12, 10), QTime(17, 20)));
    control<QLineEdit>(rules, "previewMinutesEdit")->setText(QStringLiteral("175"));
    control<QPushButton>(rules, "previewButton")->click();
    ok = save(rules, out, QStringLiteral("price_rules_window")) && ok;
    rules->hide();
    GridStore& grid = room.tables().grid();
    grid.setCell(5, RegisterColumn::Start, QStringLiteral("2026年12月10日17时20分"));
    grid.setCell(5, RegisterColumn::Seconds, QStringLiteral("10540"));
    grid.setChecked(5, RegisterColumn::InUse, true);
    control<QLineEdit>(&window, "checkoutNumberEdit")->setText(QStringLiteral("5"));
    control<QPushButton>(&window, "输号结账按钮")->click();
    control<QLineEdit>(window.checkoutWindow(), "paymentEdit")->setText(QStringLiteral("100"));
    ok = save(window.checkoutWindow(), out, QStringLiteral("checkout_pieces")) && ok;
    window.checkoutWindow()->hide();

    // The member page: two levels, three members, two top-ups (one of them the room's offer).
    const qint64 gold =
        room.memberDesk().AddMemberLevel(QStringLiteral("金卡"), QStringLiteral("8"), QStringLiteral("9")).value_or(0);
    room.memberDesk().AddMemberLevel(QStringLiteral("银卡"), QStringLiteral("9"), QStringLiteral("9.5"));
    const qint64 zhang =
        room.memberDesk()
            .AddMember({QStringLiteral("A1001"), QStringLiteral("张伟"), QStringLiteral("13800001234"), gold, {}})
            .value_or(0);
    room.memberDesk().AddMember(
        {QStringLiteral("A1002"), QStringLiteral("李娜"), QStringLiteral("13900005678"), gold, {}});
    room.memberDesk().AddMember({QStringLiteral("A1003"), QStringLiteral("王芳"), {}, 0, QStringLiteral("周末常来")});
    room.memberDesk().TopUpMember(zhang, QStringLiteral("充1000送200"), {});
    room.memberDesk().TopUpMember(zhang, QStringLiteral("500"), QStringLiteral("50"));
    control<QPushButton>(&window, "membersButton")->click();
    auto* members = window.findChild<MembersWindow*>();
    control<QLineEdit>(members, "findEdit")->setText(QStringLiteral("A1001"));
    control<QPushButton>(members, "findButton")->click();
    control<QLineEdit>(members, "findEdit")->clear();
    ok = save(members, out, QStringLiteral("members_window")) && ok;
    members->hide();

    // A sale of 19 split: 9 by WeChat, the rest in cash out of 20.
    control<QPushButton>(&window, "sellButton")->click();
    control<QTabWidget>(sales, "salesTabs")->setCurrentIndex(0);
    for (int k : {0, 1}) {
        list->setCurrentRow(k);
        Q_EMIT list->itemDoubleClicked(list->item(k));
    }
    control<QPushButton>(sales, "otherPaymentsButton")->click();
    control<QLineEdit>(sales, "wechatEdit")->setText(QStringLiteral("9"));
    control<QLineEdit>(sales, "paidEdit")->setText(QStringLiteral("20"));
    ok = save(sales, out, QStringLiteral("sales_window_methods")) && ok;
    sales->hide();
    // 交班: the drawer counted 5 short, the window as it shows the difference, then the report.
    control<QPushButton>(&window, "shiftButton")->click();
    ShiftWindow* shift = window.shiftWindow();
    const std::optional<ShiftFigures> figures = room.staffDesk().currentShiftFigures();
    control<QLineEdit>(shift, "countedEdit")->setText(cashText((figures ? figures->expectedCash : 0) - 500));
    ok = save(shift, out, QStringLiteral("shift_window")) && ok;
    window.printing().setPreviewRunner(grabPreview(out, QStringLiteral("shift_report"), &ok));
    control<QPushButton>(shift, "closeShiftButton")->click();
    control<QPushButton>(shift, "printShiftButton")->click();
    shift->hide();
    return ok && deskSaved ? 0 : 1;
}
