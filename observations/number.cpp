// SPDX-License-Identifier: GPL-3.0-or-later
// Number tokens: the syntax scan first, then the conversion of what it found:
// an exact fast path for short mantissas,
// std::from_chars for the rest, or the C library's strtod where the standard
// library has no std::from_chars for doubles (libc++ before LLVM 20).
#include "observations/internal/number.h"

#include <locale.h>
#include <stdlib.h>
#ifdef __APPLE__
#include <xlocale.h>  // strtod_l
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace meteotab {
namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// REQUIRES: isDigit(c).
inline unsigned digitValue(char c) { return static_cast<unsigned>(c - '0'); }

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads the decimal text [begin, end), already checked by the number syntax
// and holding a mantissa digit, with no "+": as std::from_chars does, it
// gives the correctly rounded value, result_out_of_range beyond the double
// range, and leaves values below it to the caller.
using DecimalReader = std::errc (*)(const char* begin, const char* end, double& value);

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define METEOTAB_HAVE_FROM_CHARS_DOUBLE 1
std::errc readByFromChars(const char* begin, const char* end, double& value) {
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec == std::errc() && result.ptr != end) return std::errc::invalid_argument;
  return result.ec;
}
#endif

// strtod in the "C" locale, whatever the program's locale (the window sets
// the user's, which may write "1,5").
std::errc readByStrtod(const char* begin, const char* end, double& value) {
#ifdef _WIN32
  static const _locale_t cLocale = _create_locale(LC_NUMERIC, "C");
#else
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
#endif
  // strtod needs a terminated text: a copy, on the stack unless it is long.
  const std::size_t size = static_cast<std::size_t>(end - begin);
  char small[256];
  std::string large;
  char* text = small;
  if (size >= sizeof small) {
    large.assign(begin, end);
    text = large.data();
  } else {
    std::memcpy(small, begin, size);
    small[size] = '\0';
  }
  char* stop = nullptr;
  errno = 0;
#ifdef _WIN32
  const double v = _strtod_l(text, &stop, cLocale);
#else
  const double v = strtod_l(text, &stop, cLocale);
#endif
  if (stop != text + size) return std::errc::invalid_argument;
  if (errno == ERANGE && std::isinf(v)) return std::errc::result_out_of_range;
  value = v;  // a value below the range is the subnormal or zero strtod gives
  return std::errc();
}

// The number syntax, with `read` for the tokens the fast path leaves.
NumberStatus parseWith(const char* begin, const char* end, double& value, DecimalReader read);

}  // namespace

NumberStatus parseNumber(const char* begin, const char* end, double& value) {
#ifdef METEOTAB_HAVE_FROM_CHARS_DOUBLE
  return parseWith(begin, end, value, readByFromChars);
#else
  return parseWith(begin, end, value, readByStrtod);
#endif
}

NumberStatus parseNumberByStrtod(const char* begin, const char* end, double& value) {
  return parseWith(begin, end, value, readByStrtod);
}

namespace {

// Exponents beyond this are clamped to it: far past any double, they only
// decide between overflow and underflow.
constexpr std::int64_t kExponentClamp = 1000000000;

// What the syntax scan finds in a valid token.
struct NumberParts {
  const char* begin;  // the token
  const char* end;
  bool negative = false;
  const char* intBegin;  // the digits before the point
  const char* intEnd;
  const char* fracBegin;  // the digits after it (an empty range without a point)
  const char* fracEnd;
  std::int64_t exponent = 0;  // of the exponent part, clamped; 0 without one

