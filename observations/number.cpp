// Number tokens: validation in one scan, an exact fast path for short tokens,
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

NumberStatus parseWith(const char* begin, const char* end, double& value, DecimalReader read) {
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

  // The reader takes no "+" and needs the mantissa to hold a digit, which it does here.
  const char* from = *begin == '+' ? begin + 1 : begin;
  double v = 0;
  const std::errc result = read(from, end, v);
  if (result == std::errc()) {
    value = v;
    return NumberStatus::Ok;
  }
  if (result != std::errc::result_out_of_range) return NumberStatus::Invalid;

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

}  // namespace

double roundHalfEven(double x) {
  const double floor = std::floor(x);
  const double fraction = x - floor;  // exact
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace meteotab
