/*
 * Turns ledger kinds and references into statement texts. referenced parses the program's
 * reference keys into a place and a moment, and the three public functions build their columns
 * from that result.
 */
#include "payments/member_statement_text.h"

#include "payments/member.h"

#include <QDateTime>
#include <QRegularExpression>

namespace cuemora {

namespace {

struct Referenced {
    QString place;  // "第3台", "商品"; empty: no bill of the program's
    QString moment; // "2013-05-20 14:30"
};

// The program's keys: "table:N:<start>", "sale:<paid>:<tag>", "topup:<at>:<tag>".
Referenced referenced(const QString& reference) {
    // The start after the table number must parse as an ISO date; otherwise only the place is
    // shown.
    static const QRegularExpression table(QStringLiteral("^table:([0-9]+):(.*)$"));
    // Only the date and hours:minutes are captured: "sale:2013-05-20T14:30:00:x" gives "商品" and
    // "2013-05-20 14:30".
    static const QRegularExpression sale(QStringLiteral("^sale:([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{5})"));
    if (const QRegularExpressionMatch m = table.match(reference); m.hasMatch()) {
        const QDateTime start = QDateTime::fromString(m.captured(2), Qt::ISODate);
        return {QStringLiteral("第%1台").arg(m.captured(1)),
                start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("开台")
                                : QString()};
    }
    if (const QRegularExpressionMatch m = sale.match(reference); m.hasMatch())
        return {QStringLiteral("商品"), QString(m.captured(1)).replace(QLatin1Char('T'), QLatin1Char(' '))};
    // A sale key without a readable time still shows its place.
    if (reference.startsWith(QStringLiteral("sale:")))
        return {QStringLiteral("商品"), QString()};
    return {};
}

} // namespace

QString ledgerKindText(const QString& kind) {
    if (kind == kMemberTopUp)
        return QStringLiteral("充值");
    if (kind == kMemberSpend)
        return QStringLiteral("消费");
    if (kind == kMemberRefund)
        return QStringLiteral("退款");
    // An unknown kind is shown as stored.
    return kind;
}

QString ledgerEntryText(const QString& kind, const QString& reference) {
    const QString text = ledgerKindText(kind);
    const Referenced r = referenced(reference);
    // Only a spend names its place, for example "消费 第3台".
    return kind == kMemberSpend && !r.place.isEmpty() ? text + u' ' + r.place : text;
}

QString ledgerReferenceText(const QString& reference) {
    const Referenced r = referenced(reference);
    if (!r.place.isEmpty())
        return r.moment.isEmpty() ? r.place : r.place + u' ' + r.moment;
    // A top-up key shows nothing, and any other reference is shown as stored.
    if (reference.startsWith(QStringLiteral("topup:")))
        return QString();
    return reference;
}

} // namespace cuemora
