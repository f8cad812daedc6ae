// SPDX-License-Identifier: GPL-3.0-or-later
// The break tests against the R package trend on a real station and on
// generated series with planted breaks, the annual testing variables, the
// classification and the documented events nearest to a break.
#include "analysis/homogeneity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/report.h"
#include "analysis/series.h"
#include "analysis/station.h"
#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

using testing::fixtureNumber;
using testing::parseCsv;
using testing::readCsvFixture;
using testing::readObservationFixture;

void expectRelative(double actual, double expected, double relative, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what;
  } else {
    EXPECT_NEAR(actual, expected, relative * std::fabs(expected)) << what;
  }
}

int testIndex(const std::string& name) {
  for (int t = 0; t < kBreakTestCount; ++t) {
    if (kBreakTestName[static_cast<std::size_t>(t)] == name) return t;
  }
  ADD_FAILURE() << "unknown test " << name;
  return 0;
}

int variableIndex(const std::string& name) {
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    if (kHomogeneityVariableName[static_cast<std::size_t>(v)] == name) return v;
  }
  ADD_FAILURE() << "unknown variable " << name;
  return 0;
}

// The annual series of the reference station as R made them: year -> values.
struct StationAnnual {
  std::vector<int> years;
  std::array<std::vector<double>, kHomogeneityVariableCount> values;  // by year, NaN where incomplete
};

StationAnnual stationAnnualFixture() {
  const auto fixture = readCsvFixture("1018935_homogeneity_annual.csv");
  StationAnnual a;
  for (const auto& row : fixture.rows) {
    a.years.push_back(std::stoi(row[0]));
    for (int v = 0; v < kHomogeneityVariableCount; ++v) {
      a.values[static_cast<std::size_t>(v)].push_back(fixtureNumber(row[static_cast<std::size_t>(v) + 1]));
    }
  }
  return a;
}

// The series a case of homogeneity_expected.csv names: a generated series, or
// "1018935 tg", the complete years of a variable of the station.
std::map<std::string, std::vector<double>> referenceSeries() {
  std::map<std::string, std::vector<double>> series;
  for (const auto& row : readCsvFixture("homogeneity_series.csv").rows) {
    std::istringstream in(row[1]);
    std::string v;
    while (in >> v) series[row[0]].push_back(fixtureNumber(v));
  }
  const StationAnnual station = stationAnnualFixture();
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    std::vector<double>& x = series["1018935 " + std::string(kHomogeneityVariableName[static_cast<std::size_t>(v)])];
    for (double value : station.values[static_cast<std::size_t>(v)]) {
      if (!std::isnan(value)) x.push_back(value);
    }
  }
  return series;
}

TEST(HomogeneityTest, StationAnnualSeriesEqualR) {
  const DailySeries series = buildDailySeries(readObservationFixture("1018935.m02"));
  const AnnualTestingSeries annual = annualTestingSeries(series, Completeness(series));
  const StationAnnual expected = stationAnnualFixture();
  ASSERT_EQ(annual.firstYear, expected.years.front());
  ASSERT_EQ(annual.lastYear, expected.years.back());
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    const auto& want = expected.values[static_cast<std::size_t>(v)];
    const auto& got = annual.values[static_cast<std::size_t>(v)];
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t y = 0; y < want.size(); ++y) {
      expectRelative(got[y], want[y], 1e-12,
                     std::string(kHomogeneityVariableName[static_cast<std::size_t>(v)]) + " " +
                         std::to_string(expected.years[y]));
    }
  }
}

// Statistics and break positions equal trend's to 1e-12 relative, as does
// Pettitt's p (a formula); the Monte Carlo p-values are another draw, see below.
TEST(HomogeneityTest, StatisticsAndBreaksEqualTrend) {
  const auto series = referenceSeries();
  const auto expected = readCsvFixture("homogeneity_expected.csv");
  ASSERT_GE(expected.rows.size(), 50u);
  for (const auto& row : expected.rows) {
    const std::string what = row[0] + " " + row[1];
    const auto found = series.find(row[0]);
    ASSERT_NE(found, series.end()) << what;
    const std::vector<double>& x = found->second;
    ASSERT_EQ(static_cast<int>(x.size()), std::stoi(row[2])) << what;
    const BreakTests tests = runBreakTests(x);
    const int t = testIndex(row[1]);
    const BreakTestResult& r = tests.tests[static_cast<std::size_t>(t)];
    expectRelative(r.statistic, fixtureNumber(row[3]), 1e-12, what);
    if (t == kPettitt) expectRelative(r.p, fixtureNumber(row[4]), 1e-12, what + " p");
    EXPECT_EQ(r.breakIndex, row[5] == "NA" ? 0 : std::stoi(row[5])) << what;
  }
}

