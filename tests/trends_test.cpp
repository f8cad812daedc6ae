// SPDX-License-Identifier: GPL-3.0-or-later
// Sen's slope, its interval and the Mann-Kendall p against scipy's numbers.
#include "analysis/trends.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace meteotab::analysis
