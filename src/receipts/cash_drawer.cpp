#include "receipts/cash_drawer.h"

namespace cuemora {

bool paymentOpensDrawer(const Payment& payment) {
    for (const PaymentPart& part : payment.parts) {
        // Cash paid back (a negative part) comes out of the drawer as well.
        if (part.method == PayMethod::Cash && (part.amount != 0 || part.tendered > 0 || part.change > 0))
            return true;
    }
    return false;
}

} // namespace cuemora
