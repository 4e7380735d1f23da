#pragma once

#include "common/data_directory.h"
#include "payments/payment.h"
#include "takings/receipt.h"
#include "takings/shift_cash.h"
#include "takings/takings_day.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace cuemora {

// How many goods the close names as the day's best sellers.
constexpr int kBestSellerCount = 5;

struct BestSeller {
    QString name;
    double quantity = 0.0; // the quantities of its rows, added
    double takings = 0.0;  // the line amounts of its rows, added
};

// The day's close ("日结"): what one day took, time and goods apart.
struct DayClose {
    QString day; // the day text, as queried
    DayFileRead file;
    DaySums sums; // checkouts, hours sold, time, goods and whole takings (the total "统计" shows)
    // At most kBestSellerCount goods, by the quantity sold; of two with the same quantity the one
    // that took more comes first, and of two that took the same, the one first sold that day. Goods
    // whose quantities add up to nothing or less are not best sellers (their takings still count).
    QList<BestSeller> bestSellers;
    // How the day was paid, from the room's database: nothing when it is not open. The takings above
    // stay those of the day's file; top-ups are money received beside them, never takings.
    std::optional<MethodTotals> methods{};
    // The shifts opened on the day, from the room's database; none when shifts are not used. The
    // close lists each with its operator, its hours and the difference of its drawer.
    QList<Shift> shifts{};
};

// The close of the day that the day text names, exactly as typed, the way "统计" names it. A day
// without a file closes at 0; so does a file that cannot be read, and the close says why.
DayClose CloseDay(const DataDirectory& data, const QString& day);

// The close as it prints, on a roll or an A4 page: the room's name (empty gives the default), the
// day, the figures, the best sellers, and when it was printed.
Receipt dayCloseReceipt(const DayClose& close, const QString& roomName, const QDateTime& printedAt);

// A span's (or a day's) takings by method in one line, as the statistics window shows it under the
// span: "付款方式：现金 50元，微信 12.5元；钱箱应收现金 50元", with the members' top-ups and refunds
// after it when there were any ("会员充值（不计收入）1000元，会员退款 0元").
QString methodTotalsText(const MethodTotals& totals);

} // namespace cuemora
