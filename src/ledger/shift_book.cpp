/*
 * Keeps the room's shifts as rows of the shifts table, and each closed shift's per-method totals
 * as rows of shift_methods. A shift is open while its closed_at is the empty string. Open checks
 * for such a row and inserts the new one in a single transaction. Close computes Figures up to its
 * moment, then fills the row and writes one shift_methods row per method in a single transaction.
 * Figures gathers the payment parts, top-ups and refunds dated in the shift's span and hands them
 * to shiftFigures. A refusal leaves its reason in m_refusal, which Open and Close clear first.
 */
#include "ledger/shift_book.h"

#include "ledger/payment_book.h"

#include <QSqlQuery>

namespace cuemora {

namespace {

// Times are stored as text in this fixed format, so the SQL text comparisons (>=, <, MAX) order
// them as time does, to the second.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QString timeText(const QDateTime& at) {
    return at.toString(kTimeFormat);
}

// An empty column, such as an open shift's closed_at, gives an invalid QDateTime rather than a
// failed parse.
QDateTime timeFrom(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, kTimeFormat);
}

const QString kShiftColumns = QStringLiteral("id, operator, opened_at, float_fen, closed_at, closed_by, "
                                             "expected_cash_fen, counted_cash_fen, difference_fen");

// The value positions follow the order of kShiftColumns; changing one means changing the other.
Shift shiftFrom(const QSqlQuery& q) {
    Shift s;
    s.id = q.value(0).toLongLong();
    s.operatorName = q.value(1).toString();
    s.openedAt = timeFrom(q.value(2));
    s.floatAmount = q.value(3).toLongLong();
    s.closedAt = timeFrom(q.value(4));
    s.closedBy = q.value(5).toString();
    s.expectedCash = q.value(6).toLongLong();
    s.countedCash = q.value(7).toLongLong();
    s.difference = q.value(8).toLongLong();
    return s;
}

// The name a method's code stands for on the report; a code this program does not know shows as is.
QString methodName(const QString& code) {
    const std::optional<PayMethod> method = payMethodFromCode(code);
    return method ? payMethodName(*method) : code;
}

} // namespace

ShiftBook::ShiftBook(LedgerDatabase& database)
    : m_db(database) {}

// Returns false so that a transaction body can record the reason and give up in one `return
// refuse(...)`.
bool ShiftBook::refuse(const QString& why) {
    m_refusal = why;
    return false;
}

// `condition` is put into the SQL text as it stands and `values` bind its placeholders. When
// several rows match, the newest id wins. A failed read of shift_methods still returns the shift,
// with an empty byMethod.
std::optional<Shift> ShiftBook::shiftWhere(const QString& condition, const QVariantList& values) {
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT %1 FROM shifts WHERE %2 ORDER BY id DESC").arg(kShiftColumns, condition));
    if (!m_db.exec(q, values) || !q.next())
        return std::nullopt;
    Shift shift = shiftFrom(q);
    QSqlQuery methods = m_db.prepare(QStringLiteral(
        "SELECT method, takings_fen, top_ups_fen, refunds_fen FROM shift_methods WHERE shift_id = ? ORDER BY id"));
    if (m_db.exec(methods, {shift.id})) {
        while (methods.next())
            shift.byMethod.append({methods.value(0).toString(), methods.value(1).toLongLong(),
                                   methods.value(2).toLongLong(), methods.value(3).toLongLong()});
    }
    return shift;
}

// If more than one row had an empty closed_at, the one with the highest id would be the one
// returned.
std::optional<Shift> ShiftBook::current() {
    return shiftWhere(QStringLiteral("closed_at = ''"), {});
}

std::optional<Shift> ShiftBook::Open(const QString& operatorName, Fen floatAmount, const QDateTime& at) {
    m_refusal.clear();
    if (operatorName.trimmed().isEmpty()) {
        refuse(QStringLiteral("请选择开班的收银员"));
        return std::nullopt;
    }
    if (floatAmount < 0) {
        refuse(QStringLiteral("备用金不能是负数"));
        return std::nullopt;
    }
    std::optional<Shift> opened;
    // Inside the body, a refusal returns false with its reason already set. A successful insert
    // only needs a valid returned id.
    const bool done = m_db.inTransaction([&] {
        if (const std::optional<Shift> open = current()) {
            return refuse(QStringLiteral("%1的班还没有交，请先交班").arg(open->operatorName));
        }
        const QVariant id = m_db.value(QStringLiteral("INSERT INTO shifts (operator, opened_at, float_fen) "
                                                      "VALUES (?, ?, ?) RETURNING id"),
                                       {operatorName, timeText(at), floatAmount});
        if (!id.isValid())
            return refuse(QStringLiteral("开班没有存上：") + m_db.errorString());
        return true;
    });
    // A failure that recorded no refusal, for example at commit, still gets a reason here, so
    // refusal() is not empty after a failed Open.
    if (!done) {
        if (m_refusal.isEmpty())
            m_refusal = QStringLiteral("开班没有存上：") + m_db.errorString();
        return std::nullopt;
    }
    // The row is read back, so the caller gets its id and its times as they were stored.
    return current();
}