// Two Monte Carlo counts a and b out of the same number of replicates agree
// "within three standard errors" when the two-sided exact test of equal
// chances (a given a + b is binomial with chance 1/2) does not reject at the
// 0.27 % of three normal standard errors; for large counts it is that test.
bool sameChance(int a, int b) {
  const int total = a + b;
  if (total == 0) return true;
  double tail = 0;  // P(X <= min(a, b))
  for (int x = 0; x <= std::min(a, b); ++x) {
    tail += std::exp(std::lgamma(total + 1.0) - std::lgamma(x + 1.0) - std::lgamma(total - x + 1.0) -
                     total * std::log(2.0));
  }
  return std::min(1.0, 2 * tail) >= 0.0027;
}

// trend's null replicates standardise by the n-divisor deviation while its
// statistics use the sample one, so its p of T is the chance of a sample-
// standardised replicate above T (n - 1) / n (R: sqrt((n - 1) / n)). At that
// point both Monte Carlo estimates (20000 replicates each) must agree.
TEST(HomogeneityTest, MonteCarloPAgreesWithTrend) {
  EXPECT_TRUE(sameChance(100, 130));
  EXPECT_FALSE(sameChance(100, 150));  // 3.2 standard errors apart
  EXPECT_FALSE(sameChance(0, 10));
  for (const auto& row : readCsvFixture("homogeneity_expected.csv").rows) {
    const int t = testIndex(row[1]);
    if (t == kPettitt || t == kVonNeumann) continue;
    const int n = std::stoi(row[2]);
    const double ratio = (n - 1.0) / n;
    const double scale = t == kBuishandR ? std::sqrt(ratio) : ratio;
    const double want = fixtureNumber(row[4]);
    const double got = monteCarloP(static_cast<BreakTestKind>(t), n, fixtureNumber(row[3]) * scale);
    EXPECT_TRUE(sameChance(static_cast<int>(std::lround(got * kMonteCarloReplicates)),
                           static_cast<int>(std::lround(want * kMonteCarloReplicates))))
        << row[0] << " " << row[1] << ": " << got << " against trend's " << want;
  }
}

// Under white noise the von Neumann ratio has mean 2 and variance
// 4 (n - 2) / (n^2 - 1), nearly normal for n = 100; small ratios are the
// inhomogeneous side.
TEST(HomogeneityTest, VonNeumannPIsTheLowerTail) {
  const int n = 100;
  const double sd = std::sqrt(4.0 * (n - 2) / (n * n - 1.0));
  struct Case {
    double z;
    double p;
  };
  for (const Case c : {Case{0, 0.5}, Case{-1, 0.1587}, Case{-2.326, 0.01}, Case{2.326, 0.99}}) {
    EXPECT_NEAR(monteCarloP(kVonNeumann, n, 2 + c.z * sd), c.p, 0.1 * std::min(c.p, 1 - c.p) + 0.005) << c.z;
  }
  // The same replicates each time: the same p.
  EXPECT_EQ(monteCarloP(kSnht, 37, 8.0), monteCarloP(kSnht, 37, 8.0));
}

TEST(HomogeneityTest, ConstantSeriesHasNoMomentTests) {
  const std::vector<double> x(25, 3.5);
  const BreakTests tests = runBreakTests(x);
  for (int t : {kSnht, kBuishandR, kBuishandU, kVonNeumann}) {
    EXPECT_TRUE(std::isnan(tests.tests[static_cast<std::size_t>(t)].statistic)) << t;
    EXPECT_EQ(tests.tests[static_cast<std::size_t>(t)].breakIndex, 0) << t;
  }
  EXPECT_EQ(tests.tests[kPettitt].statistic, 0);
  EXPECT_EQ(tests.tests[kPettitt].p, 1);
  EXPECT_EQ(classifyHomogeneity(tests.tests), HomogeneityClass::Useful);
}

