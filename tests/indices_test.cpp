// SPDX-License-Identifier: GPL-3.0-or-later
// The indices against the values the reference package climdex.pcic gives on
// the same observation files (tests/data, made with its default arguments).
#include "analysis/indices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

using testing::fixtureNumber;
using testing::parseCsv;
using testing::readCsvFixture;
using testing::readObservationFixture;

// The percentile-based indices named here are skipped in EqualTheReference, so they are compared
// only by the report test further down. That test builds them through the runner.
bool isThresholdIndex(std::string_view name) {
  return name == "tn10p" || name == "tx10p" || name == "tn90p" || name == "tx90p" || name == "wsdi" ||
         name == "csdi" || name == "r95ptot" || name == "r99ptot";
}

// Equal within 1e-9 relative, or both NA.
::testing::AssertionResult sameValue(double expected, double actual) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  // Tolerance scales with the larger magnitude. For example, 100 against 100.00000005 differs by
  // 5e-8, which is under the bound of about 1e-7, so it passes. A zero expected value must be
  // matched exactly: 0 against 1e-12 fails because the bound is 0. A NaN on only one side fails
  // here.
  if (!std::isnan(expected) && !std::isnan(actual) &&
      std::fabs(expected - actual) <= 1e-9 * std::fmax(std::fabs(expected), std::fabs(actual))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// One parameterised case. It pairs an observation file with the expected CSV prefix and the rnnmm
// threshold passed to computeIndices.
struct IndexCase {
  const char* file;      // observation file
  const char* expected;  // prefix of the expected _annual.csv and _monthly.csv
  double rnnmm;
  const char* edges;     // what the file is made to hit
};

// Each entry runs EqualTheReference once through INSTANTIATE_TEST_SUITE_P. The edges text only
// describes the case and is never read by the test.
const IndexCase kCases[] = {
    {"1018935.m02", "1018935", 25, "a real station: gaps, partial first and last years"},
    {"edge_years.m02", "edge_years", 25,
     "dry spell over New Year and a year inside one; a wet spell broken by a missing day; "
     "16 and 15 missing days in a year; a month with 4; no growing season; one that never "
     "ends; a season ended by a cold run from 1 July; rain over 29 February"},
    {"edge_ends.m02", "edge_ends", 25,
     "series from 3 January (the year counts) to 30 June; rain on the first and last days"},
    {"edge_gap.m02", "edge_gap", 25, "starts mid-July; a year without records; spells into the gap"},
};

class IndicesTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndicesTest, EqualTheReference) {
  const IndexCase& c = GetParam();
  // Indices are computed the same way the runner would, by chaining three steps. The daily series
  // comes from the observations, completeness comes from that series, and computeIndices then uses
  // both.
  const ObservationData data = readObservationFixture(c.file);
  const DailySeries series = buildDailySeries(data);
  const Completeness completeness(series);
  const Indices indices = computeIndices(series, completeness, {c.rnnmm});

  const auto annual = readCsvFixture(std::string(c.expected) + "_annual.csv");
  // The annual fixture holds one row per year, so its row count must equal indices.years() before
  // rows are compared by position.
  ASSERT_EQ(annual.rows.size(), static_cast<std::size_t>(indices.years()));
  for (int i = 0; i < kAnnualIndexCount; ++i) {
    const std::string_view name = kAnnualIndexName[static_cast<std::size_t>(i)];
    if (isThresholdIndex(name)) continue;
    const auto col = static_cast<std::size_t>(annual.column(name));
    for (std::size_t r = 0; r < annual.rows.size(); ++r) {
      // Column 0 of each row is the year. Row r must be firstYear + r, so with firstYear 1990, row
      // 2 is 1992.
      EXPECT_EQ(std::stoi(annual.rows[r][0]), indices.firstYear + static_cast<int>(r));
      // Each index is looked up in the fixture by header name, while the computed value is taken
      // by its position i in kAnnualIndexName. The two orders therefore need not agree.
      EXPECT_TRUE(sameValue(fixtureNumber(annual.rows[r][col]), indices.annual[static_cast<std::size_t>(i)][r]))
          << name << " " << annual.rows[r][0];
    }
  }

