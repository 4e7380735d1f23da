// The cash a drawer should hold at a handover, over the movements of a shift.

#include "takings/shift_cash.h"

#include <QTest>

using namespace cuemora;

// Tests the pure cash functions of a shift: shiftFigures turns a float and a list of drawer
// entries into expected cash, change given and per-method totals; drawerDifference and cashText
// compare and print amounts; typedCash reads what an operator types; shiftReport with
// receiptTextLines lays out the handover paper. Amounts are whole fen, hundredths of a yuan, so
// the typed "500" is 50000. Each _data slot feeds rows to the slot of the same name without the
// suffix. The metatype declaration lets a list of entries be a QTest data column.
Q_DECLARE_METATYPE(QList<cuemora::DrawerEntry>)

namespace {

// The amount is what was handed over and change is what went back, so pay(kCash, 5000, 1350)
// counts as 3650 taken by cash.
DrawerEntry pay(const QString& method, qint64 amount, qint64 change = 0) {
    return {DrawerEntryKind::Payment, method, amount, change};
}

// Top-ups and refunds never carry change, so their fourth field is always 0.
DrawerEntry topUp(const QString& method, qint64 amount) {
    return {DrawerEntryKind::TopUp, method, amount, 0};
}

DrawerEntry refund(const QString& method, qint64 amount) {
    return {DrawerEntryKind::Refund, method, amount, 0};
}

// These strings are the method names compared in byMethod; each expected string lists them in the
// order figures.byMethod must come out in.
const QString kCash = QStringLiteral("现金");
const QString kCard = QStringLiteral("银行卡");
const QString kWallet = QStringLiteral("扫码");
const QString kMember = QStringLiteral("会员储值");

} // namespace

