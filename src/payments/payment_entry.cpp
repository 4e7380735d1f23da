/*
 * Turns the texts of a payment's boxes into the parts of a payment, prices a member's bill at the
 * level's rates, reads the top-up, refund and rate boxes, and writes a payment to JSON and back.
 * planPayment reads the non-cash boxes in a fixed order, trims a voucher that overpays, then gives
 * cash what is left and checks the cash handed over against it. Each reader stops at the first
 * text it cannot accept and returns its refusal, the other fields left at their defaults or partly
 * filled.
 */
#include "payments/payment_entry.h"

#include "common/amounts.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace cuemora {

namespace {

// Pairs a method with its box so one loop reads every non-cash box; the pointer refers into the
// PaymentTexts given to planPayment and is used only during that call.
struct AmountBox {
    PayMethod method;
    const QString* text;
};

} // namespace

// A typed card number alone makes the payment more than cash, even with every amount box empty.
bool PaymentTexts::cashOnly() const {
    for (const QString* box : {&wechat, &alipay, &bankCard, &memberCard, &voucher, &credit}) {
        if (!box->trimmed().isEmpty())
            return false;
    }
    return card.trimmed().isEmpty();
}

// Refuses nothing, unlike planPayment: each box is clamped to 0..kMostStoredFen, so a slip such as
// 1e16 cannot overflow the live sum; WeChat "30" and Alipay "-5" give 3000.
Fen otherMethodsPay(const PaymentTexts& texts) {
    Fen paid = 0;
    for (const QString* box :
         {&texts.wechat, &texts.alipay, &texts.bankCard, &texts.memberCard, &texts.voucher, &texts.credit})
        paid += std::clamp<Fen>(fenFromText(box->trimmed()), 0, kMostStoredFen);
    return paid;
}

