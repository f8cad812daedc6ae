// SPDX-License-Identifier: GPL-3.0-or-later
// The shared statistics.
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meteotab::analysis {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// R's mean of the values that `take` accepts.
template <class Take>
double meanOf(std::span<const double> values, Take take) {
  long double s = 0;
  std::size_t count = 0;
  for (double v : values) {
    if (take(v)) {
      s += v;
      ++count;
    }
  }
  if (count == 0) return kNan;
  const auto n = static_cast<long double>(count);
  s /= n;
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (double v : values) {
      if (take(v)) t += static_cast<long double>(v) - s;
    }
    s += t / n;
  }
  return static_cast<double>(s);
}

}  // namespace

double referenceMean(std::span<const double> values) {
  return meanOf(values, [](double) { return true; });
}

double referenceMeanOfValid(std::span<const double> values) {
  return meanOf(values, [](double v) { return !std::isnan(v); });
}

double referenceSum(std::span<const double> values) {
  long double sum = 0;
  for (double v : values) sum += v;
  return static_cast<double>(sum);
}

// A sliding sum would round differently (0.05 added to a sum of 1000 keeps
// only the bits the sum has room for), so each window is added afresh from 0.
// The windows are dealt to kLanes blocks far apart whose sums run side by
// side: their additions overlap instead of waiting one on another, and no
// value read for one sum is shared with another, so each stays a plain
// in-order chain.
std::vector<double> windowSums(std::span<const double> values, std::size_t width) {
  constexpr std::size_t kLanes = 6;  // with the value read, 7 of the 8 x87 registers
  if (width > values.size()) return {};
  const std::size_t windows = values.size() - width + 1;
  std::vector<double> out(windows);
  const std::size_t block = windows / kLanes;
  const double* x = values.data();
  for (std::size_t k = 0; k < block; ++k) {
    const double* x0 = x + k;
    const double* x1 = x0 + block;
    const double* x2 = x1 + block;
    const double* x3 = x2 + block;
    const double* x4 = x3 + block;
    const double* x5 = x4 + block;
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    for (std::size_t i = 0; i < width; ++i) {
      s0 += x0[i];
      s1 += x1[i];
      s2 += x2[i];
      s3 += x3[i];
      s4 += x4[i];
      s5 += x5[i];
    }
    out[k] = static_cast<double>(s0);
    out[k + block] = static_cast<double>(s1);
    out[k + 2 * block] = static_cast<double>(s2);
    out[k + 3 * block] = static_cast<double>(s3);
    out[k + 4 * block] = static_cast<double>(s4);
    out[k + 5 * block] = static_cast<double>(s5);
  }
  for (std::size_t k = kLanes * block; k < windows; ++k) {
    long double s = 0;
    for (std::size_t i = 0; i < width; ++i) s += x[k + i];
    out[k] = static_cast<double>(s);
  }
  return out;
}

double orderStatistic(std::vector<double>& values, std::size_t k) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

double median(std::vector<double>& values) {
  const std::size_t n = values.size();
  const double upper = orderStatistic(values, n / 2);
  if (n % 2 == 1) return upper;
  return (orderStatistic(values, n / 2 - 1) + upper) / 2;
}

double quantileType8(std::span<const double> sorted, double q) {
  const int n = static_cast<int>(sorted.size());
  if (n == 0) return kNan;
  const double a = 1.0 / 3.0;
  const double b = 1.0 / 3.0;
  const double fuzz = 4 * std::numeric_limits<double>::epsilon();
  const double nppm = a + q * (n + 1 - a - b);
  const double j = std::floor(nppm + fuzz);
  double h = nppm - j;
  if (std::fabs(h) < fuzz) h = 0;
  // Ranks from 1, the lowest and highest values repeated twice beyond the ends.
  const auto padded = [&](double k) {
    return sorted[static_cast<std::size_t>(std::clamp(static_cast<int>(k) - 3, 0, n - 1))];
  };
  const double low = padded(j + 2);
  const double high = padded(j + 3);
  if (h == 1) return high;
  if (h > 0 && h < 1 && low != high) return (1 - h) * low + h * high;
  return low;
}

}  // namespace meteotab::analysis
