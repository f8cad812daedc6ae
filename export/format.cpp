// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of the table text format, rounded on the exact decimal value of
// the double so that the result does not depend on the C library's printf.
#include "export/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace meteotab {
namespace {

// A non-negative integer in decimal digits, least significant first, on the
// stack. 800 digits hold m * 5^1074 with m < 2^53 (767 digits), the longest
// exact expansion of a double, and m * 2^971 (309 digits), the largest.
class Digits {
 public:
  explicit Digits(std::uint64_t v) {
    do {
      cell(n_++) = static_cast<std::uint8_t>(v % 10);
      v /= 10;
    } while (v != 0);
  }

  // REQUIRES: 1 <= f < 2^32.
  void multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n_; ++i) {
      const std::uint64_t t = std::uint64_t{cell(i)} * f + carry;
      cell(i) = static_cast<std::uint8_t>(t % 10);
      carry = t / 10;
    }
    for (; carry != 0; carry /= 10) cell(n_++) = static_cast<std::uint8_t>(carry % 10);
  }

  int digit(int i) const { return i >= 0 && i < n_ ? cell(i) : 0; }

  // Index of the highest non-zero digit, -1 for zero.
  int top() const {
    int i = n_ - 1;
    while (i >= 0 && cell(i) == 0) --i;
    return i;
  }

  // Drops the digits below index `cut` (cut >= 0); adds one at `cut` when
  // `up`. Carries may lengthen the number.
  void cutAt(int cut, bool up) {
    for (int i = 0; i < cut && i < n_; ++i) cell(i) = 0;
    if (!up) return;
    while (n_ <= cut) cell(n_++) = 0;
    for (int i = cut;; ++i) {
      if (i == n_) cell(n_++) = 0;
      if (cell(i) < 9) {
        ++cell(i);
        return;
      }
      cell(i) = 0;
    }
  }

  // Whether the digits below index `cut` are more than, or exactly, half a
  // unit of index `cut`.
  bool aboveHalf(int cut) const {
    const int first = digit(cut - 1);
    if (first != 5) return first > 5;
    return !allZeroBelow(cut - 1);
  }
  bool exactlyHalf(int cut) const { return digit(cut - 1) == 5 && allZeroBelow(cut - 1); }

 private:
  bool allZeroBelow(int i) const {
    for (int j = 0; j < i && j < n_; ++j) {
      if (cell(j) != 0) return false;
    }
    return true;
  }

  std::uint8_t& cell(int i) { return d_[static_cast<std::size_t>(i)]; }
  std::uint8_t cell(int i) const { return d_[static_cast<std::size_t>(i)]; }

  std::array<std::uint8_t, 800> d_{};
  int n_ = 0;
};

// The magnitude as written: the exact decimal value of a finite |x|, rounded
// to nearest, ties to even, at the 17th decimal when it is below 10 and at the
// 18th significant digit from 10 on. Digit at decimal place p (10^p) is
// at(p); places below the rounding read as 0.
class Magnitude {
 public:
  explicit Magnitude(double a) : Magnitude(a, Binary::of(a)) {}

  int at(int place) const { return digits_.digit(place - place0_); }

  // Decimal place of the highest non-zero digit; 0 for zero.
  int topPlace() const {
    const int t = digits_.top();
    return t < 0 ? 0 : t + place0_;
  }

  // Keeps the places from `lowest` up; the digit below it alone decides, a 5
  // or more rounding up (half away from zero on the already rounded value).
  void roundHalfUpAt(int lowest) { roundAt(lowest, /*tiesToEven=*/false); }

 private:
  // a = m * 2^e exactly, m odd (fewer digits to carry below the point) or 0.
  struct Binary {
    std::uint64_t m = 0;
    int e = 0;
    static Binary of(double a) {
      if (a == 0) return {};
      Binary b;
      b.m = static_cast<std::uint64_t>(std::ldexp(std::frexp(a, &b.e), 53));
      b.e -= 53;
      while ((b.m & 1) == 0) {
        b.m >>= 1;
        ++b.e;
      }
      return b;
    }
  };

