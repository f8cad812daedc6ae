// SPDX-License-Identifier: GPL-3.0-or-later
// The shared statistics where a faster path must give the plain one's doubles.
#include "analysis/statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace meteotab::analysis {
namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values whose sums round: tenths next to sums in the thousands, where a sum
// slid along the series would keep other bits than each window added afresh.
std::vector<double> roundingValues(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (i % 7 == 0 ? 1000.3 : 0.05) * (i % 3 == 0 ? -1 : 1) + 0.1 * static_cast<double>(i % 11);
  return v;
}

// Every window of every width against referenceSum of that window, for counts
// that leave each possible remainder after the side-by-side blocks (and
// blocks of 0 and of 1 window).
TEST(WindowSumsTest, EveryWindowIsItsReferenceSum) {
  for (std::size_t n : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 30u, 33u, 34u, 35u, 36u, 101u, 1000u}) {
    const std::vector<double> v = roundingValues(n);
    for (std::size_t width : {1u, 2u, 3u, 5u, 30u}) {
      const std::vector<double> sums = windowSums(v, width);
      if (width > n) {
        EXPECT_TRUE(sums.empty()) << n << " " << width;
        continue;
      }
      ASSERT_EQ(sums.size(), n - width + 1) << n << " " << width;
      for (std::size_t k = 0; k < sums.size(); ++k) {
        const double expected = referenceSum(std::span(v).subspan(k, width));
        EXPECT_TRUE(sameBits(sums[k], expected)) << "n " << n << " width " << width << " window " << k;
      }
    }
  }
}

// The case that rules out a sliding sum: 0.05 added to 1e17 keeps only
// eighths even in long double, so taking 1e17 off again would not leave the
// windows after it their own sums.
TEST(WindowSumsTest, SmallValueBesideLargeKeepsItsBits) {
  const std::vector<double> v = {1e17, 0.05, 0.05, 0.05, 0.05, 0.05};
  const std::vector<double> sums = windowSums(v, 2);
  ASSERT_EQ(sums.size(), 5u);
  for (std::size_t k = 1; k < sums.size(); ++k) EXPECT_TRUE(sameBits(sums[k], 0.1)) << k;
}

// Means made side by side against each made alone, bit for bit: runs with
// NaNs, a run of NaNs only, -0 beside huge values and an infinity, no value
// at all.
TEST(MeansSideBySideTest, EachIsItsReferenceMeanOfValid) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t n : {0u, 1u, 2u, 28u, 31u, 365u}) {
    std::vector<double> a = roundingValues(n), b(n, kNan), c(n), d = roundingValues(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 4 == 1) a[i] = kNan;
      c[i] = i % 2 == 0 ? -0.0 : i == 1 ? std::numeric_limits<double>::infinity() : 1.7e308;
      d[i] = static_cast<double>(i % 30) / 29;
    }
    const std::array<double, 4> means = referenceMeansOfValid<4>({a.data(), b.data(), c.data(), d.data()}, n);
    const std::vector<double>* runs[] = {&a, &b, &c, &d};
    for (std::size_t k = 0; k < 4; ++k) {
      const double alone = referenceMeanOfValid(*runs[k]);
      EXPECT_TRUE(sameBits(means[k], alone) || (std::isnan(means[k]) && std::isnan(alone)))
          << "n " << n << " run " << k << ": " << means[k] << " against " << alone;
    }
  }
}

}  // namespace
}  // namespace meteotab::analysis
