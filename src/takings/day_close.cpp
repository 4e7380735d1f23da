/*
 * Turns one day's takings file into the day's close and prints it. CloseDay reads the file into a
 * grid and, only when it was read, sums it and ranks its goods rows through bestSellersOf; it
 * leaves methods and shifts empty for the caller to fill. dayCloseReceipt lays a DayClose out with
 * ReceiptBuilder, printing each optional section only when it holds something, and
 * methodTotalsText gives the method totals as one line.
 */
#include "takings/day_close.h"

#include "common/text_rules.h"

#include <QHash>

#include <algorithm>

namespace cuemora {

namespace {

struct Tally {
    BestSeller goods;
    int firstSoldRow = 0; // the file stands newest first: the lowest row of a name is its first sale
};

// Groups rows by the text of column 0 in the order names first appear, adding column 1 into
// quantity and column 2 into takings; row 0, rows without a name cell and time-takings rows are
// skipped. The stable sort ranks by quantity, then takings, then the larger firstSoldRow: of two
// names at quantity 3 taking 30 and 45, the 45 comes first.
QList<BestSeller> bestSellersOf(const GridStore& grid) {
    QHash<QString, qsizetype> index;
    QList<Tally> tallies;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const Cell* name = grid.cell(r, 0);
        if (!name || isTimeTakingsName(name->text))
            continue;
        const QString text = grid.cellText(r, 0);
        auto found = index.constFind(text);
        if (found == index.cend()) {
            found = index.insert(text, tallies.size());
            tallies.append({{text}, r});
        }
        Tally& tally = tallies[*found];
        tally.goods.quantity += grid.cellNumber(r, 1);
        tally.goods.takings += grid.cellNumber(r, 2);
        // Every row of the name overwrites this, so it ends as the highest row the name stands on,
        // which is what the sort compares.
        tally.firstSoldRow = r;
    }
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
        if (a.goods.quantity != b.goods.quantity)
            return a.goods.quantity > b.goods.quantity;
        if (a.goods.takings != b.goods.takings)
            return a.goods.takings > b.goods.takings;
        return a.firstSoldRow > b.firstSoldRow;
    });
    QList<BestSeller> best;
    for (const Tally& tally : tallies) {
        // The tallies are sorted by quantity, highest first, so the first one not above 0 (NaN
        // included) means none after it is either.
        if (best.size() == kBestSellerCount || !(tally.goods.quantity > 0.0))
            break;
        best.append(tally.goods);
    }
    return best;
}

} // namespace

// A missing or unreadable file keeps the default sums and no best sellers, while close.file still
// carries its name and reason for the receipt.
DayClose CloseDay(const DataDirectory& data, const QString& day) {
    DayClose close;
    close.day = day;
    GridStore grid(GridStore::Definition::list(3, 100));
    close.file = readTakingsDay(data, day, grid);
    if (close.file.state == DayFileState::Read) {
        close.sums = sumTakingsDay(grid);
        close.bestSellers = bestSellersOf(grid);
    }
    return close;
}