  std::int64_t digitCount() const { return (intEnd - intBegin) + (fracEnd - fracBegin); }
};

// The syntax scan: an optional sign, digits, optionally a point and digits,
// optionally "E" or "e", an optional sign and at least one digit, and nothing
// else. A sign needs a point, a digit or an exponent after it. False when the
// token breaks these rules.
bool scanNumber(const char* begin, const char* end, NumberParts& parts) {
  const char* p = begin;
  parts.begin = begin;
  parts.end = end;
  const bool signedToken = *p == '+' || *p == '-';
  if (signedToken) parts.negative = *p++ == '-';
  parts.intBegin = p;
  while (p < end && isDigit(*p)) ++p;
  parts.intEnd = parts.fracBegin = parts.fracEnd = p;
  const bool point = p < end && *p == '.';
  if (point) {
    parts.fracBegin = ++p;
    while (p < end && isDigit(*p)) ++p;
    parts.fracEnd = p;
  }
  const bool exponentPart = p < end && (*p == 'e' || *p == 'E');
  if (exponentPart) {
    ++p;
    bool exponentNegative = false;
    if (p < end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    const char* digits = p;
    for (; p < end && isDigit(*p); ++p) {
      if (parts.exponent < kExponentClamp) parts.exponent = parts.exponent * 10 + digitValue(*p);
    }
    if (p == digits) return false;  // an exponent letter needs a digit
    if (exponentNegative) parts.exponent = -parts.exponent;
  }
  if (p != end) return false;
  return !(signedToken && !point && !exponentPart && parts.intBegin == parts.intEnd);
}

// The value of a token whose mantissa has no digit: zero with its sign.
double signedZero(const NumberParts& parts) { return parts.negative ? -0.0 : 0.0; }

// Up to 15 digits fit a double exactly, and so does 10^k for k <= 22: one
// multiplication or division then gives the correctly rounded value. False
// when the token is not of that kind.
bool convertShort(const NumberParts& parts, double& value) {
  const std::int64_t scale = parts.exponent - (parts.fracEnd - parts.fracBegin);
  if (parts.digitCount() > 15 || scale < -22 || scale > 22) return false;
  std::uint64_t mantissa = 0;
  for (const char* d = parts.intBegin; d < parts.intEnd; ++d) mantissa = mantissa * 10 + digitValue(*d);
  for (const char* d = parts.fracBegin; d < parts.fracEnd; ++d)
    mantissa = mantissa * 10 + digitValue(*d);
  const double m = static_cast<double>(mantissa);
  const double v = scale >= 0 ? m * kExactPowersOfTen[scale] : m / kExactPowersOfTen[-scale];
  value = parts.negative ? -v : v;
  return true;
}

// Any other token, through `read`; out of its range, a huge value
// overflows and a tiny one reads as zero, told apart by the place of the
// first nonzero digit.
NumberStatus convertLong(const NumberParts& parts, double& value, DecimalReader read) {
  // The reader takes no "+", and the mantissa holds a digit here.
  const char* from = *parts.begin == '+' ? parts.begin + 1 : parts.begin;
  double v = 0;
  const std::errc result = read(from, parts.end, v);
  if (result == std::errc()) {
    value = v;
    return NumberStatus::Ok;
  }
  if (result != std::errc::result_out_of_range) return NumberStatus::Invalid;

  std::int64_t magnitude = 0;
  const char* d = parts.intBegin;
  while (d < parts.intEnd && *d == '0') ++d;
  if (d < parts.intEnd) {
    magnitude = (parts.intEnd - d - 1) + parts.exponent;
  } else {
    d = parts.fracBegin;
    while (d < parts.fracEnd && *d == '0') ++d;
    magnitude = -(d - parts.fracBegin + 1) + parts.exponent;
  }
  if (magnitude >= 0) return NumberStatus::Overflow;
  value = signedZero(parts);
  return NumberStatus::Ok;
}

NumberStatus parseWith(const char* begin, const char* end, double& value, DecimalReader read) {
  NumberParts parts;
  if (!scanNumber(begin, end, parts)) return NumberStatus::Invalid;
  if (parts.digitCount() == 0) {  // ".", "e5", "+.e-3"
    value = signedZero(parts);
    return NumberStatus::Ok;
  }
  if (convertShort(parts, value)) return NumberStatus::Ok;
  return convertLong(parts, value, read);
}

}  // namespace

double roundHalfEven(double x) {
  const double floor = std::floor(x);
  const double fraction = x - floor;  // exact
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace meteotab