PaymentPlan planPayment(const PaymentTexts& texts, Fen total) {
    PaymentPlan plan;
    const AmountBox boxes[] = {
        {PayMethod::WeChat, &texts.wechat},     {PayMethod::Alipay, &texts.alipay},
        {PayMethod::BankCard, &texts.bankCard}, {PayMethod::MemberCard, &texts.memberCard},
        {PayMethod::Voucher, &texts.voucher},   {PayMethod::Credit, &texts.credit},
    };
    Fen others = 0;
    QList<PaymentPart> otherParts;
    // The boxes are read in the table's order, so the refusal names the first bad box.
    for (const AmountBox& box : boxes) {
        const QString text = box.text->trimmed();
        if (text.isEmpty())
            continue;
        const Fen amount = fenFromText(text);
        // Checked before amountRefusal so that a non-number, 0 or a negative gets the message
        // asking for a number above 0; "0.004" rounds to 0 fen and is refused here.
        if (!readsAsNumber(text) || amount <= 0) {
            plan.refusal = QStringLiteral("%1的金额“%2”不对，请输入大于0的数")
                               .arg(payMethodName(box.method), quotedInMessage(text));
            return plan;
        }
        // An empty text from amountRefusal lets the box through; any other text is the refusal.
        plan.refusal = amountRefusal(AmountKind::Price, payMethodName(box.method) + QStringLiteral("的金额"), text);
        if (!plan.refusal.isEmpty())
            return plan;
        PaymentPart part;
        part.method = box.method;
        part.amount = amount;
        if (box.method == PayMethod::Voucher) {
            part.voucherCode = texts.voucherCode.trimmed();
            const QString face = texts.voucherFace.trimmed();
            if (!face.isEmpty()) {
                plan.refusal = amountRefusal(AmountKind::Price, QStringLiteral("代金券的面值"), face);
                if (!plan.refusal.isEmpty())
                    return plan;
            }
            part.voucherFace = face.isEmpty() ? amount : fenFromText(face);
        }
        if (box.method == PayMethod::Credit)
            part.signer = texts.signer.trimmed();
        others += amount;
        otherParts.append(part);
    }
    // A voucher is worth its face whatever the bill: one worth more than what the other methods left
    // pays only that, and the rest of its face is not given back (no change, never more recorded as
    // paid than the bill).
    for (PaymentPart& part : otherParts) {
        // The voucher box appears once, so at most one part is trimmed. E.g. total 10000, WeChat
        // 3000 and a voucher of 10000: others is 13000, the excess 3000, the voucher pays 7000,
        // and others becomes exactly the total.
        if (part.method != PayMethod::Voucher || others <= total)
            continue;
        const Fen excess = others - total;
        // An excess of the voucher's whole amount or more would leave it paying 0 or less, so it
        // stays as typed and the check after the loop refuses.
        if (excess >= part.amount)
            break; // the other methods alone pay more than the bill: refused below
        // Taken before the amount shrinks, so a voucher typed with no face keeps its full 10000 as
        // face while paying 7000.
        part.voucherFace = std::max(part.voucherFace, part.amount);
        part.amount -= excess;
        others = total;
    }
    if (others > total) {
        plan.refusal =
            QStringLiteral("其他方式付了 %1 元，比应收的 %2 元还多").arg(fenToFixedText(others), fenToFixedText(total));
        return plan;
    }
    // Never negative, as others is at most total here; 0 when the other methods pay the bill
    // exactly.
    plan.cashPart = total - others;
    const QString tenderedText = texts.cashTendered.trimmed();
    Fen tendered = 0;
    if (!tenderedText.isEmpty()) {
        plan.refusal = amountRefusal(AmountKind::Price, QStringLiteral("现金收款"), tenderedText);
        if (!plan.refusal.isEmpty())
            return plan;
        tendered = fenFromText(tenderedText);
        // A negative amount counts as nothing handed over, the same as an empty box.
        if (tendered < 0)
            tendered = 0;
    }
    // Cash is a part when it pays something; with nothing left for it, cash handed over is refused
    // rather than taken without a bill.
    if (plan.cashPart > 0 || otherParts.isEmpty()) {
        PaymentPart cash;
        cash.method = PayMethod::Cash;
        cash.amount = plan.cashPart;
        // With nothing handed over typed, the cash part is recorded with no tendered or change.
        if (tendered > 0) {
            if (tendered < plan.cashPart) {
                plan.refusal = QStringLiteral("现金收了 %1 元，不够付 %2 元")
                                   .arg(fenToFixedText(tendered), fenToFixedText(plan.cashPart));
                return plan;
            }
            cash.tendered = tendered;
            // E.g. a cash part of 3550 with 5000 handed over gives change 1450.
            cash.change = tendered - plan.cashPart;
            plan.change = cash.change;
        }
        plan.parts.append(cash);
    } else if (tendered > 0) {
        plan.refusal = QStringLiteral("其他方式已经付清，不用再收现金");
        return plan;
    }
    // The parts run cash first, then the other methods in the boxes' order.
    plan.parts += otherParts;
    return plan;
}

// Each half is rounded to the fen on its own: time 1005 and goods 1005 at 8.5 give 854 + 854 =
// 1708, where 2010 at 8.5 would give 1709.
Fen memberTablePrice(Fen timeCharge, Fen goods, const std::optional<MemberLevel>& level) {
    if (!level)
        return timeCharge + goods;
    return applyRate(timeCharge, level->timeRate) + applyRate(goods, level->goodsRate);
}

Fen memberBill(Fen timeCharge, Fen goods, Fen normalTotal, const std::optional<MemberLevel>& level) {
    // Full rates on both sides return the normal total untouched; a rate of 10 on one side only
    // still goes through the member's price and the min.
    if (!level || (level->timeRate >= 10.0 && level->goodsRate >= 10.0))
        return normalTotal;
    // E.g. a normal total of 16500 (rounded down to the 元) against a member's price of 16548 gives
    // 16500.
    return std::min(normalTotal, memberTablePrice(timeCharge, goods, level));
}

Fen memberBill(const QString& timeCharge, const QString& goods, Fen normalTotal,
               const std::optional<MemberLevel>& level) {
    if (!level || (level->timeRate >= 10.0 && level->goodsRate >= 10.0))
        return normalTotal;
    // Each text is rated and rounded once by applyRateToText, then the two are summed before the
    // same min as the Fen overload.
    return std::min(normalTotal,
                    applyRateToText(timeCharge, level->timeRate) + applyRateToText(goods, level->goodsRate));
}

QString memberLine(const Member& member, const std::optional<MemberLevel>& level) {
    const QString name = level ? QStringLiteral("%1（%2）").arg(member.name, level->name) : member.name;
    return QStringLiteral("%1 余额 %2 元").arg(name, fenToFixedText(member.balance()));
}