Receipt dayCloseReceipt(const DayClose& close, const QString& roomName, const QDateTime& printedAt) {
    ReceiptBuilder r;
    r.roomHeading(roomName);
    r.centred(QStringLiteral("日结 %1").arg(close.day));
    // A Read file adds no line here; the other two states say why the figures below may be 0.
    if (close.file.state == DayFileState::Unreadable)
        r.text(QStringLiteral("收入文件“%1”无法读取（%2），以下按0计。").arg(close.file.fileName, close.file.reason));
    else if (close.file.state == DayFileState::Missing)
        r.text(QStringLiteral("这一天没有收入记录。"));
    r.rule();
    const DaySums& s = close.sums;
    const QString yuan = QStringLiteral("元");
    r.field(QStringLiteral("结账次数："), integerToText(s.checkouts));
    r.field(QStringLiteral("售出时长："), realToText(s.hours) + QStringLiteral("时"));
    r.field(QStringLiteral("台费收入："), realToText(s.time) + yuan);
    r.field(QStringLiteral("商品笔数："), integerToText(s.goodsLines));
    r.field(QStringLiteral("商品收入："), realToText(s.goods) + yuan);
    r.field(QStringLiteral("总收入："), realToText(s.total) + yuan, true);
    if (close.methods) {
        const MethodTotals& m = *close.methods;
        r.rule();
        r.centred(QStringLiteral("付款方式"));
        for (const auto& [method, amount] : m.byMethod)
            r.field(payMethodName(method) + QStringLiteral("："), fenToText(amount) + yuan);
        // With no method sums, the wording tells a plain absence from one caused by the problems
        // listed next.
        if (m.byMethod.isEmpty())
            r.text(m.problems.isEmpty() ? QStringLiteral("没有记录付款方式。")
                                        : QStringLiteral("付款方式的合计不完整，见下面。"));
        // What the sums leave out is said where they stand: never a silent "no methods".
        for (const QString& problem : m.problems)
            r.text(QStringLiteral("注意：") + problem);
        // The drawer: the cash that paid bills (the change handed back is no part of it).
        r.field(QStringLiteral("钱箱应收现金："), fenToText(m.cashTaken) + yuan, true);
        // Members' top-ups and refunds appear only when either is non-zero.
        if (m.topUps != 0 || m.refunds != 0) {
            r.field(QStringLiteral("会员充值（不计收入）："), fenToText(m.topUps) + yuan);
            r.field(QStringLiteral("会员退款："), fenToText(m.refunds) + yuan);
        }
    }
    if (!close.shifts.isEmpty()) {
        r.rule();
        r.centred(QStringLiteral("班次"));
        r.columns({QStringLiteral("收银员"), QStringLiteral("时间"), QStringLiteral("差额")});
        for (const Shift& shift : close.shifts) {
            const QString hours =
                shift.openedAt.toString(QStringLiteral("HH:mm")) + QStringLiteral("-") +
                (shift.isOpen() ? QStringLiteral("未交班") : shift.closedAt.toString(QStringLiteral("HH:mm")));
            // An open shift has no closing time, so its hours end in 未交班 and its difference column
            // stays empty.
            r.columns({shift.operatorName, hours, shift.isOpen() ? QString() : cashText(shift.difference)});
        }
    }
    r.rule();
    r.centred(QStringLiteral("畅销商品"));
    // Empty both when nothing sold and when the file was not read.
    if (close.bestSellers.isEmpty()) {
        r.text(QStringLiteral("没有卖出商品。"));
    } else {
        r.columns({QStringLiteral("商品"), QStringLiteral("数量"), QStringLiteral("金额")});
        for (const BestSeller& goods : close.bestSellers)
            r.columns({goods.name, realToText(goods.quantity), realToText(goods.takings)});
    }
    r.rule();
    r.moment(QStringLiteral("打印时间："), printedAt);
    return r.take();
}

// Same order as the receipt's section: methods joined by "，", the drawer's cash, members' money
// only when non-zero, then the problems after "。注意：", joined by "；".
QString methodTotalsText(const MethodTotals& m) {
    const QString yuan = QStringLiteral("元");
    QStringList methods;
    for (const auto& [method, amount] : m.byMethod)
        methods.append(payMethodName(method) + QLatin1Char(' ') + fenToText(amount) + yuan);
    QString text = QStringLiteral("付款方式：") +
                   (methods.isEmpty() ? QStringLiteral("没有记录付款方式") : methods.join(QStringLiteral("，"))) +
                   QStringLiteral("；钱箱应收现金 ") + fenToText(m.cashTaken) + yuan;
    if (m.topUps != 0 || m.refunds != 0)
        text +=
            QStringLiteral("；会员充值（不计收入）%1元，会员退款 %2元").arg(fenToText(m.topUps), fenToText(m.refunds));
    if (!m.problems.isEmpty())
        text += QStringLiteral("。注意：") + m.problems.join(QStringLiteral("；"));
    return text;
}

} // namespace cuemora
