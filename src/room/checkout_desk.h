#pragma once

#include "checkout/checkout.h"
#include "common/asking.h"
#include "goods/sale_list.h"
#include "payments/member.h"
#include "payments/payment.h"
#include "payments/payment_entry.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

class LiveRoom;
class MemberDesk;
class RecoveryDesk;
class RoomParts;
class StaffDesk;

// The checkout and sales desk: a table's checkout with its payment, the cash sale, charging the sale
// list to a table, the goods list's "保存数据" and "删除", and the takings of a day ("统计").
//
// A payment is built the same way for a checkout and for a sale: cash alone (the default, all the
// other boxes empty) is taken exactly as the desk always took it; any other method needs the room's
// database, and a member's card named makes the bill the member's price.
class CheckoutDesk {
public:
    CheckoutDesk(RoomParts& parts, LiveRoom& live, StaffDesk& staff, RecoveryDesk& recovery, MemberDesk& members)
        : m_parts(parts)
        , m_live(live)
        , m_staff(staff)
        , m_recovery(recovery)
        , m_members(members) {}

    // "结账": asks; on Yes checks that the bill is still the table's (CheckCheckoutStillCurrent),
    // then records the takings row of today, frees the table and saves the register. Whatever the
    // result every row shows its picture again. True (as a truth value) when recorded.
    //
    // With the database open the payment is written into the intent record with the checkout, then
    // recorded in the database keyed by the table's session (its number and start), then the takings
    // row is written: a checkout finished again at the start after a kill, or retried, is never
    // recorded or debited twice. With a member's card named, the bill is the member's price
    // (memberTablePrice) and that is the total of the takings row.
    // Before anything is recorded, the operator's Yes to "是否结账？" and then, for a "共付："
    // lowered by hand while operators are set, the owner's consent: the outcome's need (Declined)
    // until `answers` hold them.
    CheckoutOutcome ConfirmCheckout(const ConfirmInput& input, const PaymentTexts& payment = {},
                                    const DeskAnswers& answers = {});
    // Why the payment cannot be taken for this bill (told to the operator, true), or false when it
    // can: the window keeps itself open then, for the operator to mend the boxes.
    bool PaymentRefused(const ConfirmInput& input, const PaymentTexts& payment);
    // The bill of the checkout as the member pays it, with the member's rates (a 共付 lowered by hand
    // below it is kept); the total as it is when no member is named.
    Fen checkoutTotal(const ConfirmInput& input, const PaymentTexts& payment);
    // The checkout window closed without "结账": nothing is recorded, and every row shows its
    // picture again, as after the answer No.
    void CancelCheckout();
    // The payment of the last checkout or sale recorded, for its receipt; nothing when it was not.
    const std::optional<Payment>& lastPayment() const { return m_lastPayment; }
    // That payment on its receipt (of the checkout or of the sale): how it was paid into `fields`
    // and, where a member paid, the member's price into `total`, the bill the member was charged.
    // Nothing changes when no payment was recorded.
    void putLastPayment(QList<QPair<QString, QString>>& fields, QString& total);

    // How the days from `first` to `last` were paid, from the database; nothing when it is not open.
    std::optional<MethodTotals> methodTotals(const QDate& first, const QDate& last);
    // The same for the day a day text names ("2013年5月20日"); nothing for a text that names no day.
    std::optional<MethodTotals> methodTotals(const QString& day);
    // "统计": the takings of the day the query names, with the total row (behind the login).
    bool ShowDayTotals(const QString& query);

    // "结账" of the cash sale: every entry of the sale list into today's takings. With the room's
    // database open the payment is written into the intent record with the sale, then recorded in
    // the database under a "sale:..." key of its own, then the takings rows are written. With a
    // member's card named, each entry is sold at the level's rate on goods (each row rounded to the
    // fen, so that the rows add up to what was paid). False when the rows did not reach the file, or
    // when the payment was refused (told; nothing recorded: check SalePaymentRefused first to keep
    // the sale on screen).
    bool CashCheckout(const CashPayment& payment = {}, const PaymentTexts& texts = {});
    // Why the sale cannot be paid so (told to the operator, true), or false when it can.
    bool SalePaymentRefused(const PaymentTexts& texts);
    // The sale's total as the member the card names pays it; the list's total with no member.
    Fen saleTotal(const PaymentTexts& texts);
    // "记录": the sale list onto the account of table `chosen` (-1 for none); saves the register.
    bool ChargeToTable(int chosen);
    // The end of a sale: the list emptied and the goods loaded again.
    void EndSale();
    // Loads the goods as the live room holds them (GoodsStock::ReloadGoods on the files: nothing is
    // built anew while the stock is what the file holds).
    void ReloadGoods();
    // "删除": removes every goods row of that name (on screen, until "保存数据"); while operators
    // are set, only with the owner's consent. False when nothing was removed.
    DeskDone DeleteGoods(const QString& name, const DeskAnswers& answers = {});
    // "保存数据".
    bool SaveGoods();

private:
    // The payment of table n's checkout as the database keeps it, or a refusal in `why`.
    std::optional<Payment> checkoutPayment(const ConfirmInput& input, const PaymentTexts& texts, QString* why);
    // The parts of a checkout's or a sale's payment of `payment.total`: cash alone (`tendered` handed
    // over), or the plan of the boxes; false with the refusal in `why`.
    bool fillParts(Payment& payment, const PaymentTexts& texts, Fen tendered, QString* why);
    // The sale list's takings rows, at the member's rate on goods when `member` has a level.
    QList<TakingsRow> saleRows(const std::optional<Member>& member);
    // The payment of the cash sale, or a refusal in `why`; `rows` gets the takings rows it pays.
    std::optional<Payment> salePayment(const PaymentTexts& texts, QList<TakingsRow>* rows, QString* why);

    RoomParts& m_parts;
    LiveRoom& m_live;
    StaffDesk& m_staff;
    RecoveryDesk& m_recovery;
    MemberDesk& m_members;
    std::optional<Payment> m_lastPayment;
};

} // namespace cuemora
