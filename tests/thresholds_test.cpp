// SPDX-License-Identifier: GPL-3.0-or-later
// The percentile indices against the reference package's values for
// generated series made to hit each edge: missing days in and out of the base,
// a series that starts or ends inside the base, too little base data, a dry
// base, a one-year series, another base period.
#include "analysis/thresholds.h"
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace meteotab::analysis {
namespace {

struct Gap {
  const char* what;  // "tn", "tx", "pr", "all", or "wet": wet days set to 0.5 mm
  CivilDate from, to;
};

struct Case {
  const char* name;
  CivilDate first, last;
  std::int64_t seed;
  YearPeriod base;
  std::vector<Gap> gaps;
};

// The fixture's generator: whole years from first.year, five Park-Miller
// draws a day, values in tenths; then cut to [first, last] and the gaps made.
DailySeries generate(const Case& c) {
  DailySeries s;
  s.firstDay = dayNumber(c.first);
  const auto days = static_cast<std::size_t>(dayNumber(c.last) - s.firstDay + 1);
  for (auto& v : s.values) v.assign(days, kNa);
  std::int64_t state = c.seed;
  std::int64_t a = 400;
  const auto draw = [&state] { return state = state * 16807 % 2147483647; };
  for (std::int32_t day = dayNumber({c.first.year, 1, 1}); day <= dayNumber(c.last); ++day) {
    std::int64_t r[5];
    for (auto& x : r) x = draw();
    a = a * 7 / 8 + r[4] % 101;
    const std::int64_t doy = day - dayNumber({civilDate(day).year, 1, 1});
    const std::int64_t tn = 100 - std::llabs(doy - 200) * 3 / 2 + r[0] % 121 - 60 + a - 400;
    const std::int64_t tx = tn + 40 + r[1] % 101;
    const std::int64_t pr = r[2] % 100 < 30 ? r[3] % 400 : 0;
    if (day < s.firstDay) continue;
    const auto i = static_cast<std::size_t>(day - s.firstDay);
    s.values[kTn][i] = static_cast<double>(tn) / 10;
    s.values[kTx][i] = static_cast<double>(tx) / 10;
    s.values[kTg][i] = static_cast<double>(tn + tx) / 20;
    s.values[kPr][i] = static_cast<double>(pr) / 10;
  }
  for (const Gap& g : c.gaps) {
    const std::string what = g.what;
    // A gap is cut where it meets the series; the cases share one list of gaps.
    const std::int32_t from = std::max(dayNumber(g.from), s.firstDay);
    const std::int32_t to = std::min(dayNumber(g.to), s.firstDay + s.dayCount() - 1);
    for (std::int32_t day = from; day <= to; ++day) {
      const auto i = static_cast<std::size_t>(day - s.firstDay);
      if (what == "all") {
        for (auto& v : s.values) v[i] = kNa;
      } else if (what == "wet") {
        if (s.values[kPr][i] >= 1) s.values[kPr][i] = 0.5;
      } else {
        s.values[static_cast<std::size_t>(what == "tn" ? kTn : what == "tx" ? kTx : kPr)][i] = kNa;
      }
    }
  }
  return s;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"full", {1958, 1, 1}, {1993, 12, 31}, 11, {1961, 1990}, {}},
      {"gaps",
       {1958, 1, 1},
       {1993, 12, 31},
       22,
       {1961, 1990},
       {
           // Missing days inside usable base years.
           {"tn", {1975, 2, 3}, {1975, 2, 5}},
           {"tx", {1975, 2, 4}, {1975, 2, 6}},
           {"tn", {1975, 8, 10}, {1975, 8, 12}},
           {"tx", {1975, 11, 30}, {1975, 12, 2}},
           // 16 missing days, none of the months over 3.
           {"tn", {1983, 1, 1}, {1983, 1, 3}},
           {"tn", {1983, 2, 1}, {1983, 2, 3}},
           {"tn", {1983, 3, 1}, {1983, 3, 3}},
           {"tn", {1983, 4, 1}, {1983, 4, 3}},
           {"tn", {1983, 5, 1}, {1983, 5, 3}},
           {"tn", {1983, 6, 1}, {1983, 6, 1}},
           // A month with 4 missing days.
           {"tx", {1986, 3, 10}, {1986, 3, 13}},
           // A whole base year missing: its replicates have nothing to count twice.
           {"all", {1970, 1, 1}, {1970, 12, 31}},
           // Across New Year, where the window wraps round within a year.
           {"tn", {1964, 12, 30}, {1965, 1, 2}},
           {"tn", {1992, 7, 1}, {1992, 7, 5}},
           {"tx", {1976, 2, 29}, {1976, 2, 29}},
           {"pr", {1978, 7, 1}, {1978, 7, 3}},
       }},
      {"inside", {1975, 3, 15}, {1996, 12, 31}, 33, {1961, 1990}, {}},
      {"ends", {1952, 1, 1}, {1975, 6, 30}, 44, {1961, 1990}, {}},
      // Two base years: no window holds a tenth of its days.
      {"sparse", {1989, 1, 1}, {1995, 12, 31}, 55, {1961, 1990}, {}},
      // Three base years: a window's own thresholds just exist, and only the
      // replicates that count a year of data twice have any.
      {"thin", {1988, 1, 1}, {1995, 12, 31}, 111, {1961, 1990}, {{"tn", {1989, 6, 10}, {1989, 6, 10}}}},
      // 175 days in the base: no thresholds at all.
      {"fewdays", {1990, 7, 10}, {1994, 12, 31}, 66, {1961, 1990}, {}},
      {"dry", {1958, 1, 1}, {1993, 12, 31}, 77, {1961, 1990}, {{"wet", {1961, 1, 1}, {1990, 12, 31}}}},
      // Shorter than two years: the plain thresholds inside the base too.
      {"short", {1990, 1, 1}, {1990, 12, 31}, 88, {1988, 1990}, {}},
      {"base81", {1975, 1, 1}, {1995, 12, 31}, 99, {1981, 1990}, {}},
  };
  return all;
}

