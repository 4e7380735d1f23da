#pragma once

#include "grid/grid_store.h"
#include "payments/member.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace cuemora {

// What a receipt, or the printed close of a day, says: lines of a few kinds that a printer lays
// out at the width of its paper. The texts are those the windows showed, with the units their
// labels carry; nothing here is computed anew.
enum class ReceiptLineKind {
    Heading, // the room's name: centred, large
    Centred, // a title under the heading, or the closing words
    Text,    // a sentence, wrapped at the paper's width
    Field,   // a caption on the left ("共付："), its value on the right ("36.5元")
    Columns, // a row of goods: the name on the left, then figures right-aligned in columns
    Rule,    // a dashed line across the paper
};

struct ReceiptLine {
    ReceiptLineKind kind = ReceiptLineKind::Text;
    QString text{};          // Heading, Centred, Text: the text; Field: the caption
    QString value{};         // Field: the value with its unit
    QStringList columns{};   // Columns: the name, then the figures
    bool emphasised = false; // the sum that was paid: printed bold
};

struct Receipt {
    QList<ReceiptLine> lines;
};

// The widths the room prints at.
enum class PaperWidth { Roll58mm, Roll80mm, A4 };

// The characters a line of the paper holds: 32 on a 58 mm roll and 48 on an 80 mm roll (the
// printers' 12-dot font), 72 on an A4 page in a 10-point font.
int paperCharacters(PaperWidth paper);

// The cells a text takes in a monospaced font: an ASCII character one, a combining mark none,
// every other character two, as Chinese and full-width characters print on the room's roll
// printers (a character that is in truth narrower only leaves some room).
int textCells(const QString& text);

struct LaidOutLine {
    // Heading: printed in a font twice as wide and high, as roll printers print a title, so its
    // text holds at most half the paper's characters. Emphasised: printed bold.
    enum class Style { Normal, Heading, Emphasised };
    QString text; // never wider than the paper, never holding a line break
    Style style = Style::Normal;
};

// The receipt as lines of text for a paper `characters` cells wide (at least 16), to be printed in
// a monospaced font: long texts wrap, values stand right-aligned, and a row of goods whose name
// does not fit beside its figures puts the name on a line of its own above them. Line breaks and
// other control characters in the texts print as blanks; invisible format characters are left out.
// With `emphasisDoubleSize` the emphasised lines (the sum that was paid) are laid out at half the
// width, for a printer that prints them twice as wide and high as a roll printer prints its totals.
QList<LaidOutLine> layOutReceipt(const Receipt& receipt, int characters, bool emphasisDoubleSize = false);
// The same as plain text, one line each: a preview, a test, a printer that takes text.
QStringList receiptTextLines(const Receipt& receipt, int characters);

// The room's name as the receipts print it when none is set.
QString defaultRoomName();

// Puts a receipt together line by line, so that every receipt of the room reads alike.
class ReceiptBuilder {
public:
    void heading(const QString& words);
    // The room's name as heading; an empty name gives defaultRoomName().
    void roomHeading(const QString& roomName);
    void centred(const QString& words);
    void text(const QString& words);
    void field(const QString& caption, const QString& value, bool emphasised = false);
    void columns(const QStringList& columns);
    void rule();
    // A field of a date and time by the program's date-time rule; nothing for an invalid moment.
    void moment(const QString& caption, const QDateTime& when);
    Receipt take() { return std::move(m_receipt); }

private:
    void add(ReceiptLine line);
    Receipt m_receipt;
};

// The checkout window's texts at the moment "结账" was confirmed.
struct CheckoutReceiptInput {
    QString roomName;      // the setting; empty gives defaultRoomName()
    QDateTime checkedOut;  // when the checkout was confirmed
    QString tableNumber;   // the label in front of " 号台收费"
    QString tableName;     // the register's "台名称"
    QString start;         // "开时："
    QString hours;         // "时长："
    QString price;         // "单价："
    QString rate;          // "折率："
    QString due;           // "应付："
    QString afterDiscount; // "实付："
    QString goodsNames;    // the register's "记录商品名称": "、" before each name
    QString goods;         // "小计："
    QString total;         // "共付："
    QString payment;       // "付款：", printed as the number it reads as
    QString change;        // "找零：", likewise
    // Under price rules: the pieces of the time charge, each its from, to, minutes, price and
    // amount, and what else shaped the charge (free minutes, a minimum, rounding, pauses).
    QList<QStringList> pieces{};
    QStringList notes{};
    // How the bill was paid beyond cash, each a caption and its text ("微信：", "73.45元"; "会员：",
    // "张三"; "余额：", "1170元"), printed after the change. Empty for cash alone.
    QList<QPair<QString, QString>> paymentFields{};
};

Receipt checkoutReceipt(const CheckoutReceiptInput& input);

// One goods among those on a table's account, with how many times it was charged.
struct GoodsCount {
    QString name;
    int count = 0;
};

// The register's "记录商品名称" ("、可乐、花生、可乐") as the goods it names, each once with its count,
// in the order each was first charged: 可乐 2, 花生 1.
QList<GoodsCount> countGoodsNames(const QString& goodsNames);

// What "明细表" shows of a table (`table` names it, "第3台 丙厅"): each goods on its account with
// how many were charged, the first twenty of many, and their total as the register holds it.
QString goodsDetails(const QList<GoodsCount>& goods, const QString& total, const QString& table);

// One line of a cash sale: the sale list's "名称", "单价", "数量", "总价".
struct SaleReceiptLine {
    QString name;
    QString price;
    QString quantity;
    QString amount;
};

// The lines of the list of goods to sell, in the order the list shows them (newest first).
QList<SaleReceiptLine> saleReceiptLines(const GridStore& saleList);

// The lines as the receipt prints them: the goods picked more than once at the same price on one
// line, their quantities and amounts added, where each was first listed. The sale list and the
// takings keep one entry per pick.
QList<SaleReceiptLine> mergedSaleLines(const QList<SaleReceiptLine>& lines);

struct CashSaleReceiptInput {
    QString roomName; // empty gives defaultRoomName()
    QDateTime sold;
    QList<SaleReceiptLine> lines;
    QString total;   // "总共付款："; when empty, the sum of the line amounts
    QString payment; // "付款金额：", printed as the number it reads as
    QString change;  // "找    零：", likewise
    // How the sale was paid beyond cash alone (receiptPaymentFields): caption and text.
    QList<QPair<QString, QString>> paymentFields{};
};

Receipt cashSaleReceipt(const CashSaleReceiptInput& input);

// A member's statement on paper: the member, then each row of the ledger (when, what, the amount
// and the balance after it), then the balance, principal and bonus apart.
Receipt memberStatement(const QString& roomName, const Member& member, const QList<MemberLedgerRow>& rows,
                        const QDateTime& printed);

} // namespace cuemora
