/*
 * Carries a table's checkout from the register to the takings. FillCheckout and checkoutSession
 * read the same register columns. The session taken at the fill is what CheckCheckoutStillCurrent
 * later compares with the register as it stands. StartCheckout and CheckoutByNumber pick the table
 * and refuse free, vanished or uncharged ones. recordCheckout keeps the order: the operator's Yes,
 * the staleness checks, beforeRecording, the takings row, then FreeTable. Amounts pass as texts,
 * each box computed from the text of the one before.
 */
#include "checkout/checkout.h"

#include "checkout/tariff_checkout.h"
#include "common/amounts.h"
#include "common/decimal_difference.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "tables/table_choice.h"
#include "tables/table_opening.h"

namespace cuemora {

CheckoutTexts FillCheckout(const TableRegister& tables, int n) {
    // A table under price rules or on prepaid time is charged by its pieces; every other table as
    // always, from the texts of the boxes alone.
    if (usesPriceRules(tables, n))
        return FillPricedCheckout(tables, n);
    const GridStore& grid = tables.grid();
    CheckoutTexts t;
    t.start = grid.cellText(n, RegisterColumn::Start);
    // Seconds become hours here, e.g. 5400 seconds give "1.5".
    t.hours = realToText(grid.cellNumber(n, RegisterColumn::Seconds) / 3600.0);
    t.rate = grid.cellText(n, RegisterColumn::Rate);
    t.price = grid.cellText(n, RegisterColumn::Price);
    t.goods = grid.cellText(n, RegisterColumn::GoodsTotal);
    // Worked through: hours "1.5" and price "30" give due "45"; rate "8" gives 45 × 8 / 10 = "36";
    // goods "12" give total "48". The rate is counted out of 10.
    t.due = realToText(textToNumber(t.hours) * textToNumber(t.price));
    t.afterDiscount = realToText(textToNumber(t.due) * textToNumber(t.rate) / 10.0);
    t.total = realToText(textToNumber(t.afterDiscount) + textToNumber(t.goods));
    t.tableNumber = integerToText(n);
    t.notes = pauseNotes(tables, n); // the boxes are the same with or without pauses
    return t;
}

namespace {

// "第3台（3号大厅）", as the messages of a checkout name a table.
QString tableText(const TableRegister& tables, int n) {
    return QStringLiteral("第%1台（%2）").arg(QString::number(n), tables.name(n));
}

} // namespace

CheckoutSession checkoutSession(const TableRegister& tables, int n) {
    const GridStore& grid = tables.grid();
    CheckoutSession session;
    session.table = n;
    session.start = grid.cellText(n, RegisterColumn::Start);
    // Seconds are kept whole, so the later comparison with the register is made on the same
    // truncated value.
    session.seconds = truncateToWhole(grid.cellNumber(n, RegisterColumn::Seconds));
    session.price = grid.cellText(n, RegisterColumn::Price);
    session.rate = grid.cellText(n, RegisterColumn::Rate);
    session.goodsNames = grid.cellText(n, RegisterColumn::GoodsNames);
    session.goodsTotal = grid.cellText(n, RegisterColumn::GoodsTotal);
    return session;
}

QString chargeRefusal(const TableRegister& tables, int n) {
    const GridStore& grid = tables.grid();
    const struct {
        int column;
        AmountKind kind;
        const char16_t* box;
    } charged[] = {{RegisterColumn::Price, AmountKind::Price, u"单价/h"},
                   {RegisterColumn::Rate, AmountKind::Rate, u"折率"}};
    // Price is checked before rate and the first bad one is returned, so a table with both
    // unreadable names only its price.
    for (const auto& [column, kind, box] : charged) {
        const QString text = grid.cellText(n, column);
        if (amountValue(kind, text))
            continue;
        return QStringLiteral("%1的%2“%3”不对（%2要是%4），不能结账。请登陆后在台的表格里改正%2，再结账。")
            .arg(tableText(tables, n), QString::fromUtf16(box), quotedInMessage(text), amountRange(kind));
    }
    return QString();
}

CheckoutStart StartCheckout(const TableRegister& tables, TableType type, int chosen, MessageService& messages) {
    // No choice returns table 0 with the list kept. The refusals below also clear the list, whose
    // snapshot no longer matches the register.
    if (!ChoicesMade(type, {{chosen >= 1, QStringLiteral("请选择要结账的台号")}}, messages))
        return {};
    if (!StillInRegister(tables, chosen, QStringLiteral("使用中的台"), messages))
        return {0, true};
    if (!tables.isInUse(chosen)) {
        messages.inform(QStringLiteral("“%1”已经没有在使用，不能结账，请重新选择使用中的台")
                            .arg(quotedInMessage(tables.name(chosen))));
        return {0, true};
    }
    if (const QString refusal = chargeRefusal(tables, chosen); !refusal.isEmpty()) {
        messages.inform(refusal);
        return {0, true};
    }
    return {chosen, true};
}

int CheckoutByNumber(const TableRegister& tables, const QString& typed, MessageService& messages) {
    if (typed.isEmpty()) {
        messages.inform(QStringLiteral("请输入序号"));
        return 0;
    }
    // A result of 0 is taken as naming no table, which keeps the header row and missing rows out
    // of a checkout.
    const int n = typedTableNumber(tables, typed);
    if (n == 0) {
        messages.inform(noSuchTableMessage(typed));
        return 0;
    }
    if (!tables.isInUse(n)) {
        messages.inform(QStringLiteral("%1没有在使用，不能结账。请输入使用中的台的序号").arg(tableText(tables, n)));
        return 0;
    }
    if (const QString refusal = chargeRefusal(tables, n); !refusal.isEmpty()) {
        messages.inform(refusal);
        return 0;
    }
    return n;
}

QString ChangeText(const QString& payment, const QString& total) {
    return realToText(decimalDifference(textToNumber(payment), textToNumber(total)));
}

QString checkoutQuestion() {
    return QStringLiteral("   是否结账？\r\n按 “ 是 ” 钮,关闭程序？。");
}

Message checkoutConfirmation() {
    Message question{checkoutQuestion(), MessageButtons::YesNo, MessageIcon::Information};
    question.defaultButton = MessageButton::Yes;
    return question;
}

void FreeTable(TableRegister& tables, qint64 n) {
    if (!tables.isTable(n))
        return;
    // isTable was checked first, so the narrowing cast only sees a valid table row.
    const int row = static_cast<int>(n);
    GridStore& grid = tables.grid();
    for (int c :
         {RegisterColumn::Start, RegisterColumn::Seconds, RegisterColumn::GoodsNames, RegisterColumn::GoodsTotal})
        grid.setCell(row, c, QString());
    grid.setChecked(row, RegisterColumn::InUse, false);
}

std::optional<CheckoutResult> CheckCheckoutStillCurrent(const TableRegister& tables, const ConfirmInput& input,
                                                        MessageService& messages) {
    // With a session the table comes from the fill, not from the box. Otherwise the box's number
    // is truncated to a whole table number.
    const qint64 number = input.session ? input.session->table : truncateToWhole(textToNumber(input.tableNumber));
    // A number that names no table becomes 0, which the check below treats as gone. The message
    // still quotes the number as read.
    const int n = tables.isTable(number) ? static_cast<int>(number) : 0;
    const CheckoutSession now = n > 0 ? checkoutSession(tables, n) : CheckoutSession{};
    // The guests of the fill are gone from the table: checked out, moved with "换台", or the table
    // opened afresh (a new start, or seconds that count from fewer). Their bill is no longer this
    // table's: recording it would free a table in use by others, or charge a session twice.
    const bool gone = n == 0 || !tables.isInUse(n) ||
                      (input.session && (now.start != input.session->start || now.seconds < input.session->seconds));
    if (gone) {
        messages.inform(QStringLiteral("第%1台已经换台或结账了，请重新选择").arg(QString::number(number)));
        return CheckoutResult::Gone;
    }
    if (const QString refusal = chargeRefusal(tables, n); !refusal.isEmpty()) {
        messages.inform(refusal);
        return CheckoutResult::Refused;
    }
    // Without a session there is nothing to compare goods, price or rate with, so the bill may be
    // recorded as it is.
    if (!input.session)
        return std::nullopt;
    const CheckoutSession& filled = *input.session;
    // Goods are compared before price and rate, so a bill where both changed gets the goods
    // message only.
    if (now.goodsNames != filled.goodsNames || now.goodsTotal != filled.goodsTotal) {
        messages.inform(QStringLiteral("打开结账窗口以后，%1又记了商品。共付已经按现在的商品重新计算，请核对后再结账。")
                            .arg(tableText(tables, n)));
        return CheckoutResult::Changed;
    }
    if (now.price != filled.price || now.rate != filled.rate) {
        messages.inform(QStringLiteral("打开结账窗口以后，%1的单价或折率改过了。共付已经重新计算，请核对后再结账。")
                            .arg(tableText(tables, n)));
        return CheckoutResult::Changed;
    }
    return std::nullopt;
}

TakingsRow checkoutTakingsRow(const ConfirmInput& input) {
    return {input.tableNumber + QStringLiteral("号台收费"), input.hours, input.total};
}

CheckoutOutcome recordCheckout(TableRegister& tables, TakingsBook& takings, const ConfirmInput& input,
                               MessageService& messages, const DeskAnswers& answers,
                               const TakingsBook::BeforeSave& beforeSave,
                               const std::function<bool()>& beforeRecording) {
    // The question comes back as the need, so the caller asks it and calls again with the answer.
    // Nothing is checked or written before the Yes.
    if (!answers.confirmed)
        return {CheckoutResult::Declined, DeskNeed::confirmation(checkoutConfirmation())};
    // Nothing is written for a bill whose table has moved on since the window was filled.
    if (const std::optional<CheckoutResult> stale = CheckCheckoutStillCurrent(tables, input, messages))
        return {*stale};
    // This runs only after the checks, so no payment is noted for a stale or refused bill. A false
    // return leaves the table in use.
    if (beforeRecording && !beforeRecording())
        return {CheckoutResult::PaymentRefused};
    takings.AddTakingsRows({checkoutTakingsRow(input)}, messages, beforeSave);
    // The row is added before the table is freed. The table is found from the tableNumber text, as
    // the takings row names it.
    FreeTable(tables, truncateToWhole(textToNumber(input.tableNumber)));
    return {CheckoutResult::Recorded};
}

} // namespace cuemora

namespace cuemora {

QString loweredTotalDiscount(const ConfirmInput& input) {
    if (input.computedTotal.isEmpty())
        return {};
    const double computed = textToNumber(input.computedTotal);
    const double charged = textToNumber(input.total);
    // Only a lowered total counts. Computed "50" with total "45" gives "5", while a total of "50"
    // or "55" gives the empty text.
    if (!(charged < computed))
        return {};
    // The difference of the two texts as the operator saw them, by the rule every amount follows,
    // without the noise of binary fractions (the owner is asked for 6.2, never 6.199999999997).
    return realToText(decimalDifference(computed, charged));
}

} // namespace cuemora
