// The receipts as ESC/POS bytes, read back by the decoder of the tests: line by line at both roll
// widths, the columns lined up with a Chinese character counted as two, the sum in double size, the
// cut, the logo, and the drawer's kick where cash was taken only.

#include "devices/escpos_decoder.h"
#include "devices/receipt_inputs.h"
#include "receipts/cash_drawer.h"
#include "receipts/escpos.h"

#include <QImage>
#include <QTest>

using namespace cuemora;

namespace {

using namespace cuemora::receipts_test;

// Runs of spaces for the expected lines: a space is one cell, or two cells in a double-size line.
QString gap(int cells) {
    return QString(cells, QLatin1Char(' '));
}

// Only the roll and the two-byte mode are set; the cutter, feed, drawer and logo stay at
// PrinterProfile's defaults.
PrinterProfile profileFor(PaperWidth paper, bool twoByteMode = true) {
    PrinterProfile profile;
    profile.paper = paper;
    profile.twoByteMode = twoByteMode;
    return profile;
}

// A line as expected: its text and whether it prints in the double size.
struct Expected {
    QString text;
    // Most lines are plain, so only the heading and the sum set this.
    bool large = false;
};

// Compares the decoded lines with the expected ones in count, text and size. A decoder error fails
// the test at once, with its message.
void compareLines(const DecodedEscpos& decoded, const QList<Expected>& expected) {
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    const QList<EscposItem> lines = decoded.lines();
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QCOMPARE(lines[k].text, expected[k].text);
        QVERIFY2(lines[k].large == expected[k].large,
                 qPrintable(QStringLiteral("line %1: %2").arg(k).arg(lines[k].text)));
        // Bold goes with the double size: the heading and the sum.
        QCOMPARE(lines[k].bold, expected[k].large);
    }
}

// The cells at which each word of a line ends: the right edges of the figures of a row of goods.
QList<int> wordEnds(const QString& line) {
    // Cells are counted with textCells one character at a time, so a Chinese character adds two.
    // An end is recorded at the first space after a word and at the end of the line. For "可乐  2"
    // the ends are at 4 and 7.
    QList<int> ends;
    int cells = 0;
    bool inWord = false;
    for (const QChar c : line) {
        const int width = textCells(QString(c));
        if (c == QLatin1Char(' ')) {
            if (inWord)
                ends.append(cells);
            inWord = false;
        } else {
            inWord = true;
        }
        cells += width;
    }
    if (inWord)
        ends.append(cells);
    return ends;
}

} // namespace

// The slots are declared here and defined below; each _data slot feeds rows to the slot of the
// same name.
class TestReceiptEscpos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkoutReceiptLineByLine_data();
    void checkoutReceiptLineByLine();
    void saleReceiptLineByLine();
    void receiptsFitTheRollAndLineUp_data();
    void receiptsFitTheRollAndLineUp();
    void aMemberStatementFitsTheRoll_data();
    void aMemberStatementFitsTheRoll();
    void drawerOpensForCashOnly_data();
    void drawerOpensForCashOnly();
    void drawerKickCarriesTheProfile_data();
    void drawerKickCarriesTheProfile();
    void logoAsRasterDots();
    void logoScaledToTheRollAndBanded();
    void logoStandsAboveTheHeading();
    void textsCannotSendCommands();
    void cutAndFeedFollowTheProfile_data();
    void cutAndFeedFollowTheProfile();
};

