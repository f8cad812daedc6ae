// SPDX-License-Identifier: GPL-3.0-or-later
// The number syntax of observation files and its conversion to double.
#pragma once

namespace meteotab {

enum class NumberStatus { Ok, Invalid, Overflow };

// Converts the token [begin, end) by the number syntax: an optional sign,
// decimal digits, optionally a point and digits, optionally "E" or "e", an
// optional sign and at least one digit. A token without any mantissa digit
// ("." , "e5", "-.E2") reads as zero with its sign; a lone sign is Invalid; a
// value beyond double range is Overflow; one below it reads as zero. The result
// is correctly rounded. Never allocates, never throws.
// REQUIRES: begin < end.
NumberStatus parseNumber(const char* begin, const char* end, double& value);

// parseNumber with the C library's strtod (in the "C" locale) for the long
// tokens, as parseNumber itself reads them where the standard library has no
// std::from_chars for doubles. Built everywhere, so that the tests and the
// fuzz target check that both give the same values. Allocates for a token of
// 256 bytes or more.
NumberStatus parseNumberByStrtod(const char* begin, const char* end, double& value);

// Rounds to the nearest integer, a tie to the even one, whatever the
// floating-point rounding mode.
double roundHalfEven(double x);

}  // namespace meteotab
