#include "common/amounts.h"

#include "common/cp936.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

namespace cuemora {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The unit the operator may type after an amount of the kind, as CP936 bytes; "15元" has been a
// price since the first rooms were set up.
QByteArray unitOf(AmountKind kind) {
    switch (kind) {
    case AmountKind::Price:
        return toCp936(QStringLiteral("元"));
    case AmountKind::Rate:
        return toCp936(QStringLiteral("折"));
    case AmountKind::Quantity:
        break;
    }
    return QByteArray();
}

double mostOf(AmountKind kind) {
    switch (kind) {
    case AmountKind::Price:
        return kMostPrice;
    case AmountKind::Rate:
        return kMostRate;
    case AmountKind::Quantity:
        break;
    }
    return static_cast<double>(kMostQuantity);
}

// True when the ASCII text (full-width forms already read) is plain notation of the kind.
bool plainNotation(AmountKind kind, QByteArrayView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    qsizetype digits = 0;
    qsizetype wholeDigits = 0; // leading zeros aside
    while (i < n && isDigit(text[i])) {
        if (wholeDigits > 0 || text[i] != '0')
            ++wholeDigits;
        ++i;
        ++digits;
    }
    // Beyond every bound: a number of hundreds of digits would not even be read as one (the rule
    // of text to number gives 0 for what a double cannot hold).
    if (wholeDigits > 7)
        return false;
    if (i < n && text[i] == '.') {
        ++i;
        qsizetype decimals = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++decimals;
        }
        if (decimals > 2)
            return false;
        digits += decimals;
    }
    if (digits == 0)
        return false;
    while (i < n && isBlank(text[i]))
        ++i;
    const QByteArray unit = unitOf(kind);
    if (!unit.isEmpty() && text.sliced(i).startsWith(unit)) {
        i += unit.size();
        while (i < n && isBlank(text[i]))
            ++i;
    }
    return i == n;
}

} // namespace

std::optional<double> amountValue(AmountKind kind, const QString& text) {
    if (!fitsCp936(text))
        return std::nullopt;
    const QByteArray ascii = halfWidthBytes(text);
    if (!plainNotation(kind, ascii))
        return std::nullopt;
    // Plain notation is read alike by the program's one rule of text to number; a number of more
    // digits than a double holds is past every bound below anyway.
    const double value = textToNumber(text);
    if (!(value >= 0.0 && value <= mostOf(kind)))
        return std::nullopt;
    return value;
}

QString amountRange(AmountKind kind) {
    switch (kind) {
    case AmountKind::Price:
        return QStringLiteral("0到100000之间的数，最多两位小数");
    case AmountKind::Rate:
        return QStringLiteral("0到10之间的数，最多两位小数（10就是100%）");
    case AmountKind::Quantity:
        break;
    }
    return QStringLiteral("0到1000000之间的数，最多两位小数");
}

QString amountRefusal(AmountKind kind, const QString& box, const QString& text) {
    if (amountValue(kind, text))
        return QString();
    if (text.isEmpty())
        return QStringLiteral("%1没有填：请填%2").arg(box, amountRange(kind));
    return QStringLiteral("%1“%2”不对：请填%3").arg(box, quotedInMessage(text), amountRange(kind));
}

} // namespace cuemora
