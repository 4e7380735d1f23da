#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// Money as the database keeps it: whole fen (1 元 = 100 fen) in 64 bits, so that adding payments
// never loses or gains a cent the way adding the screen's decimal texts as doubles could.
using Fen = qint64;

// The fen a text of the screen stands for, by the program's rule of text to number, rounded half
// away from zero to the nearest fen ("12.345" gives 1235, "-0.005" gives -1, "abc" gives 0).
// Amounts beyond ±10^15 yuan are held there: no room takes them, and the fen must stay exact.
Fen fenFromText(const QString& text);

// The most one sum typed at the desk may be: a payment part, a top-up, a refund, a voucher's face,
// a shift's float or the cash counted. Beyond it a slip of the finger (a 1e16 top-up) would be kept
// as money and overflow every total it reaches.
constexpr Fen kMostTypedFen = 100000LL * 100;

// "12.5" for 1250, "12" for 1200, "-0.05" for -5: the amount as the screen writes amounts (no
// trailing zeros, no thousands separator).
QString fenToText(Fen amount);

// "12.50": always two decimals, as a receipt or a statement lines amounts up.
QString fenToFixedText(Fen amount);

// The whole split into parts in proportion to the weights, each rounded down to the fen and the fen
// left over given one by one to the parts with the largest remainders (the first of equal ones
// first): the parts always add up to the whole exactly. Weights of 0 (or none) give all to the
// first part. Negative weights count as 0.
QList<Fen> splitInProportion(Fen whole, const QList<Fen>& weights);

// `amount` × `rate` / 10 (a rate of 8.5 is 85%), rounded half away from zero to the fen: the
// member's rate on a price.
Fen applyRate(Fen amount, double rate);

// The same rate on an amount as the screen shows it, not yet rounded to the fen (a 实付 of
// 165.4835): the product is rounded once, so that 165.4835 at 8 gives 132.39 and not the 132.38
// of 165.48 at 8.
Fen applyRateToText(const QString& amount, double rate);

} // namespace cuemora