void TestReceiptEscpos::checkoutReceiptLineByLine_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<QList<Expected>>("expected");
    // On 58 mm the checkout moment (24 cells) cannot follow 结账时间： (10 cells), so it drops to a
    // line of its own, right-aligned by 8 spaces. The goods "、可乐、花生、可乐" become one row per name
    // with its count, in the order first named: 可乐 2, 花生 1.
    QTest::newRow("58 mm") << int(PaperWidth::Roll58mm)
                           << QList<Expected>{
                                  {gap(4) + "星光桌球", true},
                                  {gap(12) + "结账小票"},
                                  {"台号：" + gap(21) + "3号台"},
                                  {"台名称：" + gap(20) + "大厅"},
                                  {"开时：" + gap(1) + "2026年12月14日14时30分5秒"},
                                  {"结账时间："},
                                  {gap(8) + "2026年12月14日16时0分5秒"},
                                  {QString(32, '-')},
                                  {"时长：" + gap(21) + "1.5时"},
                                  {"单价：" + gap(22) + "20元"},
                                  {"折率：" + gap(23) + "8折"},
                                  {"应付：" + gap(22) + "30元"},
                                  {"实付：" + gap(22) + "24元"},
                                  {"商品" + gap(24) + "数量"},
                                  {"可乐" + gap(27) + "2"},
                                  {"花生" + gap(27) + "1"},
                                  {"小计：" + gap(20) + "12.5元"},
                                  {QString(32, '-')},
                                  {"共付：" + gap(4) + "36.5元", true},
                                  {"付款：" + gap(22) + "50元"},
                                  {"找零：" + gap(20) + "13.5元"},
                                  {QString(32, '-')},
                                  {gap(12) + "谢谢惠顾"},
                              };
    // At 48 cells the checkout moment fits after its caption with 14 spaces. The sum's gap grows
    // to 12 doubled spaces: (6 + 6) × 2 + 12 × 2 = 48.
    QTest::newRow("80 mm") << int(PaperWidth::Roll80mm)
                           << QList<Expected>{
                                  {gap(8) + "星光桌球", true},
                                  {gap(20) + "结账小票"},
                                  {"台号：" + gap(37) + "3号台"},
                                  {"台名称：" + gap(36) + "大厅"},
                                  {"开时：" + gap(17) + "2026年12月14日14时30分5秒"},
                                  {"结账时间：" + gap(14) + "2026年12月14日16时0分5秒"},
                                  {QString(48, '-')},
                                  {"时长：" + gap(37) + "1.5时"},
                                  {"单价：" + gap(38) + "20元"},
                                  {"折率：" + gap(39) + "8折"},
                                  {"应付：" + gap(38) + "30元"},
                                  {"实付：" + gap(38) + "24元"},
                                  {"商品" + gap(40) + "数量"},
                                  {"可乐" + gap(43) + "2"},
                                  {"花生" + gap(43) + "1"},
                                  {"小计：" + gap(36) + "12.5元"},
                                  {QString(48, '-')},
                                  {"共付：" + gap(12) + "36.5元", true},
                                  {"付款：" + gap(38) + "50元"},
                                  {"找零：" + gap(36) + "13.5元"},
                                  {QString(48, '-')},
                                  {gap(20) + "谢谢惠顾"},
                              };
}

void TestReceiptEscpos::checkoutReceiptLineByLine() {
    QFETCH(int, paper);
    QFETCH(QList<Expected>, expected);
    const QByteArray bytes = escposReceipt(checkoutReceipt(checkoutInput()), profileFor(PaperWidth(paper)));
    compareLines(decodeEscpos(bytes), expected);
    // The Chinese reach the printer as GBK: 结账小票 is BD E1 D5 CB D0 A1 C6 B1.
    QVERIFY(bytes.contains(QByteArray::fromHex("bde1d5cbd0a1c6b1")));
}

// The sale has no room name, so the heading is the fixed name shown here. Its 7 cells doubled make
// 14, which leaves 9 cells on each side, and 4 doubled spaces come as near as whole spaces allow.
// Each figure ends where its header word ends: 可乐's 3 at cell 20 like 单价, its 2 at 26 like 数量, its
// 6 at 32 like 金额.
void TestReceiptEscpos::saleReceiptLineByLine() {
    const QByteArray bytes = escposReceipt(cashSaleReceipt(saleInput()), profileFor(PaperWidth::Roll58mm));
    compareLines(decodeEscpos(bytes), {
                                          {gap(4) + "Cuemora", true},
                                          {gap(12) + "销售小票"},
                                          {"时间：" + gap(4) + "2026年12月14日21时30分"},
                                          {QString(32, '-')},
                                          {"商品" + gap(12) + "单价  数量  金额"},
                                          {"可乐" + gap(15) + "3" + gap(5) + "2" + gap(5) + "6"},
                                          {"青岛啤酒" + gap(11) + "8" + gap(5) + "1" + gap(5) + "8"},
                                          {"花生" + gap(13) + "2.5" + gap(5) + "1" + gap(3) + "2.5"},
                                          {QString(32, '-')},
                                          {"合计：" + gap(4) + "16.5元", true},
                                          {"付款：" + gap(22) + "20元"},
                                          {"找零：" + gap(21) + "3.5元"},
                                          {QString(32, '-')},
                                          {gap(12) + "谢谢惠顾"},
                                      });
}