// Where the reference gives a number the data cannot support, the value
// expected instead, worked out from the reference's.
struct Deviation {
  const char* caseName;
  int firstYear, lastYear;
  const char* indices;  // "percent": tn10p tx10p tn90p tx90p; "spells": wsdi csdi; "wet": r95ptot r99ptot
  double scale;         // expected = reference * scale; NaN: expected NA
  const char* why;
};

const Deviation kDeviations[] = {
    // An in-base day's count of replicates beyond the threshold is divided by
    // the 29 replicates; the reference divides by the series' years in the
    // base less one, so a year's rate was 29/15 of what it is (over 100 % on
    // some days).
    {"inside", 1975, 1990, "percent", 15.0 / 29, "in-base rates over the replicates"},
    {"ends", 1961, 1975, "percent", 14.0 / 29, "in-base rates over the replicates"},
    {"thin", 1988, 1990, "percent", 2.0 / 29, "in-base rates over the replicates"},
    // No day has a threshold: the reference counts 0 spell days every year.
    {"sparse", 1989, 1995, "spells", kNa, "no threshold"},
    // No wet day in the base, so no threshold: the reference gives 0 mm.
    {"dry", 1958, 1993, "wet", kNa, "no threshold"},
};

const char* const kNames[] = {"tn10p", "tx10p", "tn90p", "tx90p", "wsdi", "csdi", "r95ptot", "r99ptot"};

std::string group(std::size_t index) { return index < 4 ? "percent" : index < 6 ? "spells" : "wet"; }

struct Expected {
  std::string key;  // the case, or the base period's first year
  int year = 0;
  int month = 0;                    // 0: the year
  std::vector<std::string> fields;  // in the order of kNames; monthly rows the first four
};

std::vector<Expected> readExpected(const std::string& name) {
  std::vector<Expected> out;
  for (const auto& row : testing::readCsvFixture(name).rows) {
    Expected e;
    e.key = row.at(0);
    e.year = std::stoi(row.at(1));
    e.month = std::stoi(row.at(2));
    e.fields.assign(row.begin() + 3, row.end());
    out.push_back(e);
  }
  return out;
}

