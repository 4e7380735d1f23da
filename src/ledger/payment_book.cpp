#include "ledger/payment_book.h"

#include <QSqlQuery>

namespace cuemora {

namespace {

QString timeText(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

struct MethodInfo {
    PayMethod method;
    const char16_t* code;
    const char16_t* name;
};

constexpr MethodInfo kMethods[] = {
    {PayMethod::Cash, u"cash", u"现金"},           {PayMethod::WeChat, u"wechat", u"微信"},
    {PayMethod::Alipay, u"alipay", u"支付宝"},     {PayMethod::BankCard, u"bankcard", u"银行卡"},
    {PayMethod::MemberCard, u"member", u"会员卡"}, {PayMethod::Voucher, u"voucher", u"代金券"},
    {PayMethod::Credit, u"credit", u"挂账"},
};

const MethodInfo& info(PayMethod method) {
    for (const MethodInfo& m : kMethods) {
        if (m.method == method)
            return m;
    }
    return kMethods[0];
}

} // namespace

QList<PayMethod> payMethods() {
    QList<PayMethod> list;
    for (const MethodInfo& m : kMethods)
        list.append(m.method);
    return list;
}

QString payMethodCode(PayMethod method) {
    return QString::fromUtf16(info(method).code);
}

std::optional<PayMethod> payMethodFromCode(const QString& code) {
    for (const MethodInfo& m : kMethods) {
        if (code == QString::fromUtf16(m.code))
            return m.method;
    }
    return std::nullopt;
}

QString payMethodName(PayMethod method) {
    return QString::fromUtf16(info(method).name);
}

QString tableSessionKey(int table, const QDateTime& started) {
    return QStringLiteral("table:%1:%2").arg(table).arg(timeText(started));
}

QString saleSessionKey(const QDateTime& paid, const QString& tag) {
    return QStringLiteral("sale:%1:%2").arg(paid.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), tag);
}

Fen MethodTotals::amountOf(PayMethod method) const {
    for (const auto& [m, amount] : byMethod) {
        if (m == method)
            return amount;
    }
    return 0;
}

PaymentBook::PaymentBook(LedgerDatabase& database, MemberBook& members)
    : m_db(database)
    , m_members(members) {}

QString PaymentBook::partsRefusal(const Payment& payment) {
    if (payment.sessionKey.isEmpty())
        return QStringLiteral("付款没有单据号");
    if (payment.parts.isEmpty())
        return QStringLiteral("请选择付款方式");
    if (payment.total < 0)
        return QStringLiteral("应收金额不能小于0");
    Fen sum = 0;
    int memberParts = 0;
    for (const PaymentPart& part : payment.parts) {
        const QString name = payMethodName(part.method);
        if (part.amount < 0)
            return QStringLiteral("%1的金额不能小于0").arg(name);
        sum += part.amount;
        switch (part.method) {
        case PayMethod::Cash:
            if (part.tendered != 0 && part.tendered < part.amount)
                return QStringLiteral("现金收了 %1 元，不够付 %2 元")
                    .arg(fenToFixedText(part.tendered), fenToFixedText(part.amount));
            if (part.tendered != 0 && part.change != part.tendered - part.amount)
                return QStringLiteral("找零不对：应找 %1 元").arg(fenToFixedText(part.tendered - part.amount));
            break;
        case PayMethod::Voucher:
            if (part.voucherCode.trimmed().isEmpty())
                return QStringLiteral("请输入代金券的券号");
            if (part.voucherFace <= 0)
                return QStringLiteral("请输入代金券的面值");
            if (part.amount > part.voucherFace)
                return QStringLiteral("代金券面值 %1 元，不能抵 %2 元")
                    .arg(fenToFixedText(part.voucherFace), fenToFixedText(part.amount));
            break;
        case PayMethod::Credit:
            if (part.signer.trimmed().isEmpty())
                return QStringLiteral("挂账要写上签字人的名字");
            break;
        case PayMethod::MemberCard:
            ++memberParts;
            if (payment.memberId <= 0)
                return QStringLiteral("请先找到付款的会员");
            break;
        default:
            break;
        }
    }
    if (memberParts > 1)
        return QStringLiteral("会员卡只能付一次");
    if (sum != payment.total)
        return QStringLiteral("各种付款加起来是 %1 元，应收 %2 元")
            .arg(fenToFixedText(sum), fenToFixedText(payment.total));
    return {};
}

PaymentBook::Result PaymentBook::Record(const Payment& payment) {
    m_refusal = partsRefusal(payment);
    if (!m_refusal.isEmpty())
        return Result::Refused;
    bool already = false;
    const bool done = m_db.inTransaction([&] {
        // The session's key is unique: a second checkout of the same session inserts nothing, and
        // then debits nothing either.
        QSqlQuery insert = m_db.prepare(
            QStringLiteral("INSERT INTO payments (session_key, kind, table_number, started_at, paid_at, total_fen,"
                           " member_id, operator) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                           " ON CONFLICT (session_key) DO NOTHING RETURNING id"));
        if (!m_db.exec(insert,
                       {payment.sessionKey, payment.kind,
                        payment.tableNumber > 0 ? QVariant(payment.tableNumber) : QVariant(QMetaType::fromType<int>()),
                        payment.startedAt.isValid() ? timeText(payment.startedAt) : QString(), timeText(payment.paidAt),
                        payment.total,
                        payment.memberId > 0 ? QVariant(payment.memberId) : QVariant(QMetaType::fromType<qint64>()),
                        payment.operatorName}))
            return false;
        if (!insert.next()) {
            already = true;
            return false;
        }
        const qint64 id = insert.value(0).toLongLong();
        for (const PaymentPart& part : payment.parts) {
            if (!m_db.run(QStringLiteral("INSERT INTO payment_parts (payment_id, method, amount_fen, tendered_fen,"
                                         " change_fen, voucher_code, voucher_face_fen, signer)"
                                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {id, payMethodCode(part.method), part.amount, part.tendered, part.change,
                           part.voucherCode.trimmed(), part.voucherFace, part.signer.trimmed()}))
                return false;
            if (part.method == PayMethod::MemberCard && part.amount > 0 &&
                !m_members.DebitInTransaction(payment.memberId, part.amount, payment.paidAt, payment.sessionKey,
                                              payment.operatorName)) {
                m_refusal = m_members.refusal();
                return false;
            }
        }
        return true;
    });
    if (done)
        return Result::Recorded;
    if (already) {
        m_refusal.clear();
        return Result::AlreadyRecorded;
    }
    if (m_refusal.isEmpty())
        m_refusal = QStringLiteral("付款没有存进数据库：") + m_db.errorString();
    return Result::Refused;
}

std::optional<Payment> PaymentBook::find(const QString& sessionKey) {
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT id, kind, table_number, started_at, paid_at, total_fen, member_id,"
                                    " operator FROM payments WHERE session_key = ?"));
    if (!m_db.exec(q, {sessionKey}) || !q.next())
        return std::nullopt;
    Payment p;
    const qint64 id = q.value(0).toLongLong();
    p.sessionKey = sessionKey;
    p.kind = q.value(1).toString();
    p.tableNumber = q.value(2).isNull() ? 0 : q.value(2).toInt();
    p.startedAt = QDateTime::fromString(q.value(3).toString(), Qt::ISODate);
    p.paidAt = QDateTime::fromString(q.value(4).toString(), Qt::ISODate);
    p.total = q.value(5).toLongLong();
    p.memberId = q.value(6).isNull() ? 0 : q.value(6).toLongLong();
    p.operatorName = q.value(7).toString();
    QSqlQuery parts = m_db.prepare(QStringLiteral("SELECT method, amount_fen, tendered_fen, change_fen, voucher_code,"
                                                  " voucher_face_fen, signer FROM payment_parts"
                                                  " WHERE payment_id = ? ORDER BY id"));
    if (!m_db.exec(parts, {id}))
        return std::nullopt;
    while (parts.next()) {
        PaymentPart part;
        part.method = payMethodFromCode(parts.value(0).toString()).value_or(PayMethod::Cash);
        part.amount = parts.value(1).toLongLong();
        part.tendered = parts.value(2).toLongLong();
        part.change = parts.value(3).toLongLong();
        part.voucherCode = parts.value(4).toString();
        part.voucherFace = parts.value(5).toLongLong();
        part.signer = parts.value(6).toString();
        p.parts.append(part);
    }
    return p;
}

MethodTotals PaymentBook::Totals(const QDate& first, const QDate& last) {
    MethodTotals totals;
    const QString from = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    const QString until = last.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT pp.method, SUM(pp.amount_fen) FROM payment_parts pp"
                                              " JOIN payments p ON p.id = pp.payment_id"
                                              " WHERE p.paid_at >= ? AND p.paid_at < ? GROUP BY pp.method"));
    QHash<QString, Fen> sums;
    if (m_db.exec(q, {from, until})) {
        while (q.next())
            sums.insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    for (PayMethod method : payMethods()) {
        const Fen amount = sums.value(payMethodCode(method), 0);
        if (amount != 0)
            totals.byMethod.append({method, amount});
    }
    totals.cashTaken = totals.amountOf(PayMethod::Cash);
    totals.payments = static_cast<int>(
        m_db.value(QStringLiteral("SELECT COUNT(*) FROM payments WHERE paid_at >= ? AND paid_at < ?"), {from, until})
            .toLongLong());
    totals.topUps = m_db.value(QStringLiteral("SELECT COALESCE(SUM(principal_fen), 0) FROM member_ledger"
                                              " WHERE kind = ? AND at >= ? AND at < ?"),
                               {MemberBook::kTopUp, from, until})
                        .toLongLong();
    totals.refunds = -m_db.value(QStringLiteral("SELECT COALESCE(SUM(principal_fen), 0) FROM member_ledger"
                                                " WHERE kind = ? AND at >= ? AND at < ?"),
                                 {MemberBook::kRefund, from, until})
                          .toLongLong();
    return totals;
}

} // namespace cuemora