QList<QPair<QString, QString>> receiptPaymentFields(const Payment& payment, const std::optional<Member>& member) {
    QList<QPair<QString, QString>> fields;
    // A single cash part with a member named still gets its lines, so the member's balance is
    // printed.
    if (payment.parts.size() == 1 && payment.parts[0].method == PayMethod::Cash && payment.memberId == 0)
        return fields;
    const QString yuan = QStringLiteral("元");
    for (const PaymentPart& part : payment.parts) {
        // Cash's line gives only the amount it paid; what was handed over and the change are not
        // listed here.
        if (part.method == PayMethod::Cash) {
            fields.append({QStringLiteral("现金："), fenToText(part.amount) + yuan});
            continue;
        }
        QString text = fenToText(part.amount) + yuan;
        if (part.method == PayMethod::Voucher)
            text += QStringLiteral("（%1）").arg(part.voucherCode);
        if (part.method == PayMethod::Credit)
            text += QStringLiteral("（%1）").arg(part.signer);
        fields.append({payMethodName(part.method) + QStringLiteral("："), text});
    }
    // The member's lines depend only on `member` as passed, not on the payment's memberId.
    if (member) {
        fields.append({QStringLiteral("会员："), QStringLiteral("%1（%2）").arg(member->name, member->card)});
        fields.append({QStringLiteral("余额："), fenToText(member->balance()) + yuan});
    }
    return fields;
}

TopUpAmounts readTopUp(const QString& amountText, const QString& bonusText) {
    TopUpAmounts result;
    QString amount = amountText.trimmed();
    QString bonus = bonusText.trimmed();
    // "充1000送200": the offer as the room words it.
    static const QRegularExpression offer(QStringLiteral("^充\\s*([^送\\s]+)\\s*送\\s*(\\S+)$"));
    if (const QRegularExpressionMatch match = offer.match(amount); match.hasMatch()) {
        // A bonus box equal in fen to the offer's bonus passes ("200" and "200.00" both); a
        // different one is refused rather than one of the two being chosen.
        if (!bonus.isEmpty() && fenFromText(bonus) != fenFromText(match.captured(2))) {
            result.refusal =
                QStringLiteral("充值“%1”和赠送金额“%2”不一致").arg(quotedInMessage(amount), quotedInMessage(bonus));
            return result;
        }
        amount = match.captured(1);
        bonus = match.captured(2);
    } else if (amount.startsWith(QStringLiteral("充"))) {
        amount = amount.mid(1).trimmed();
    }
    if (!readsAsNumber(amount) || fenFromText(amount) <= 0) {
        // The refusal quotes the box as typed, not what is left after the offer was taken apart.
        result.refusal = QStringLiteral("充值金额“%1”不对，请输入大于0的数").arg(quotedInMessage(amountText.trimmed()));
        return result;
    }
    if (!bonus.isEmpty() && (!readsAsNumber(bonus) || fenFromText(bonus) < 0)) {
        result.refusal = QStringLiteral("赠送金额“%1”不对，请输入0或大于0的数").arg(quotedInMessage(bonus));
        return result;
    }
    // The till's bounds: a 1e16 top-up is a slip of the finger, never money taken.
    result.refusal = amountRefusal(AmountKind::Price, QStringLiteral("充值金额"), amount);
    if (result.refusal.isEmpty() && !bonus.isEmpty())
        result.refusal = amountRefusal(AmountKind::Price, QStringLiteral("赠送金额"), bonus);
    if (!result.refusal.isEmpty())
        return result;
    result.principal = fenFromText(amount);
    result.bonus = bonus.isEmpty() ? 0 : fenFromText(bonus);
    return result;
}

// The top-up's checks on the amount, with no offer form; the bonus stays 0.
TopUpAmounts readRefund(const QString& amountText) {
    TopUpAmounts result;
    const QString amount = amountText.trimmed();
    if (!readsAsNumber(amount) || fenFromText(amount) <= 0) {
        result.refusal = QStringLiteral("退款金额“%1”不对，请输入大于0的数").arg(quotedInMessage(amount));
        return result;
    }
    result.refusal = amountRefusal(AmountKind::Price, QStringLiteral("退款金额"), amount);
    if (!result.refusal.isEmpty())
        return result;
    result.principal = fenFromText(amount);
    return result;
}