class TestShiftCash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void expectedCash_data() {
        QTest::addColumn<qint64>("floatAmount");
        QTest::addColumn<QList<DrawerEntry>>("entries");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("changeGiven");
        // Each method is written "takings/topUps/refunds", and methods are joined by "; ",
        // matching the text built in expectedCash.
        QTest::addColumn<QString>("byMethod"); // "method takings/topUps/refunds; ..."
        QTest::newRow("nothing happened")
            << qint64(50000) << QList<DrawerEntry>{} << qint64(50000) << qint64(0) << QString();
        QTest::newRow("one cash bill, exact") << qint64(50000) << QList<DrawerEntry>{pay(kCash, 3650)} << qint64(53650)
                                              << qint64(0) << QStringLiteral("现金 3650/0/0");
        QTest::newRow("one cash bill with change") << qint64(50000) << QList<DrawerEntry>{pay(kCash, 5000, 1350)}
                                                   << qint64(53650) << qint64(1350) << QStringLiteral("现金 3650/0/0");
        QTest::newRow("split: card and cash with change")
            << qint64(20000) << QList<DrawerEntry>{pay(kCard, 5000), pay(kCash, 6000, 1000)} << qint64(25000)
            << qint64(1000) << QStringLiteral("现金 5000/0/0; 银行卡 5000/0/0");
        // Only cash touches the drawer: float 0 plus 2000 handed over minus 500 change gives 1500,
        // while the member balance and wallet parts appear in byMethod alone.
        QTest::newRow("split into three, member balance among them")
            << qint64(0) << QList<DrawerEntry>{pay(kMember, 3000), pay(kWallet, 2000), pay(kCash, 2000, 500)}
            << qint64(1500) << qint64(500) << QStringLiteral("现金 1500/0/0; 会员储值 3000/0/0; 扫码 2000/0/0");
        QTest::newRow("no cash at all") << qint64(30000) << QList<DrawerEntry>{pay(kCard, 8800), pay(kWallet, 1200)}
                                        << qint64(30000) << qint64(0)
                                        << QStringLiteral("银行卡 8800/0/0; 扫码 1200/0/0");
        QTest::newRow("cash top-up and a card top-up")
            << qint64(10000) << QList<DrawerEntry>{topUp(kCash, 50000), topUp(kCard, 20000)} << qint64(60000)
            << qint64(0) << QStringLiteral("现金 0/50000/0; 银行卡 0/20000/0");
        QTest::newRow("cash refund of a member's balance")
            << qint64(10000) << QList<DrawerEntry>{topUp(kCash, 30000), refund(kCash, 12000)} << qint64(28000)
            << qint64(0) << QStringLiteral("现金 0/30000/12000");
        QTest::newRow("refund to a card leaves the drawer alone")
            << qint64(10000) << QList<DrawerEntry>{refund(kCard, 12000)} << qint64(10000) << qint64(0)
            << QStringLiteral("银行卡 0/0/12000");
        // Cash handed over is 10000 + 2000 = 12000 with 3500 + 50 = 3550 change, so the net cash
        // takings are 8450 and the drawer holds 50000 + 8450 + 20000 - 5000 = 73450.
        QTest::newRow("everything at once")
            << qint64(50000) << QList<DrawerEntry>{pay(kCash, 10000, 3500), pay(kCard, 4000),    pay(kCash, 2000, 50),
                                                   topUp(kCash, 20000),     refund(kCash, 5000), pay(kWallet, 1650)}
            << qint64(50000 + 12000 + 20000 - 5000 - 3550) << qint64(3550)
            << QStringLiteral("现金 8450/20000/5000; 银行卡 4000/0/0; 扫码 1650/0/0");
        // Change larger than the amount is not clamped: 1000 - 9000 gives negative takings and a
        // drawer expected at -8000.
        QTest::newRow("more change than the drawer held")
            << qint64(0) << QList<DrawerEntry>{pay(kCash, 1000, 9000)} << qint64(-8000) << qint64(9000)
            << QStringLiteral("现金 -8000/0/0");
    }

    void expectedCash() {
        QFETCH(qint64, floatAmount);
        QFETCH(QList<DrawerEntry>, entries);
        QFETCH(qint64, expected);
        QFETCH(qint64, changeGiven);
        QFETCH(QString, byMethod);
        const ShiftFigures figures = shiftFigures(floatAmount, entries);
        QCOMPARE(figures.expectedCash, expected);
        QCOMPARE(figures.changeGiven, changeGiven);
        // In this identity cashTaken is the gross amount handed over, because change is subtracted
        // on its own; in the "with change" row that is 50000 + 5000 - 1350 = 53650, while byMethod
        // shows the net 3650.
        QCOMPARE(figures.floatAmount + figures.cashTaken + figures.cashTopUps - figures.cashRefunds -
                     figures.changeGiven,
                 figures.expectedCash);
        QStringList methods;
        for (const MethodTakings& taken : figures.byMethod)
            methods.append(QStringLiteral("%1 %2/%3/%4")
                               .arg(taken.method)
                               .arg(taken.takings)
                               .arg(taken.topUps)
                               .arg(taken.refunds));
        QCOMPARE(methods.join(QStringLiteral("; ")), byMethod);
    }

    void difference_data() {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<QString>("difference");
        // The difference is counted minus expected, so a drawer short gives a negative text.
        QTest::newRow("exact") << qint64(53650) << qint64(53650) << QStringLiteral("0");
        QTest::newRow("5 short") << qint64(53650) << qint64(53150) << QStringLiteral("-5");
        // cashText drops trailing zeros: 50 fen over prints "0.5", not "0.50".
        QTest::newRow("0.5 over") << qint64(53650) << qint64(53700) << QStringLiteral("0.5");
        QTest::newRow("nothing counted") << qint64(53650) << qint64(0) << QStringLiteral("-536.5");
    }

    void difference() {
        QFETCH(qint64, expected);
        QFETCH(qint64, counted);
        QFETCH(QString, difference);
        QCOMPARE(cashText(drawerDifference(expected, counted)), difference);
    }

    void money_data() {
        QTest::addColumn<QString>("typed");
        // A fen of -1 marks input that typedCash must turn down; shown is then unused.
        QTest::addColumn<qint64>("fen"); // -1: refused
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << QStringLiteral("500") << qint64(50000) << QStringLiteral("500");
        QTest::newRow("one decimal") << QStringLiteral("36.5") << qint64(3650) << QStringLiteral("36.5");
        QTest::newRow("two decimals") << QStringLiteral("0.05") << qint64(5) << QStringLiteral("0.05");
        // A trailing point, blanks around the number and full-width digits and point are all
        // accepted and printed back in plain form.
        QTest::newRow("trailing point") << QStringLiteral("12.") << qint64(1200) << QStringLiteral("12");
        QTest::newRow("blanks") << QStringLiteral(" 8 ") << qint64(800) << QStringLiteral("8");
        QTest::newRow("full width") << QStringLiteral("３６．５") << qint64(3650) << QStringLiteral("36.5");
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0) << QStringLiteral("0");
        QTest::newRow("three decimals") << QStringLiteral("1.005") << qint64(-1) << QString();
        QTest::newRow("negative") << QStringLiteral("-5") << qint64(-1) << QString();
        QTest::newRow("empty") << QString() << qint64(-1) << QString();
        QTest::newRow("words") << QStringLiteral("五百") << qint64(-1) << QString();
        QTest::newRow("exponent") << QStringLiteral("1e3") << qint64(-1) << QString();
        // The limit lies between these two rows: 100000000 yuan, that is 10000000000 fen, is
        // accepted, while 999999999 is refused.
        QTest::newRow("too much") << QStringLiteral("999999999") << qint64(-1) << QString();
        QTest::newRow("the most") << QStringLiteral("100000000") << qint64(10000000000) << QStringLiteral("100000000");
    }

    void money() {
        QFETCH(QString, typed);
        QFETCH(qint64, fen);
        QFETCH(QString, shown);
        const std::optional<qint64> read = typedCash(typed);
        // A value comes back exactly when the row expects a non-negative number of fen.
        QCOMPARE(read.has_value(), fen >= 0);
        if (read) {
            QCOMPARE(*read, fen);
            // Reading and printing again gives the normal form, for example "３６．５" becomes "36.5".
            QCOMPARE(cashText(*read), shown);
        }
    }

    // The report of a shift 5 short: its figures as the paper prints them.
    void report() {
        ShiftReportInput input;
        input.roomName = QStringLiteral("星光桌球");
        input.operatorName = QStringLiteral("小王");
        input.openedAt = QDateTime(QDate(2013, 5, 20), QTime(9, 0));
        input.closedAt = QDateTime(QDate(2013, 5, 20), QTime(17, 30));
        // Float 500, cash 100 handed over with 35 change, a cash top-up of 200 and a cash refund
        // of 50 make 715 expected; the card payment stays out of the drawer.
        input.figures =
            shiftFigures(50000, {pay(kCash, 10000, 3500), pay(kCard, 4000), topUp(kCash, 20000), refund(kCash, 5000)});
        // Counting 500 fen less makes the drawer 5 short, so the paper must show 710 and
        // "-5元（短款）".
        input.countedCash = input.figures.expectedCash - 500;
        const QStringList lines = receiptTextLines(shiftReport(input), paperCharacters(PaperWidth::Roll58mm));
        const QString text = lines.join(QLatin1Char('\n'));
        for (const QString& expected :
             {QStringLiteral("交班单"), QStringLiteral("小王"), QStringLiteral("2013年5月20日9时"),
              QStringLiteral("2013年5月20日17时30分"), QStringLiteral("备用金："), QStringLiteral("应有现金："),
              QStringLiteral("715元"), QStringLiteral("710元"), QStringLiteral("-5元（短款）"),
              QStringLiteral("交班人签字：")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        // Every printed line must fit the character width of a 58 mm roll, or the printer would
        // wrap it.
        for (const QString& line : lines)
            QVERIFY(textCells(line) <= paperCharacters(PaperWidth::Roll58mm));
        // float 500 + cash 100 + top-up 200 - refund 50 - change 35 = 715; counted 5 short.
        QCOMPARE(input.figures.expectedCash, qint64(71500));
    }

    void negativeMoneyText() {
        // The minus sign goes in front and an amount below one yuan keeps its leading zero: -5 fen
        // prints "-0.05".
        QCOMPARE(cashText(-3650), QStringLiteral("-36.5"));
        QCOMPARE(cashText(-5), QStringLiteral("-0.05"));
    }
};

// The functions under test need no QCoreApplication, so the appless main runs the slots directly.
QTEST_APPLESS_MAIN(TestShiftCash)
#include "test_shift_cash.moc"
