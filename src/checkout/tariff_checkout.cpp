/*
 * Turns a table's register row and the room's price rules into checkout texts, and answers the
 * register's questions about prepaid time. FillPricedCheckout reads the start, seconds, rate, list
 * price and goods from the grid, adds the table's pauses and package from Pricing into a Session,
 * and hands it to PriceByRules. PriceByRules calls priceSession, rounds the time charge and the
 * bill, and fills the pieces and the notes. The package helpers compare the package's minutes with
 * the seconds in the register. usesPriceRules, packageSecondsLeft and pauseNotes give false, no
 * value or no lines when the register has no Pricing or table n is not a table in use.
 */
#include "checkout/tariff_checkout.h"

#include "checkout/table_glance.h"
#include "common/decimal_difference.h"
#include "common/text_rules.h"

#include <cstdlib>

namespace cuemora {

namespace {

// Any step other than 分 or 角 reads as 元. Both callers check first that the rule's step is set, so
// None never reaches here.
QString stepText(MoneyRule rule) {
    const QString step = rule.step == MoneyStep::WholeFen ? QStringLiteral("分")
                         : rule.step == MoneyStep::Jiao   ? QStringLiteral("角")
                                                          : QStringLiteral("元");
    return (rule.how == MoneyRounding::HalfUp ? QStringLiteral("四舍五入到") : QStringLiteral("抹零到")) + step;
}

// The text is also the key when the distinct charged prices are gathered in PriceByRules, so flat
// pieces of the same kind and price count once there.
QString priceText(const ChargePiece& piece) {
    switch (piece.kind) {
    case ChargePiece::Kind::Night:
        return QStringLiteral("包夜") + realToText(piece.price) + u'元';
    case ChargePiece::Kind::Package:
        return QStringLiteral("套餐") + realToText(piece.price) + u'元';
    case ChargePiece::Kind::Hourly:
        break;
    }
    return realToText(piece.price) + QStringLiteral("元/时");
}

} // namespace

// A package on its own is enough: a table on prepaid time is priced by the rules even when neither
// it nor its type has a Tariff.
bool usesPriceRules(const TableRegister& tables, int n) {
    const Pricing* pricing = tables.pricing();
    if (pricing == nullptr || !tables.isTable(n) || !tables.isInUse(n))
        return false;
    if (!pricing->packages.value(n).isEmpty())
        return true;
    return pricing->rules.tariffFor(n, tables.type(n)) != nullptr;
}

std::optional<qint64> packageSecondsLeft(const TableRegister& tables, int n) {
    if (tables.pricing() == nullptr || !tables.isTable(n) || !tables.isInUse(n))
        return std::nullopt;
    const Package package = tables.pricing()->packages.value(n);
    if (package.isEmpty())
        return std::nullopt;
    // The register's seconds are taken as a whole number before the subtraction: a 120-minute
    // package after 7150 seconds leaves 50, and after 7212 it gives -12.
    return qint64(package.minutes) * 60 - truncateToWhole(tables.grid().cellNumber(n, RegisterColumn::Seconds));
}

PackageAlert packageAlert(const TableRegister& tables, int n) {
    const std::optional<qint64> left = packageSecondsLeft(tables, n);
    if (!left)
        return PackageAlert::None;
    // Zero left already counts as ended. Soon covers 1 to packageWarningSeconds (600) seconds, so
    // 601 left still gives None.
    if (*left <= 0)
        return PackageAlert::Ended;
    return *left <= packageWarningSeconds ? PackageAlert::Soon : PackageAlert::None;
}

QString packageLeftText(const TableRegister& tables, int n) {
    const std::optional<qint64> left = packageSecondsLeft(tables, n);
    if (!left)
        return {};
    return (*left >= 0 ? QStringLiteral("剩") : QStringLiteral("超")) + clockText(integerToText(std::abs(*left)));
}

QString pieceMomentText(const QDateTime& moment, const QDate& startDay) {
    if (!moment.isValid())
        return {};
    QString time = moment.time().toString(QStringLiteral("HH:mm"));
    // The date is added only for a moment off the start day, so a piece or pause past midnight
    // shows its month and day.
    if (moment.date() == startDay)
        return time;
    return QStringLiteral("%1月%2日 ").arg(moment.date().month()).arg(moment.date().day()) + time;
}

QStringList pauseNotes(const TableRegister& tables, int n) {
    QStringList notes;
    if (tables.pricing() == nullptr || !tables.isTable(n) || !tables.isInUse(n))
        return notes;
    const QDate startDay = dateTimeFromText(tables.grid().cellText(n, RegisterColumn::Start)).date();
    const QList<Pause> pauses = tables.pricing()->pauses.value(n);
    for (const Pause& pause : pauses)
        notes.append(QStringLiteral("暂停 %1 - %2，不计时")
                         .arg(pieceMomentText(pause.from, startDay),
                              pause.to.isValid() ? pieceMomentText(pause.to, startDay) : QStringLiteral("现在")));
    return notes;
}

CheckoutTexts FillPricedCheckout(const TableRegister& tables, int n) {
    // Expects a Pricing on the register, as usesPriceRules requires before it answers true.
    const Pricing& pricing = *tables.pricing();
    const GridStore& grid = tables.grid();
    // A table priced only for its package has no Tariff. The default-built one bills each started
    // minute at the list price, with no free minutes, minimum or rounding.
    static const Tariff none;
    const Tariff* found = pricing.rules.tariffFor(n, tables.type(n));

    CheckoutTexts t;
    t.tableNumber = integerToText(n);
    t.start = grid.cellText(n, RegisterColumn::Start);
    const double seconds = grid.cellNumber(n, RegisterColumn::Seconds);
    t.hours = realToText(seconds / 3600.0);
    t.rate = grid.cellText(n, RegisterColumn::Rate);
    t.price = grid.cellText(n, RegisterColumn::Price);
    t.goods = grid.cellText(n, RegisterColumn::GoodsTotal);

    Session session;
    session.start = dateTimeFromText(t.start);
    session.usedSeconds = truncateToWhole(seconds);
    session.pauses = pricing.pauses.value(n);
    session.basePrice = textToNumber(t.price);
    session.package = pricing.packages.value(n);
    t = PriceByRules(found != nullptr ? *found : none, pricing.rules.calendar, session, t);
    t.notes.append(pauseNotes(tables, n));
    return t;
}

CheckoutTexts PriceByRules(const Tariff& tariff, const Calendar& calendar, const Session& session, CheckoutTexts t) {
    const TimeCharge charge = priceSession(tariff, calendar, session);

    // 实付 is figured from 应付 as its box will read (written and read back as text), times the rate
    // over ten: 应付 25.5 at rate 8 gives 20.4 before the time rounding.
    const double due = roundMoney(charge.amount, tariff.timeRounding);
    const double afterDiscount =
        roundMoney(textToNumber(realToText(due)) * textToNumber(t.rate) / 10.0, tariff.timeRounding);
    t.due = realToText(due);
    t.afterDiscount = realToText(afterDiscount);
    t.total = realToText(roundMoney(textToNumber(t.afterDiscount) + textToNumber(t.goods), tariff.billRounding));
    // The whole as the boxes add it up, before that rounding.
    const double unrounded = textToNumber(realToText(textToNumber(t.afterDiscount) + textToNumber(t.goods)));

    const QDate startDay = session.start.date();
    for (const ChargePiece& piece : charge.pieces)
        t.pieces.append({pieceMomentText(piece.from, startDay), pieceMomentText(piece.to, startDay),
                         integerToText(piece.minutes), priceText(piece), realToText(piece.amount)});
    // The prices the rules charged, beside the table's list price in "单价：" that they replace.
    QStringList charged;
    for (const ChargePiece& piece : charge.pieces) {
        if (!charged.contains(priceText(piece)))
            charged.append(priceText(piece));
    }
    // A note is added only when the rules charged something other than the list price alone: every
    // piece at 20元/时 on a table whose 单价 is 20 adds none.
    if (!charged.isEmpty() && charged != QStringList{realToText(session.basePrice) + QStringLiteral("元/时")})
        t.notes.append(QStringLiteral("按规则收%1（台的单价%2元/时）")
                           .arg(charged.join(QStringLiteral("、")), realToText(session.basePrice)));
    // Free minutes are not named with a package, because priceSession grants none when time is
    // prepaid.
    if (session.package.isEmpty() && tariff.freeMinutes > 0)
        t.notes.append(QStringLiteral("前%1分钟免费").arg(tariff.freeMinutes));
    if (charge.billedMinutes > 0 && tariff.unitMinutes > 1)
        t.notes.append(QStringLiteral("按%1分钟计费，%2")
                           .arg(tariff.unitMinutes)
                           .arg(tariff.unitRounding == UnitRounding::Started
                                    ? QStringLiteral("不足%1分钟按%1分钟计").arg(tariff.unitMinutes)
                                    : QStringLiteral("四舍五入")));
    if (charge.minimumApplied)
        t.notes.append(QStringLiteral("起步价%1元").arg(realToText(tariff.minimumCharge)));
    else if (session.package.isEmpty() && tariff.minimumMinutes > 0 && charge.billedMinutes == tariff.minimumMinutes)
        t.notes.append(QStringLiteral("最少按%1分钟计").arg(tariff.minimumMinutes));
    if (tariff.timeRounding.step != MoneyStep::None)
        t.notes.append(QStringLiteral("时间费") + stepText(tariff.timeRounding));
    if (tariff.billRounding.step != MoneyStep::None) {
        t.notes.append(QStringLiteral("总额") + stepText(tariff.billRounding));
        // What the rounding of the whole let go (or added), to the fen, on the screen and the receipt.
        const double letGo = textToNumber(QString::number(decimalDifference(unrounded, textToNumber(t.total)), 'f', 2));
        if (letGo > 0)
            t.notes.append(QStringLiteral("抹零%1元").arg(realToText(letGo)));
        else if (letGo < 0)
            t.notes.append(QStringLiteral("取整多收%1元").arg(realToText(-letGo)));
    }
    return t;
}

} // namespace cuemora