// Eight rows: checkout and sale, each on both rolls, each with and without the two-byte command.
void TestReceiptEscpos::receiptsFitTheRollAndLineUp_data() {
    QTest::addColumn<bool>("sale");
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("twoByteMode");
    for (const bool sale : {false, true}) {
        for (const PaperWidth paper : {PaperWidth::Roll58mm, PaperWidth::Roll80mm}) {
            for (const bool twoByte : {true, false}) {
                QTest::addRow("%s, %d columns, %s", sale ? "sale" : "checkout", paperCharacters(paper),
                              twoByte ? "FS &" : "Chinese mode already on")
                    << sale << int(paper) << twoByte;
            }
        }
    }
}

// Whatever the receipt and the roll: every line within the roll's width (a Chinese character two
// cells, a double-size one four), the figures of the goods ending in the same columns, the sum and
// the heading alone in double size, and the commands in their places.
void TestReceiptEscpos::receiptsFitTheRollAndLineUp() {
    QFETCH(bool, sale);
    QFETCH(int, paper);
    QFETCH(bool, twoByteMode);
    const int columns = paperCharacters(PaperWidth(paper));
    CashSaleReceiptInput saleIn = saleInput();
    // A long name mixing Chinese and Latin letters forces wrapping. The sale gains a fourth row of
    // goods, and the checkout gains two more names beside 可乐 and 花生, so both receipts have four
    // rows of goods.
    saleIn.lines.append({"进口精酿啤酒（大瓶装，冰镇）Pale Ale", "12.5", "10", "125"});
    CheckoutReceiptInput checkoutIn = checkoutInput();
    checkoutIn.goodsNames += "、Pepsi、果盘（大）";
    const Receipt receipt = sale ? cashSaleReceipt(saleIn) : checkoutReceipt(checkoutIn);
    const DecodedEscpos decoded = decodeEscpos(escposReceipt(receipt, profileFor(PaperWidth(paper), twoByteMode)));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));

    const QList<EscposItem> lines = decoded.lines();
    QVERIFY(lines.size() > 10);
    int large = 0;
    for (const EscposItem& line : lines) {
        // Each line must fit within the roll, and each carries the profile's two-byte mode.
        QVERIFY2(printedCells(line) <= columns, qPrintable(line.text));
        QCOMPARE(line.twoByte, twoByteMode);
        large += line.large ? 1 : 0;
    }
    // Exactly two double-size lines: the first line and the line of the sum.
    QCOMPARE(large, 2);
    QVERIFY(lines.first().large);
    const QString sumCaption = sale ? "合计：" : "共付：";
    const auto sum =
        std::find_if(lines.cbegin(), lines.cend(), [&](const EscposItem& l) { return l.text.startsWith(sumCaption); });
    QVERIFY(sum != lines.cend());
    QVERIFY(sum->large);

    // The rows of goods, from the header to the rule: each figure ends where its header ends.
    const QString header = "商品";
    // The last line starting with 商品 is taken as the header; its word ends give the cells where
    // each figure column must end.
    qsizetype at = -1;
    for (qsizetype k = 0; k < lines.size(); ++k)
        if (lines[k].text.startsWith(header))
            at = k;
    QVERIFY(at > 0);
    const QList<int> headerEnds = wordEnds(lines[at].text);
    const int figures = sale ? 3 : 1;
    QCOMPARE(headerEnds.size(), 1 + figures);
    int rows = 0;
    // The rows run until the rule, or on the checkout until the 小计 line that follows its goods.
    for (qsizetype k = at + 1; k < lines.size() && !lines[k].text.startsWith("-") && !lines[k].text.startsWith("小计");
         ++k) {
        const QList<int> ends = wordEnds(lines[k].text);
        if (ends.size() < figures)
            continue; // a long name on a line of its own above its figures
        QCOMPARE(ends.mid(ends.size() - figures), headerEnds.mid(1));
        ++rows;
    }
    QCOMPARE(rows, 4);

    // Reset first; GBK announced before the first line and taken back after the last; the feed and
    // the cut close the receipt. No kick: that is the payment's to ask for.
    QCOMPARE(decoded.items.first().kind, EscposItem::Kind::Init);
    // With two-byte mode on, one FS & and one FS . surround the lines and the Chinese size command
    // is sent; with it off, none of the three appears.
    QCOMPARE(decoded.commands(EscposItem::Kind::TwoByteOn).size(), twoByteMode ? 1 : 0);
    QCOMPARE(decoded.commands(EscposItem::Kind::TwoByteOff).size(), twoByteMode ? 1 : 0);
    QCOMPARE(decoded.commands(EscposItem::Kind::ChineseSize).isEmpty(), !twoByteMode);
    QCOMPARE(decoded.items.last().kind, EscposItem::Kind::Cut);
    QCOMPARE(decoded.items[decoded.items.size() - 2].kind, EscposItem::Kind::Feed);
    QVERIFY(decoded.commands(EscposItem::Kind::Kick).isEmpty());
}

