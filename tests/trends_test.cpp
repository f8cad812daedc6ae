// SPDX-License-Identifier: GPL-3.0-or-later
// Sen's slope, its interval and the Mann-Kendall p against scipy's numbers.
#include "analysis/trends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

using testing::fixtureNumber;
using testing::readCsvFixture;

void expectTrend(const std::vector<std::string>& row, std::size_t first, const Trend& t,
                 const std::string& what) {
  const double p = fixtureNumber(row[first + 6]);
  if (std::isnan(fixtureNumber(row[first + 2]))) {
    EXPECT_EQ(t.n, 0) << what;
  } else {
    EXPECT_EQ(t.firstYear, std::stoi(row[first])) << what;
    EXPECT_EQ(t.lastYear, std::stoi(row[first + 1])) << what;
    EXPECT_EQ(t.n, std::stoi(row[first + 2])) << what;
  }
  const double expected[] = {fixtureNumber(row[first + 3]), fixtureNumber(row[first + 4]),
                             fixtureNumber(row[first + 5]), p};
  const double actual[] = {t.senSlope, t.senLower, t.senUpper, t.mkP};
  for (int i = 0; i < 4; ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " " << i;
    } else {
      // The slopes are the same doubles; p goes through another erfc.
      const double tolerance = i == 3 ? 1e-9 * std::fabs(expected[i]) : 0.0;
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " " << i;
    }
  }
}

// The line of the plots runs through the medians of the values and of their
// years (NaN years left out), with Sen's slope.
TEST(TrendTest, InterceptPutsTheLineThroughTheMedians) {
  std::vector<double> v = {NAN, 100, 104, 98, 107, 103, 111, 106, 109, NAN, 115, 112};
  const Trend t = computeTrend(1980, v);
  ASSERT_FALSE(std::isnan(t.senSlope));
  EXPECT_DOUBLE_EQ(t.intercept + t.senSlope * 1985.5, 106.5);
  v.resize(5);  // too few years: no slope, no line
  EXPECT_TRUE(std::isnan(computeTrend(1980, v).intercept));
}

TEST(TrendTest, MadeCasesEqualScipy) {
  // Rising and falling series, ties, a flat series (S = 0), 9 years, exactly
  // 70 % and 67 % of the span, no value.
  const auto cases = readCsvFixture("trend_cases.csv");
  ASSERT_FALSE(cases.rows.empty());
  for (const auto& row : cases.rows) {
    std::vector<double> values;
    std::istringstream in(row[2]);
    std::string v;
    while (in >> v) values.push_back(fixtureNumber(v));
    expectTrend(row, 3, computeTrend(std::stoi(row[1]), values), row[0]);
  }
}

TEST(TrendTest, StationIndicesEqualScipy) {
  const auto annual = readCsvFixture("1018935_annual.csv");
  const auto expected = readCsvFixture("1018935_trends.csv");
  ASSERT_EQ(expected.rows.size() + 1, annual.header.size());
  for (const auto& row : expected.rows) {
    const auto col = static_cast<std::size_t>(annual.column(row[0]));
    std::vector<double> values;
    for (const auto& r : annual.rows) values.push_back(fixtureNumber(r[col]));
    expectTrend(row, 1, computeTrend(std::stoi(annual.rows[0][0]), values), row[0]);
  }
}


// Long series, whose many pair slopes take the path that selects among the
// slopes near the middle only, against every pair slope sorted: the median
// and the bounds at scipy's ranks, (N -+ 1.96 sigma) / 2 rounded half to even,
// with the tie-corrected variance of S. Also a series with slopes of -0,
// which selects in the whole.
TEST(TrendTest, LongSeriesPickTheSortedSlopes) {
  struct Case {
    const char* name;
    int years;
    double (*value)(int year, unsigned noise);
  };
  const Case cases[] = {
      {"tenths", 137, [](int y, unsigned r) { return std::round(0.3 * y + static_cast<double>(r % 200)) / 10; }},
      {"counts", 120, [](int, unsigned r) { return static_cast<double>(r % 6); }},
      {"gaps", 101, [](int y, unsigned r) { return y % 7 == 3 ? NAN : -0.02 * y + static_cast<double>(r % 1000) / 97; }},
      {"line", 90, [](int y, unsigned) { return 2.5 * y; }},
      {"signed zeros", 80, [](int y, unsigned r) { return r % 3 == 0 ? (y % 2 == 0 ? -0.0 : 0.0) : static_cast<double>(r % 5); }},
  };
  for (const Case& c : cases) {
    unsigned state = 12345;
    std::vector<double> values;
    for (int y = 0; y < c.years; ++y) {
      state = state * 1103515245u + 12345u;
      values.push_back(c.value(y, state >> 8));
    }
    std::vector<double> x, v;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isnan(values[i])) continue;
      x.push_back(static_cast<double>(i));
      v.push_back(values[i]);
    }
    std::vector<double> slopes;
    for (std::size_t j = 1; j < v.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) slopes.push_back((v[j] - v[i]) / (x[j] - x[i]));
    }
    std::sort(slopes.begin(), slopes.end());
    const std::size_t count = slopes.size();
    const double median = count % 2 == 1 ? slopes[count / 2] : (slopes[count / 2 - 1] + slopes[count / 2]) / 2;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    double ties = 0;
    for (std::size_t i = 0; i < sorted.size();) {
      std::size_t j = i;
      while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
      const auto t = static_cast<double>(j - i);
      ties += t * (t - 1) * (2 * t + 5);
      i = j;
    }
    const auto n = static_cast<double>(v.size());
    const double sigma = std::sqrt((n * (n - 1) * (2 * n + 5) - ties) / 18);
    const auto nt = static_cast<double>(count);
    const auto lower = static_cast<std::size_t>(std::nearbyint((nt - 1.9599639845400545 * sigma) / 2) - 1);
    const auto upper = static_cast<std::size_t>(std::nearbyint((nt + 1.9599639845400545 * sigma) / 2));

    const Trend t = computeTrend(1900, values);
    ASSERT_EQ(t.n, static_cast<int>(v.size())) << c.name;
    EXPECT_EQ(t.senSlope, median) << c.name;
    EXPECT_EQ(t.senLower, slopes[lower]) << c.name;
    EXPECT_EQ(t.senUpper, slopes[upper]) << c.name;
  }
}

}  // namespace
}  // namespace meteotab::analysis