TEST(HomogeneityTest, ClassCountsTheFourTestsRejectingAtOnePercent) {
  struct Case {
    double snht, pettitt, buishandR, buishandU, vonNeumann;
    HomogeneityClass expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, 0.001, 0.5, HomogeneityClass::Useful},  // Buishand U does not count
      {0.009, 0.5, 0.5, 0.5, 0.5, HomogeneityClass::Useful},
      {0.009, 0.01, 0.5, 0.5, 0.5, HomogeneityClass::Useful},  // 1 % itself does not reject
      {0.009, 0.5, 0.0, 0.5, 0.5, HomogeneityClass::Doubtful},
      {0.5, 0.001, 0.5, 0.5, 0.001, HomogeneityClass::Doubtful},
      {0.001, 0.001, 0.001, 0.5, 0.5, HomogeneityClass::Suspect},
      {0.001, 0.001, 0.001, 0.001, 0.001, HomogeneityClass::Suspect},
      {kNa, 0.001, kNa, kNa, 0.001, HomogeneityClass::Doubtful},
  };
  for (const Case& c : cases) {
    std::array<BreakTestResult, kBreakTestCount> tests;
    tests[kSnht].p = c.snht;
    tests[kPettitt].p = c.pettitt;
    tests[kBuishandR].p = c.buishandR;
    tests[kBuishandU].p = c.buishandU;
    tests[kVonNeumann].p = c.vonNeumann;
    EXPECT_EQ(classifyHomogeneity(tests), c.expected) << c.snht << " " << c.pettitt << " " << c.buishandR;
  }
}

// The station report: the tested years, the break years from trend's break
// positions, the means on either side and one class per variable.
TEST(HomogeneityTest, StationReportRows) {
  const DailySeries series = buildDailySeries(readObservationFixture("1018935.m02"));
  const HomogeneityReport report = computeHomogeneity(series, Completeness(series));
  const auto csv = parseCsv(homogeneityCsv(report));
  ASSERT_EQ(csv.rows.size(), static_cast<std::size_t>(kHomogeneityVariableCount * kBreakTestCount));
  const auto series1018935 = referenceSeries();
  std::map<std::string, std::string> expectedBreak;
  for (const auto& row : readCsvFixture("homogeneity_expected.csv").rows) expectedBreak[row[0] + " " + row[1]] = row[5];
  const StationAnnual annual = stationAnnualFixture();

  const auto col = [&](std::string_view name) { return static_cast<std::size_t>(csv.column(name)); };
  const std::size_t cls = col("class");
  for (const auto& row : csv.rows) {
    const std::string what = row[0] + " " + row[1];
    const int v = variableIndex(row[0]);
    std::vector<int> years;
    for (std::size_t y = 0; y < annual.years.size(); ++y) {
      if (!std::isnan(annual.values[static_cast<std::size_t>(v)][y])) years.push_back(annual.years[y]);
    }
    ASSERT_GE(years.size(), static_cast<std::size_t>(kMinHomogeneityYears)) << what;
    EXPECT_EQ(std::stoi(row[col("n")]), static_cast<int>(years.size())) << what;
    EXPECT_EQ(std::stoi(row[col("first_year")]), years.front()) << what;
    EXPECT_EQ(std::stoi(row[col("last_year")]), years.back()) << what;
    const std::string& k = expectedBreak.at("1018935 " + what);
    if (k == "NA") {
      EXPECT_EQ(row[col("break_year")], "NA") << what;
      continue;
    }
    const auto split = static_cast<std::size_t>(std::stoi(k));
    EXPECT_EQ(std::stoi(row[col("break_year")]), years[split - 1]) << what;
    const std::vector<double>& x = series1018935.at("1018935 " + row[0]);
    double before = 0;
    for (std::size_t i = 0; i < split; ++i) before += x[i];
    double after = 0;
    for (std::size_t i = split; i < x.size(); ++i) after += x[i];
    expectRelative(fixtureNumber(row[col("mean_before")]), before / static_cast<double>(split), 1e-12, what);
    expectRelative(fixtureNumber(row[col("mean_after")]), after / static_cast<double>(x.size() - split),
                   1e-12, what);
    EXPECT_EQ(row[col("nearest_event")], "NA") << what;  // no history given
  }
  // One class per variable, the one its p-values give.
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    const auto& variable = report.variables[static_cast<std::size_t>(v)];
    std::array<BreakTestResult, kBreakTestCount> tests;
    for (int t = 0; t < kBreakTestCount; ++t) tests[static_cast<std::size_t>(t)] = variable.rows[static_cast<std::size_t>(t)].result;
    for (int t = 0; t < kBreakTestCount; ++t) {
      EXPECT_EQ(csv.rows[static_cast<std::size_t>(v * kBreakTestCount + t)][cls],
                homogeneityClassName(classifyHomogeneity(tests)));
    }
  }
}