void TestReceiptEscpos::aMemberStatementFitsTheRoll_data() {
    QTest::addColumn<int>("paper");
    QTest::newRow("58 mm") << int(PaperWidth::Roll58mm);
    QTest::newRow("80 mm") << int(PaperWidth::Roll80mm);
}

// A receipt of four wide columns (the moment, the kind, the amount, the balance): on 58 mm each
// row stacks its figures under the moment; whatever the roll, no line runs past it, and the balance
// is the one sum in double size.
void TestReceiptEscpos::aMemberStatementFitsTheRoll() {
    QFETCH(int, paper);
    Member member;
    member.card = "0001";
    member.name = "张三";
    // The member holds 117000 + 5000 = 122000 hundredths, so the balance line ends with 1220.00元.
    // That figure comes from the member, not from the rows' balances after each entry, which add
    // up to 101350.
    member.principal = 117000;
    member.bonus = 5000;
    const QList<MemberLedgerRow> rows{
        {.id = 1,
         .at = "2026-12-01T10:00:00",
         .kind = "topup",
         .principal = 100000,
         .bonus = 5000,
         .principalAfter = 100000,
         .bonusAfter = 5000},
        {.id = 2,
         .at = "2026-12-14T16:00:05",
         .kind = "spend",
         .principal = -3650,
         .bonus = 0,
         .principalAfter = 96350,
         .bonusAfter = 5000,
         .reference = "table:3:2026-12-14T14:30:05"},
    };
    const int columns = paperCharacters(PaperWidth(paper));
    const DecodedEscpos decoded = decodeEscpos(escposReceipt(
        memberStatement("星光桌球", member, rows, QDateTime(kDay, QTime(17, 0))), profileFor(PaperWidth(paper))));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    int large = 0;
    for (const EscposItem& line : decoded.lines()) {
        QVERIFY2(printedCells(line) <= columns, qPrintable(line.text));
        large += line.large ? 1 : 0;
    }
    // The heading and the balance are the only double-size lines.
    QCOMPARE(large, 2);
    const QList<EscposItem> lines = decoded.lines();
    const auto balance =
        std::find_if(lines.cbegin(), lines.cend(), [](const EscposItem& l) { return l.text.startsWith("余额："); });
    QVERIFY(balance != lines.cend());
    QVERIFY(balance->large);
    QVERIFY2(balance->text.endsWith("1220.00元"), qPrintable(balance->text));
}

void TestReceiptEscpos::drawerOpensForCashOnly_data() {
    QTest::addColumn<QList<PaymentPart>>("parts");
    QTest::addColumn<bool>("opens");
    const auto part = [](PayMethod method, Fen amount, Fen tendered = 0, Fen change = 0) {
        PaymentPart p;
        p.method = method;
        p.amount = amount;
        p.tendered = tendered;
        p.change = change;
        return p;
    };
    // The drawer opens when any part is cash with an amount other than zero, wherever that part
    // stands. Exact cash with nothing tendered opens it, and so does cash paid back as a negative
    // amount. A cash part of zero does not open it, and neither does a payment with no parts.
    QTest::newRow("现金") << QList<PaymentPart>{part(PayMethod::Cash, 3650, 5000, 1350)} << true;
    QTest::newRow("现金, exact, not counted") << QList<PaymentPart>{part(PayMethod::Cash, 3650)} << true;
    QTest::newRow("微信") << QList<PaymentPart>{part(PayMethod::WeChat, 3650)} << false;
    QTest::newRow("支付宝") << QList<PaymentPart>{part(PayMethod::Alipay, 3650)} << false;
    QTest::newRow("银行卡") << QList<PaymentPart>{part(PayMethod::BankCard, 3650)} << false;
    QTest::newRow("会员卡") << QList<PaymentPart>{part(PayMethod::MemberCard, 3650)} << false;
    QTest::newRow("挂账") << QList<PaymentPart>{part(PayMethod::Credit, 3650)} << false;
    QTest::newRow("代金券") << QList<PaymentPart>{part(PayMethod::Voucher, 3650)} << false;
    QTest::newRow("微信 and 会员卡") << QList<PaymentPart>{part(PayMethod::WeChat, 1000),
                                                           part(PayMethod::MemberCard, 2650)}
                                     << false;
    QTest::newRow("现金 and 微信") << QList<PaymentPart>{part(PayMethod::Cash, 650, 1000, 350),
                                                         part(PayMethod::WeChat, 3000)}
                                   << true;
    QTest::newRow("会员卡 then 现金") << QList<PaymentPart>{part(PayMethod::MemberCard, 3000),
                                                            part(PayMethod::Cash, 650)}
                                      << true;
    QTest::newRow("a bill of nothing, no cash handed") << QList<PaymentPart>{part(PayMethod::Cash, 0)} << false;
    QTest::newRow("cash paid back") << QList<PaymentPart>{part(PayMethod::Cash, -2000)} << true;
    QTest::newRow("no parts") << QList<PaymentPart>{} << false;
}

