#pragma once

#include "payments/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace cuemora {

// The ways a bill can be paid at the desk. No payment gateway: for a scan the operator confirms that
// it went through, and the record says which method took how much.
enum class PayMethod { Cash, WeChat, Alipay, BankCard, MemberCard, Voucher, Credit };

// Every method, in the order the checkout offers them.
QList<PayMethod> payMethods();
// "cash", "wechat", "alipay", "bankcard", "member", "voucher", "credit": as the database keeps them.
QString payMethodCode(PayMethod method);
std::optional<PayMethod> payMethodFromCode(const QString& code);
// 现金, 微信, 支付宝, 银行卡, 会员卡, 代金券, 挂账.
QString payMethodName(PayMethod method);

// The part of a bill one method pays.
struct PaymentPart {
    PayMethod method = PayMethod::Cash;
    Fen amount = 0;        // what it pays of the bill
    Fen tendered = 0;      // cash: what the guest handed over (0: not counted)
    Fen change = 0;        // cash: what went back
    QString voucherCode{}; // 代金券: its code
    Fen voucherFace = 0;   // 代金券: its face value (a voucher worth more than the bill gives no change)
    QString signer{};      // 挂账: who signed for it
};

// How one checkout or cash sale was paid.
struct Payment {
    QString sessionKey{};   // tableSessionKey() or saleSessionKey()
    QString kind{};         // "table" or "sale"
    int tableNumber = 0;    // the table, for a checkout
    QDateTime startedAt;    // the table's start, for a checkout
    QDateTime paidAt;       //
    Fen total = 0;          // the bill
    qint64 memberId = 0;    // the member whose card paid a part, or 0
    QString operatorName{}; //
    QList<PaymentPart> parts;
    // A table's checkout: false from the payment's record until its takings row and the register
    // have landed (PaymentBook::MarkFinished); the row's "明细表" and "收费" texts as the checkout
    // writes them, so that what a cut-short checkout left can be finished from the payment.
    bool finished = true;
    QString takingsDetail{};
    QString takingsCharge{};
};

// The key of table n's session that began at `started`: a table is checked out once a session, so
// this names the checkout whatever moment it is retried.
QString tableSessionKey(int table, const QDateTime& started);
// The key of a cash sale paid at `paid`: the moment to the millisecond and `tag`, which tells apart
// the sales of one run (a serial) and the runs of one program (a start that follows a kill can sell
// within the same millisecond's text of the run before, and must not meet its key).
QString saleSessionKey(const QDateTime& paid, const QString& tag);

// The most one stored amount of a payment, a part or a member's ledger row can be, far above any
// bill: a row beyond it was not written by this program's rules, and is named rather than summed
// (sums of rows within it cannot overflow).
constexpr Fen kMostStoredFen = Fen(1000000000) * 100;

// What a day (or a span of days) took, by method.
struct MethodTotals {
    QList<QPair<PayMethod, Fen>> byMethod; // every method that took something, in payMethods() order
    Fen cashTaken = 0;                     // cash that paid bills: what the drawer must hold more than at the start
    Fen topUps = 0;                        // member top-ups (principal): money received that is no takings
    Fen refunds = 0;                       // principal paid back to members
    int payments = 0;                      // payments recorded
    // What the totals leave out, in the operator's words, one line each: a row whose amount no
    // payment can hold (table, time, amount), or the database's refusal to sum. Empty when the
    // totals are whole.
    QStringList problems;
    Fen amountOf(PayMethod method) const;
};

} // namespace cuemora
