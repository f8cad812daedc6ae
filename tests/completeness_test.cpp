// SPDX-License-Identifier: GPL-3.0-or-later
// Completeness: the counts of a month and the two usability rules at their
// boundaries.
#include "analysis/completeness.h"
#include "analysis/missing.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace meteotab::analysis {
namespace {

// A full series of whole years [first, last] with every value present.
DailySeries fullSeries(int first, int last) {
  DailySeries s;
  s.firstDay = dayNumber({first, 1, 1});
  const auto days = static_cast<std::size_t>(dayNumber({last, 12, 31}) - s.firstDay + 1);
  for (auto& v : s.values) v.assign(days, 1.0);
  return s;
}

// Clears variable `v` on the given days of month `m` of `year`.
void clear(DailySeries& s, int v, int year, int m, std::initializer_list<int> days) {
  for (int d : days) s.values[static_cast<std::size_t>(v)][static_cast<std::size_t>(s.indexOf({year, m, d}))] = kNa;
}

TEST(CompletenessTest, MonthRulesAtTheirBoundaries) {
  static const struct {
    const char* what;
    int variable;
    std::initializer_list<int> days;  // missing days of March 1990
    int missing, gap;
    bool climdex, wmo;
  } cases[] = {
      {"none missing", kTn, {}, 0, 0, true, true},
      {"3 scattered", kTn, {1, 10, 20}, 3, 1, true, true},
      {"4 scattered", kTn, {1, 10, 20, 31}, 4, 1, false, true},
      {"10 scattered", kTx, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}, 10, 1, false, true},
      {"11 scattered", kTx, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}, 11, 1, false, false},
      {"gap of 4", kTg, {10, 11, 12, 13}, 4, 4, false, true},
      {"gap of 5", kTg, {10, 11, 12, 13, 14}, 5, 5, false, false},
      {"gap of 4 at the month's end", kTg, {28, 29, 30, 31}, 4, 4, false, true},
      {"one precipitation day", kPr, {31}, 1, 1, true, false},
  };
  for (const auto& c : cases) {
    DailySeries s = fullSeries(1990, 1990);
    clear(s, c.variable, 1990, 3, c.days);
    const Completeness comp(s);
    const MonthCompleteness& m = comp.month(1990, 3, c.variable);
    EXPECT_EQ(m.days, 31) << c.what;
    EXPECT_EQ(m.missing, c.missing) << c.what;
    EXPECT_EQ(m.valid, 31 - c.missing) << c.what;
    EXPECT_EQ(m.longestGap, c.gap) << c.what;
    EXPECT_EQ(m.climdex, c.climdex) << c.what;
    EXPECT_EQ(m.wmo, c.wmo) << c.what;
    // The gap does not run on into the next month, nor the others' variables.
    EXPECT_EQ(comp.month(1990, 4, c.variable).missing, 0) << c.what;
    EXPECT_EQ(comp.month(1990, 3, (c.variable + 1) % kVariableCount).missing, 0) << c.what;
  }
}

TEST(CompletenessTest, YearRuleCountsDaysAndMonths) {
  DailySeries s = fullSeries(1990, 1992);
  // 1990: 15 missing days, three in each of five months: usable.
  for (int m = 1; m <= 5; ++m) clear(s, kTn, 1990, m, {1, 2, 3});
  // 1991: 16 missing days, none of the months over 3: not usable.
  for (int m = 1; m <= 4; ++m) clear(s, kTn, 1991, m, {1, 2, 3});
  clear(s, kTn, 1991, 5, {1, 2, 3, 4});
  clear(s, kTn, 1991, 5, {1});  // the same day twice counts once
  // 1992: 4 missing days in one month: not usable.
  clear(s, kTn, 1992, 2, {26, 27, 28, 29});
  const Completeness comp(s);
  EXPECT_EQ(comp.yearMissing(1990, kTn), 15);
  EXPECT_TRUE(comp.yearClimdex(1990, kTn));
  EXPECT_EQ(comp.yearMissing(1991, kTn), 16);
  EXPECT_FALSE(comp.yearClimdex(1991, kTn));
  EXPECT_FALSE(comp.month(1991, 5, kTn).climdex);
  EXPECT_EQ(comp.month(1992, 2, kTn).days, 29);
  EXPECT_FALSE(comp.yearClimdex(1992, kTn));
  EXPECT_TRUE(comp.yearClimdex(1992, kTx));
}

TEST(CompletenessTest, DaysOutsideTheSeriesAreMissing) {
  // From 5 January to 28 December 2000: the first and last months are partial.
  DailySeries s;
  s.firstDay = dayNumber({2000, 1, 5});
  for (auto& v : s.values) v.assign(static_cast<std::size_t>(dayNumber({2000, 12, 28}) - s.firstDay + 1), 0.0);
  const Completeness comp(s);
  EXPECT_EQ(comp.firstYear(), 2000);
  EXPECT_EQ(comp.lastYear(), 2000);
  EXPECT_EQ(comp.month(2000, 1, kPr).missing, 4);
  EXPECT_EQ(comp.month(2000, 1, kPr).longestGap, 4);
  EXPECT_EQ(comp.month(2000, 12, kTg).missing, 3);
  EXPECT_EQ(comp.month(2000, 12, kTg).longestGap, 3);
  EXPECT_EQ(comp.yearMissing(2000, kTx), 7);
  EXPECT_FALSE(comp.yearClimdex(2000, kTx));  // January is over 3 missing days
  EXPECT_TRUE(Completeness(DailySeries{}).empty());
}

// The share in a station's line: one decimal, more only where a series with
// a value would read 100 %.
TEST(MissingPercentTest, OnlyAnEmptySeriesReadsAHundred) {
  static const struct {
    double percent;
    const char* text;
  } cases[] = {
      {0, "0.0%"},          {12.34, "12.3%"},     {99.94, "99.9%"},
      {99.96, "99.96%"},    {99.9996, "99.9996%"}, {100 - 100.0 / (4 * 3652425.0), "99.99999%"},
      {100, "100.0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentText(c.percent), c.text) << c.percent;
}

}  // namespace
}  // namespace meteotab::analysis