// A made series: 30 complete years 1971-2000 of tg (and tn, tx, pr) with a
// shift of tg after 1985, 1990 left incomplete.
DailySeries madeSeries() {
  DailySeries s;
  s.firstDay = dayNumber({1971, 1, 1});
  const int days = dayNumber({2000, 12, 31}) - s.firstDay + 1;
  for (auto& v : s.values) v.assign(static_cast<std::size_t>(days), 0.0);
  for (int d = 0; d < days; ++d) {
    const CivilDate date = civilDate(s.firstDay + d);
    const double wobble = ((date.year * 7919) % 13) / 13.0;  // a little year-to-year noise
    const double tg = wobble + (date.year > 1985 ? 3.0 : 0.0);
    const auto i = static_cast<std::size_t>(d);
    s.values[kTg][i] = tg;
    s.values[kTn][i] = tg - 4;
    s.values[kTx][i] = tg + 4 + (d % 3);
    s.values[kPr][i] = (d % 4 == 0) ? 2.5 + (date.year > 1985 ? 1.0 : 0.0) : 0.0;
    if (date.year == 1990 && date.month == 3 && date.day <= 10) {
      for (auto& v : s.values) v[i] = kNa;
    }
  }
  return s;
}

TEST(HomogeneityTest, NearestDocumentedEvent) {
  const DailySeries series = madeSeries();
  const Completeness completeness(series);
  // The breaks: tg after 1985 (1986-01-01), pr after 1985 too.
  struct Case {
    std::vector<DocumentedEvent> history;
    const char* tg;  // nearest event of tg's SNHT break, "NA" for none
    double tgDistance;
    const char* pr;
    double prDistance;
  };
  const Case cases[] = {
      {{}, "NA", kNa, "NA", kNa},
      {{{"MOVE", {1986, 1, 1}}}, "MOVE 1986-01-01", 0, "MOVE 1986-01-01", 0},
      // A new rain gauge does not explain a temperature break.
      {{{"RAIN", {1986, 6, 1}}, {"MOVE", {1980, 1, 1}}},
       "MOVE 1980-01-01",
       2192 / 365.25,
       "RAIN 1986-06-01",
       151 / 365.25},
      // Other types are not breaks, nor dates that are not real; the earlier
      // of two at the same distance wins.
      {{{"NAME", {1986, 1, 1}}, {"MOVE", {1986, 2, 30}}, {"MOVE", {1987, 1, 1}}, {"MOVE", {1985, 1, 1}}},
       "MOVE 1985-01-01",
       365 / 365.25,
       "MOVE 1985-01-01",
       365 / 365.25},
  };
  for (const Case& c : cases) {
    const HomogeneityReport report = computeHomogeneity(series, completeness, std::span(c.history));
    const auto& tg = report.variables[kHomTg];
    ASSERT_EQ(tg.rows[kSnht].breakYear, 1985);
    EXPECT_EQ(tg.homogeneityClass, HomogeneityClass::Suspect);
    const auto csv = parseCsv(homogeneityCsv(report));
    const auto& tgRow = csv.rows[kHomTg * kBreakTestCount + kSnht];
    const auto& prRow = csv.rows[kHomPr * kBreakTestCount + kSnht];
    ASSERT_EQ(prRow[7], "1985");
    EXPECT_EQ(tgRow[11], c.tg);
    EXPECT_EQ(prRow[11], c.pr);
    expectRelative(fixtureNumber(tgRow[12]), c.tgDistance, 1e-12, c.tg);
    expectRelative(fixtureNumber(prRow[12]), c.prDistance, 1e-12, c.pr);
    EXPECT_EQ(csv.rows[kHomTg * kBreakTestCount + kVonNeumann][11], "NA");
  }
}

