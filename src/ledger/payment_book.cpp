/*
 * Records checkouts and reads them back. Record and RecordInTransaction first check a Payment in
 * memory with partsRefusal. write then inserts the payment row, checks each voucher against
 * earlier use, stores the parts in order and debits any member-card part through MemberBook.
 * outcome turns the result into Recorded, AlreadyRecorded or Refused, with m_refusal as the
 * reason. On the reading side, find and read rebuild a Payment with its parts, and
 * unfinishedTablePayments lists table sessions not yet marked finished. Totals adds up a date
 * range by method, plus member top-ups and refunds, and names each row it leaves out.
 */
#include "ledger/payment_book.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace cuemora {

namespace {

QString timeText(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

PaymentBook::PaymentBook(LedgerDatabase& database, MemberBook& members)
    : m_db(database)
    , m_members(members) {}

// Returns the first problem found, as text for the operator, or an empty string when the payment
// may be written. Amounts are Fen.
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
            // A tendered amount of 0 means none was entered, and both cash checks are skipped. For
            // example, amount 3550 with tendered 5000 requires change 1450.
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
            // A voucher may cover less than its face but never more: a face of 5000 covering 3000
            // passes.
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
            // A member id is required only when a member-card part exists.
            if (payment.memberId <= 0)
                return QStringLiteral("请先找到付款的会员");
            break;
        default:
            break;
        }
    }
    // Checked after the loop, so any per-part problem found earlier is reported first.
    if (memberParts > 1)
        return QStringLiteral("会员卡只能付一次");
    // The sum must match exactly. For example, cash 2000 plus card 1500 against a total of 3500
    // passes, and against 3600 it is refused.
    if (sum != payment.total)
        return QStringLiteral("各种付款加起来是 %1 元，应收 %2 元")
            .arg(fenToFixedText(sum), fenToFixedText(payment.total));
    return {};
}

// already must point to a bool. It is set only when the session key is already stored, and in that
// case the function returns false.
bool PaymentBook::write(const Payment& payment, bool* already) {
    // The session's key is unique: a second checkout of the same session inserts nothing, and
    // then debits nothing either.
    QSqlQuery insert = m_db.prepare(
        QStringLiteral("INSERT INTO payments (session_key, kind, table_number, started_at, paid_at, total_fen,"
                       " member_id, operator, finished, takings_detail, takings_charge)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (session_key) DO NOTHING RETURNING id"));
    if (!m_db.exec(insert,
                   {payment.sessionKey, payment.kind,
                    payment.tableNumber > 0 ? QVariant(payment.tableNumber) : QVariant(QMetaType::fromType<int>()),
                    payment.startedAt.isValid() ? timeText(payment.startedAt) : QString(), timeText(payment.paidAt),
                    payment.total,
                    payment.memberId > 0 ? QVariant(payment.memberId) : QVariant(QMetaType::fromType<qint64>()),
                    payment.operatorName, payment.finished ? 1 : 0, payment.takingsDetail, payment.takingsCharge}))
        return false;
    // No returned row means the conflict clause skipped the insert. The false return ends Record's
    // transaction, and outcome reports AlreadyRecorded.
    if (!insert.next()) {
        *already = true;
        return false;
    }
    // The new id keeps this payment's own parts out of voucherRefusal's search.
    const qint64 id = insert.value(0).toLongLong();
    // Inside the transaction: of two counters taking the same voucher at once, the second meets the
    // first's row (or waits for its commit).
    m_refusal = voucherRefusal(payment, id);
    if (!m_refusal.isEmpty())
        return false;
    // A member-card part of 0 is stored but debits nothing. The debit uses the session key as its
    // ledger reference.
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
            // MemberBook's reason replaces ours, so the operator sees why the card was refused.
            m_refusal = m_members.refusal();
            return false;
        }
    }
    return true;
}

// Run before any write, to warn the operator early. ownId 0 excludes no row as long as payment ids
// are positive.
QString PaymentBook::voucherRefusal(const Payment& payment) {
    return voucherRefusal(payment, 0);
}

