/*
 * Turns a shift's drawer entries into takings by method and the cash the drawer should hold,
 * converts between fen and the money text the desk types and prints, and lays out the handover
 * report. shiftFigures walks the entries once. It charges each entry to its method's row and adds
 * the cash movements to the drawer's sums. shiftReport then prints those figures beside the
 * counted cash and their difference, using ReceiptBuilder.
 */
#include "takings/shift_cash.h"

#include <QRegularExpression>

#include <algorithm>

namespace cuemora {

namespace {

// A hundred million yuan in fen. Nine typed digits of yuan can exceed it, so typedCash checks the
// sum against this bound as well.
constexpr qint64 kMostFen = 100'000'000LL * 100;

// Returns the method's row, appending a new one when absent, so rows stand in the order methods
// first appear. The reference may not outlive a later append to the same list.
MethodTakings& methodOf(QList<MethodTakings>& byMethod, const QString& method) {
    for (MethodTakings& taken : byMethod) {
        if (taken.method == method)
            return taken;
    }
    byMethod.append(MethodTakings{method});
    return byMethod.last();
}

} // namespace

QString cashMethod() {
    return QStringLiteral("现金");
}

ShiftFigures shiftFigures(qint64 floatAmount, const QList<DrawerEntry>& entries) {
    ShiftFigures figures;
    figures.floatAmount = floatAmount;
    for (const DrawerEntry& entry : entries) {
        MethodTakings& taken = methodOf(figures.byMethod, entry.method);
        const bool cash = entry.method == cashMethod();
        switch (entry.kind) {
        case DrawerEntryKind::Payment:
            // A method's takings are net of change. For example, 10000 fen handed over in cash on
            // a 7350 bill with 2650 change adds 7350 to cash's takings, 10000 to cashTaken and
            // 2650 to changeGiven.
            taken.takings += entry.amount - entry.change;
            // The change leaves the drawer whatever the guest paid with.
            figures.changeGiven += entry.change;
            // Change given on a non-cash payment comes from the drawer, so it is taken off cash's
            // row, and that row is created if cash was not yet used.
            if (!cash && entry.change != 0)
                methodOf(figures.byMethod, cashMethod()).takings -= entry.change;
            if (cash)
                figures.cashTaken += entry.amount;
            break;
        case DrawerEntryKind::TopUp:
            taken.topUps += entry.amount;
            if (cash)
                figures.cashTopUps += entry.amount;
            break;
        case DrawerEntryKind::Refund:
            taken.refunds += entry.amount;
            if (cash)
                figures.cashRefunds += entry.amount;
            break;
        }
    }
    // Cash heads the list: it is what the operator counts.
    std::stable_partition(figures.byMethod.begin(), figures.byMethod.end(),
                          [](const MethodTakings& taken) { return taken.method == cashMethod(); });
    // Example: a float of 20000 with cashTaken 10000, cashTopUps 5000, cashRefunds 0 and
    // changeGiven 2650 gives 32350.
    figures.expectedCash =
        floatAmount + figures.cashTaken + figures.cashTopUps - figures.cashRefunds - figures.changeGiven;
    return figures;
}

qint64 drawerDifference(qint64 expectedCash, qint64 countedCash) {
    return countedCash - expectedCash;
}

// The sign is written once and the magnitude is split by division and remainder. Cents that end in
// 0 lose that zero: 3650 gives "36.5", 5 gives "0.05", -500 gives "-5".
QString cashText(qint64 fen) {
    const QString sign = fen < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = fen < 0 ? -fen : fen;
    QString text = QString::number(magnitude / 100);
    const qint64 cents = magnitude % 100;
    if (cents != 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return sign + text;
}

// Full-width digits U+FF10 to U+FF19 become ASCII and U+FF0E becomes a point before matching. A
// minus sign never matches, so the result is never negative.
std::optional<qint64> typedCash(const QString& text) {
    // Full-width digits and point, as an input method types them.
    QString plain = text.trimmed();
    for (QChar& c : plain) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        else if (c.unicode() == 0xFF0E)
            c = QLatin1Char('.');
    }
    static const QRegularExpression money(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch match = money.match(plain);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 yuan = match.captured(1).toLongLong();
    // Cents are padded to two digits: "3.5" gives 350, and "12." gives 1200.
    QString cents = match.captured(2);
    while (cents.size() < 2)
        cents += QLatin1Char('0');
    const qint64 fen = yuan * 100 + cents.toLongLong();
    // The bound is inclusive: 100000000.00 is accepted.
    if (fen > kMostFen)
        return std::nullopt;
    return fen;
}

namespace {

QString yuan(qint64 fen) {
    return cashText(fen) + QStringLiteral("元");
}

} // namespace

Receipt shiftReport(const ShiftReportInput& input) {
    const ShiftFigures& f = input.figures;
    ReceiptBuilder r;
    r.roomHeading(input.roomName);
    r.centred(QStringLiteral("交班单"));
    r.field(QStringLiteral("收银员："), input.operatorName);
    r.moment(QStringLiteral("开班："), input.openedAt);
    r.moment(QStringLiteral("交班："), input.closedAt);
    r.rule();
    r.columns({QStringLiteral("收款方式"), QStringLiteral("收入"), QStringLiteral("充值"), QStringLiteral("退款")});
    for (const MethodTakings& taken : f.byMethod)
        r.columns({taken.method, cashText(taken.takings), cashText(taken.topUps), cashText(taken.refunds)});
    if (f.byMethod.isEmpty())
        r.text(QStringLiteral("本班没有收款"));
    r.rule();
    r.field(QStringLiteral("备用金："), yuan(f.floatAmount));
    r.field(QStringLiteral("+ 现金收入："), yuan(f.cashTaken));
    r.field(QStringLiteral("+ 现金充值："), yuan(f.cashTopUps));
    r.field(QStringLiteral("- 现金退款："), yuan(f.cashRefunds));
    r.field(QStringLiteral("- 找零："), yuan(f.changeGiven));
    r.field(QStringLiteral("应有现金："), yuan(f.expectedCash), true);
    r.field(QStringLiteral("实点现金："), yuan(input.countedCash), true);
    const qint64 difference = drawerDifference(f.expectedCash, input.countedCash);
    // Below 0 the drawer is short (短款), above 0 it is over (长款). The line is emphasised only when
    // the difference is not zero.
    const QString verdict = difference < 0   ? QStringLiteral("（短款）")
                            : difference > 0 ? QStringLiteral("（长款）")
                                             : QString();
    r.field(QStringLiteral("差额："), yuan(difference) + verdict, difference != 0);
    r.rule();
    r.field(QStringLiteral("交班人签字："), QString());
    r.field(QStringLiteral("接班人签字："), QString());
    return r.take();
}

} // namespace cuemora