std::optional<double> readRate(const QString& text) {
    const QString typed = text.trimmed();
    if (!readsAsNumber(typed))
        return std::nullopt;
    const double rate = textToNumber(typed);
    // The negated test also refuses NaN, which compares false with both bounds; "0" and "10.5" are
    // refused, "10" is taken.
    if (!(rate > 0.0 && rate <= 10.0))
        return std::nullopt;
    return rate;
}

namespace {

// Fen as JSON: a double holds every whole number of fen a bill can reach exactly; the text form
// keeps that true for any qint64 all the same.
QJsonValue fenValue(Fen fen) {
    return QString::number(fen);
}

bool fenOf(const QJsonValue& value, Fen* fen) {
    bool ok = false;
    *fen = value.toString().toLongLong(&ok);
    return ok;
}

QString timeValue(const QDateTime& at) {
    // An invalid time is written as an empty string, which QDateTime::fromString reads back as
    // invalid.
    return at.isValid() ? at.toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QJsonObject paymentToJson(const Payment& payment) {
    QJsonArray parts;
    for (const PaymentPart& part : payment.parts)
        parts.append(QJsonObject{{QStringLiteral("method"), payMethodCode(part.method)},
                                 {QStringLiteral("amount"), fenValue(part.amount)},
                                 {QStringLiteral("tendered"), fenValue(part.tendered)},
                                 {QStringLiteral("change"), fenValue(part.change)},
                                 {QStringLiteral("voucherCode"), part.voucherCode},
                                 {QStringLiteral("voucherFace"), fenValue(part.voucherFace)},
                                 {QStringLiteral("signer"), part.signer}});
    return QJsonObject{{QStringLiteral("sessionKey"), payment.sessionKey},
                       {QStringLiteral("kind"), payment.kind},
                       {QStringLiteral("tableNumber"), payment.tableNumber},
                       {QStringLiteral("startedAt"), timeValue(payment.startedAt)},
                       {QStringLiteral("paidAt"), timeValue(payment.paidAt)},
                       {QStringLiteral("total"), fenValue(payment.total)},
                       {QStringLiteral("memberId"), fenValue(payment.memberId)},
                       {QStringLiteral("operatorName"), payment.operatorName},
                       {QStringLiteral("parts"), parts}};
}

std::optional<Payment> paymentFromJson(const QJsonObject& o) {
    Payment p;
    p.sessionKey = o.value(QStringLiteral("sessionKey")).toString();
    p.kind = o.value(QStringLiteral("kind")).toString();
    p.tableNumber = o.value(QStringLiteral("tableNumber")).toInt();
    p.startedAt = QDateTime::fromString(o.value(QStringLiteral("startedAt")).toString(), Qt::ISODateWithMs);
    p.paidAt = QDateTime::fromString(o.value(QStringLiteral("paidAt")).toString(), Qt::ISODateWithMs);
    p.operatorName = o.value(QStringLiteral("operatorName")).toString();
    // Only the session key, the time paid, the total and memberId are required; a missing kind,
    // table or start leaves an empty, zero or invalid value.
    if (p.sessionKey.isEmpty() || !p.paidAt.isValid() || !fenOf(o.value(QStringLiteral("total")), &p.total) ||
        !fenOf(o.value(QStringLiteral("memberId")), &p.memberId))
        return std::nullopt;
    // One part with an unknown method or an amount that is not a whole-number text refuses the
    // whole payment, not just that part.
    for (const QJsonValue value : o.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject po = value.toObject();
        const std::optional<PayMethod> method = payMethodFromCode(po.value(QStringLiteral("method")).toString());
        PaymentPart part;
        if (!method || !fenOf(po.value(QStringLiteral("amount")), &part.amount) ||
            !fenOf(po.value(QStringLiteral("tendered")), &part.tendered) ||
            !fenOf(po.value(QStringLiteral("change")), &part.change) ||
            !fenOf(po.value(QStringLiteral("voucherFace")), &part.voucherFace))
            return std::nullopt;
        part.method = *method;
        part.voucherCode = po.value(QStringLiteral("voucherCode")).toString();
        part.signer = po.value(QStringLiteral("signer")).toString();
        p.parts.append(part);
    }
    return p;
}

} // namespace cuemora
