// Number tokens: validation in one scan, an exact fast path for short tokens,
// std::from_chars for the rest.
#include "observations/internal/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

}  // namespace

NumberStatus parseNumber(const char* begin, const char* end, double& value) {
  const char* p = begin;
  bool negative = false;
  bool signed_ = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    signed_ = true;
    ++p;
  }
  const char* intBegin = p;
  while (p < end && isDigit(*p)) ++p;
  const char* intEnd = p;
  const char* fracBegin = p;
  const char* fracEnd = p;
  bool point = false;
  if (p < end && *p == '.') {
    point = true;
    fracBegin = ++p;
    while (p < end && isDigit(*p)) ++p;
    fracEnd = p;
  }
  bool exponentPart = false;
  bool exponentNegative = false;
  const char* expBegin = p;
  if (p < end && (*p == 'e' || *p == 'E')) {
    exponentPart = true;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    expBegin = p;
    while (p < end && isDigit(*p)) ++p;
    if (p == expBegin) return NumberStatus::Invalid;  // an exponent letter needs a digit
  }
  if (p != end) return NumberStatus::Invalid;
  if (signed_ && !point && !exponentPart && intBegin == intEnd) return NumberStatus::Invalid;

  int digitCount = static_cast<int>((intEnd - intBegin) + (fracEnd - fracBegin));
  if (digitCount == 0) {  // ".", "e5", "+.e-3": zero
    value = negative ? -0.0 : 0.0;
    return NumberStatus::Ok;
  }

  // Exponents far beyond any double are clamped; they only decide between
  // overflow and underflow below.
  std::int64_t exponent = 0;
  for (const char* e = expBegin; e < end; ++e) {
    if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
  }
  if (exponentNegative) exponent = -exponent;

  // Up to 15 digits fit a double exactly, and so does 10^k for k <= 22: one
  // multiplication or division then gives the correctly rounded value.
  std::int64_t scale = exponent - (fracEnd - fracBegin);
  if (digitCount <= 15 && scale >= -22 && scale <= 22) {
    std::uint64_t mantissa = 0;
    for (const char* d = intBegin; d < intEnd; ++d) mantissa = mantissa * 10 + digitValue(*d);
    for (const char* d = fracBegin; d < fracEnd; ++d) mantissa = mantissa * 10 + digitValue(*d);
    double m = static_cast<double>(mantissa);
    double v = scale >= 0 ? m * kExactPowersOfTen[scale] : m / kExactPowersOfTen[-scale];
    value = negative ? -v : v;
    return NumberStatus::Ok;
  }

  // from_chars takes no "+" and needs the mantissa to hold a digit, which it does here.
  const char* from = *begin == '+' ? begin + 1 : begin;
  double v = 0;
  auto result = std::from_chars(from, end, v, std::chars_format::general);
  if (result.ec == std::errc() && result.ptr == end) {
    value = v;
    return NumberStatus::Ok;
  }
  if (result.ec != std::errc::result_out_of_range) return NumberStatus::Invalid;

  // Out of range: huge or tiny, told apart by the place of the first nonzero digit.
  std::int64_t magnitude = 0;
  const char* d = intBegin;
  while (d < intEnd && *d == '0') ++d;
  if (d < intEnd) {
    magnitude = (intEnd - d - 1) + exponent;
  } else {
    d = fracBegin;
    while (d < fracEnd && *d == '0') ++d;
    magnitude = -(d - fracBegin + 1) + exponent;
  }
  if (magnitude >= 0) return NumberStatus::Overflow;
  value = negative ? -0.0 : 0.0;
  return NumberStatus::Ok;
}

double roundHalfEven(double x) {
  const double floor = std::floor(x);
  const double fraction = x - floor;  // exact
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace meteotab