  Magnitude(double a, Binary b) : digits_(b.m) {
    if (b.e >= 0) {
      for (int e = b.e; e > 0; e -= 30) digits_.multiply(std::uint32_t{1} << (e < 30 ? e : 30));
    } else {
      // m * 2^e = m * 5^-e * 10^e.
      static constexpr std::uint32_t kPow5[] = {1,       5,        25,        125,       625,
                                               3125,    15625,    78125,     390625,    1953125,
                                               9765625, 48828125, 244140625, 1220703125};
      for (int e = -b.e; e > 0; e -= 13) digits_.multiply(kPow5[e < 13 ? e : 13]);
      place0_ = b.e;
    }
    roundAt(a < 10 ? -17 : topPlace() - 17, /*tiesToEven=*/true);
  }

  void roundAt(int lowest, bool tiesToEven) {
    const int cut = lowest - place0_;
    if (cut <= 0) return;  // nothing below `lowest`
    bool up;
    if (tiesToEven) {
      up = digits_.aboveHalf(cut) || (digits_.exactlyHalf(cut) && digits_.digit(cut) % 2 == 1);
    } else {
      up = digits_.digit(cut - 1) >= 5;
    }
    digits_.cutAt(cut, up);
  }

  Digits digits_;
  int place0_ = 0;  // decimal place of digits_.digit(0)
};

void appendPadded(std::string& out, const char* text, std::size_t length) {
  if (length < static_cast<std::size_t>(kFieldWidth)) out.append(kFieldWidth - length, ' ');
  out.append(text, length);
}

}  // namespace

void appendNumberField(std::string& out, double x, int decimals) {
  if (std::isnan(x)) return appendPadded(out, "Nan", 3);
  if (std::isinf(x)) return appendPadded(out, x > 0 ? "+Inf" : "-Inf", 4);

  const bool negative = std::signbit(x);  // -0.0 too
  const double a = std::fabs(x);
  if (decimals < 0) decimals = 0;
  if (decimals > 1) decimals = 1;  // the format has 0 or 1; the buffer no more

  // Fast path. Below 1e8 the scaled magnitude is within 1e-7 of its exact
  // decimal value, rounded or not; unless its fraction lies within 1e-6 of a
  // half, it rounds the same either way, so it is rounded here directly.
  if (a < 1e8) {
    const double scaled = decimals ? a * 10 : a;
    const double whole = std::floor(scaled);
    const double rest = scaled - whole;  // exact
    if (std::fabs(rest - 0.5) > 1e-6) {
      // `rest` is at least 1e-6 away from 0.5 here, so "> 0.5" and ">= 0.5" are
      // the same test: a tie never reaches this line, it takes the exact path.
      const auto units = static_cast<std::uint64_t>(whole) + (rest > 0.5 ? 1 : 0);
      char text[16];
      char* p = text;
      if (negative) *p++ = '-';
      p = std::to_chars(p, text + sizeof text, decimals ? units / 10 : units).ptr;
      if (decimals) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + units % 10);
      }
      return appendPadded(out, text, static_cast<std::size_t>(p - text));
    }
  }

  Magnitude m(a);

  // The longest text: "-", 309 integer digits, ".", the decimals.
  std::array<char, 320> text;
  std::size_t n = 0;

  if (a >= 0x1p120) {
    // Two significant digits in the form " d.dE+eeee"; the rounding may carry
    // into a new leading digit (9.96E+0036 -> 1.0E+0037).
    m.roundHalfUpAt(m.topPlace() - 1);
    const int top = m.topPlace();
    text[n++] = negative ? '-' : ' ';
    text[n++] = static_cast<char>('0' + m.at(top));
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + m.at(top - 1));
    text[n++] = 'E';
    text[n++] = top < 0 ? '-' : '+';
    const int e = top < 0 ? -top : top;
    text[n++] = static_cast<char>('0' + e / 1000 % 10);
    text[n++] = static_cast<char>('0' + e / 100 % 10);
    text[n++] = static_cast<char>('0' + e / 10 % 10);
    text[n++] = static_cast<char>('0' + e % 10);
    return appendPadded(out, text.data(), n);
  }

  m.roundHalfUpAt(-decimals);
  if (negative) text[n++] = '-';
  const int top = m.topPlace();
  for (int p = top > 0 ? top : 0; p >= 0; --p) text[n++] = static_cast<char>('0' + m.at(p));
  if (decimals > 0) {
    text[n++] = '.';
    for (int p = -1; p >= -decimals; --p) text[n++] = static_cast<char>('0' + m.at(p));
  }
  appendPadded(out, text.data(), n);
}

void appendIntegerField(std::string& out, int value) {
  char text[12];  // "-2147483648"
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  appendPadded(out, text, static_cast<std::size_t>(end - text));
}

}  // namespace meteotab