// The job a payment sends: its kick (when cash changed hands) before the receipt, once.
void TestReceiptEscpos::drawerOpensForCashOnly() {
    QFETCH(QList<PaymentPart>, parts);
    QFETCH(bool, opens);
    Payment payment;
    payment.parts = parts;
    QCOMPARE(paymentOpensDrawer(payment), opens);

    const PrinterProfile profile = profileFor(PaperWidth::Roll58mm);
    // The kick goes ahead of the receipt's bytes, so when it is sent it is the first item decoded.
    const QByteArray job = (paymentOpensDrawer(payment) ? drawerKick(profile) : QByteArray()) +
                           escposReceipt(checkoutReceipt(checkoutInput()), profile);
    const DecodedEscpos decoded = decodeEscpos(job);
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    const QList<EscposItem> kicks = decoded.commands(EscposItem::Kind::Kick);
    QCOMPARE(kicks.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(decoded.items.first().kind, EscposItem::Kind::Kick);
        // The default profile's kick is pin 0 with pulses of 50 and 100. By the halving shown in
        // drawerKickCarriesTheProfile, these are 100 and 200 ms.
        QCOMPARE(kicks.first().args, (QList<int>{0, 50, 100}));
    }
}

// The kick is ESC p (1B 70), a pin and two pulse bytes, each pulse counted in 2 ms steps: 60 ms is
// 30 = 1E and 240 ms is 120 = 78. A pin other than 0 or 1 becomes 0. Each pulse is held between 1
// and 255, so 0 ms gives 01, 5000 ms gives FF and −40 ms gives 01.
void TestReceiptEscpos::drawerKickCarriesTheProfile_data() {
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("onMs");
    QTest::addColumn<int>("offMs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pin 2, 100/200 ms") << 0 << 100 << 200 << QByteArray::fromHex("1b70003264");
    QTest::newRow("pin 5, 60/240 ms") << 1 << 60 << 240 << QByteArray::fromHex("1b70011e78");
    QTest::newRow("a pin of no drawer port is pin 2") << 7 << 100 << 200 << QByteArray::fromHex("1b70003264");
    QTest::newRow("pulses held within a byte") << 0 << 0 << 5000 << QByteArray::fromHex("1b700001ff");
    QTest::newRow("a negative pulse is the shortest") << 1 << -40 << 1 << QByteArray::fromHex("1b70010101");
}

void TestReceiptEscpos::drawerKickCarriesTheProfile() {
    QFETCH(int, pin);
    QFETCH(int, onMs);
    QFETCH(int, offMs);
    QFETCH(QByteArray, bytes);
    PrinterProfile profile;
    profile.drawerPin = pin;
    profile.drawerOnMs = onMs;
    profile.drawerOffMs = offMs;
    QCOMPARE(drawerKick(profile).toHex(), bytes.toHex());
}

