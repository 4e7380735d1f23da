#pragma once

#include "common/asking.h"
#include "common/messages.h"
#include "tables/table_lists.h"
#include "tables/table_register.h"
#include "takings/takings_book.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cuemora {

// One piece of the time charge under price rules, as the checkout window lists it.
struct ChargePieceTexts {
    QString from; // "18:00", or "12月14日 01:00" on a later day than the start
    QString to;
    QString minutes; // whole minutes
    QString price;   // "30元/时", "包夜80元", "套餐50元"
    QString amount;  // 元, 13 digits
    bool operator==(const ChargePieceTexts&) const = default;
};

// The boxes of the checkout window for one table, as texts.
struct CheckoutTexts {
    QString tableNumber;   // the label in front of " 号台收费"
    QString start;         // "开时："
    QString hours;         // "时长：": seconds used / 3600
    QString rate;          // "折率："
    QString price;         // "单价："
    QString goods;         // "小计：": goods on the table's account
    QString due;           // "应付：": hours x price
    QString afterDiscount; // "实付：": due x rate / 10
    QString total;         // "共付：": after discount + goods
    // Under price rules: the pieces of the time charge, and what else shaped it (the free minutes,
    // the minimum, the rounding), one line each. A table with no rule has no pieces, and notes only
    // of its pauses.
    QList<ChargePieceTexts> pieces{};
    QStringList notes{};
};

// The charge of table n. Each box is computed from the text of the box before it, so every step
// works on the 13-digit text the operator sees, and no amount is rounded to whole units.
CheckoutTexts FillCheckout(const TableRegister& tables, int n);

// The session a checkout window was filled for, kept as values by the window: the table, and
// what the charge of the fill was taken from. "结账" compares it with the register as it stands.
struct CheckoutSession {
    int table = 0;
    QString start;      // "开始时间": the guests' session, from its opening
    qint64 seconds = 0; // "使用时长" at the fill: a session only counts on
    QString price;      // "单价/h"
    QString rate;       // "折率"
    QString goodsNames; // "记录商品名称"
    QString goodsTotal; // "记录总价"
};

// Table n's session as it stands now.
CheckoutSession checkoutSession(const TableRegister& tables, int n);

// Why table n cannot be charged by its own hourly price and discount rate (a register file written
// by hand or by an older program may hold any text there), naming the table and the value; the
// empty text when it can.
QString chargeRefusal(const TableRegister& tables, int n);

// What a press of "开始结账" leads to, for the window to carry out.
struct CheckoutStart {
    int table = 0;          // the table to check out, 0 after a message
    bool clearList = false; // the list of tables in use is to be emptied
};

// "开始结账": the table picked from the list of tables in use (chosen = its number, -1 when none).
// The list is a snapshot of the moment it dropped down: a table checked out since (by its number,
// say) or gone with "重设" is refused, so that it is never charged twice nor a row of nothing. So is
// a table whose price or rate cannot be charged (chargeRefusal).
CheckoutStart StartCheckout(const TableRegister& tables, TableType type, int chosen, MessageService& messages);

// "输号结账": the table the typed number names; 0 after a message when it names none, so that a
// checkout never acts on the header row or on a row that does not exist, and likewise when the
// table is free (a mistyped number would record a bill of nothing and hand the guest's money back
// while the real table runs on) or cannot be charged (chargeRefusal).
int CheckoutByNumber(const TableRegister& tables, const QString& typed, MessageService& messages);

// "找零：" for a payment against the total.
QString ChangeText(const QString& payment, const QString& total);

// The question "结账" asks.
QString checkoutQuestion();
// The Yes/No box of "结账" (Yes by default).
Message checkoutConfirmation();

// What the checkout window holds when "结账" is pressed. The takings row is made of the first
// three; the others are the rest of the bill, for the operations log, and may be left out.
struct ConfirmInput {
    QString tableNumber;
    QString hours;
    QString total;
    QString afterDiscount{}; // "实付：", the time charge
    QString goods{};         // "小计："
    QString payment{};       // "付款："
    QString change{};        // "找零："
    // The session the window was filled for; without one, only the table's use and its charge are
    // checked (see CheckCheckoutStillCurrent).
    std::optional<CheckoutSession> session{};
    // "共付：" as the window computed it when it was filled, before any edit by hand; empty when
    // not known. A total typed below it is a discount.
    QString computedTotal{};
};

// The discount of a "共付：" lowered by hand below the computed total, as a text of money ("5",
// "2.5"); the empty text when the total was not lowered or the computed one is not known.
QString loweredTotalDiscount(const ConfirmInput& input);

// How a "结账" ended.
enum class CheckoutResult {
    Recorded,       // Yes: the takings row is recorded and the table freed
    Declined,       // No (or the question closed): nothing recorded, the table runs on
    Gone,           // the session is over (checked out, moved, opened afresh): refused, nothing recorded
    Refused,        // the table's price or rate cannot be charged: refused, nothing recorded
    Changed,        // the charge changed since the fill (goods charged to the table): fill again, ask again
    PaymentRefused, // how the bill was to be paid could not be recorded (told): nothing recorded
};

struct CheckoutOutcome {
    CheckoutResult result = CheckoutResult::Declined;
    DeskNeed need{}; // Declined for now: the operator's Yes or the owner is to be asked first
    explicit operator bool() const { return result == CheckoutResult::Recorded; }
};

// The checks of "结账" after the Yes, before anything is written: the first that fails is told and
// returned, nothing when the bill may be recorded. In order:
// - Gone: table N is no longer in use by the session of the fill: it is free, or in use since
//   another start, or its seconds count from fewer than the fill's (opened afresh). Without a
//   session: table N is no table in use.
// - Refused: its price or rate cannot be charged (chargeRefusal).
// - Changed: its goods, price or rate are no longer those of the fill. The seconds that ran on
//   since the fill are no change: the charge is taken at the fill.
std::optional<CheckoutResult> CheckCheckoutStillCurrent(const TableRegister& tables, const ConfirmInput& input,
                                                        MessageService& messages);

// "结账": without the operator's Yes (`answers.confirmed`) returns the question as its need and
// does nothing; with it runs CheckCheckoutStillCurrent; when the bill may be recorded, records
// the takings row "N号台收费" | hours | total of today and frees table N. Whatever the result the
// caller refreshes the pictures; the window hides unless the charge changed (then it fills again).
// `beforeSave` is handed to the takings' save: where the room notes the checkout before its row
// reaches the file. `beforeRecording`, when given, runs after those checks and before anything is
// written (the room records how the bill was paid there); when it returns false nothing is recorded,
// the table stays in use and the result is PaymentRefused.
CheckoutOutcome recordCheckout(TableRegister& tables, TakingsBook& takings, const ConfirmInput& input,
                               MessageService& messages, const DeskAnswers& answers,
                               const TakingsBook::BeforeSave& beforeSave = {},
                               const std::function<bool()>& beforeRecording = {});

// The takings row of a checkout: "N号台收费" | hours | total.
TakingsRow checkoutTakingsRow(const ConfirmInput& input);

// Frees table n: its use columns emptied and its box unticked.
void FreeTable(TableRegister& tables, qint64 n);

} // namespace cuemora
