// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the number field of the table files against a slow reference
// that works on the exact decimal expansion of the double, digit by digit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/format.h"

namespace {

// A non-negative integer in base 10^9, least significant limb first.
class BigInt {
 public:
  explicit BigInt(std::uint64_t v) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(v % kBase));
      v /= kBase;
    } while (v != 0);
  }
  void multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * f + carry;
      limb = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  // Most significant digit first; "" for zero.
  std::string decimal() const {
    std::string s = std::to_string(limbs_.back());
    char limb[16];
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      std::snprintf(limb, sizeof limb, "%09u", limbs_[i]);
      s += limb;
    }
    return s == "0" ? "" : s;
  }

 private:
  static constexpr std::uint32_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

// digits * 10^place, digits most significant first without leading zeros.
struct Decimal {
  std::string digits;
  int place = 0;

  int top() const { return digits.empty() ? 0 : place + static_cast<int>(digits.size()) - 1; }
  int at(int p) const {
    const int i = static_cast<int>(digits.size()) - 1 - (p - place);
    return p < place || i < 0 ? 0 : digits[static_cast<std::size_t>(i)] - '0';
  }

  // Drops the places below `lowest`. Ties to even, or the first dropped digit
  // alone deciding (5 and above rounds up).
  void roundAt(int lowest, bool tiesToEven) {
    if (place >= lowest) return;
    const auto drop = static_cast<std::size_t>(lowest - place);
    const std::size_t n = digits.size();
    std::string kept = drop >= n ? "" : digits.substr(0, n - drop);
    std::string dropped = drop > n ? std::string(drop - n, '0') + digits : digits.substr(n - drop);
    bool up;
    if (tiesToEven) {
      const bool restZero = dropped.find_first_not_of('0', 1) == std::string::npos;
      const int last = kept.empty() ? 0 : kept.back() - '0';
      up = dropped[0] > '5' || (dropped[0] == '5' && (!restZero || last % 2 == 1));
    } else {
      up = dropped[0] >= '5';
    }
    if (up) {
      std::size_t i = kept.size();
      while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
      else ++kept[i - 1];
    }
    const std::size_t nonZero = kept.find_first_not_of('0');
    digits = nonZero == std::string::npos ? "" : kept.substr(nonZero);
    place = lowest;
  }
};

Decimal exactly(double a) {
  int e = 0;
  const double fraction = std::frexp(a, &e);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e -= 53;
  BigInt n(m);
  Decimal d;
  // In steps of 2^16 and 5^13, each below 2^31, so that a limb times it fits 64 bits.
  if (e >= 0) {
    for (int k = e; k > 0; k -= 16) n.multiply(1u << std::min(k, 16));
  } else {
    for (int k = -e; k > 0; k -= 13) {  // m * 2^e = m * 5^-e / 10^-e
      std::uint32_t f = 1;
      for (int i = 0; i < std::min(k, 13); ++i) f *= 5;
      n.multiply(f);
    }
    d.place = e;
  }
  d.digits = n.decimal();
  return d;
}

std::string padded(const std::string& text) {
  return text.size() < 9 ? std::string(9 - text.size(), ' ') + text : text;
}

std::string expectedField(double x, int decimals) {
  if (std::isnan(x)) return padded("Nan");
  if (std::isinf(x)) return padded(x > 0 ? "+Inf" : "-Inf");
  const bool negative = std::signbit(x);
  const double a = std::fabs(x);
  Decimal d = exactly(a);
  d.roundAt(a < 10 ? -17 : d.top() - 17, /*tiesToEven=*/true);
  if (a >= std::ldexp(1.0, 120)) {
    d.roundAt(d.top() - 1, false);
    char text[32];
    std::snprintf(text, sizeof text, "%c%d.%dE+%04d", negative ? '-' : ' ', d.at(d.top()),
                  d.at(d.top() - 1), d.top());
    return text;
  }
  d.roundAt(-decimals, false);
  std::string text = negative ? "-" : "";
  for (int p = std::max(d.top(), 0); p >= 0; --p) text += static_cast<char>('0' + d.at(p));
  if (decimals == 1) text += std::string(".") + static_cast<char>('0' + d.at(-1));
  return padded(text);
}

void check(double x) {
  for (int decimals = 0; decimals <= 1; ++decimals) {
    std::string got = "|";
    meteotab::appendNumberField(got, x, decimals);
    const std::string want = "|" + expectedField(x, decimals);
    if (got != want) {
      std::fprintf(stderr, "%a with %d decimals: got \"%s\", expected \"%s\"\n", x, decimals,
                   got.c_str() + 1, want.c_str() + 1);
      std::abort();
    }
  }
}

std::uint64_t take(const std::uint8_t*& data, std::size_t& size, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes && size > 0; ++i, --size) v = v << 8 | *data++;
  return v;
}

}  // namespace

// The first byte picks how the rest makes a double: its raw bits, a decimal
// half such as 0.35 or 1234.5 give or take a few units in the last place, a
// binary fraction, or a value around the 2^120 and 1e8 limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = *data++;
  --size;
  double x = 0;
  switch (mode % 4) {
    case 0: {
      const std::uint64_t bits = take(data, size, 8);
      std::memcpy(&x, &bits, sizeof x);
      break;
    }
    case 1: {  // "<n>5e-<k>", the decimal tie nearest to its double
      const std::uint64_t n = take(data, size, 6);
      const int k = static_cast<int>(take(data, size, 1) % 24);
      const std::string text = std::to_string(n) + "5e-" + std::to_string(k);
      x = std::strtod(text.c_str(), nullptr);
      break;
    }
    case 2: {  // n / 2^k: exact binary halves and quarters
      const auto n = static_cast<double>(take(data, size, 7));
      x = std::ldexp(n, -static_cast<int>(take(data, size, 1) % 64));
      break;
    }
    case 3: {
      const double base = take(data, size, 1) % 2 ? std::ldexp(1.0, 120) : 1e8;
      x = base * (1 + static_cast<double>(take(data, size, 2)) / 65536.0 - 0.5);
      break;
    }
  }
  // A few units in the last place either way.
  const int steps = static_cast<int>(take(data, size, 1) % 9) - 4;
  for (int i = 0; i < std::abs(steps); ++i) x = std::nextafter(x, steps > 0 ? INFINITY : -INFINITY);
  if (take(data, size, 1) & 1) x = -x;
  check(x);
  return 0;
}
