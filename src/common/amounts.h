#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace cuemora {

// The kinds of amount the operator types, or a file holds, that the program charges by.
enum class AmountKind {
    Price,    // an hourly price or a goods price: 0 to 100,000, at most 2 decimals, "元" may follow
    Rate,     // a discount rate in tenths: 0 to 10, at most 2 decimals, "折" may follow; 10 is full price
    Quantity, // a quantity of goods: 0 to 1,000,000, at most 2 decimals (goods sold by weight)
};

constexpr double kMostPrice = 100000;
constexpr double kMostRate = 10;
constexpr qint64 kMostQuantity = 1000000;

// The value of `text` when it is an amount of its kind, nothing otherwise.
//
// The text is read the way every number of the program is read (full-width digits as ASCII ones,
// blanks around it aside), so an amount means what the checkout will charge by. But only plain
// notation counts: digits with an optional point and at most two decimals,
// then only the kind's own unit. A sign, an exponent, a comma or any other trailing text is
// refused rather than read by its leading number: "-0" would be shown as a negative amount, "1,5"
// would charge 1 and "1e308" would ruin every total it reaches.
std::optional<double> amountValue(AmountKind kind, const QString& text);

// The allowed range in the operator's words: "0到100000之间的数，最多两位小数".
QString amountRange(AmountKind kind);

// Why `text`, typed into the box `box` (or held by a file as that box), is no amount of its kind:
// a message that names the box and the allowed range. The empty text when it is one.
QString amountRefusal(AmountKind kind, const QString& box, const QString& text);

} // namespace cuemora
