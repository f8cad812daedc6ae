// SPDX-License-Identifier: GPL-3.0-or-later
// Quality control: every check at its threshold, the order of the findings,
// R's fivenum hinges and the outlier boxes, on series small enough to work
// out by hand.
#include "analysis/qc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace meteotab::analysis {
namespace {

constexpr double NA = kNa;
constexpr double kHuge = 1e9;  // a threshold no change reaches

TEST(FivenumTest, HingesAsR) {
  // fivenum(1:n)[c(2, 4)] in R, and fivenum of a few uneven samples.
  static const struct {
    std::vector<double> values;
    double lower, upper;
  } cases[] = {
      {{1}, 1, 1},
      {{1, 2}, 1, 2},
      {{1, 2, 3}, 1.5, 2.5},
      {{1, 2, 3, 4}, 1.5, 3.5},
      {{1, 2, 3, 4, 5}, 2, 4},
      {{1, 2, 3, 4, 5, 6}, 2, 5},
      {{1, 2, 3, 4, 5, 6, 7}, 2.5, 5.5},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 8},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 40}, 3.5, 8.5},
      {{-3.1, 7.5, 0, 0, 12.25, -3.1, 4}, -1.55, 5.75},
      {{5, 5, 5, 5}, 5, 5},
      // Daily ranges: three different numbers near 0.2, each its own rank.
      {{0.1, 0.3 - 0.1, 0.2, 0.7 - 0.5, 0.3}, 0.7 - 0.5, 0.2},
  };
  std::mt19937 shuffle(7);
  for (const auto& c : cases) {
    std::vector<double> values = c.values;
    std::shuffle(values.begin(), values.end(), shuffle);
    const auto [lower, upper] = fivenumHinges(values);
    EXPECT_EQ(lower, c.lower) << c.values.size();
    EXPECT_EQ(upper, c.upper) << c.values.size();
  }
}

// The hinges against a plain sort, on values whose buckets of a tenth hold one
// value each (whole tenths), several (differences of tenths, as a daily range
// is), or values of any size.
TEST(FivenumTest, HingesAsASortedCopyGivesThem) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> tenths(-300, 300);
  std::uniform_real_distribution<double> any(-1e9, 1e9);
  for (int kind = 0; kind < 3; ++kind) {
    for (std::size_t n : {1u, 2u, 5u, 30u, 31u, 1000u, 1001u}) {
      std::vector<double> values(n);
      for (double& v : values) {
        v = kind == 0 ? tenths(random) / 10.0
            : kind == 1 ? tenths(random) / 10.0 - tenths(random) / 10.0
                        : any(random);
      }
      std::vector<double> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      const std::size_t twiceN4 = (n + 3) / 2;
      const std::size_t a = twiceN4 / 2 - 1, b = (twiceN4 + 1) / 2 - 1;
      const double lower = 0.5 * (sorted[a] + sorted[b]);
      const double upper = 0.5 * (sorted[n - 1 - b] + sorted[n - 1 - a]);
      const auto [gotLower, gotUpper] = fivenumHinges(values);
      EXPECT_EQ(gotLower, lower) << kind << " " << n;
      EXPECT_EQ(gotUpper, upper) << kind << " " << n;
    }
  }
}

// A series from 1 January 2000 with these values; a missing vector is all NA.
DailySeries series(std::vector<double> tn, std::vector<double> tg, std::vector<double> tx,
                   std::vector<double> pr) {
  DailySeries s;
  s.firstDay = dayNumber({2000, 1, 1});
  const std::size_t days = std::max({tn.size(), tg.size(), tx.size(), pr.size()});
  s.values = {std::move(tn), std::move(tg), std::move(tx), std::move(pr)};
  for (auto& v : s.values) v.resize(days, NA);
  return s;
}

// The rows of the report without its header; without the outliers when
// `outliers` is false (a month of a few equal values makes a box of one value).
std::string rows(const QcReport& report, bool outliers = true) {
  const std::string text = qcCsv(report);
  std::string result;
  for (std::size_t at = text.find('\n') + 1, end; at < text.size(); at = end) {
    end = text.find('\n', at) + 1;
    const std::string row = text.substr(at, end - at);
    if (outliers || row.find(",outlier,") == std::string::npos) result += row;
  }
  return result;
}