// A small picture dot for dot: black where dark, white where light or transparent.
void TestReceiptEscpos::logoAsRasterDots() {
    // Ten dots across pad out to 2 bytes a row, so the raster is mode 0, 2 bytes a row, 2 rows.
    // Row 0 has dots 0 and 9 black: 80 40. Row 1 has only dot 8 black, with its light and
    // transparent dots left as paper: 00 80.
    QImage image(10, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(9, 0, qRgb(100, 100, 100)); // darker than half: black
    image.setPixel(1, 1, qRgb(200, 200, 200)); // lighter: white
    image.setPixel(2, 1, qRgba(0, 0, 0, 0));   // transparent: paper
    image.setPixel(8, 1, qRgb(0, 0, 0));
    const DecodedEscpos decoded = decodeEscpos(rasterLogo(image, 384));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    const QList<EscposItem> rasters = decoded.commands(EscposItem::Kind::Raster);
    QCOMPARE(rasters.size(), 1);
    QCOMPARE(rasters.first().args, (QList<int>{0, 2, 2}));
    QCOMPARE(rasters.first().bytes.toHex(), QByteArray("80400080"));
    // The logo is centred by Align 1 and ends with the alignment back at the left. A null image
    // yields no bytes.
    QCOMPARE(decoded.commands(EscposItem::Kind::Align).first().args, QList<int>{1});
    QCOMPARE(decoded.items.last().kind, EscposItem::Kind::Align);
    QCOMPARE(decoded.items.last().args, QList<int>{0});
    QVERIFY(rasterLogo(QImage(), 384).isEmpty());
}

// A picture wider than the roll is scaled down to its dots; a tall one goes in bands.
void TestReceiptEscpos::logoScaledToTheRollAndBanded() {
    // 1152 dots shrink to 384 on 58 mm (a third: 400 rows of 48 bytes) and to 576 on 80 mm (a
    // half: 600 rows of 72 bytes). A band holds at most 256 rows, so 400 rows go in 2 bands and
    // 600 in 3, every byte FF for an all-black picture.
    QImage image(1152, 1200, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const auto& [paper, rowBytes, rows] :
         {std::tuple{PaperWidth::Roll58mm, 48, 400}, {PaperWidth::Roll80mm, 72, 600}}) {
        const DecodedEscpos decoded = decodeEscpos(rasterLogo(image, paperDots(paper)));
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        const QList<EscposItem> bands = decoded.commands(EscposItem::Kind::Raster);
        int total = 0;
        for (const EscposItem& band : bands) {
            QCOMPARE(band.args[1], rowBytes);
            QVERIFY(band.args[2] <= 256);
            QCOMPARE(band.bytes, QByteArray(band.bytes.size(), char(0xFF)));
            total += band.args[2];
        }
        QCOMPARE(total, rows);
        QCOMPARE(bands.size(), (rows + 255) / 256);
    }
    // A picture far taller than wide heads the receipt in at most 1024 dots, its shape kept.
    QImage tall(100, 5000, QImage::Format_RGB32);
    tall.fill(Qt::black);
    int rowsOfTall = 0;
    // The 5000 rows are cut to 1024, and the width shrinks in the same ratio: 100 × 1024 / 5000 is
    // 20.48, so 20 dots, which pack into 3 bytes.
    for (const EscposItem& band : decodeEscpos(rasterLogo(tall, 576)).commands(EscposItem::Kind::Raster)) {
        QCOMPARE(band.args[1], 3); // 20 dots across
        rowsOfTall += band.args[2];
    }
    QCOMPARE(rowsOfTall, 1024);
    // A small picture is never blown up.
    QImage small(40, 8, QImage::Format_RGB32);
    small.fill(Qt::black);
    // 40 × 8 dots stay as they are: 5 bytes a row, 8 rows.
    QCOMPARE(decodeEscpos(rasterLogo(small, 576)).commands(EscposItem::Kind::Raster).first().args,
             (QList<int>{0, 5, 8}));
}

void TestReceiptEscpos::logoStandsAboveTheHeading() {
    QImage image(64, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    PrinterProfile profile = profileFor(PaperWidth::Roll58mm);
    // The logo's bytes are made once and kept in the profile; the receipt puts them after its
    // reset and before its first line.
    profile.logo = rasterLogo(image, paperDots(profile.paper));
    const DecodedEscpos decoded = decodeEscpos(escposReceipt(cashSaleReceipt(saleInput()), profile));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    const int raster = decoded.indexOf(EscposItem::Kind::Raster);
    QVERIFY(raster > decoded.indexOf(EscposItem::Kind::Init));
    QVERIFY(raster < decoded.indexOf(EscposItem::Kind::Line));
    // The lines print from the left again.
    for (const EscposItem& line : decoded.lines())
        QCOMPARE(line.align, 0);
}

// Texts typed by people (the room's name, goods) can hold any character: none reaches the printer
// as a command, and a character GBK has not prints as "?".
void TestReceiptEscpos::textsCannotSendCommands() {
    CashSaleReceiptInput input = saleInput();
    // The room's name holds a reset (ESC @), a cut (GS V), line breaks and a status query (DLE
    // EOT). A name of goods holds a drawer kick (ESC p) and a NUL, and 🍺 has no GBK form.
    input.roomName = QStringLiteral("星光\x1b@\x1d"
                                    "V\x01桌球\n\r\x10\x04\x04");
    input.lines = {{QStringLiteral("可乐\x1b"
                                   "p\x00\x32\x64")
                        .append(QChar(0)),
                    "3", "1", "3"},
                   {QStringLiteral("啤酒🍺"), "8", "1", "8"}};
    const DecodedEscpos decoded = decodeEscpos(escposReceipt(cashSaleReceipt(input), profileFor(PaperWidth::Roll58mm)));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    // There is one reset and one cut, those of the receipt itself, and no kick or status query:
    // the control bytes in the texts became no command.
    QCOMPARE(decoded.commands(EscposItem::Kind::Init).size(), 1);
    QVERIFY(decoded.commands(EscposItem::Kind::Kick).isEmpty());
    QCOMPARE(decoded.commands(EscposItem::Kind::Cut).size(), 1);
    QVERIFY(decoded.commands(EscposItem::Kind::PaperQuestion).isEmpty());
    const QStringList texts = decoded.texts();
    QVERIFY(texts.first().contains("星光"));
    // The line break in the room's name may carry 桌球 to the next text, so either place is
    // accepted.
    QVERIFY(texts.first().contains("桌球") || texts[1].contains("桌球"));
    QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return t.startsWith("啤酒?"); }));
    for (const EscposItem& line : decoded.lines())
        QVERIFY2(printedCells(line) <= 32, qPrintable(line.text));
}

