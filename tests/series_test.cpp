// SPDX-License-Identifier: GPL-3.0-or-later
// The daily series: the real calendar, the day slots, and the records it
// cannot take as they stand.
#include "analysis/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace meteotab::analysis {
namespace {

TEST(CalendarTest, DayNumbersOfKnownDates) {
  static const struct {
    CivilDate date;
    std::int32_t day;
  } cases[] = {
      {{1970, 1, 1}, 0},         {{1969, 12, 31}, -1},     {{2000, 1, 1}, 10957},
      {{2000, 2, 29}, 11016},    {{2000, 3, 1}, 11017},    {{1900, 1, 1}, -25567},
      {{1900, 3, 1}, -25508},    {{1, 1, 1}, -719162},     {{9999, 12, 31}, 2932896},
      {{2100, 3, 1}, 47541},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dayNumber(c.date), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(civilDate(c.day), c.date) << c.day;
  }
}

TEST(CalendarTest, LeapYearsAreGregorian) {
  for (int year : {1600, 1904, 1996, 2000, 2004, 2024}) EXPECT_EQ(daysInMonth(year, 2), 29) << year;
  for (int year : {1700, 1800, 1900, 1999, 2100}) EXPECT_EQ(daysInMonth(year, 2), 28) << year;
}

TEST(CalendarTest, RealDatesOnly) {
  static const struct {
    double year, month, day;
    bool real;
  } cases[] = {
      {1990, 1, 31, true},  {1990, 4, 31, false},  {1990, 2, 29, false}, {1992, 2, 29, true},
      {1900, 2, 29, false}, {1990, 1.5, 1, false}, {1990, 1, 0.5, false}, {1990.5, 1, 1, false},
      {1990, 13, 1, false}, {1990, 0, 1, false},   {0, 1, 1, false},     {10000, 1, 1, false},
      {NAN, 1, 1, false},   {1990, 1, -1, false},  {1, 1, 1, true},      {9999, 12, 31, true},
  };
  for (const auto& c : cases) {
    CivilDate out;
    EXPECT_EQ(realDate(c.year, c.month, c.day, out), c.real) << c.year << " " << c.month << " " << c.day;
  }
}

// A record table of the given rows (year, month, day, tn, tg, tx, pr in tenths).
ObservationData table(std::initializer_list<std::array<double, 7>> rows) {
  ObservationData data;
  for (const auto& r : rows) {
    Record rec{};
    rec[kYearColumn] = r[0];
    rec[kMonthColumn] = r[1];
    rec[kDayColumn] = r[2];
    rec[kMinTemperatureColumn] = r[3];
    rec[kMeanTemperatureColumn] = r[4];
    rec[kMaxTemperatureColumn] = r[5];
    rec[kPrecipitationColumn] = r[6];
    data.records.push_back(rec);
  }
  data.recordCount = static_cast<int>(data.records.size());
  // Rows past the record count are not part of the series.
  data.records.push_back(Record{0, 2100, 1, 1});
  return data;
}

TEST(DailySeriesTest, FillsDaysFromFirstToLastValidDate) {
  const ObservationData data = table({
      {1999, 12, 31, -123, -100, -85, 0},
      {2000, 1, 1, 9999, -95, 9999, 9999},
      {2000, 1, 3, 10000, 10, 15, 123},  // 2 January has no record; only 9999 is missing
  });
  const DailySeries s = buildDailySeries(data);
  ASSERT_EQ(s.dayCount(), 4);
  EXPECT_EQ(s.firstDate(), (CivilDate{1999, 12, 31}));
  EXPECT_EQ(s.lastDate(), (CivilDate{2000, 1, 3}));
  // Tenths divided by 10, as the decimal text would read.
  EXPECT_EQ(s.values[kTn][0], -12.3);
  EXPECT_EQ(s.values[kTg][0], -10.0);
  EXPECT_EQ(s.values[kTx][0], -8.5);
  EXPECT_EQ(s.values[kPr][0], 0.0);
  EXPECT_TRUE(std::isnan(s.values[kTn][1]));
  EXPECT_EQ(s.values[kTg][1], -9.5);
  EXPECT_TRUE(std::isnan(s.values[kTx][1]));
  EXPECT_TRUE(std::isnan(s.values[kPr][1]));
  for (std::size_t v = 0; v < s.values.size(); ++v) EXPECT_TRUE(std::isnan(s.values[v][2])) << v;
  EXPECT_EQ(s.values[kPr][3], 12.3);
  EXPECT_EQ(s.values[kTn][3], 1000.0);
  EXPECT_EQ(s.indexOf({2000, 1, 3}), 3);
  EXPECT_EQ(s.indexOf({2000, 1, 4}), -1);
  EXPECT_TRUE(s.dateFindings.empty());
}

TEST(DailySeriesTest, FindsInvalidDuplicateAndOutOfOrderDates) {
  const ObservationData data = table({
      {2001, 1, 2, 10, 10, 10, 0},
      {2001, 2, 30, 0, 0, 0, 0},      // not a real date
      {2001, 1, 1, 20, 20, 20, 0},    // before the record before it: used
      {2001, 1, 2, 30, 30, 30, 0},    // seen before: the first record stays
      {2001, 1, 1.5, 0, 0, 0, 0},     // a fractional day
      {2001, 1, 3, 40, 40, 40, 0},
  });
  const DailySeries s = buildDailySeries(data);
  ASSERT_EQ(s.dayCount(), 3);
  EXPECT_EQ(s.firstDate(), (CivilDate{2001, 1, 1}));
  EXPECT_EQ(s.values[kTn][0], 2.0);
  EXPECT_EQ(s.values[kTn][1], 1.0);
  EXPECT_EQ(s.values[kTn][2], 4.0);
  ASSERT_EQ(s.dateFindings.size(), 4u);
  const struct {
    int record;
    DateCheck check;
  } expected[] = {{1, DateCheck::InvalidDate},
                  {2, DateCheck::OutOfOrder},
                  {3, DateCheck::DuplicateDate},
                  {4, DateCheck::InvalidDate}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.dateFindings[i].record, expected[i].record) << i;
    EXPECT_EQ(s.dateFindings[i].check, expected[i].check) << i;
  }
  EXPECT_EQ(s.dateFindings[3].day, 1.5);
}