TEST(QualityControlTest, ChecksAtTheirThresholds) {
  static const struct {
    const char* what;
    std::vector<double> tn, tg, tx, pr;
    std::string rows;
  } cases[] = {
      {"jump of 19.9", {-5.3, 14.6}, {}, {35.1, 15.2}, {}, ""},
      {"jump of 20.0, exact in tenths", {-5.3, 14.7}, {}, {35.1, 15.1}, {},
       "2000,1,2,tn,jump,14.7,-5.3\n2000,1,2,tx,jump,15.1,35.1\n"},
      {"jump across a missing day", {0, NA, 25}, {}, {}, {}, ""},
      {"flatline of 5", {}, {}, {1, 1, 1, 1, 1, 2}, {}, ""},
      {"flatline of 6", {}, {}, {2, 1, 1, 1, 1, 1, 1, NA, 1, 1}, {}, "2000,1,2,tx,flatline,1,6\n"},
      {"flatline broken by a missing day", {0, 0, 0, NA, 0, 0, 0}, {}, {}, {}, ""},
      {"flatline of 7 at the end", {-0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5}, {}, {}, {},
       "2000,1,1,tn,flatline,-0.5,7\n"},
      {"tx below tn", {5, 5}, {}, {4.9, 5}, {}, "2000,1,1,tx,tx_below_tn,4.9,\n"},
      {"tg outside", {0, 0, 0, 0}, {-0.1, 1.1, 0, 1}, {1, 1, 1, 1}, {},
       "2000,1,1,tg,tg_outside,-0.1,\n2000,1,2,tg,tg_outside,1.1,\n"},
      {"pr", {}, {}, {}, {-0.1, 200, 200.1, 0}, "2000,1,1,pr,pr_negative,-0.1,\n2000,1,3,pr,pr_large,200.1,\n"},
      {"bounds", {-70, -70.1}, {70, 70.1}, {}, {},
       "2000,1,2,tn,t_bounds,-70.1,\n2000,1,2,tg,t_bounds,70.1,\n"},
      // A day that breaks one rule is looked at for every other: a value at a
      // threshold is no finding there either.
      {"at the thresholds on days with another finding", {-70, NA, 5}, {}, {-70, NA, 4.9},
       {-0.1, NA, 200}, "2000,1,1,pr,pr_negative,-0.1,\n2000,1,3,tx,tx_below_tn,4.9,\n"},
      {"one day, several findings, in variable then check order", {-70.1}, {}, {-70.2}, {-1},
       "2000,1,1,tn,t_bounds,-70.1,\n2000,1,1,tx,tx_below_tn,-70.2,\n2000,1,1,tx,t_bounds,-70.2,\n"
       "2000,1,1,pr,pr_negative,-1,\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rows(runQualityControl(series(c.tn, c.tg, c.tx, c.pr), QcThresholds{}), false), c.rows)
        << c.what;
  }
}

TEST(QualityControlTest, ThresholdsAreOptions) {
  QcThresholds t;
  t.jump = 5;
  t.flatline = 3;
  t.prLarge = 10;
  t.tBound = 50;
  const DailySeries s = series({1, 1, 1, 6, 60}, {}, {}, {10, 10.1});
  EXPECT_EQ(rows(runQualityControl(s, t), false),
            "2000,1,1,tn,flatline,1,3\n2000,1,2,pr,pr_large,10.1,\n"
            "2000,1,4,tn,jump,6,1\n2000,1,5,tn,t_bounds,60,\n2000,1,5,tn,jump,60,6\n");

  // 0.7 - 0.4 is 0.29999999999999993 as doubles: a change of 0.3 in tenths.
  t.jump = 0.3;
  EXPECT_EQ(rows(runQualityControl(series({0.4, 0.7}, {}, {}, {}), t), false),
            "2000,1,2,tn,jump,0.7,0.4\n");
}

TEST(QualityControlTest, OutliersLeaveTheBoxOfTheirCalendarMonth) {
  // January: tn 1..10 and 40: hinges 3.5 and 8.5, IQR 5, box -11.5..23.5.
  // Non-zero pr 1..7, 8 and 80: hinges 3 and 7, IQR 4, upper bound 7 + 5 * 4.
  QcThresholds t;
  t.jump = kHuge;
  DailySeries s = series({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 40}, {}, {}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 80});
  QcReport report = runQualityControl(s, t);
  EXPECT_EQ(rows(report), "2000,1,11,tn,outlier,40,-11.5..23.5\n2000,1,11,pr,outlier,80,-17..27\n");
  EXPECT_EQ(report.boxes[kTn][0].count, 11);
  EXPECT_EQ(report.boxes[kPr][0].count, 9);
  EXPECT_EQ(report.boxes[kTx][0].count, 0);
  EXPECT_EQ(report.boxes[kTn][1].count, 0);

  // dtr = tx - tn, only where both are valid; its values 5, 5, 5, 5, 30 make
  // a box of 5..5 (IQR 0), so 30 is out and 4.9 would be too.
  s = series({0, 0, 0, 0, 0, 0}, {}, {5, 5, 5, 5, 30, NA}, {});
  t.flatline = 7;
  report = runQualityControl(s, t);
  EXPECT_EQ(rows(report), "2000,1,5,tx,outlier,30,5..5\n2000,1,5,dtr,outlier,30,5..5\n");
  EXPECT_EQ(report.boxes[kDtr][0].count, 5);
}

