/*
 * Converts values to and from the program's text forms. Numbers are read from CP936 bytes after
 * full-width characters are mapped to ASCII, reals are written with up to 13 significant digits,
 * truth values become 真 or 假, and moments use the 年月日时分秒 form. textToNumber skips the copy when no
 * byte could start a double-byte character, and otherwise makes a half-width copy first. Both
 * paths end in leadingNumber, which scans the longest number prefix and hands it to
 * std::from_chars. valueToText and valueToNumber dispatch a QVariant by its type id onto these
 * same rules.
 */
#include "common/text_rules.h"

#include "common/cp936.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace cuemora {

namespace {

// Full-width characters are read as their ASCII forms before a number is taken from a text, so
// that digits typed with a Chinese input method count. The rule works on the CP936 bytes: the
// full-width block A3A1..A3FE is ASCII 0x21..0x7E, the ideographic space A1A1 is a blank, A1AB is
// "~" and A1EE, A1EF are "*". Double-byte characters are stepped over whole, so that a trail byte
// is never read as the start of another character.
QByteArray halfWidth(QByteArrayView cp936) {
    QByteArray out;
    out.reserve(cp936.size());
    const auto n = cp936.size();
    for (qsizetype k = 0; k < n; ++k) {
        const auto lead = static_cast<unsigned char>(cp936[k]);
        // A byte below 0x81, or 0xFF, cannot start a double-byte character, and a lead byte in the
        // last position has no trail, so each of these is copied unchanged.
        if (lead < 0x81 || lead == 0xFF || k + 1 >= n) {
            out.append(static_cast<char>(lead));
            continue;
        }
        const auto trail = static_cast<unsigned char>(cp936[k + 1]);
        ++k;
        // Worked example: full-width "5" is A3 B5, and 0xB5 - 0x80 = 0x35, which is ASCII "5".
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            out.append(static_cast<char>(trail - 0x80));
        } else if (lead == 0xA1 && trail == 0xA1) {
            out.append(' ');
        } else if (lead == 0xA1 && trail == 0xAB) {
            out.append('~');
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out.append('*');
        } else {
            // Any other double-byte character keeps both of its bytes, so a number scan stops
            // there instead of reading its trail byte as a digit.
            out.append(static_cast<char>(lead));
            out.append(static_cast<char>(trail));
        }
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The longest leading decimal number of ASCII text, or 0.
double leadingNumber(QByteArrayView ascii) {
    const char* p = ascii.data();
    const char* const end = p + ascii.size();
    while (p < end && isBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The sign is kept out of the range handed to from_chars and applied at the end, because
    // from_chars rejects a leading "+".
    const char* const start = p;
    qsizetype digits = 0;
    while (p < end && isDigit(*p)) {
        ++p;
        ++digits;
    }
    // Fraction digits count toward the same total, so ".5" and "5." are numbers while a lone "."
    // is not.
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // The exponent is taken only when a digit follows the "e" and its optional sign. For "3e" or
    // "3e+", p stays before the "e" and the result is 3.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && isDigit(*q)) {
            while (q < end && isDigit(*q))
                ++q;
            p = q;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(start, p, value, std::chars_format::general);
    // An exponent too large, such as "1e999", makes from_chars report an error, and the result is
    // 0 instead of an infinity.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

// True when ASCII text begins with a decimal number: blanks, a sign, then a digit or a point
// followed by a digit.
bool hasLeadingNumber(const QByteArray& ascii) {
    // This follows the same start as leadingNumber: "-.5" and "5" pass, while "." and "-" alone
    // fail.
    qsizetype i = 0;
    while (i < ascii.size() && isBlank(ascii[i]))
        ++i;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
        ++i;
    if (i < ascii.size() && ascii[i] == '.')
        ++i;
    return i < ascii.size() && isDigit(ascii[i]);
}

} // namespace

QString integerToText(qint64 value) {
    return QString::number(value);
}

QString realToText(double value) {
    // Both +0.0 and -0.0 compare equal to 0.0, so a negative zero is written as "0", never as
    // "-0".
    if (value == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    // Precision 13 in general format matches "%.13g": 1000/3600.0 gives "0.2777777777778". The
    // longest such text, sign and exponent included, stays well under 64 bytes.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString truthToText(bool value) {
    return value ? QStringLiteral("真") : QStringLiteral("假");
}

double textToNumber(QByteArrayView cp936) {
    // Digits, seconds and prices hold no double-byte character: nothing to make half-width, and
    // nothing to copy.
    const auto singleByte = [](char c) { return static_cast<unsigned char>(c) < 0x81; };
    if (std::all_of(cp936.begin(), cp936.end(), singleByte))
        return leadingNumber(cp936);
    return leadingNumber(halfWidth(cp936));
}

double textToNumber(const QByteArray& cp936) {
    return textToNumber(QByteArrayView(cp936));
}

double textToNumber(const QString& text) {
    return textToNumber(toCp936(text));
}

QByteArray halfWidthBytes(const QString& text) {
    return halfWidth(toCp936(text));
}

bool readsAsNumber(const QString& text) {
    return hasLeadingNumber(halfWidth(toCp936(text)));
}

qint64 truncateToWhole(double value) {
    // Casting NaN to an integer is undefined, so NaN is handled before the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // 1e19 is at least 2^63, so it gives the largest qint64. -2^63 itself passes both checks and
    // converts exactly.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

QString dayText(const QDate& day) {
    return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

QString dateTimeToText(const QDateTime& moment) {
    const QTime time = moment.time();
    QString text = dayText(moment.date());
    // Example: 14:00:05 gives "14时0分5秒", because nonzero seconds write all three parts. 14:30:00
    // gives "14时30分", and midnight gives the day alone.
    if (time.second() != 0)
        text += QStringLiteral("%1时%2分%3秒").arg(time.hour()).arg(time.minute()).arg(time.second());
    else if (time.minute() != 0)
        text += QStringLiteral("%1时%2分").arg(time.hour()).arg(time.minute());
    else if (time.hour() != 0)
        text += QStringLiteral("%1时").arg(time.hour());
    return text;
}

QDateTime dateTimeFromText(const QString& text) {
    // The pattern is static, so it is compiled once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{1,4})年([0-9]{1,2})月([0-9]{1,2})日(?:([0-9]{1,2})时(?:([0-9]{1,2})分(?:([0-9]{1,2})秒)?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Groups 4 to 6 are optional, and a group that took no part captures empty and counts as 0. So
    // "2013年5月20日8时" gives 08:00:00.
    const auto part = [&match](int n) { return match.captured(n).isEmpty() ? 0 : match.captured(n).toInt(); };
    const QDate day(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    // The pattern only bounds digit counts. QDate still rejects a day like 2月30日, and QTime
    // rejects an hour above 23 or a minute above 59.
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time);
}

namespace {

// These are the signed types, plus the unsigned types narrower than 64 bits, all of which fit in
// qint64 through toLongLong.
bool isSignedWhole(int type) {
    for (int whole : {QMetaType::Char, QMetaType::SChar, QMetaType::UChar, QMetaType::Short, QMetaType::UShort,
                      QMetaType::Int, QMetaType::UInt, QMetaType::Long, QMetaType::LongLong}) {
        if (type == whole)
            return true;
    }
    return false;
}

// ULong and ULongLong can exceed the qint64 range, so valueToText writes them through toULongLong
// instead.
bool isUnsignedWide(int type) {
    return type == QMetaType::ULong || type == QMetaType::ULongLong;
}

bool isReal(int type) {
    return type == QMetaType::Float || type == QMetaType::Double;
}

} // namespace

QString valueToText(const QVariant& value) {
    const int type = value.typeId();
    if (type == QMetaType::QString)
        return value.toString();
    if (type == QMetaType::Bool)
        return truthToText(value.toBool());
    if (isSignedWhole(type))
        return integerToText(value.toLongLong());
    if (isUnsignedWide(type))
        return QString::number(value.toULongLong());
    if (isReal(type))
        return realToText(value.toDouble());
    // Any other type id, an invalid QVariant included, gives the empty text.
    return {};
}

double valueToNumber(const QVariant& value) {
    const int type = value.typeId();
    if (type == QMetaType::QString)
        return textToNumber(value.toString());
    if (type == QMetaType::Bool)
        return truthToNumber(value.toBool());
    if (isSignedWhole(type) || isUnsignedWide(type) || isReal(type))
        return value.toDouble();
    return 0.0;
}

} // namespace cuemora
