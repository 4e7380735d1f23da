#pragma once

// The bills the receipts' tests and benchmark print: a checkout of table 3 with goods, and a cash
// sale of three goods, as the windows fill them.

#include "takings/receipt.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace cuemora::receipts_test {

inline const QDate kDay(2026, 12, 14);

inline CheckoutReceiptInput checkoutInput() {
    return {.roomName = "星光桌球",
            .checkedOut = QDateTime(kDay, QTime(16, 0, 5)),
            .tableNumber = "3",
            .tableName = "大厅",
            .start = "2026年12月14日14时30分5秒",
            .hours = "1.5",
            .price = "20",
            .rate = "8",
            .due = "30",
            .afterDiscount = "24",
            .goodsNames = "、可乐、花生、可乐",
            .goods = "12.5",
            .total = "36.5",
            .payment = "50",
            .change = "13.5"};
}

inline CashSaleReceiptInput saleInput() {
    return {.roomName = "",
            .sold = QDateTime(kDay, QTime(21, 30)),
            .lines = {{"可乐", "3", "2", "6"}, {"青岛啤酒", "8", "1", "8"}, {"花生", "2.5", "1", "2.5"}},
            .total = "16.5",
            .payment = "20",
            .change = "3.5"};
}

} // namespace cuemora::receipts_test
