#pragma once

#include "checkout/checkout.h"
#include "checkout/tariff.h"

#include <optional>

namespace cuemora {

// True when table n is charged by the room's price rules (TableRegister::pricing): it is in use
// and has a rule of its own or of its type, or is on prepaid time.
bool usesPriceRules(const TableRegister& tables, int n);

// The checkout of table n by the rules: "时长" the hours played as always (the seconds counted,
// the pauses not among them), "应付" the time charge of the pieces (raised to the minimum and
// rounded by the rule of the time charge), "实付" that times the rate, rounded the same way,
// "共付" that plus the goods, rounded by the rule of the bill.
CheckoutTexts FillPricedCheckout(const TableRegister& tables, int n);

// The same charge for any session: `t` gives the rate ("折率"), the goods and the list price
// ("单价/h") as the boxes hold them; answered with "应付", "实付", "共付", the pieces and the notes
// filled (the pauses' notes are the register's, and left to FillPricedCheckout). The setup page's
// preview asks this, so that what it shows is what a checkout would charge.
CheckoutTexts PriceByRules(const Tariff& tariff, const Calendar& calendar, const Session& session, CheckoutTexts t);

// The pauses of table n, one line each ("暂停 17:50 - 18:20，不计时"), for the checkout and the
// receipt; none for a table that was never paused.
QStringList pauseNotes(const TableRegister& tables, int n);

// The prepaid time table n has left, in seconds, less than 0 past its end; no value for a table
// that is not in use on a package.
std::optional<qint64> packageSecondsLeft(const TableRegister& tables, int n);

// How near a table is to the end of its prepaid time: the room warns at 10 minutes before the end
// and at the end, and never ends a session by itself.
enum class PackageAlert { None, Soon, Ended };
inline constexpr qint64 packageWarningSeconds = 10LL * 60;
PackageAlert packageAlert(const TableRegister& tables, int n);

// "剩0:09:59", or "超0:00:12" past the end; the empty text without a package.
QString packageLeftText(const TableRegister& tables, int n);

// A moment of a piece as the checkout lists it: "18:00" on the day the session started, else
// "12月14日 01:00".
QString pieceMomentText(const QDateTime& moment, const QDate& startDay);

} // namespace cuemora