ShiftFigures ShiftBook::Figures(const Shift& shift, const QDateTime& upTo) {
    QList<DrawerEntry> entries;
    // Times are kept to the second: a shift opened in the second the last one was handed over
    // leaves what that handover counted to it, so nothing is counted in two drawers.
    const QString lastHandover =
        m_db.value(QStringLiteral("SELECT MAX(closed_at) FROM shifts WHERE id < ? AND closed_at <> ''"), {shift.id})
            .toString();
    const QString from = timeText(shift.openedAt);
    // Example: the previous shift was handed over at 10:00:05 and this one opened at 10:00:05. The
    // span then runs from after 10:00:05 up to upTo, so a payment in that second stays with the
    // earlier shift, whose Close counted it. Otherwise the span is openedAt to upTo, both ends
    // included.
    const bool sameSecond = !lastHandover.isEmpty() && lastHandover >= from;
    const QVariantList span{sameSecond ? lastHandover : from, timeText(upTo)};
    const QString lower = sameSecond ? QStringLiteral(">") : QStringLiteral(">=");
    QSqlQuery parts = m_db.prepare(
        QStringLiteral("SELECT pp.method, pp.amount_fen, pp.tendered_fen, pp.change_fen FROM payment_parts pp "
                       "JOIN payments p ON p.id = pp.payment_id WHERE p.paid_at %1 ? AND p.paid_at <= ? ORDER BY pp.id")
            .arg(lower));
    if (m_db.exec(parts, span)) {
        while (parts.next()) {
            const Fen amount = parts.value(1).toLongLong();
            const Fen tendered = parts.value(2).toLongLong();
            const Fen change = parts.value(3).toLongLong();
            // What the guest handed over: the tendered cash when it was counted, else the part itself.
            entries.append({DrawerEntryKind::Payment, methodName(parts.value(0).toString()),
                            tendered > 0 ? tendered : amount, tendered > 0 ? change : 0});
        }
    }
    // Top-ups and refunds of stored value pass through the drawer in cash.
    QSqlQuery ledger = m_db.prepare(
        QStringLiteral("SELECT kind, principal_fen FROM member_ledger WHERE (kind = 'topup' OR kind = 'refund') "
                       "AND at %1 ? AND at <= ? ORDER BY id")
            .arg(lower));
    if (m_db.exec(ledger, span)) {
        while (ledger.next()) {
            const bool topUp = ledger.value(0).toString() == QStringLiteral("topup");
            const Fen principal = ledger.value(1).toLongLong();
            // The principal's absolute value is used, so its sign in member_ledger does not
            // matter; the kind alone decides whether it is a top-up or a refund.
            entries.append({topUp ? DrawerEntryKind::TopUp : DrawerEntryKind::Refund, cashMethod(),
                            principal < 0 ? -principal : principal, 0});
        }
    }
    return shiftFigures(shift.floatAmount, entries);
}

// Figures are computed once, before the transaction. The same numbers go both into the shift row
// and into its shift_methods rows.
std::optional<Shift> ShiftBook::Close(Fen countedCash, const QDateTime& at, const QString& closedBy) {
    m_refusal.clear();
    if (countedCash < 0) {
        refuse(QStringLiteral("实点现金不能是负数"));
        return std::nullopt;
    }
    const std::optional<Shift> open = current();
    if (!open) {
        refuse(QStringLiteral("现在没有开着的班"));
        return std::nullopt;
    }
    const ShiftFigures figures = Figures(*open, at);
    const bool done = m_db.inTransaction([&] {
        // The closed_at = '' condition means a row already closed is not updated again.
        if (!m_db.run(QStringLiteral("UPDATE shifts SET closed_at = ?, closed_by = ?, expected_cash_fen = ?, "
                                     "counted_cash_fen = ?, difference_fen = ? WHERE id = ? AND closed_at = ''"),
                      {timeText(at), closedBy, figures.expectedCash, countedCash,
                       drawerDifference(figures.expectedCash, countedCash), open->id}))
            return false;
        for (const MethodTakings& taken : figures.byMethod) {
            if (!m_db.run(QStringLiteral("INSERT INTO shift_methods (shift_id, method, takings_fen, top_ups_fen, "
                                         "refunds_fen) VALUES (?, ?, ?, ?, ?)"),
                          {open->id, taken.method, taken.takings, taken.topUps, taken.refunds}))
                return false;
        }
        return true;
    });
    if (!done) {
        refuse(QStringLiteral("交班没有存上：") + m_db.errorString());
        return std::nullopt;
    }
    // Reading back by id returns the closed shift together with the byMethod rows just written.
    return shiftWhere(QStringLiteral("id = ?"), {open->id});
}

// The day runs from its start up to the start of the next day. The ids are gathered before any
// shift is read, so the day query has finished before shiftWhere runs its own queries. A shift
// that cannot be read again is left out.
QList<Shift> ShiftBook::ShiftsOfDay(const QDate& day) {
    QList<Shift> result;
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT id FROM shifts WHERE opened_at >= ? AND opened_at < ? ORDER BY id"));
    if (!m_db.exec(q, {timeText(day.startOfDay()), timeText(day.addDays(1).startOfDay())}))
        return result;
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    for (const qint64 id : ids) {
        if (std::optional<Shift> shift = shiftWhere(QStringLiteral("id = ?"), {id}))
            result.append(*shift);
    }
    return result;
}

} // namespace cuemora
