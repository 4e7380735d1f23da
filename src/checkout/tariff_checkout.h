#pragma once

#include "checkout/checkout.h"
#include "checkout/tariff.h"

namespace cuemora {

// True when table n is charged by the room's price rules (TableRegister::pricing): it is in use
// and has a rule of its own or of its type, or is on prepaid time.
bool usesPriceRules(const TableRegister& tables, int n);

// The checkout of table n by the rules: "时长" the hours played as always (the seconds counted,
// the pauses not among them), "应付" the time charge of the pieces (raised to the minimum and
// rounded by the rule of the time charge), "实付" that times the rate, rounded the same way,
// "共付" that plus the goods, rounded by the rule of the bill.
CheckoutTexts FillPricedCheckout(const TableRegister& tables, int n);

// A moment of a piece as the checkout lists it: "18:00" on the day the session started, else
// "12月14日 01:00".
QString pieceMomentText(const QDateTime& moment, const QDate& startDay);

} // namespace cuemora
