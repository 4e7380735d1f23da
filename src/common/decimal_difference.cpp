#include "common/decimal_difference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace cuemora {

namespace {

// The decimals of the shortest plain text that reads back as `value`: 2 for 36.07, 11 for
// 0.66666666667; -1 when it has none that fits.
int decimalsOf(double value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return -1;
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

} // namespace

double decimalDifference(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return a - b;
    const int decimalsA = decimalsOf(a);
    const int decimalsB = decimalsOf(b);
    const int decimals = std::max(decimalsA, decimalsB);
    if (decimalsA < 0 || decimalsB < 0 || decimals > 15)
        return a - b;
    const double scale = std::pow(10.0, decimals);
    constexpr double kExact = 9007199254740992.0; // 2^53: every whole number below it is a double
    const double scaledA = a * scale;
    const double scaledB = b * scale;
    if (!(std::abs(scaledA) < kExact && std::abs(scaledB) < kExact))
        return a - b;
    return static_cast<double>(std::llround(scaledA) - std::llround(scaledB)) / scale;
}

} // namespace cuemora