  const auto monthly = readCsvFixture(std::string(c.expected) + "_monthly.csv");
  // The monthly fixture has twelve rows per year. Row r is compared against position r of each
  // monthly column.
  ASSERT_EQ(monthly.rows.size(), static_cast<std::size_t>(indices.years() * 12));
  for (int i = 0; i < kMonthlyIndexCount; ++i) {
    const std::string_view name = kMonthlyIndexName[static_cast<std::size_t>(i)];
    if (isThresholdIndex(name)) continue;
    const auto col = static_cast<std::size_t>(monthly.column(name));
    for (std::size_t r = 0; r < monthly.rows.size(); ++r) {
      // Columns 0 and 1 label the row and are printed as year-month when a value differs.
      EXPECT_TRUE(sameValue(fixtureNumber(monthly.rows[r][col]), indices.monthly[static_cast<std::size_t>(i)][r]))
          << name << " " << monthly.rows[r][0] << "-" << monthly.rows[r][1];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndicesTest, ::testing::ValuesIn(kCases));

TEST(IndicesOptionTest, RnnmmCountsDaysAtOrAboveTheThreshold) {
  // edge_years has days of exactly 12.5 and 20 mm.
  const ObservationData data = readObservationFixture("edge_years.m02");
  const DailySeries series = buildDailySeries(data);
  const Completeness completeness(series);
  // The 12.5 mm threshold lands exactly on some days in this file. An at-or-above comparison
  // counts those days, while a strictly-above comparison would not.
  const Indices indices = computeIndices(series, completeness, {12.5});
  const auto expected = readCsvFixture("edge_years_rnnmm12.5_annual.csv");
  const auto col = static_cast<std::size_t>(expected.column("rnnmm"));
  ASSERT_EQ(expected.rows.size(), indices.annual[kRnnmm].size());
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    EXPECT_TRUE(sameValue(fixtureNumber(expected.rows[r][col]), indices.annual[kRnnmm][r])) << r;
  }
}

// Headers, row counts and row widths must all match before any cell is compared. Every cell except
// the index column is parsed as a number, so NA on both sides counts as equal.
void expectSameTable(const testing::CsvFixture& expected, const testing::CsvFixture& actual, const char* what) {
  ASSERT_EQ(expected.header, actual.header) << what;
  ASSERT_EQ(expected.rows.size(), actual.rows.size()) << what;
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    ASSERT_EQ(expected.rows[r].size(), actual.rows[r].size()) << what << " row " << r;
    for (std::size_t c = 0; c < expected.header.size(); ++c) {
      // The index column is compared as exact text rather than as a number.
      if (expected.header[c] == "index") {
        EXPECT_EQ(expected.rows[r][c], actual.rows[r][c]);
        continue;
      }
      EXPECT_TRUE(sameValue(fixtureNumber(expected.rows[r][c]), fixtureNumber(actual.rows[r][c])))
          << what << " " << expected.header[c] << " row " << r;
    }
  }
}

TEST(IndicesReportTest, StationReportsEqualTheReferenceInEveryColumn) {
  // All 27 indices (the percentile ones from the thresholds) and the trends
  // of the annual values, through the runner as the command line runs them.
  const ObservationData data = readObservationFixture("1018935.m02");
  // The order of kinds sets the order of reports.results: index 0 is the indices report, which
  // gives two tables (annual, then monthly), and index 1 is trends.
  const ReportKind* kinds[] = {findReport("indices"), findReport("trends")};
  ASSERT_NE(kinds[0], nullptr);
  ASSERT_NE(kinds[1], nullptr);
  // The options are left at their defaults, matching the fixtures' default arguments.
  StationAnalysis station(data, ReportOptions{});
  const StationReports reports = runReports(station, kinds);
  ASSERT_TRUE(reports.errors.empty());
  ASSERT_EQ(reports.results[0].csv.size(), 2u);
  expectSameTable(readCsvFixture("1018935_annual.csv"), parseCsv(reports.results[0].csv[0]), "annual");
  expectSameTable(readCsvFixture("1018935_monthly.csv"), parseCsv(reports.results[0].csv[1]), "monthly");
  expectSameTable(readCsvFixture("1018935_trends.csv"), parseCsv(reports.results[1].csv[0]), "trends");
}

TEST(IndicesEmptyTest, NoSeriesGivesNoYear) {
  ObservationData data;
  const DailySeries series = buildDailySeries(data);
  const Completeness completeness(series);
  // Here computeIndices is called without an rnnmm option, so it runs with its default.
  const Indices indices = computeIndices(series, completeness);
  // With no observations there are zero years, and every annual column stays empty rather than
  // holding NA rows.
  EXPECT_EQ(indices.years(), 0);
  for (const auto& column : indices.annual) EXPECT_TRUE(column.empty());
}

}  // namespace
}  // namespace meteotab::analysis
