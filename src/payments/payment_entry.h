#pragma once

#include "payments/member.h"
#include "payments/money.h"
#include "payments/payment.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cuemora {

// What the payment boxes of a checkout or a cash sale hold, as texts. The cash box is the "付款："
// the window always had: what the guest handed over. Each other method has a box for the amount it
// pays; cash pays what they leave of the bill. With every other box empty the payment is cash alone,
// exactly as it always was.
struct PaymentTexts {
    QString cashTendered{}; // "付款：": the cash handed over (empty: exactly the cash part)
    QString wechat{};
    QString alipay{};
    QString bankCard{};
    QString memberCard{}; // the amount the member's card pays
    QString voucher{};    // the amount the voucher pays
    QString credit{};     // the amount signed for
    QString voucherCode{};
    QString voucherFace{}; // empty: the voucher is worth what it pays
    QString signer{};      // the name that signs for 挂账
    QString card{};        // the member's card number, for a member card or the member's price

    // True when only cash pays and no member is named: the payment the window always took.
    bool cashOnly() const;
};

// The parts of a payment of `total` fen, or why the texts cannot make one (in the operator's words).
struct PaymentPlan {
    QList<PaymentPart> parts;
    QString refusal;
    Fen cashPart = 0; // what cash pays of the bill
    Fen change = 0;   // what goes back to the guest
};

// Cash pays the bill less every other method's amount; it must not come out below 0 (the other
// methods paying more than the bill is refused), and the cash handed over, when typed, must cover
// the cash part. A method left empty pays nothing; a typed amount that is no number, or 0 or less, is
// refused rather than read as 0.
PaymentPlan planPayment(const PaymentTexts& texts, Fen total);

// What the methods other than cash pay of a bill while it is being split, as the boxes read now:
// each box's amount in fen, what reads as nothing or below 0 as 0. The live figure of what the
// cash has left to pay; planPayment is what judges the boxes.
Fen otherMethodsPay(const PaymentTexts& texts);

// The member's price of a table's bill: the time charge (after the table's 折率) at the level's rate
// on time, the goods at its rate on goods, each to the fen. The member rate applies on top of the
// table's 折率: the 折率 is the room's price of that table at that time, the member rate the guest's
// own; either alone would let a member pay more on a discounted table than a guest without a card.
Fen memberTablePrice(Fen timeCharge, Fen goods, const std::optional<MemberLevel>& level);

// The bill a member pays at a checkout whose bill is `normalTotal` for a guest without a card (after
// the price rules, their rounding and the table's 折率, or as the operator lowered it). The member's
// rates apply once, to the time charge and the goods before the rules' rounding of the whole, each
// rounded to the fen (memberTablePrice); the rules' rounding is not applied again afterwards. A
// member never pays more than `normalTotal`: without a level, or at the full rates, the bill is
// exactly `normalTotal`, and a member's price that the rules' rounding of the normal bill undercuts
// (a bill rounded down to the 元) gives way to it.
Fen memberBill(Fen timeCharge, Fen goods, Fen normalTotal, const std::optional<MemberLevel>& level);
// The same from the texts of the checkout ("实付：" and the goods' "小计："), which the price rules
// and the table's 折率 leave with more decimals than the fen: each is taken at the member's rate as
// it stands and rounded once, to the fen (165.4835 at 8 is 132.39, not the 132.38 of 165.48 at 8).
Fen memberBill(const QString& timeCharge, const QString& goods, Fen normalTotal,
               const std::optional<MemberLevel>& level);

// "张三（金卡）余额 1200.00 元" as the checkout shows the member found.
QString memberLine(const Member& member, const std::optional<MemberLevel>& level);

// The receipt's lines of a payment beyond cash alone: each method but cash with its amount, and for a
// member's card the member, what the card paid and the balance left (`member` as it is after the
// payment). Empty for cash alone.
QList<QPair<QString, QString>> receiptPaymentFields(const Payment& payment, const std::optional<Member>& member);

// A top-up as the member page's boxes give it: the money paid in and the bonus given with it.
struct TopUpAmounts {
    Fen principal = 0;
    Fen bonus = 0;
    QString refusal; // why the texts make no top-up, in the operator's words
};

// "1000" in the amount box with "200" (or nothing) in the bonus box; or the room's offer as it is
// said at the counter, "充1000送200", in the amount box alone. The amount must be more than 0, the
// bonus 0 or more; a text that is no number is refused rather than read as 0.
TopUpAmounts readTopUp(const QString& amount, const QString& bonus);

// The principal a refund box asks for, or a refusal: a number more than 0.
TopUpAmounts readRefund(const QString& amount);

// A rate box of a member level ("8.5", 10 the full price): more than 0, at most 10.
std::optional<double> readRate(const QString& text);

// A payment as the intent record keeps it until the database has it: every field, amounts in fen.
QJsonObject paymentToJson(const Payment& payment);
// The payment paymentToJson wrote; nothing for an object that is no payment (no session key, a
// method unknown, an amount that is no whole number of fen).
std::optional<Payment> paymentFromJson(const QJsonObject& object);

} // namespace cuemora
