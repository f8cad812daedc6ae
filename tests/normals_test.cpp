// SPDX-License-Identifier: GPL-3.0-or-later
// Normals and anomalies on a hand-made series whose every monthly value is
// known: the 80 % rule at 23 and 24 valid years, a leap day, a zero
// precipitation normal, the year as month 13, and periods outside the series.
#include "analysis/normals.h"
#include "analysis/report.h"

#include <gtest/gtest.h>

#include <cmath>

namespace meteotab::analysis {
namespace {

// 1961-1990: tn is year - 1961 on every day; tg 5; tx 10, but 39 on 29
// February 1964; pr 0. January tn is unusable (11 days missing) in the first
// `badJanuaries` years.
DailySeries handMade(int badJanuaries) {
  DailySeries s;
  s.firstDay = dayNumber({1961, 1, 1});
  const auto days = static_cast<std::size_t>(dayNumber({1990, 12, 31}) - s.firstDay + 1);
  s.values[kTg].assign(days, 5);
  s.values[kTx].assign(days, 10);
  s.values[kPr].assign(days, 0);
  s.values[kTn].resize(days);
  for (std::size_t i = 0; i < days; ++i) {
    s.values[kTn][i] = civilDate(s.firstDay + static_cast<std::int32_t>(i)).year - 1961;
  }
  s.values[kTx][static_cast<std::size_t>(s.indexOf({1964, 2, 29}))] = 39;
  for (int year = 1961; year < 1961 + badJanuaries; ++year) {
    for (int d = 1; d <= 21; d += 2) s.values[kTn][static_cast<std::size_t>(s.indexOf({year, 1, d}))] = kNa;
  }
  return s;
}

TEST(NormalsTest, EightyPercentOfTheYearsAtTheBoundary) {
  static const struct {
    int badJanuaries;
    int validYears;
    double januaryNormal;  // the mean of the usable years' values
    double yearNormal;     // the mean of the 12 monthly normals
  } cases[] = {
      {0, 30, 14.5, 14.5},
      {6, 24, 17.5, (17.5 + 11 * 14.5) / 12},  // 6..29
      {7, 23, kNa, kNa},
  };
  for (const auto& c : cases) {
    const DailySeries s = handMade(c.badJanuaries);
    const Completeness completeness(s);
    const PeriodNormals n = computeNormals(MonthlyValues(s, completeness), {1961, 1990});
    EXPECT_EQ(n.validYears[kTn][0], c.validYears) << c.badJanuaries;
    EXPECT_EQ(n.validYears[kTn][1], 30) << c.badJanuaries;
    EXPECT_EQ(n.validYears[kTn][12], c.validYears) << "the smallest of the 12";
    if (std::isnan(c.januaryNormal)) {
      EXPECT_TRUE(std::isnan(n.normal[kTn][0])) << c.badJanuaries;
      EXPECT_TRUE(std::isnan(n.normal[kTn][12])) << c.badJanuaries;
    } else {
      EXPECT_DOUBLE_EQ(n.normal[kTn][0], c.januaryNormal) << c.badJanuaries;
      EXPECT_DOUBLE_EQ(n.normal[kTn][12], c.yearNormal) << c.badJanuaries;
    }
    EXPECT_EQ(n.normal[kTn][1], 14.5) << c.badJanuaries;
  }
}

TEST(NormalsTest, LeapDayZeroPrecipitationAndPeriodsPartlyOutside) {
  const DailySeries s = handMade(0);
  const Completeness completeness(s);
  const MonthlyValues values(s, completeness);
  // February 1964 has 29 days: (28 * 10 + 39) / 29.
  EXPECT_EQ(values.at(1964, 2, kTx), 11);
  EXPECT_TRUE(std::isnan(values.at(1960, 1, kTx)));
  PeriodNormals n = computeNormals(values, {1961, 1990});
  EXPECT_DOUBLE_EQ(n.normal[kTx][1], (29 * 10 + 11) / 30.0);
  EXPECT_EQ(n.normal[kPr][0], 0);
  EXPECT_EQ(n.normal[kPr][12], 0);  // the sum of the months
  EXPECT_EQ(n.normal[kTg][12], 5);

  // 1981-2010: 10 of 30 years in the series, too few.
  n = computeNormals(values, {1981, 2010});
  EXPECT_EQ(n.validYears[kTg][5], 10);
  EXPECT_TRUE(std::isnan(n.normal[kTg][5]));
  // 1985-1990: 6 years of 6.
  n = computeNormals(values, {1985, 1990});
  EXPECT_EQ(n.normal[kTn][6], 26.5);

  // A month of pr with one day missing has no total.
  DailySeries gap = s;
  gap.values[kPr][static_cast<std::size_t>(gap.indexOf({1970, 3, 31}))] = kNa;
  EXPECT_TRUE(std::isnan(MonthlyValues(gap, Completeness(gap)).at(1970, 3, kPr)));
  EXPECT_EQ(MonthlyValues(gap, Completeness(gap)).at(1970, 4, kPr), 0);
}

TEST(AnomaliesTest, DeparturesFromTheBaseNormal) {
  const DailySeries s = handMade(6);
  const AnomaliesReport r = computeAnomalies(MonthlyValues(s, Completeness(s)), {1961, 1990});
  ASSERT_EQ(r.rows.size(), 30u * 13 * 4);
  static const struct {
    int year, month, variable;
    double value, normal, anomaly;
  } cases[] = {
      {1970, 1, kTn, 9, 17.5, -8.5},
      {1970, 2, kTn, 9, 14.5, -5.5},
      {1970, 13, kTn, 9, (17.5 + 11 * 14.5) / 12, 9 - (17.5 + 11 * 14.5) / 12},
      {1961, 1, kTn, kNa, 17.5, kNa},  // a January with 11 days missing
      {1961, 13, kTn, kNa, (17.5 + 11 * 14.5) / 12, kNa},
      {1964, 2, kTx, 11, (29 * 10 + 11) / 30.0, 11 - (29 * 10 + 11) / 30.0},
      {1964, 13, kTx, (11 + 11 * 10) / 12.0, 10 + 1 / 360.0, (11 + 11 * 10) / 12.0 - (10 + 1 / 360.0)},
      {1975, 6, kPr, 0, 0, kNa},  // no percentage of a zero normal
      {1975, 13, kPr, 0, 0, kNa},
  };
  for (const auto& c : cases) {
    const Anomaly& a = r.at(c.year, c.month, c.variable);
    const std::string where = std::to_string(c.year) + "/" + std::to_string(c.month) + "/" +
                              std::string(kVariableName[static_cast<std::size_t>(c.variable)]);
    for (auto [got, want] : {std::pair{a.value, c.value}, {a.normal, c.normal}, {a.anomaly, c.anomaly}}) {
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << where;
      } else {
        EXPECT_NEAR(got, want, 1e-12) << where;
      }
    }
  }
}

TEST(AnomaliesTest, PrecipitationInPercentOfTheNormal) {
  DailySeries s = handMade(0);
  // pr 1 mm a day in 1990, 0.5 before: January 1990 is 31 mm against a normal
  // of (29 * 15.5 + 31) / 30.
  for (std::size_t i = 0; i < s.values[kPr].size(); ++i) {
    s.values[kPr][i] = civilDate(s.firstDay + static_cast<std::int32_t>(i)).year == 1990 ? 1 : 0.5;
  }
  const AnomaliesReport r = computeAnomalies(MonthlyValues(s, Completeness(s)), {1961, 1990});
  const Anomaly& a = r.at(1990, 1, kPr);
  EXPECT_EQ(a.value, 31);
  EXPECT_DOUBLE_EQ(a.normal, (29 * 15.5 + 31) / 30);
  EXPECT_DOUBLE_EQ(a.anomaly, 100 * 31 / ((29 * 15.5 + 31) / 30));
  EXPECT_EQ(r.at(1990, 13, kPr).value, 365);

  // Against a zero normal a month with precipitation has no percentage either.
  DailySeries wet = handMade(0);
  wet.values[kPr][static_cast<std::size_t>(wet.indexOf({1975, 6, 1}))] = 2;
  const AnomaliesReport dry = computeAnomalies(MonthlyValues(wet, Completeness(wet)), {1961, 1970});
  const Anomaly& june = dry.at(1975, 6, kPr);
  EXPECT_EQ(june.value, 2);
  EXPECT_EQ(june.normal, 0);
  EXPECT_TRUE(std::isnan(june.anomaly));
}

// Totals of absurd values: 100 * value would overflow where the percentage
// is 100; a year's total that overflows is NA, never Inf, in the file.
TEST(AnomaliesTest, HugeTotalsGiveTheirPercentageOrNa) {
  DailySeries s = handMade(0);
  s.values[kPr].assign(s.values[kPr].size(), 6e305);
  const AnomaliesReport r = computeAnomalies(MonthlyValues(s, Completeness(s)), {1961, 1990});
  const Anomaly& january = r.at(1975, 1, kPr);
  ASSERT_GT(january.value, 1.8e306);
  EXPECT_EQ(january.anomaly, 100);
  const std::string text = anomaliesCsv(r);
  EXPECT_EQ(text.find("Inf"), std::string::npos);
  EXPECT_NE(text.find("\n1975,13,pr,NA,NA,NA\n"), std::string::npos);
}

TEST(NormalsReportTest, TextsAndReportsThatCannotBeMade) {
  const DailySeries s = handMade(7);
  const Completeness c(s);
  const MonthlyValues values(s, c);
  NormalsReport report;
  report.periods = {computeNormals(values, {1961, 1990}), computeNormals(values, {1991, 2020})};
  const std::string text = normalsCsv(report);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "variable,first_year,last_year,month,normal,valid_years\n");
  EXPECT_NE(text.find("\ntn,1961,1990,1,NA,23\ntn,1961,1990,2,14.5,30\n"), std::string::npos);
  EXPECT_NE(text.find("\ntn,1961,1990,13,NA,23\ntn,1991,2020,1,NA,0\n"), std::string::npos);
  EXPECT_NE(text.find("\npr,1991,2020,13,NA,0\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 4 * 2 * 13);

  const AnomaliesReport anomalies = computeAnomalies(values, {1961, 1990});
  const std::string rows = anomaliesCsv(anomalies);
  EXPECT_NE(rows.find("\n1961,1,tn,NA,NA,NA\n1961,1,tg,5,5,0\n1961,1,tx,10,10,0\n1961,1,pr,0,0,NA\n"),
            std::string::npos);
  EXPECT_NE(rows.find("\n1964,2,tx,11,10.03333333333,0.966666666667\n"), std::string::npos);
}

// The runner's entries: periods outside the series are facts of the data,
// whether the default or given: the files keep their rows, NA, and a note
// says why; nothing fails.
TEST(NormalsReportTest, PeriodsOutsideTheSeriesGiveNaRowsAndANote) {
  ObservationData data;
  Record r{};
  r[kYearColumn] = 1995;
  r[kMonthColumn] = 6;
  r[kDayColumn] = 1;
  data.records = {r};
  r[kYearColumn] = 2020;
  data.records.push_back(r);
  data.recordCount = 2;
  const ReportKind* kinds[] = {findReport("normals"), findReport("anomalies")};
  ASSERT_NE(kinds[0], nullptr);
  ASSERT_NE(kinds[1], nullptr);
  ReportOptions options;
  options.normals = {{1961, 1990}};
  StationAnalysis before(data, options);
  StationReports reports = runReports(before, kinds);
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_EQ(reports.notes, (std::vector<std::string>{
                               "normals: NA, no normal period overlaps the series (1995-2020)",
                               "anomalies: NA, the base period 1961-1990 lies outside the series (1995-2020)"}));
  ASSERT_EQ(reports.results[0].csv.size(), 1u);
  EXPECT_EQ(reports.results[0].csv[0].substr(0, kNormalsHeader.size() + 24),
            std::string(kNormalsHeader) + "\ntn,1961,1990,1,NA,0\ntn,");
  EXPECT_EQ(std::count(reports.results[0].csv[0].begin(), reports.results[0].csv[0].end(), '\n'), 1 + 4 * 13);
  // Every month and year of the series with its value, NA normal and anomaly.
  ASSERT_EQ(reports.results[1].csv.size(), 1u);
  const std::string& anomalies = reports.results[1].csv[0];
  EXPECT_EQ(std::count(anomalies.begin(), anomalies.end(), '\n'), 1 + 26 * 13 * 4);
  EXPECT_NE(anomalies.find("\n1995,6,tn,NA,NA,NA\n"), std::string::npos);
  // One period that overlaps is enough; the other is written as NA.
  options.normals = {{1961, 1990}, {2020, 2049}};
  options.base = {1990, 1995};
  StationAnalysis after(data, options);
  reports = runReports(after, kinds);
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_TRUE(reports.notes.empty());
  ASSERT_EQ(reports.results[0].csv.size(), 1u);
  EXPECT_NE(reports.results[0].csv[0].find("\ntn,1961,1990,1,NA,0\n"), std::string::npos);
  EXPECT_NE(reports.results[1].csv[0].find("\n2020,13,pr,NA,NA,NA\n"), std::string::npos);
}

}  // namespace
}  // namespace meteotab::analysis