void TestReceiptEscpos::cutAndFeedFollowTheProfile_data() {
    QTest::addColumn<bool>("cutter");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("feed");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QList<int>>("cut");
    // A partial cut is argument 1 and a full cut 0. Without a cutter no cut is sent, yet the feed
    // still is.
    QTest::newRow("partial cut") << true << true << 4 << int(PaperWidth::Roll80mm) << QList<int>{1};
    QTest::newRow("full cut") << true << false << 6 << int(PaperWidth::Roll80mm) << QList<int>{0};
    QTest::newRow("no cutter: fed past the tear bar")
        << false << true << 5 << int(PaperWidth::Roll58mm) << QList<int>{};
    // A4 is printed as an 80 mm roll.
    QTest::newRow("A4 is no roll: 80 mm") << true << true << 4 << int(PaperWidth::A4) << QList<int>{1};
}

void TestReceiptEscpos::cutAndFeedFollowTheProfile() {
    QFETCH(bool, cutter);
    QFETCH(bool, partial);
    QFETCH(int, feed);
    QFETCH(int, paper);
    QFETCH(QList<int>, cut);
    PrinterProfile profile = profileFor(PaperWidth(paper));
    profile.cutter = cutter;
    profile.partialCut = partial;
    profile.feedBeforeCut = feed;
    const DecodedEscpos decoded = decodeEscpos(escposReceipt(cashSaleReceipt(saleInput()), profile));
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    const QList<EscposItem> cuts = decoded.commands(EscposItem::Kind::Cut);
    QCOMPARE(cuts.size(), cut.isEmpty() ? 0 : 1);
    if (!cut.isEmpty())
        QCOMPARE(cuts.first().args, cut);
    const QList<EscposItem> feeds = decoded.commands(EscposItem::Kind::Feed);
    QCOMPARE(feeds.size(), 1);
    QCOMPARE(feeds.first().args, QList<int>{feed});
    // The sale's fourth line is its first rule, so its length shows the columns used: 32 on 58 mm
    // and 48 otherwise, A4 included.
    const int width = paper == int(PaperWidth::Roll58mm) ? 32 : 48;
    QCOMPARE(decoded.lines()[3].text, QString(width, '-'));
}

QTEST_GUILESS_MAIN(TestReceiptEscpos)
#include "test_receipt_escpos.moc"