// Whether `actual` is the expected value: NA for NA, else within 1e-9 relative.
::testing::AssertionResult sameValue(const std::string& expected, double scale, double actual) {
  if (expected == "NA" || std::isnan(scale)) {
    if (std::isnan(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected NA, got " << actual;
  }
  const double e = std::stod(expected) * scale;
  if (std::isnan(actual)) return ::testing::AssertionFailure() << "expected " << e << ", got NA";
  if (std::fabs(actual - e) <= 1e-9 * std::fabs(e)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << e << " (" << expected << " * " << scale << "), got "
                                       << actual;
}

// Compares every value of `rows` with `r`; `scale(year, index)` gives the
// factor from the reference's value to the expected one.
template <class Scale>
void expectValues(const std::vector<Expected>& rows, const ThresholdIndices& r, const Scale& scale) {
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(r.lastYear - r.firstYear + 1) * 13);
  const std::vector<double>* annual[] = {&r.tn10p, &r.tx10p, &r.tn90p, &r.tx90p,
                                         &r.wsdi,  &r.csdi,  &r.r95ptot, &r.r99ptot};
  const std::vector<double>* monthly[] = {&r.tn10pMonthly, &r.tx10pMonthly, &r.tn90pMonthly, &r.tx90pMonthly};
  for (const Expected& e : rows) {
    const auto y = static_cast<std::size_t>(e.year - r.firstYear);
    for (std::size_t k = 0; k < (e.month == 0 ? 8u : 4u); ++k) {
      const double actual =
          e.month == 0 ? (*annual[k])[y] : (*monthly[k])[y * 12 + static_cast<std::size_t>(e.month) - 1];
      EXPECT_TRUE(sameValue(e.fields[k], scale(e.year, k), actual)) << kNames[k] << " " << e.year << "-" << e.month;
    }
  }
}

TEST(ThresholdsTest, EqualToTheReferenceOnEveryEdgeCase) {
  const auto expected = readExpected("thresholds_expected.csv");
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<Expected> rows;
    for (const Expected& e : expected) {
      if (e.key == c.name) rows.push_back(e);
    }
    const DailySeries s = generate(c);
    const Completeness comp(s);
    const ThresholdIndices r = computeThresholdIndices(s, comp, c.base);
    expectValues(rows, r, [&](int year, std::size_t index) {
      for (const Deviation& d : kDeviations) {
        if (c.name == std::string(d.caseName) && year >= d.firstYear && year <= d.lastYear &&
            group(index) == d.indices) {
          return d.scale;
        }
      }
      return 1.0;
    });
  }
}

// The reference package's real station, imported as an observation file.
TEST(ThresholdsTest, EqualToTheReferenceOnTheRealStation) {
  ObservationData data;
  std::ifstream in(METEOTAB_TEST_DATA "/1018935.m02");
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    Record record{};
    for (double& x : record) ss >> x;
    data.records.push_back(record);
  }
  data.recordCount = static_cast<int>(data.records.size());
  ASSERT_GT(data.recordCount, 15000);
  const DailySeries s = buildDailySeries(data);
  const Completeness comp(s);
  const auto expected = readExpected("1018935_thresholds.csv");
  for (const int first : {1961, 1971}) {
    SCOPED_TRACE(first);
    std::vector<Expected> rows;
    for (const Expected& e : expected) {
      if (e.key == std::to_string(first)) rows.push_back(e);
    }
    const ThresholdIndices r = computeThresholdIndices(s, comp, {first, first + 29});
    EXPECT_EQ(r.firstYear, 1959);
    expectValues(rows, r, [](int, std::size_t) { return 1.0; });
  }
}

TEST(ThresholdsTest, NoSeriesOrNoBaseGivesNoValue) {
  const DailySeries none;
  const ThresholdIndices empty = computeThresholdIndices(none, Completeness(none), {});
  EXPECT_TRUE(empty.tn10p.empty());
  EXPECT_TRUE(empty.tx90pMonthly.empty());
  EXPECT_EQ(empty.lastYear, -1);

  const DailySeries s = generate(cases().front());
  const Completeness comp(s);
  for (const YearPeriod base : {YearPeriod{1990, 1961}, YearPeriod{2100, 2129}}) {
    const ThresholdIndices r = computeThresholdIndices(s, comp, base);
    EXPECT_EQ(r.firstYear, 1958);
    EXPECT_EQ(r.lastYear, 1993);
    for (const auto* v : {&r.tn10p, &r.tx10p, &r.tn90p, &r.tx90p, &r.wsdi, &r.csdi, &r.r95ptot, &r.r99ptot}) {
      ASSERT_EQ(v->size(), 36u);
      for (double x : *v) EXPECT_TRUE(std::isnan(x)) << base.first;
    }
    ASSERT_EQ(r.tn10pMonthly.size(), 36u * 12);
    for (double x : r.tn10pMonthly) EXPECT_TRUE(std::isnan(x)) << base.first;
  }
}

