// The cost of pricing a session by the room's rules against the plain charge (hours x 单价/h x 折率
// / 10), in the same run: the checkout of every one of 1,000 tables in use (FillCheckout, the
// computation "当前应付" also runs), with no rule, then with the rules of the README's evening (day
// and evening slots, a weekend, 包夜, 15-minute units after 5 free minutes, a minimum, rounding),
// then the same with a pause in each session. Medians of interleaved rounds, wall and processor time.

#include "checkout/checkout.h"
#include "checkout/tariff.h"
#include "checkout/tariff_text.h"
#include "tables/table_register.h"

#include "median.h"

#include <cstdio>
#include <memory>

using namespace cuemora;

namespace {

constexpr int kTables = 1000;
constexpr int kRounds = 15;

const QString kRules = QStringLiteral("节假日期 2026-12-25\n"
                                      "[桌球台]\n平日 10:00-18:00 20\n平日 18:00-02:00 30\n周末 10:00-02:00 35\n"
                                      "包夜 平日 22:00-02:00 到 08:00 80\n计费单位 15 不足也算\n免费 5\n"
                                      "起步价 10\n时间费取整 角 四舍五入\n总额取整 元 抹零\n"
                                      "[麻雀台]\n平日 12:00-23:00 25\n计费单位 30 四舍五入\n");

// Every table in use, half of them billiard tables, opened between 14:00 and 19:00 and played
// between one and four hours: most sessions cross 18:00.
void busyRegister(TableRegister& tables) {
    GridStore& grid = tables.grid();
    grid.setRowCount(kTables + 1);
    const QDateTime first(QDate(2026, 12, 10), QTime(14, 0));
    for (int n = 1; n <= kTables; ++n) {
        grid.setCell(n, RegisterColumn::Type, n % 2 ? QStringLiteral("桌球台") : QStringLiteral("麻雀台"));
        grid.setCell(n, RegisterColumn::Name, QStringLiteral("%1号").arg(n));
        grid.setCell(n, RegisterColumn::Price, QStringLiteral("20"));
        grid.setCell(n, RegisterColumn::Rate, QStringLiteral("9"));
        grid.setChecked(n, RegisterColumn::InUse, true);
        grid.setCell(n, RegisterColumn::Start,
                     first.addSecs(n * 17 % (5 * 3600)).toString(QStringLiteral("yyyy年M月d日H时m分s秒")));
        grid.setCell(n, RegisterColumn::Seconds, QString::number(3600 + n * 37 % (3 * 3600)));
    }
}

double total = 0; // kept, so that no round is optimised away

void checkoutAll(const TableRegister& tables) {
    for (int n = 1; n <= kTables; ++n)
        total += FillCheckout(tables, n).total.size();
}

// The rules of a register, and a pause of 20 minutes in each session when asked.
std::unique_ptr<Pricing> pricingOf(const TariffBook& book, bool withPauses) {
    auto pricing = std::make_unique<Pricing>();
    pricing->rules = book;
    for (int n = 1; withPauses && n <= kTables; ++n)
        pricing->pauses.insert(
            n, {Pause{QDateTime(QDate(2026, 12, 10), QTime(18, 30)), QDateTime(QDate(2026, 12, 10), QTime(18, 50))}});
    return pricing;
}

} // namespace

int main() {
    const TariffTextResult read = readTariffText(kRules);
    if (!read.error.isEmpty()) {
        std::printf("rules: %s\n", qPrintable(read.error));
        return 1;
    }
    const std::unique_ptr<Pricing> none = pricingOf(TariffBook(), false);
    const std::unique_ptr<Pricing> rules = pricingOf(read.book, false);
    const std::unique_ptr<Pricing> paused = pricingOf(read.book, true);
    TableRegister plain;
    TableRegister ruled;
    TableRegister pausedRegister;
    for (TableRegister* t : {&plain, &ruled, &pausedRegister})
        busyRegister(*t);
    plain.setPricing(none.get());
    ruled.setPricing(rules.get());
    pausedRegister.setPricing(paused.get());

    const std::vector<Timing> t = interleavedTimings(
        {[&] { checkoutAll(plain); }, [&] { checkoutAll(ruled); }, [&] { checkoutAll(pausedRegister); }}, kRounds);
    std::printf("the checkout of %d tables in use, medians of %d interleaved rounds\n", kTables, kRounds);
    std::printf("no rule (hours x price x rate / 10)   %8.2f ms wall %8.2f ms cpu\n", t[0].wallMs, t[0].cpuMs);
    std::printf("by the rules                          %8.2f ms wall %8.2f ms cpu   ratio %5.2f wall %5.2f cpu\n",
                t[1].wallMs, t[1].cpuMs, t[1].wallMs / t[0].wallMs, t[1].cpuMs / t[0].cpuMs);
    std::printf("by the rules, one pause each          %8.2f ms wall %8.2f ms cpu   ratio %5.2f wall %5.2f cpu\n",
                t[2].wallMs, t[2].cpuMs, t[2].wallMs / t[0].wallMs, t[2].cpuMs / t[0].cpuMs);
    std::printf("(%.0f)\n", total > 0 ? 0.0 : 1.0);
    return 0;
}
