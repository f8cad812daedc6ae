// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics the reports share, each computed as the reference packages
// compute it, so that results agree with theirs to the last bit where the
// reports are checked against them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace meteotab::analysis {

// The mean as R's mean() computes it: the sum in extended precision divided by
// the count, then corrected by the mean of the residuals. NaN for no values;
// a NaN among them gives NaN.
double referenceMean(std::span<const double> values);

// The same over the values that are not NaN (R's mean(x, na.rm = TRUE)); NaN
// when none is.
double referenceMeanOfValid(std::span<const double> values);

// referenceMeanOfValid of N runs of n values (x[k] to x[k] + n) made side by
// side: each run is added in its own order as referenceMeanOfValid adds it
// alone, so each mean is the same double, while the N chains of additions
// overlap. A NaN adds +0 where the single mean skips it: a sum begun at +0
// never becomes -0, so adding +0 leaves it as it was.
template <std::size_t N>
std::array<double, N> referenceMeansOfValid(const std::array<const double*, N>& x, std::size_t n) {
  std::array<long double, N> s{};
  std::array<long double, N> t{};
  std::array<std::size_t, N> count{};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < N; ++k) {
      const double v = x[k][i];
      s[k] += std::isnan(v) ? 0.0 : v;
      count[k] += std::isnan(v) ? 0U : 1U;
    }
  }
  for (std::size_t k = 0; k < N; ++k) {
    if (count[k] > 0) s[k] /= static_cast<long double>(count[k]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < N; ++k) {
      const double v = x[k][i];
      t[k] += std::isnan(v) ? 0.0L : v - s[k];
    }
  }
  std::array<double, N> mean;
  for (std::size_t k = 0; k < N; ++k) {
    const auto sum = static_cast<double>(s[k]);
    mean[k] = count[k] == 0            ? std::numeric_limits<double>::quiet_NaN()
              : !std::isfinite(sum) ? sum
                                    : static_cast<double>(s[k] + t[k] / static_cast<long double>(count[k]));
  }
  return mean;
}

// The sum as R's sum() adds: in extended precision, in order.
double referenceSum(std::span<const double> values);

// The sum of every `width` consecutive values, each as referenceSum adds it:
// element k is referenceSum(values[k, k + width)). Empty when width exceeds
// the count. REQUIRES: width > 0.
std::vector<double> windowSums(std::span<const double> values, std::size_t width);

// The k-th smallest value (from 0); reorders `values` but keeps them.
// REQUIRES: k < values.size().
double orderStatistic(std::vector<double>& values, std::size_t k);

// The median: the middle value, or the mean of the two middle ones.
// Reorders `values`. REQUIRES: !values.empty().
double median(std::vector<double>& values);

// R's quantile(type = 8) of `sorted` (ascending, no NaN) at probability q,
// with R's fuzz on the position. NaN for no values.
double quantileType8(std::span<const double> sorted, double q);

}  // namespace meteotab::analysis