// 29 February of a year divisible by 4 but not a Gregorian leap year is left
// out under a check of its own, with or without a valid date in the records.
TEST(DailySeriesTest, LeapDayOfTheOldRuleIsFoundByItsOwnCheck) {
  for (bool valid : {true, false}) {
    const DailySeries s = buildDailySeries(valid ? table({{1900, 2, 28, 0, 0, 0, 0},
                                                          {1900, 2, 29, 0, 0, 0, 0},
                                                          {1901, 2, 29, 0, 0, 0, 0},
                                                          {1900, 3, 1, 0, 0, 0, 0}})
                                                 : table({{1900, 2, 29, 0, 0, 0, 0}, {1901, 2, 29, 0, 0, 0, 0}}));
    EXPECT_EQ(s.dayCount(), valid ? 2 : 0);
    ASSERT_EQ(s.dateFindings.size(), 2u) << valid;
    EXPECT_EQ(s.dateFindings[0].check, DateCheck::Feb29NotGregorian) << valid;
    EXPECT_EQ(s.dateFindings[0].year, 1900) << valid;
    EXPECT_EQ(s.dateFindings[1].check, DateCheck::InvalidDate) << valid;
  }
}

// A mistyped year is left out of the series under its own check, by the
// years' bounds or by its neighbours' years; the series spans the records
// taken. Each case: the records' years (day i + 1 of January), the records
// left out.
TEST(DailySeriesTest, ImplausibleYearsAreLeftOut) {
  static const struct {
    std::vector<double> years;
    std::vector<int> leftOut;
  } cases[] = {
      {{1961, 1961, 2961, 1961, 1961}, {2}},  // beyond the last year
      {{1799, 1800, 1800}, {0}},              // the bounds are inclusive
      {{2100}, {}},
      {{2101}, {0}},
      {{1961, 1961, 1916, 1961}, {2}},        // far from both neighbours
      {{1916, 1961, 1961}, {0}},              // the first: its neighbour agrees with the next
      {{1961, 1961, 1916}, {2}},              // the last
      {{1961, 1967, 1961}, {1}},
      {{1961, 1966, 1971}, {}},               // 5 years is near
      {{1961, 1961, 1916, 1916, 1961, 1961}, {}},  // two wrong records vouch for each other
      {{1995, 2020}, {}},                     // nothing tells which of two is wrong
      {{1916, 1961}, {}},
      {{1961, 2961, 1916, 1961}, {1, 2}},     // a neighbour beyond the bounds does not count
  };
  for (const auto& c : cases) {
    ObservationData data;
    for (std::size_t i = 0; i < c.years.size(); ++i) {
      Record rec{};
      rec[kYearColumn] = c.years[i];
      rec[kMonthColumn] = 1;
      rec[kDayColumn] = static_cast<double>(i + 1);
      data.records.push_back(rec);
    }
    data.recordCount = static_cast<int>(data.records.size());
    const DailySeries s = buildDailySeries(data);
    std::vector<int> leftOut;
    for (const DateFinding& f : s.dateFindings) {
      if (f.check == DateCheck::DateOutOfRange) leftOut.push_back(f.record);
    }
    const std::string name = ::testing::PrintToString(c.years);
    EXPECT_EQ(leftOut, c.leftOut) << name;
    // The series runs from the first to the last record taken.
    int first = 9999, last = 0;
    for (std::size_t i = 0; i < c.years.size(); ++i) {
      if (std::find(c.leftOut.begin(), c.leftOut.end(), static_cast<int>(i)) != c.leftOut.end()) continue;
      first = std::min(first, static_cast<int>(c.years[i]));
      last = std::max(last, static_cast<int>(c.years[i]));
    }
    if (first > last) {
      EXPECT_TRUE(s.empty()) << name;
    } else {
      ASSERT_FALSE(s.empty()) << name;
      EXPECT_EQ(s.firstDate().year, first) << name;
      EXPECT_EQ(s.lastDate().year, last) << name;
    }
  }
}