// A record table of the given rows (year, month, day); every value 0.
ObservationData table(std::initializer_list<std::array<double, 3>> rows) {
  ObservationData data;
  for (const auto& r : rows) {
    Record rec{};
    rec[kYearColumn] = r[0];
    rec[kMonthColumn] = r[1];
    rec[kDayColumn] = r[2];
    data.records.push_back(rec);
  }
  data.recordCount = static_cast<int>(data.records.size());
  return data;
}

TEST(QualityControlTest, DateChecksUseTheRecordsOwnDates) {
  const ObservationData data = table({
      {2001, 1, 2},
      {2001, 2, 30},   // not a real date
      {2001, 1, 1},    // before the record before it
      {2001, 1, 2},    // a duplicate
      {2001, 1, 1.5},  // a fractional day
      {2000, 2, 29},   // a leap day, before the record before it
  });
  const DailySeries s = buildDailySeries(data);
  EXPECT_EQ(rows(runQualityControl(s, QcThresholds{})),
            "2000,2,29,,out_of_order,NA,\n"
            "2001,1,1,,out_of_order,NA,\n"
            "2001,1,1.5,,invalid_date,NA,\n"
            "2001,1,2,,duplicate_date,NA,\n"
            "2001,2,30,,invalid_date,NA,\n");
  // Without any valid date the date checks are all there is, in record order.
  const QcReport report =
      runQualityControl(buildDailySeries(table({{1990, 13, 1}, {1900, 2, 29}, {0, 1, 1}})), QcThresholds{});
  EXPECT_EQ(rows(report), "1990,13,1,,invalid_date,NA,\n1900,2,29,,feb29_not_gregorian,NA,\n0,1,1,,invalid_date,NA,\n");
}

// A mistyped year is found at its own record, and the record after it is not
// blamed as out of order: it follows the last record the series took.
TEST(QualityControlTest, ImplausibleYearIsFoundAtItsRecord) {
  const ObservationData data = table({{1960, 12, 30}, {1960, 12, 31}, {2961, 1, 1}, {1961, 1, 2}, {1961, 1, 1}});
  const DailySeries s = buildDailySeries(data);
  EXPECT_EQ(s.dayCount(), 4);
  EXPECT_EQ(rows(runQualityControl(s, QcThresholds{}), false),
            "1961,1,1,,out_of_order,NA,\n"
            "2961,1,1,,date_out_of_range,NA,\n");
}

// 29 February of 1900 is a day of the tables (their old leap rule) but not of
// the series: its own check says so. Other refused dates of February stay
// invalid_date. Date checks of one day keep their record order.
TEST(QualityControlTest, LeapDayOfTheOldRuleHasItsOwnCheck) {
  const ObservationData data = table({
      {1900, 3, 1},
      {1900, 2, 28},  // before the record before it
      {1900, 2, 28},  // a duplicate of it
      {1900, 2, 29},
      {1901, 2, 29},
      {1900, 2, 30},
      {1800, 2, 29},
  });
  EXPECT_EQ(rows(runQualityControl(buildDailySeries(data), QcThresholds{})),
            "1800,2,29,,feb29_not_gregorian,NA,\n"
            "1900,2,28,,out_of_order,NA,\n"
            "1900,2,28,,duplicate_date,NA,\n"
            "1900,2,29,,feb29_not_gregorian,NA,\n"
            "1900,2,30,,invalid_date,NA,\n"
            "1901,2,29,,invalid_date,NA,\n");
}

}  // namespace
}  // namespace meteotab::analysis