// Codes are compared after trimming, the same way write stores them. The first voucher used
// elsewhere ends the search. A failed query also returns refusal text, so write treats it as a
// refusal.
QString PaymentBook::voucherRefusal(const Payment& payment, qint64 ownId) {
    for (const PaymentPart& part : payment.parts) {
        const QString code = part.voucherCode.trimmed();
        if (part.method != PayMethod::Voucher || code.isEmpty())
            continue;
        QSqlQuery used = m_db.prepare(
            QStringLiteral("SELECT p.paid_at, p.kind, p.table_number FROM payment_parts pp"
                           " JOIN payments p ON p.id = pp.payment_id"
                           " WHERE pp.method = 'voucher' AND pp.voucher_code = ? AND p.id <> ? ORDER BY p.id LIMIT 1"));
        if (!m_db.exec(used, {code, ownId}))
            return QStringLiteral("代金券“%1”查不到有没有用过：%2").arg(code, m_db.errorString());
        if (!used.next())
            continue;
        const QDateTime at = QDateTime::fromString(used.value(0).toString(), Qt::ISODate);
        // A table number is shown only for a table payment that has one. Any other payment is
        // described as a goods sale.
        const QString where = used.value(1).toString() == QLatin1String("table") && !used.value(2).isNull()
                                  ? QStringLiteral("第%1台").arg(used.value(2).toInt())
                                  : QStringLiteral("卖货");
        return QStringLiteral("代金券“%1”已经在%2（%3）用过，一张券只能用一次")
            .arg(code, at.toString(QStringLiteral("yyyy年M月d日 HH:mm")), where);
    }
    return {};
}