// The record after a mistyped year is judged against the last record the
// series took: it is in order, and it fills its own day.
TEST(DailySeriesTest, RecordAfterAnImplausibleYearIsInOrder) {
  const DailySeries s = buildDailySeries(table({{1960, 12, 31, 10, 10, 10, 0},
                                                {2961, 1, 1, 20, 20, 20, 0},
                                                {1961, 2, 30, 0, 0, 0, 0},
                                                {1961, 1, 2, 30, 30, 30, 0}}));
  ASSERT_EQ(s.dayCount(), 3);
  EXPECT_EQ(s.values[kTn][0], 1.0);
  EXPECT_TRUE(std::isnan(s.values[kTn][1]));
  EXPECT_EQ(s.values[kTn][2], 3.0);
  ASSERT_EQ(s.dateFindings.size(), 2u);
  EXPECT_EQ(s.dateFindings[0].check, DateCheck::DateOutOfRange);
  EXPECT_EQ(s.dateFindings[0].year, 2961);
  EXPECT_EQ(s.dateFindings[1].check, DateCheck::InvalidDate);
}

// A span longer than one station's analysis takes lays out no day, whatever
// few records make it; the reason names the dates and the days. One day less
// is a series. The default date rules never reach the bound: wider ones do.
TEST(DailySeriesTest, SpanBeyondTheBoundIsRefusedWithItsDates) {
  const SeriesDateRules wide{1, 9999, 10000};
  const DailySeries s = buildDailySeries(
      table({{1, 1, 1, 0, 0, 0, 0}, {1990, 2, 30, 0, 0, 0, 0}, {9999, 12, 31, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}}),
      wide);
  EXPECT_TRUE(s.tooLong());
  EXPECT_EQ(s.dayCount(), 0);
  EXPECT_EQ(s.spanDays, 3652059);
  ASSERT_EQ(s.dateFindings.size(), 1u);  // only the invalid date is looked for
  EXPECT_EQ(s.dateFindings[0].record, 1);
  EXPECT_EQ(seriesProblem(s),
            "the valid dates span 3652059 days (0001-01-01 to 9999-12-31), more than the 800000 days one "
            "station's analysis takes");

  const CivilDate last = civilDate(dayNumber({1900, 1, 1}) + kMaxSeriesDays - 1);
  const DailySeries longest = buildDailySeries(
      table({{1900, 1, 1, 0, 0, 0, 0}, {double(last.year), double(last.month), double(last.day), 0, 0, 0, 0}}), wide);
  EXPECT_FALSE(longest.tooLong());
  EXPECT_EQ(longest.dayCount(), kMaxSeriesDays);
  EXPECT_EQ(seriesProblem(longest), "");
  EXPECT_EQ(seriesProblem(DailySeries{}), "no valid date in the records");
}

TEST(DailySeriesTest, NoValidDateGivesAnEmptySeries) {
  EXPECT_TRUE(buildDailySeries(ObservationData{}).empty());
  const DailySeries s = buildDailySeries(table({{0, 1, 1, 0, 0, 0, 0}, {1990, 2, 29, 0, 0, 0, 0}}));
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.dateFindings.size(), 2u);
}

}  // namespace
}  // namespace meteotab::analysis
