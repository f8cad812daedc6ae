// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of the table text format: numbers right-aligned in 9 characters.
#pragma once

#include <string>

namespace meteotab {

inline constexpr int kFieldWidth = 9;

// Appends `x` with `decimals` (0 or 1) decimals, right-aligned in 9 characters
// and never cut:
//  - a "-" for every negative value and for negative zero ("-0.0" for -0.04);
//  - halves go away from zero, decided on the decimal expansion of |x| rounded
//    to nearest (ties to even) at the 17th decimal place when |x| < 10 and at
//    the 18th significant digit from 10 on; the digit after the last written
//    one alone decides (0.25 -> "0.3", 0.35, held as 0.34999.., -> "0.3",
//    9.96 -> "10.0");
//  - |x| >= 2^120 in the 10-character exponent form " 1.3E+0036" / "-1.3E+0036";
//  - infinities and NaN as "+Inf", "-Inf" and "Nan", right-aligned.
void appendNumberField(std::string& out, double x, int decimals);

// Appends `value` in decimal, right-aligned in 9 characters, never cut.
void appendIntegerField(std::string& out, int value);

}  // namespace meteotab