// done outranks already, and already outranks a refusal. A failure with no reason set, for example
// a failed insert, takes the database's error text.
PaymentBook::Result PaymentBook::outcome(bool done, bool already) {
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

// Validation runs before any transaction is opened, so a plain refusal touches nothing.
PaymentBook::Result PaymentBook::Record(const Payment& payment) {
    m_refusal = partsRefusal(payment);
    if (!m_refusal.isEmpty())
        return Result::Refused;
    bool already = false;
    const bool done = m_db.inTransaction([&] { return write(payment, &already); });
    return outcome(done, already);
}

// The caller owns the transaction. On Refused, rows that write already inserted are still in it,
// and the caller decides whether to commit.
PaymentBook::Result PaymentBook::RecordInTransaction(const Payment& payment) {
    m_refusal = partsRefusal(payment);
    if (!m_refusal.isEmpty())
        return Result::Refused;
    bool already = false;
    const bool done = write(payment, &already);
    return outcome(done, already);
}

// Touches only rows still unfinished, and returns the result of the run.
bool PaymentBook::MarkFinished(const QString& sessionKey) {
    // Unflushed: a mark lost with a power cut is made again at the next start, which finds the
    // session's table no longer in use.
    return m_db.runUnflushed(QStringLiteral("UPDATE payments SET finished = 1 WHERE session_key = ? AND finished = 0"),
                             {sessionKey});
}

namespace {

// read takes values by position, so this order must match its indices.
const QString kPaymentColumns = QStringLiteral("id, session_key, kind, table_number, started_at, paid_at, total_fen,"
                                               " member_id, operator, finished, takings_detail, takings_charge");

} // namespace

// q must sit on a row selected with kPaymentColumns. An unknown method code is read as Cash.
// nullopt comes only from a failed parts query.
std::optional<Payment> PaymentBook::read(QSqlQuery& q) {
    Payment p;
    const qint64 id = q.value(0).toLongLong();
    p.sessionKey = q.value(1).toString();
    p.kind = q.value(2).toString();
    p.tableNumber = q.value(3).isNull() ? 0 : q.value(3).toInt();
    p.startedAt = QDateTime::fromString(q.value(4).toString(), Qt::ISODate);
    p.paidAt = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
    p.total = q.value(6).toLongLong();
    p.memberId = q.value(7).isNull() ? 0 : q.value(7).toLongLong();
    p.operatorName = q.value(8).toString();
    p.finished = q.value(9).toLongLong() != 0;
    p.takingsDetail = q.value(10).toString();
    p.takingsCharge = q.value(11).toString();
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

// nullopt for an unknown key as well as for a failed query.
std::optional<Payment> PaymentBook::find(const QString& sessionKey) {
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT %1 FROM payments WHERE session_key = ?").arg(kPaymentColumns));
    if (!m_db.exec(q, {sessionKey}) || !q.next())
        return std::nullopt;
    return read(q);
}

QList<Payment> PaymentBook::unfinishedTablePayments() {
    QList<Payment> found;
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT %1 FROM payments WHERE finished = 0 AND kind = 'table' ORDER BY id")
                         .arg(kPaymentColumns));
    if (!m_db.exec(q, {}))
        return found;
    // Read whole first: each payment's parts are a query of their own.
    QList<QSqlRecord> rows;
    while (q.next())
        rows.append(q.record());
    for (const QSqlRecord& row : rows) {
        if (std::optional<Payment> p = find(row.value(1).toString()))
            found.append(*p);
    }
    return found;
}

MethodTotals PaymentBook::Totals(const QDate& first, const QDate& last) {
    MethodTotals totals;
    // Both bounds are text in timeText's fixed-width format, so comparing strings orders them by
    // time. The range covers first and last whole: first == last gives one day, from its midnight
    // up to the next.
    const QString from = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    const QString until = last.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    const auto failed = [&](const QString& what) {
        totals.problems.append(QStringLiteral("%1读不出来（%2）").arg(what, m_db.errorString()));
    };
    // Rows out of bounds first, each named: the sums below leave exactly these out.
    QSqlQuery odd =
        m_db.prepare(QStringLiteral("SELECT p.kind, p.table_number, p.paid_at, pp.method, pp.amount_fen"
                                    " FROM payment_parts pp JOIN payments p ON p.id = pp.payment_id"
                                    " WHERE p.paid_at >= ? AND p.paid_at < ?"
                                    " AND (pp.amount_fen < 0 OR pp.amount_fen > ?) ORDER BY p.paid_at, pp.id"));
    // The same bounds as the sum's BETWEEN, so every part is either named here or summed below,
    // never both.
    if (m_db.exec(odd, {from, until, kMostStoredFen})) {
        while (odd.next()) {
            const QString where = odd.value(0).toString() == QLatin1String("table") && !odd.value(1).isNull()
                                      ? QStringLiteral("第%1台").arg(odd.value(1).toInt())
                                      : QStringLiteral("卖货");
            const std::optional<PayMethod> method = payMethodFromCode(odd.value(3).toString());
            totals.problems.append(QStringLiteral("%1 %2 的%3金额 %4 元不可能，没有算进合计，请核对数据库")
                                       .arg(where, odd.value(2).toString().replace(u'T', u' '),
                                            method ? payMethodName(*method) : odd.value(3).toString(),
                                            fenToText(odd.value(4).toLongLong())));
        }
    } else {
        failed(QStringLiteral("付款记录"));
    }
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT pp.method, SUM(pp.amount_fen) FROM payment_parts pp"
                                              " JOIN payments p ON p.id = pp.payment_id"
                                              " WHERE p.paid_at >= ? AND p.paid_at < ?"
                                              " AND pp.amount_fen BETWEEN 0 AND ? GROUP BY pp.method"));
    QHash<QString, Fen> sums;
    if (m_db.exec(q, {from, until, kMostStoredFen})) {
        while (q.next()) {
            const QString code = q.value(0).toString();
            // An unknown code is reported but still inserted into sums. Only codes from
            // payMethods() are read back from sums, so it stays out of byMethod.
            if (!payMethodFromCode(code))
                totals.problems.append(QStringLiteral("不认识的付款方式“%1”共 %2 元，没有算进合计")
                                           .arg(code, fenToText(q.value(1).toLongLong())));
            sums.insert(code, q.value(1).toLongLong());
        }
    } else {
        failed(QStringLiteral("付款方式的合计"));
    }
    // Methods summing to 0 are left out, and the order follows payMethods().
    for (PayMethod method : payMethods()) {
        const Fen amount = sums.value(payMethodCode(method), 0);
        if (amount != 0)
            totals.byMethod.append({method, amount});
    }
    totals.cashTaken = totals.amountOf(PayMethod::Cash);
    // Counts every payment in the range, whatever its part amounts are.
    const QVariant count =
        m_db.value(QStringLiteral("SELECT COUNT(*) FROM payments WHERE paid_at >= ? AND paid_at < ?"), {from, until});
    if (!count.isValid())
        failed(QStringLiteral("付款笔数"));
    // A failed count is recorded as a problem and leaves payments at 0.
    totals.payments = static_cast<int>(count.toLongLong());
    // Member top-ups and refunds, within the same bounds.
    const auto ledgerSum = [&](const QString& kind, const QString& what) -> Fen {
        const QVariant outside =
            m_db.value(QStringLiteral("SELECT COUNT(*) FROM member_ledger WHERE kind = ? AND at >= ? AND at < ?"
                                      " AND (principal_fen < ? OR principal_fen > ?)"),
                       {kind, from, until, -kMostStoredFen, kMostStoredFen});
        // If this count itself fails, no line is added, and the sum query below reports any
        // failure.
        if (outside.isValid() && outside.toLongLong() > 0)
            totals.problems.append(QStringLiteral("%1有%2笔金额不可能，没有算进合计，请核对数据库")
                                       .arg(what, QString::number(outside.toLongLong())));
        const QVariant sum =
            m_db.value(QStringLiteral("SELECT COALESCE(SUM(principal_fen), 0) FROM member_ledger"
                                      " WHERE kind = ? AND at >= ? AND at < ? AND principal_fen BETWEEN ? AND ?"),
                       {kind, from, until, -kMostStoredFen, kMostStoredFen});
        if (!sum.isValid())
            failed(what);
        return sum.toLongLong();
    };
    totals.topUps = ledgerSum(MemberBook::kTopUp, QStringLiteral("会员充值"));
    // Negated, so refund rows stored with a negative principal come out as a positive figure.
    totals.refunds = -ledgerSum(MemberBook::kRefund, QStringLiteral("会员退款"));
    return totals;
}

} // namespace cuemora
