/*
 * Maps each PayMethod to its stored code and its Chinese name through the one table kMethods,
 * whose order is also the order payMethods() returns, and builds the text keys that name a table's
 * checkout or a cash sale. A code not in the table gives no method. A method the table lacks falls
 * back to its first entry, cash.
 */
#include "payments/payment.h"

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

// The start is written to the second by timeText, so a retried checkout of the same session gives
// the same key, e.g. "table:3:2013-05-20T14:30:05".
QString tableSessionKey(int table, const QDateTime& started) {
    return QStringLiteral("table:%1:%2").arg(table).arg(timeText(started));
}

QString saleSessionKey(const QDateTime& paid, const QString& tag) {
    return QStringLiteral("sale:%1:%2").arg(paid.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), tag);
}

// Gives 0 for a method with no entry, so a caller need not check byMethod first.
Fen MethodTotals::amountOf(PayMethod method) const {
    for (const auto& [m, amount] : byMethod) {
        if (m == method)
            return amount;
    }
    return 0;
}

} // namespace cuemora
