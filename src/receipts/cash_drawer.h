#pragma once

#include "payments/payment.h"

namespace cuemora {

// Whether a payment opens the cash drawer: when cash changed hands, a split with a cash part
// included. A payment by 微信, 支付宝, 银行卡, 会员卡, 代金券 or 挂账 alone leaves it shut, and so does
// a cash part of nothing (a bill of 0 with no money handed over).
bool paymentOpensDrawer(const Payment& payment);

} // namespace cuemora
