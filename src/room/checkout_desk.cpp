#include "room/checkout_desk.h"

#include "checkout/tariff_checkout.h"
#include "common/amounts.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "room/live_room.h"
#include "room/member_desk.h"
#include "room/recovery_desk.h"
#include "room/room_parts.h"
#include "room/staff_desk.h"

namespace cuemora {

namespace {

// The entries of a sale as the operations log lists them: "可乐×2=6、瓜子×1=2".
QString saleText(const SaleList& sale) {
    QStringList entries;
    for (const TakingsRow& row : sale.takingsRows())
        entries.append(row.name + QStringLiteral("×") + row.detail + QStringLiteral("=") + row.charge);
    return entries.isEmpty() ? QStringLiteral("（没有商品）") : entries.join(QStringLiteral("、"));
}

// How a payment was split, as the operations log lists it: "会员卡 30、微信 10.07".
QString methodsText(const Payment& payment) {
    QStringList parts;
    for (const PaymentPart& part : payment.parts)
        parts.append(payMethodName(part.method) + QLatin1Char(' ') + fenToText(part.amount));
    return parts.join(QStringLiteral("、"));
}

} // namespace

Fen CheckoutDesk::checkoutTotal(const ConfirmInput& input, const PaymentTexts& payment) {
    const std::optional<Member> member = m_members.memberByCard(payment.card);
    if (!member)
        return fenFromText(input.total);
    const std::optional<MemberLevel> level =
        member->levelId > 0 ? m_parts.members.level(member->levelId) : std::nullopt;
    // A 共付 the operator lowered by hand (a discount the owner allows) stands when it is the lower,
    // as the rules' rounding of the whole does.
    return memberBill(input.afterDiscount, input.goods, fenFromText(input.total), level);
}

std::optional<Payment> CheckoutDesk::checkoutPayment(const ConfirmInput& input, const PaymentTexts& texts,
                                                     QString* why) {
    Payment payment;
    payment.kind = QStringLiteral("table");
    const qint64 n = truncateToWhole(textToNumber(input.tableNumber));
    payment.tableNumber = static_cast<int>(n);
    const QString startText = m_parts.tables.isTable(n)
                                  ? m_parts.tables.grid().cellText(static_cast<int>(n), RegisterColumn::Start)
                                  : QString();
    payment.startedAt = dateTimeFromText(startText);
    // A start the register no longer reads as a moment still names the session by its text.
    payment.sessionKey = payment.startedAt.isValid() ? tableSessionKey(payment.tableNumber, payment.startedAt)
                                                     : QStringLiteral("table:%1:%2").arg(QString::number(n), startText);
    payment.paidAt = m_parts.clock.now();
    payment.operatorName = m_parts.onDuty();
    std::optional<Member> member;
    m_members.checkMember(texts, &member, why);
    if (!why->isEmpty())
        return std::nullopt;
    if (member)
        payment.memberId = member->id;
    payment.total = checkoutTotal(input, texts);
    if (!fillParts(payment, texts, fenFromText(texts.cashTendered.isEmpty() ? input.payment : texts.cashTendered), why))
        return std::nullopt;
    return payment;
}

bool CheckoutDesk::fillParts(Payment& payment, const PaymentTexts& texts, Fen tendered, QString* why) {
    if (texts.cashOnly()) {
        // The cash the desk always took, never refused: what was handed over is kept when it
        // covered the bill.
        PaymentPart cash;
        cash.amount = payment.total;
        if (tendered >= payment.total && tendered > 0) {
            cash.tendered = tendered;
            cash.change = tendered - payment.total;
        }
        payment.parts = {cash};
    } else {
        const PaymentPlan plan = planPayment(texts, payment.total);
        if (!plan.refusal.isEmpty()) {
            *why = plan.refusal;
            return false;
        }
        payment.parts = plan.parts;
    }
    // Told before the question; the database checks both again as it records the payment.
    if (const QString refusal = PaymentBook::partsRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return false;
    }
    if (const QString refusal = m_parts.payments.voucherRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return false;
    }
    return true;
}

std::optional<MethodTotals> CheckoutDesk::methodTotals(const QDate& first, const QDate& last) {
    if (!m_parts.ledger.isOpen() || !first.isValid() || !last.isValid())
        return std::nullopt;
    MethodTotals totals = m_parts.payments.Totals(first, last);
    // Cash payments still waiting for the database are no part of its sums: said, never missed.
    if (const int waiting = m_parts.pendingPayments(); waiting > 0)
        totals.problems.append(
            QStringLiteral("还有%1笔现金付款暂存，还没有记进数据库，没有算进上面的合计（按主窗口上的“重试”补记）")
                .arg(waiting));
    return totals;
}

std::optional<MethodTotals> CheckoutDesk::methodTotals(const QString& day) {
    const QDate date = dateTimeFromText(day.trimmed()).date();
    return methodTotals(date, date);
}

bool CheckoutDesk::ShowDayTotals(const QString& query) {
    if (!m_staff.requireLogin())
        return false;
    m_parts.takings.ShowDayTotals(query, m_parts.messages);
    return true;
}

bool CheckoutDesk::PaymentRefused(const ConfirmInput& input, const PaymentTexts& payment) {
    if (payment.cashOnly())
        return false;
    QString why;
    if (!m_parts.ledger.isOpen())
        why = QStringLiteral("数据库没有打开，只能收现金");
    else
        checkoutPayment(input, payment, &why);
    if (why.isEmpty())
        return false;
    m_parts.messages.inform(why);
    return true;
}

CheckoutOutcome CheckoutDesk::ConfirmCheckout(const ConfirmInput& input, const PaymentTexts& texts,
                                              const DeskAnswers& answers) {
    m_lastPayment.reset();
    if (m_live.refusedWhileAway()) {
        m_parts.tables.RefreshPictures();
        return CheckoutOutcome{CheckoutResult::PaymentRefused};
    }
    const qint64 n = truncateToWhole(textToNumber(input.tableNumber));
    // A session whose payment the database already holds (its checkout cut short by a full disk and
    // a kill) is finished from that payment: nothing is asked and nothing is taken again.
    if (m_parts.tables.isTable(n)) {
        if (const std::optional<Payment> paid = m_recovery.paidSession(static_cast<int>(n))) {
            m_lastPayment = paid;
            const QString text = m_recovery.finishPaidSession(*paid);
            m_parts.messages.inform(QStringLiteral("%1这次开台已经付过款，没有再收款：%2。结账已经补记完成。")
                                        .arg(m_parts.tableText(n), text));
            return CheckoutOutcome{CheckoutResult::Recorded};
        }
    }
    // Parts that do not make the bill are told before anything is asked: the window stays open.
    if (PaymentRefused(input, texts)) {
        m_parts.tables.RefreshPictures();
        return CheckoutOutcome{CheckoutResult::PaymentRefused};
    }
    // A "共付：" lowered by hand below what the window computed is a discount: the owner allows it,
    // with a reason, before anything is asked or recorded (the consent is recorded with the Yes).
    const QString discount = m_staff.ownerApprovalRequired() ? loweredTotalDiscount(input) : QString();
    OwnerConsent discountConsent;
    if (!discount.isEmpty()) {
        const QString table = m_parts.tableText(n);
        discountConsent = m_staff.ApproveByOwner(
            {QStringLiteral("减免"),
             QStringLiteral("%1共付从%2元改为%3元，减免%4元").arg(table, input.computedTotal, input.total, discount),
             true},
            answers, answers.confirmed);
        if (!discountConsent.given) {
            m_parts.tables.RefreshPictures();
            return CheckoutOutcome{CheckoutResult::Declined, discountConsent.need};
        }
    }
    // Then the operator's Yes; nothing is recorded without it.
    if (!answers.confirmed) {
        m_parts.tables.RefreshPictures();
        return CheckoutOutcome{CheckoutResult::Declined, DeskNeed::confirmation(checkoutConfirmation())};
    }
    ConfirmInput recorded = input;
    std::optional<Payment> payment;
    if (m_parts.ledger.isOpen()) {
        QString why;
        payment = checkoutPayment(input, texts, &why);
        // The member's price is what the room takes: it is the total of the takings row.
        if (payment && !texts.card.trimmed().isEmpty())
            recorded.total = fenToText(payment->total);
    }
    // One step on disk: the intent is written before the payment and the takings row, and the
    // table is freed and saved only after them; a kill anywhere leaves the start to finish what the
    // intent names (finishIntents). A row that did not land is pending, and the operator was told so.
    IntentOperation checkout;
    checkout.kind = IntentOperation::Kind::Checkout;
    checkout.table = m_parts.tables.isTable(n) ? static_cast<int>(n) : 0;
    checkout.start =
        checkout.table > 0 ? m_parts.tables.grid().cellText(checkout.table, RegisterColumn::Start) : QString();
    checkout.key = QStringLiteral("结账|%1|%2").arg(QString::number(n), checkout.start);
    // After the Yes and the checks of the bill, before the takings row: the payment reaches the
    // database, keyed by its session. The intent that names it goes first, so a kill from here on
    // is finished at the start: the payment recorded there at most once, the row written once.
    bool goneOnServer = false;
    const auto recordPayment = [&] {
        if (payment) {
            // The table is in use with this session, so a payment already under its key is another
            // session's: two sessions of one table that began in the same second (guests moved onto a
            // table whose last guests began in that second; the register keeps no finer start). This
            // one gets a key of its own, so that it is recorded rather than taken for a retry.
            // (A payment under the key whose checkout never finished is this session's: m_recovery.paidSession()
            // found none above, so every one met here is finished.)
            const QString plainKey = payment->sessionKey;
            for (int other = 2; m_parts.payments.find(payment->sessionKey); ++other)
                payment->sessionKey = QStringLiteral("%1#%2").arg(plainKey).arg(other);
            // Unfinished until its takings row and the register have landed (see MarkFinished below);
            // on a room server the checkout and its payment are one transaction of the server's.
            payment->finished = m_live.paymentsFinishWithCheckout();
            payment->takingsDetail = recorded.hours;
            payment->takingsCharge = recorded.total;
            checkout.payment = paymentToJson(*payment);
        }
        checkout.day = TakingsBook::fileNameFor(dayText(m_parts.clock.now().date()));
        checkout.rowsBefore = -1; // not yet given to the day file
        checkout.rows = {checkoutTakingsRow(recorded)};
        checkout.takingsLanded = false;
        checkout.registerLanded = checkout.table == 0;
        // The live room records the checkout with its payment: on the files the payment reaches the
        // database here, on a room server the server's checkout comes first, with the payment in its
        // transaction (of two counters, the one it refuses records nothing here).
        return m_live.checkOut(static_cast<int>(n), recorded, payment, texts.cashOnly(), checkout, &goneOnServer);
    };
    CheckoutOutcome outcome = recordCheckout(
        m_parts.tables, m_parts.takings, recorded, m_parts.messages, answers,
        [&](const QString& day, int rowsBefore, const QList<TakingsRow>& rows) {
            checkout.day = day;
            checkout.rowsBefore = rowsBefore;
            checkout.rows = rows;
            checkout.takingsLanded = false;
            checkout.registerLanded = checkout.table == 0;
            return m_parts.beginIntent(checkout);
        },
        recordPayment);
    m_parts.tables.RefreshPictures();
    if (goneOnServer)
        return CheckoutOutcome{CheckoutResult::Gone};
    if (!outcome)
        return outcome;
    m_parts.forgetSession(n);
    m_parts.saveTables();
    if (payment && !payment->finished)
        m_recovery.markFinishedIfLanded(payment->sessionKey);
    // The bill as the window showed it, whether or not its takings row reached the file: when it
    // did not, the row is pending and the operator was told, and this line keeps it too.
    m_parts.log.record(QStringLiteral("结账"),
                       {m_parts.tableText(n), QStringLiteral("时长 %1小时").arg(input.hours),
                        QStringLiteral("台费 ") + input.afterDiscount, QStringLiteral("商品 ") + input.goods,
                        QStringLiteral("共付 ") + recorded.total, QStringLiteral("付款 ") + input.payment,
                        QStringLiteral("找零 ") + input.change});
    if (!discount.isEmpty())
        m_parts.log.record(QStringLiteral("减免"),
                           {m_parts.tableText(n), QStringLiteral("应收 ") + input.computedTotal,
                            QStringLiteral("实收 ") + input.total, QStringLiteral("减免 ") + discount,
                            QStringLiteral("店长确认"), QStringLiteral("原因：") + discountConsent.reason});
    m_lastPayment = payment;
    if (payment && !texts.cashOnly())
        m_parts.log.record(QStringLiteral("付款方式"), {m_parts.tableText(n), methodsText(*payment)});
    m_parts.settleIntents();
    return outcome;
}

void CheckoutDesk::putLastPayment(QList<QPair<QString, QString>>& fields, QString& total) {
    if (!m_lastPayment)
        return;
    const Payment& paid = *m_lastPayment;
    const std::optional<Member> member = paid.memberId > 0 ? m_parts.members.member(paid.memberId) : std::nullopt;
    fields = receiptPaymentFields(paid, member);
    if (paid.memberId > 0)
        total = fenToText(paid.total);
}

void CheckoutDesk::CancelCheckout() {
    m_parts.tables.RefreshPictures();
}

void CheckoutDesk::ReloadGoods() {
    m_live.reloadGoods();
}

bool CheckoutDesk::SaveGoods() {
    if (const QString refusal = m_live.goodsRefusal(LiveRoom::GoodsEdit::Save); !refusal.isEmpty()) {
        m_parts.messages.inform(refusal);
        m_live.read();
        return false;
    }
    m_parts.backUp();
    if (!m_parts.goods.SaveGoods(m_parts.messages))
        return false;
    m_parts.log.record(QStringLiteral("保存数据"), {QStringLiteral("%1种商品").arg(m_parts.goods.names().size())});
    return true;
}

QList<TakingsRow> CheckoutDesk::saleRows(const std::optional<Member>& member) {
    QList<TakingsRow> rows = m_parts.sale.takingsRows();
    const std::optional<MemberLevel> level =
        member && member->levelId > 0 ? m_parts.members.level(member->levelId) : std::optional<MemberLevel>();
    if (!level)
        return rows;
    // Each entry at the member's rate, rounded to the fen: the rows of the day file then add up to
    // exactly what the member paid.
    for (TakingsRow& row : rows)
        row.charge = fenToText(applyRateToText(row.charge, level->goodsRate));
    return rows;
}

Fen CheckoutDesk::saleTotal(const PaymentTexts& texts) {
    Fen total = 0;
    for (const TakingsRow& row : saleRows(m_members.memberByCard(texts.card)))
        total += fenFromText(row.charge);
    return total;
}

std::optional<Payment> CheckoutDesk::salePayment(const PaymentTexts& texts, QList<TakingsRow>* rows, QString* why) {
    Payment payment;
    payment.kind = QStringLiteral("sale");
    payment.paidAt = m_parts.clock.now();
    payment.operatorName = m_parts.onDuty();
    payment.sessionKey =
        saleSessionKey(payment.paidAt, QStringLiteral("%1-%2").arg(m_parts.runTag).arg(++m_parts.intentSerial));
    std::optional<Member> member;
    m_members.checkMember(texts, &member, why);
    if (!why->isEmpty())
        return std::nullopt;
    if (member)
        payment.memberId = member->id;
    *rows = saleRows(member);
    for (const TakingsRow& row : *rows)
        payment.total += fenFromText(row.charge);
    // A sale of nothing is taken in cash alone, as it always was (it records no row).
    if (!texts.cashOnly() && rows->isEmpty()) {
        *why = QStringLiteral("没有要卖的商品");
        return std::nullopt;
    }
    if (!fillParts(payment, texts, fenFromText(texts.cashTendered), why))
        return std::nullopt;
    return payment;
}

bool CheckoutDesk::SalePaymentRefused(const PaymentTexts& texts) {
    if (texts.cashOnly())
        return false;
    QString why;
    QList<TakingsRow> rows;
    if (!m_parts.ledger.isOpen())
        why = QStringLiteral("数据库没有打开，只能收现金");
    else
        salePayment(texts, &rows, &why);
    if (why.isEmpty())
        return false;
    m_parts.messages.inform(why);
    return true;
}

bool CheckoutDesk::CashCheckout(const CashPayment& cash, const PaymentTexts& given) {
    m_lastPayment.reset();
    PaymentTexts texts = given;
    if (texts.cashTendered.isEmpty())
        texts.cashTendered = cash.paid;
    if (m_live.refusedWhileAway() || SalePaymentRefused(texts))
        return false;
    IntentOperation sale;
    sale.kind = IntentOperation::Kind::CashSale;
    sale.key =
        QStringLiteral("现金销售|%1|%2").arg(m_parts.clock.now().toMSecsSinceEpoch()).arg(m_parts.intentSerial + 1);
    QList<TakingsRow> rows = m_parts.sale.takingsRows();
    std::optional<Payment> payment;
    if (m_parts.ledger.isOpen() && !rows.isEmpty()) {
        QString why;
        payment = salePayment(texts, &rows, &why);
    } else {
        ++m_parts.intentSerial;
    }
    // On a room server the server's sale comes first, with the rows as they are recorded here: the
    // counter that the server refuses (stock) records nothing.
    if (!m_live.sold(rows))
        return false;
    // As at a table's checkout: the intent, with the payment in it, is written before the database
    // has the payment, and the database has it before the takings rows are written, so that a kill
    // anywhere is finished at the next start with the payment recorded once and the rows once.
    if (payment) {
        sale.payment = paymentToJson(*payment);
        sale.day = TakingsBook::fileNameFor(dayText(m_parts.clock.now().date()));
        sale.rowsBefore = -1; // not yet given to the day file
        sale.rows = rows;
        sale.takingsLanded = false;
        if (!m_parts.recordPayment(sale, payment, texts.cashOnly()))
            return false;
    }
    const bool recorded = recordCashSale(rows, m_parts.takings, m_parts.messages,
                                         [&](const QString& day, int rowsBefore, const QList<TakingsRow>& written) {
                                             sale.day = day;
                                             sale.rowsBefore = rowsBefore;
                                             sale.rows = written;
                                             sale.takingsLanded = false;
                                             return m_parts.beginIntent(sale);
                                         });
    // The cash is taken either way (see ConfirmCheckout).
    const QString total = payment ? fenToText(payment->total) : m_parts.sale.UpdateSaleTotal();
    m_parts.log.record(QStringLiteral("现金销售"),
                       {saleText(m_parts.sale), QStringLiteral("合计 ") + total, QStringLiteral("付款 ") + cash.paid,
                        QStringLiteral("找零 ") + cash.change});
    m_lastPayment = payment;
    if (payment && !texts.cashOnly())
        m_parts.log.record(QStringLiteral("付款方式"), {QStringLiteral("现金销售"), methodsText(*payment)});
    m_parts.settleIntents();
    return recorded;
}

bool CheckoutDesk::ChargeToTable(int chosen) {
    if (m_live.refusedWhileAway())
        return false;
    // The live room's charge first: on a room server the goods leave its stock, or the sale stays on
    // screen.
    if (!m_live.charging(chosen))
        return false;
    IntentOperation charge;
    charge.kind = IntentOperation::Kind::Charge;
    if (m_parts.tables.isTable(chosen)) {
        charge.table = chosen;
        charge.start = m_parts.tables.grid().cellText(chosen, RegisterColumn::Start);
        charge.goodsBefore = m_parts.tables.grid().cellText(chosen, RegisterColumn::GoodsNames);
        charge.totalBefore = m_parts.tables.grid().cellText(chosen, RegisterColumn::GoodsTotal);
    }
    if (!chargeSaleToTable(m_parts.sale, m_parts.tables, chosen, m_parts.messages))
        return false;
    charge.goodsAfter = m_parts.tables.grid().cellText(chosen, RegisterColumn::GoodsNames);
    charge.totalAfter = m_parts.tables.grid().cellText(chosen, RegisterColumn::GoodsTotal);
    charge.key = QStringLiteral("记账|%1|%2|%3").arg(QString::number(chosen), charge.start, charge.goodsAfter);
    charge.registerLanded = false;
    m_parts.beginIntent(charge);
    m_parts.saveTables();
    // The live room's goods names and total replace the ones worked out here (a server's prices decide).
    m_live.charged();
    m_parts.log.record(QStringLiteral("记账"), {m_parts.tableText(chosen), saleText(m_parts.sale),
                                                QStringLiteral("合计 ") + m_parts.sale.UpdateSaleTotal()});
    return true;
}

DeskDone CheckoutDesk::DeleteGoods(const QString& name, const DeskAnswers& answers) {
    if (const QString refusal = m_live.goodsRefusal(LiveRoom::GoodsEdit::Delete); !refusal.isEmpty()) {
        m_parts.messages.inform(refusal);
        return false;
    }
    if (!m_parts.goods.hasGoodsNamed(name))
        return false;
    const OwnerConsent consent = m_staff.ApproveByOwner({QStringLiteral("删除商品"), name}, answers);
    if (!consent.given)
        return {false, consent.need};
    m_parts.goods.DeleteGoods(name);
    return true;
}

void CheckoutDesk::EndSale() {
    m_parts.sale.clearList();
    ReloadGoods();
}

} // namespace cuemora
