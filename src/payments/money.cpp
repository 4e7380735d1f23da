#include "payments/money.h"

#include "common/text_rules.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace cuemora {

namespace {

constexpr double kLargestFen = 1e17;

Fen roundToFen(double fen) {
    if (!std::isfinite(fen))
        return 0;
    fen = std::clamp(fen, -kLargestFen, kLargestFen);
    return static_cast<Fen>(std::llround(fen));
}

} // namespace

Fen fenFromText(const QString& text) {
    // The screen's texts carry at most 13 significant digits: scaling by 100 of such a number can
    // land a hair below the half fen (2.675 is 2.67499999...), so the product is first taken back
    // to those 13 digits before it is rounded.
    const double yuan = textToNumber(text);
    const double fen = QString::number(yuan * 100.0, 'g', 13).toDouble();
    return roundToFen(fen);
}

QString fenToText(Fen amount) {
    QString fixed = fenToFixedText(amount);
    if (fixed.endsWith(QStringLiteral(".00")))
        return fixed.left(fixed.size() - 3);
    if (fixed.endsWith(QLatin1Char('0')))
        return fixed.left(fixed.size() - 1);
    return fixed;
}

QString fenToFixedText(Fen amount) {
    const bool negative = amount < 0;
    // Taken apart as unsigned: the smallest qint64 has no positive counterpart.
    const quint64 magnitude = negative ? quint64(0) - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const QString cents = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.') + cents;
}

QList<Fen> splitInProportion(Fen whole, const QList<Fen>& weights) {
    QList<Fen> parts(weights.size(), 0);
    if (weights.isEmpty())
        return parts;
    __int128 total = 0;
    for (Fen w : weights)
        total += std::max<Fen>(w, 0);
    if (total == 0) {
        parts[0] = whole;
        return parts;
    }
    // Exact in 128 bits: whole × weight never overflows for amounts a till can hold.
    const bool negative = whole < 0;
    const __int128 magnitude = negative ? -static_cast<__int128>(whole) : static_cast<__int128>(whole);
    QList<__int128> remainders(weights.size(), 0);
    __int128 given = 0;
    for (qsizetype i = 0; i < weights.size(); ++i) {
        const __int128 product = magnitude * std::max<Fen>(weights[i], 0);
        parts[i] = static_cast<Fen>(product / total);
        remainders[i] = product % total;
        given += parts[i];
    }
    __int128 left = magnitude - given;
    while (left > 0) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < remainders.size(); ++i) {
            if (remainders[i] > remainders[best])
                best = i;
        }
        ++parts[best];
        remainders[best] = -1;
        --left;
    }
    if (negative) {
        for (Fen& part : parts)
            part = -part;
    }
    return parts;
}

Fen applyRate(Fen amount, double rate) {
    return roundToFen(QString::number(static_cast<double>(amount) * rate / 10.0, 'g', 15).toDouble());
}

Fen applyRateToText(const QString& amount, double rate) {
    // The text's fen, unrounded, back to the 13 digits the screen writes (as fenFromText does), then
    // the rate: a half fen of the product is rounded away from zero, never lost below the half.
    const double fen = QString::number(textToNumber(amount) * 100.0, 'g', 13).toDouble();
    return roundToFen(QString::number(fen * rate / 10.0, 'g', 15).toDouble());
}

} // namespace cuemora