// The reference's running quantile (type 8) of n sorted values, NaN when
// they are fewer than a tenth of the window's days over the base (`slab`).
double runningQuantile(const std::vector<double>& x, double q, double slab) {
  const int n = static_cast<int>(x.size());
  if (n == 0 || n / slab < 0.1) return std::numeric_limits<double>::quiet_NaN();
  if (n == 1) return x[0];
  const double fuzz = 4 * std::numeric_limits<double>::epsilon();
  const double a = 1.0 / 3;
  const double b = 1.0 / 3;
  const double nppm = a + q * (n + 1 - a - b) - 1;
  const double j = std::floor(nppm + fuzz);
  const double h = std::fabs(nppm - j) <= fuzz ? 0 : nppm - j;
  const auto at = [&](double k) { return x[static_cast<std::size_t>(std::clamp(static_cast<int>(k), 0, n - 1))]; };
  if (h == 0) return at(j);
  if (h == 1) return at(j + 1);
  return (1 - h) * at(j) + h * at(j + 1);
}

// An in-base day's fractions made the slow way: every replicate (the base
// years' 5-day windows with year r's values left out and year u's counted
// twice) gathered and sorted, its quantiles read, the replicates the day's
// value lies beyond counted.
TEST(BootstrapTest, FractionsEqualSortingEveryReplicate) {
  struct BootstrapCase {
    const char* name;
    CivilDate first, last;
    std::int64_t seed;
    YearPeriod base;
    double low, high;
    std::vector<int> checkedYears;  // empty: every base year
  };
  static const Gap gaps[] = {
      {"tx", {1982, 3, 2}, {1982, 3, 4}},     // years with fewer values in a window
      {"tx", {1986, 12, 30}, {1987, 1, 2}},   // across New Year
      {"tx", {1988, 2, 27}, {1988, 3, 1}},    // round 29 February
      {"all", {1984, 6, 1}, {1984, 6, 30}},   // a month of a year with no value
      {"tx", {1970, 5, 1}, {1970, 5, 20}},
  };
  static const BootstrapCase cases[] = {
      {"tails", {1975, 1, 1}, {1995, 12, 31}, 5, {1981, 1990}, 0.1, 0.9, {}},
      {"quartiles", {1975, 1, 1}, {1995, 12, 31}, 6, {1981, 1990}, 0.25, 0.75, {}},
      {"median", {1975, 1, 1}, {1995, 12, 31}, 7, {1981, 1990}, 0.5, 0.5, {}},
      // The series starts inside the base: its years before have no value.
      {"inside", {1983, 3, 15}, {1995, 12, 31}, 8, {1981, 1990}, 0.1, 0.9, {}},
      // Windows of 150 values: ranks far from both ends, and near them.
      {"long median", {1958, 1, 1}, {1993, 12, 31}, 9, {1961, 1990}, 0.5, 0.5, {1961, 1970, 1990}},
      {"long tails", {1958, 1, 1}, {1993, 12, 31}, 9, {1961, 1990}, 0.1, 0.9, {1970, 1988}},
      {"long deciles", {1958, 1, 1}, {1993, 12, 31}, 9, {1961, 1990}, 0.3, 0.6, {1982}},
  };
  for (const BootstrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Case series{c.name, c.first, c.last, c.seed, c.base, {}};
    series.gaps.assign(std::begin(gaps), std::end(gaps));
    const DailySeries s = generate(series);
    const Completeness comp(s);
    const PercentileDays days = computePercentileDays(s, comp, c.base, kTx, c.low, c.high);
    ASSERT_TRUE(days.available);
    const int baseYears = c.base.last - c.base.first + 1;
    const int dataFirst = std::max(c.base.first, comp.firstYear());
    const int dataLast = std::min(c.base.last, comp.lastYear());
    const auto value = [&](int year, int dayOfYear) {
      const std::int32_t i = dayNumber({year, 1, 1}) + dayOfYear - s.firstDay;
      return i < 0 || i >= s.dayCount() ? kNa : s.values[kTx][static_cast<std::size_t>(i)];
    };
    // Each base year's values by threshold day, 29 February left out.
    std::map<int, std::vector<double>> byDay;
    for (int year = dataFirst; year <= dataLast; ++year) {
      std::vector<double>& v = byDay[year];
      v.assign(365, kNa);
      for (int d = 0; d < daysInYear(year); ++d) {
        if (!(isLeapYear(year) && d == 59)) v[static_cast<std::size_t>(thresholdDay(year, d))] = value(year, d);
      }
    }
    const auto yearValues = [&](int year, int td, std::vector<double>& into) {
      if (!byDay.count(year)) return;
      for (int w = td - 2; w <= td + 2; ++w) {
        const double x = byDay[year][static_cast<std::size_t>((w + 365) % 365)];
        if (!std::isnan(x)) into.push_back(x);
      }
    };
    int checked = 0;
    for (int r = dataFirst; r <= dataLast; ++r) {
      if (!c.checkedYears.empty() && std::find(c.checkedYears.begin(), c.checkedYears.end(), r) == c.checkedYears.end())
        continue;
      for (int d = 0; d < daysInYear(r); ++d) {
        const double x = value(r, d);
        if (std::isnan(x)) continue;
        const int td = thresholdDay(r, d);
        long below = 0, above = 0;
        for (int u = c.base.first; u <= c.base.last; ++u) {
          if (u == r) continue;
          std::vector<double> replicate;
          for (int y = dataFirst; y <= dataLast; ++y) {
            if (y != r) yearValues(y, td, replicate);
          }
          yearValues(u, td, replicate);
          std::sort(replicate.begin(), replicate.end());
          const double lowQ = runningQuantile(replicate, c.low, 5.0 * baseYears);
          const double highQ = runningQuantile(replicate, c.high, 5.0 * baseYears);
          below += x < lowQ ? 1 : 0;
          above += x > highQ ? 1 : 0;
        }
        const auto i = static_cast<std::size_t>(dayNumber({r, 1, 1}) + d - dayNumber({comp.firstYear(), 1, 1}));
        ASSERT_EQ(days.below[i], static_cast<double>(below) / (baseYears - 1)) << r << " day " << d;
        ASSERT_EQ(days.above[i], static_cast<double>(above) / (baseYears - 1)) << r << " day " << d;
        ++checked;
      }
    }
    EXPECT_GT(checked, 300);
  }
}

