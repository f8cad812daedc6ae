// SPDX-License-Identifier: GPL-3.0-or-later
// Sen's slope and the Mann-Kendall test on the years with a value. The
// arithmetic follows scipy.stats.theilslopes step by step (the variance as
// 1/18 times the whole-number sum, the indices rounded half to even), so that
// the interval picks the same pair slopes.
#include "analysis/trends.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analysis/statistics.h"

namespace meteotab::analysis {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int kMinYears = 10;
// The 2.5 % point of the standard normal distribution (scipy's norm.ppf(0.025)).
constexpr double kZ = -1.9599639845400545;

// The sum of t (t - 1) (2t + 5) over the groups of t equal values.
std::int64_t tieTerm(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j < values.size() && values[j] == values[i]) ++j;
    const auto t = static_cast<std::int64_t>(j - i);
    sum += t * (t - 1) * (2 * t + 5);
    i = j;
  }
  return sum;
}

// Order statistics of the pair slopes, each found once by selection: the
// median splits them, and each bound is then selected within its side only.
class SlopeOrder {
 public:
  explicit SlopeOrder(std::vector<double>& slopes) : s_(slopes), mid_(slopes.size() / 2) {
    std::nth_element(s_.begin(), at(mid_), s_.end());
  }
  double median() {
    if (s_.size() % 2 == 1) return s_[mid_];
    // The largest of the lower side is the slope just below the middle.
    return (*std::max_element(s_.begin(), at(mid_)) + s_[mid_]) / 2;
  }
  // The k-th smallest (from 0). REQUIRES: k < size.
  double operator[](std::size_t k) {
    if (k < mid_) {
      std::nth_element(s_.begin(), at(k), at(mid_));
    } else if (k > mid_) {
      std::nth_element(at(mid_ + 1), at(k), s_.end());
    }
    return s_[k];
  }

 private:
  std::vector<double>::iterator at(std::size_t k) { return s_.begin() + static_cast<std::ptrdiff_t>(k); }
  std::vector<double>& s_;
  std::size_t mid_;
};

constexpr std::uint64_t kNegativeZero = std::uint64_t{1} << 63;

// The k-th smallest slopes for the ranks `ranks` (ascending, each below the
// count) into `out`, by one pass instead of a selection per rank: two pivots
// selected from a sample of the slopes are meant to bracket the ranks, the
// slopes between them are gathered, and the ranks are selected among those
// only. Returns false, with `out` unset, when the pivots miss; the caller
// then selects in the whole. It also returns false when a slope is NaN or -0:
// else slopes equal as numbers are equal in every bit, and any selection
// gives the same doubles as the caller's.
bool selectBracketed(const std::vector<double>& slopes, std::span<const std::size_t> ranks, std::span<double> out) {
  constexpr std::size_t kSample = 512;
  constexpr std::size_t kMargin = 34;  // sample ranks beyond the bracket: 3 standard deviations
  const std::size_t count = slopes.size();
  if (count < 4 * kSample) return false;
  std::array<double, kSample> sample;
  for (std::size_t i = 0; i < kSample; ++i) sample[i] = slopes[i * count / kSample];
  const auto pivot = [&](std::size_t rank) {
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(rank), sample.end());
    return sample[rank];
  };
  const std::size_t lowRank = ranks.front() * kSample / count;
  const std::size_t highRank = ranks.back() * kSample / count;
  const double low = lowRank >= kMargin ? pivot(lowRank - kMargin) : -std::numeric_limits<double>::infinity();
  const double high = highRank + kMargin < kSample ? pivot(highRank + kMargin) : std::numeric_limits<double>::infinity();
  // Without a branch: every slope is written, and kept when it lies between.
  std::vector<double> between(count);
  std::size_t kept = 0;
  std::size_t below = 0;
  bool odd = false;  // a slope NaN or -0
  for (double v : slopes) {
    between[kept] = v;
    kept += ((v >= low) & (v <= high)) ? 1 : 0;
    below += v < low ? 1 : 0;
    odd |= (v != v) | (std::bit_cast<std::uint64_t>(v) == kNegativeZero);
  }
  if (odd || below > ranks.front() || below + kept <= ranks.back()) return false;
  const auto end = between.begin() + static_cast<std::ptrdiff_t>(kept);
  auto from = between.begin();
  for (std::size_t r = 0; r < ranks.size(); ++r) {
    const auto kth = between.begin() + static_cast<std::ptrdiff_t>(ranks[r] - below);
    std::nth_element(from, kth, end);
    out[r] = *kth;
    from = kth;
  }
  return true;
}

}  // namespace

Trend computeTrend(int firstYear, std::span<const double> values) {
  Trend trend{0, 0, 0, kNan, kNan, kNan, kNan, kNan};
  std::vector<double> x;
  std::vector<double> y;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) continue;
    x.push_back(firstYear + static_cast<int>(i));
    y.push_back(values[i]);
  }
  if (x.empty()) return trend;
  trend.firstYear = static_cast<int>(x.front());
  trend.lastYear = static_cast<int>(x.back());
  trend.n = static_cast<int>(x.size());
  const int span = trend.lastYear - trend.firstYear + 1;
  if (trend.n < kMinYears || 10 * trend.n < 7 * span) return trend;

  const std::size_t n = x.size();
  std::vector<double> slopes(n * (n - 1) / 2);
  long long s = 0;
  for (std::size_t j = 1, k = 0; j < n; ++j) {
    for (std::size_t i = 0; i < j; ++i, ++k) {
      slopes[k] = (y[j] - y[i]) / (x[j] - x[i]);
      s += (y[j] > y[i]) - (y[j] < y[i]);
    }
  }

  const auto ny = static_cast<std::int64_t>(n);
  const std::int64_t tied = tieTerm(y);  // the years are distinct: no tie in x
  const double variance = (1.0 / 18.0) * static_cast<double>(ny * (ny - 1) * (2 * ny + 5) - tied);
  const double sigma = std::sqrt(variance);
  const auto nt = static_cast<double>(slopes.size());
  const auto last = static_cast<long long>(slopes.size()) - 1;
  const long long upper = std::min(std::llrint((nt - kZ * sigma) / 2), last);
  const long long lower = std::max(std::llrint((nt + kZ * sigma) / 2) - 1, 0LL);
  const auto lowerRank = static_cast<std::size_t>(std::min(lower, last));
  const auto upperRank = static_cast<std::size_t>(std::max(upper, 0LL));
  const std::size_t mid = slopes.size() / 2;
  const bool even = slopes.size() % 2 == 0;
  // The ranks ascending: the bounds lie either side of the middle one or two.
  const std::array<std::size_t, 4> ranks = {lowerRank, even ? mid - 1 : mid, mid, upperRank};
  std::array<double, 4> picked{};
  if (lowerRank <= ranks[1] && upperRank >= mid && selectBracketed(slopes, ranks, picked)) {
    trend.senSlope = even ? (picked[1] + picked[2]) / 2 : picked[2];
    trend.senLower = picked[0];
    trend.senUpper = picked[3];
  } else {
    SlopeOrder order(slopes);
    trend.senSlope = order.median();
    trend.senLower = order[lowerRank];
    trend.senUpper = order[upperRank];
  }

  double z = 0;
  if (s != 0) {
    const double sd = std::sqrt(variance);
    z = (static_cast<double>(s) - (s > 0 ? 1 : -1)) / sd;
  }
  trend.mkP = std::erfc(std::fabs(z) / std::sqrt(2.0));
  trend.intercept = median(y) - trend.senSlope * median(x);
  return trend;
}

}  // namespace meteotab::analysis
