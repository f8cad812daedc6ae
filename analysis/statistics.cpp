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