// With 1990 incomplete the years 1989 and 1991 are neighbours: a break after
// 1989 lies anywhere from 1990-01-01 to 1991-01-01.
TEST(HomogeneityTest, BreakIntervalSpansTheLeftOutYears) {
  DailySeries series = madeSeries();
  for (int d = 0; d < series.dayCount(); ++d) {
    const CivilDate date = civilDate(series.firstDay + d);
    series.values[kTg][static_cast<std::size_t>(d)] = ((date.year * 7919) % 13) / 13.0 + (date.year > 1989 ? 3.0 : 0.0);
    if (date.year == 1990 && date.month == 3 && date.day <= 10) series.values[kTg][static_cast<std::size_t>(d)] = kNa;
  }
  const Completeness completeness(series);
  const std::vector<DocumentedEvent> history = {{"MOVE", {1990, 7, 1}}};
  const HomogeneityReport report = computeHomogeneity(series, completeness, std::span(history));
  const auto& row = report.variables[kHomTg].rows[kSnht];
  EXPECT_EQ(row.breakYear, 1989);
  EXPECT_EQ(report.variables[kHomTg].n(), 29);
  EXPECT_EQ(row.eventDistanceYears, 0);
}

TEST(HomogeneityTest, ShortSeriesIsNotTested) {
  DailySeries series = madeSeries();
  // Leave 19 whole years: cut the series after 1989.
  for (auto& v : series.values) v.resize(static_cast<std::size_t>(dayNumber({1989, 12, 31}) - series.firstDay + 1));
  const HomogeneityReport report = computeHomogeneity(series, Completeness(series));
  const auto& tg = report.variables[kHomTg];
  EXPECT_EQ(tg.n(), 19);
  EXPECT_EQ(tg.homogeneityClass, HomogeneityClass::None);
  const auto csv = parseCsv(homogeneityCsv(report));
  const auto& row = csv.rows[kHomTg * kBreakTestCount + kSnht];
  EXPECT_EQ(row[2], "19");
  EXPECT_EQ(row[3], "1971");
  EXPECT_EQ(row[4], "1989");
  for (std::size_t c = 5; c < row.size(); ++c) EXPECT_EQ(row[c], "NA") << c;
  EXPECT_EQ(homogeneitySummary(report), "homogeneity tg NA (19 years), pr NA (19 years)");
  EXPECT_EQ(homogeneitySummary(computeHomogeneity(madeSeries(), Completeness(madeSeries()))),
            "homogeneity tg suspect, pr suspect");
}

// The report reads the station's analysis, which computes the tests once and
// names the events of the history it was given.
TEST(HomogeneityTest, ReportOfTheStationAnalysis) {
  StationAnalysis analysis(madeSeries(), ReportOptions{});
  const ReportKind* kind = findReport("homogeneity");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(parseCsv(kind->run(analysis).csv.at(0)).rows[kHomTg * kBreakTestCount][11], "NA");
  analysis.setDocumentedHistory({{"MOVE", {1986, 3, 1}}});
  const ReportResult first = kind->run(analysis);
  const ReportResult second = kind->run(analysis);
  EXPECT_EQ(analysis.computeCounts().homogeneity, 2);  // once without, once with the history
  EXPECT_EQ(first.csv, second.csv);
  EXPECT_EQ(parseCsv(first.csv.at(0)).rows[kHomTg * kBreakTestCount][11], "MOVE 1986-03-01");
  EXPECT_EQ(first.summary, "homogeneity tg suspect, pr suspect");
}

}  // namespace
}  // namespace meteotab::analysis
