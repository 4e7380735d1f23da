#pragma once

namespace cuemora {

// a − b on the decimals the two amounts are written with, so that the noise of binary fractions
// never reaches a text: 100000 − 99936.07 is 63.93, where the doubles give 63.92999999999, and
// 40.66666666667 − 40 is 0.66666666667. Where the two carry more digits than a double holds
// exactly, the difference of the doubles.
double decimalDifference(double a, double b);

} // namespace cuemora