// Calendar thresholds made the slow way: each day's window gathered from the
// base years and sorted, its quantiles read. On windows of several widths
// (of a year and more, a day comes twice), with gaps, with many ties, with
// values that are not whole tenths, and with no value at all.
TEST(CalendarThresholdsTest, EqualSortingEveryWindow) {
  Case base{"gaps", {1975, 1, 1}, {1995, 12, 31}, 11, {1981, 1990}, {}};
  base.gaps = {{"tx", {1982, 3, 2}, {1982, 3, 4}}, {"tx", {1986, 12, 30}, {1987, 1, 2}},
               {"all", {1984, 6, 1}, {1984, 6, 30}}};
  const DailySeries s = generate(base);
  const Completeness comp(s);
  std::vector<double> whole = s.values[kTx];  // whole degrees: many ties
  for (double& v : whole) v = std::round(v);
  std::vector<double> thirds = s.values[kTx];  // no whole tenths
  for (double& v : thirds) v /= 3;
  const std::vector<double> none(s.values[kTx].size(), kNa);  // a variable never measured
  static constexpr double kQuantiles[] = {0.05, 0.1, 0.5, 0.9, 0.95};
  const std::pair<const char*, const std::vector<double>*> inputs[] = {
      {"tenths", &s.values[kTx]}, {"whole degrees", &whole}, {"thirds", &thirds}, {"none", &none}};
  for (const auto& [name, values] : inputs) {
    for (const int window : {1, 5, 15, 31, 365, 401}) {
      SCOPED_TRACE(std::string(name) + ", window " + std::to_string(window));
      const auto made = calendarThresholds(s, comp, *values, base.base, window, kQuantiles);
      ASSERT_EQ(made.size(), std::size(kQuantiles));
      for (int d = 0; d < 365; ++d) {
        std::vector<double> x;
        for (int year = base.base.first; year <= base.base.last; ++year) {
          for (int w = d - window / 2; w <= d + window / 2; ++w) {
            const int td = ((w % 365) + 365) % 365;
            const int day = isLeapYear(year) && td >= 59 ? td + 1 : td;  // 29 February left out
            const std::int32_t i = dayNumber({year, 1, 1}) + day - s.firstDay;
            if (i < 0 || i >= s.dayCount() || std::isnan((*values)[static_cast<std::size_t>(i)])) continue;
            x.push_back((*values)[static_cast<std::size_t>(i)]);
          }
        }
        std::sort(x.begin(), x.end());
        for (std::size_t q = 0; q < std::size(kQuantiles); ++q) {
          const double want = runningQuantile(x, kQuantiles[q], 10.0 * (window / 2 * 2 + 1));
          const double got = made[q][static_cast<std::size_t>(d)];
          if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << "day " << d << " q " << kQuantiles[q];
          } else {
            ASSERT_EQ(got, want) << "day " << d << " q " << kQuantiles[q];
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace meteotab::analysis
