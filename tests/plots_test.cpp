// SPDX-License-Identifier: GPL-3.0-or-later
// The plots as numbers: axis ranges and ticks, and what each plot shows of
// a small series whose values are known.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>

#include "analysis/completeness.h"
#include "analysis/missing.h"
#include "analysis/series.h"
#include "analysis/station.h"
#include "plots/figures.h"
#include "plots/station.h"
#include "plots/ticks.h"

namespace meteotab::plots {
namespace {

using analysis::CivilDate;
using analysis::dayNumber;
using analysis::kNa;

std::string tickLabels(const Axis& axis) {
  std::string labels;
  for (const Tick& tick : axis.ticks) labels += (labels.empty() ? "" : " ") + tick.label;
  return labels;
}

TEST(TicksTest, NumberAxesWidenToRoundSteps) {
  static const struct {
    double low, high;
    int maxTicks;
    double min, max;
    const char* labels;
  } cases[] = {
      {-12.3, 25.1, 8, -20, 30, "−20 −10 0 10 20 30"},
      {0, 0.7, 5, 0, 0.8, "0,0 0,2 0,4 0,6 0,8"},
      {3, 3, 8, 2.7, 3.3, "2,7 2,8 2,9 3,0 3,1 3,2 3,3"},
      {0, 0, 8, -1, 1, "−1,0 −0,5 0,0 0,5 1,0"},
      {NAN, NAN, 8, -1, 1, "−1,0 −0,5 0,0 0,5 1,0"},
      {1961, 2020, 8, 1960, 2020, "1960 1970 1980 1990 2000 2010 2020"},
      {-0.04, 0.03, 8, -0.04, 0.03, "−0,04 −0,03 −0,02 −0,01 0,00 0,01 0,02 0,03"},
  };
  for (const auto& c : cases) {
    Axis axis;
    fitNumberAxis(axis, c.low, c.high, c.maxTicks);
    EXPECT_NEAR(axis.min, c.min, 1e-12) << c.low << ' ' << c.high;
    EXPECT_NEAR(axis.max, c.max, 1e-12) << c.low << ' ' << c.high;
    EXPECT_EQ(tickLabels(axis), c.labels) << c.low << ' ' << c.high;
  }
}

TEST(TicksTest, NumberTextUsesTheRussianSigns) {
  EXPECT_EQ(numberText(-1.25, 2), "−1,25");
  EXPECT_EQ(numberText(-0.04, 1), "0,0");  // no negative zero
  EXPECT_EQ(numberText(1234.5, 0), "1234");  // half to even, as the text of a double
  EXPECT_EQ(numberText(0.125, 2), "0,12");
  // Values of absurd size keep a readable label.
  EXPECT_EQ(numberText(1e63, 0), "1,00e+63");
  EXPECT_EQ(numberText(-2.5e300, 0), "−2,50e+300");
}

// An axis over nearly the whole range of a double keeps finite bounds and
// ticks with readable labels: a plot's coordinates stay finite.
TEST(TicksTest, AxisOverTheRangeOfADoubleStaysFinite) {
  for (auto [low, high] : {std::pair{-1.7e308, 1.7e308}, {0.0, 1e308}, {-1e63, 1e63}}) {
    Axis axis;
    fitNumberAxis(axis, low, high);
    EXPECT_TRUE(std::isfinite(axis.min) && std::isfinite(axis.max)) << low << ' ' << high;
    EXPECT_LT(axis.min, axis.max);
    EXPECT_FALSE(axis.ticks.empty());
    for (const Tick& tick : axis.ticks) {
      EXPECT_TRUE(std::isfinite(tick.at)) << tick.label;
      EXPECT_EQ(tick.label.find('?'), std::string::npos) << tick.label;
    }
  }
}

TEST(TicksTest, DateAxesStepByYearsMonthsOrDays) {
  static const struct {
    CivilDate from, to;
    const char* labels;
  } cases[] = {
      {{1900, 1, 1}, {2036, 11, 22}, "1900 1920 1940 1960 1980 2000 2020"},
      {{1989, 7, 15}, {1995, 1, 1}, "1990 1991 1992 1993 1994 1995"},
      {{1990, 1, 1}, {1990, 12, 31}, "янв 1990 мар май июл сен ноя"},
      {{1990, 11, 20}, {1991, 3, 10}, "дек 1990 янв 1991 фев мар"},
      {{1990, 1, 1}, {1990, 1, 10}, "1 янв 2 янв 3 янв 4 янв 5 янв 6 янв 7 янв 8 янв 9 янв 10 янв"},
  };
  for (const auto& c : cases) {
    Axis axis;
    fitDateAxis(axis, dayNumber(c.from), dayNumber(c.to));
    EXPECT_EQ(axis.min, dayNumber(c.from)) << c.labels;
    EXPECT_EQ(axis.max, dayNumber(c.to)) << c.labels;
    EXPECT_EQ(tickLabels(axis), c.labels);
    for (const Tick& tick : axis.ticks) {
      EXPECT_GE(tick.at, axis.min) << tick.label;
      EXPECT_LE(tick.at, axis.max) << tick.label;
    }
  }
  // Ticks stand on the first of their month.
  Axis axis;
  fitDateAxis(axis, dayNumber({1990, 1, 1}), dayNumber({1990, 12, 31}));
  EXPECT_EQ(axis.ticks[1].at, dayNumber({1990, 3, 1}));
}

// 1 January 1990 to 31 December 1991, every value known: tn = -10 + day / 100,
// tx = tn + 8, tg between, pr 0 but 12.5 mm on 2 January 1991; then holes.
analysis::DailySeries twoYears() {
  analysis::DailySeries s;
  s.firstDay = dayNumber({1990, 1, 1});
  const int days = 730;
  for (auto& v : s.values) v.resize(days);
  for (int i = 0; i < days; ++i) {
    const auto k = static_cast<std::size_t>(i);
    s.values[kTn][k] = -10 + i / 100.0;
    s.values[kTg][k] = -6 + i / 100.0;
    s.values[kTx][k] = -2 + i / 100.0;
    s.values[kPr][k] = 0;
  }
  s.values[kPr][static_cast<std::size_t>(s.indexOf({1991, 1, 2}))] = 12.5;
  for (int d = 10; d <= 20; ++d) {
    for (auto& v : s.values) v[static_cast<std::size_t>(s.indexOf({1991, 1, d}))] = kNa;
  }
  return s;
}

TEST(DailyFigureTest, OnePointADayOfThePeriodClippedToTheSeries) {
  const analysis::DailySeries s = twoYears();
  // From mid-December 1990 into January 1991: 31 days, 5 of them empty.
  const Figure f = dailyFigure(s, {1990, 12, 15}, {1991, 1, 14});
  EXPECT_EQ(f.name, "daily");
  ASSERT_EQ(f.panels.size(), 2u);
  const Panel& t = f.panels[0];
  const Panel& pr = f.panels[1];
  ASSERT_EQ(t.series.size(), 3u);
  ASSERT_EQ(pr.series.size(), 1u);
  for (const Series& series : t.series) {
    EXPECT_EQ(series.x.size(), 31u) << series.name;
    EXPECT_EQ(series.validCount(), 26) << series.name;
    EXPECT_EQ(series.x.front(), dayNumber({1990, 12, 15})) << series.name;
  }
  EXPECT_EQ(t.series[0].name, "Минимальная температура");
  // tn of 15 December 1990 (day 348) is -6.52; tx of 9 January 1991 (day 373)
  // 1.73; 14 January has no value.
  EXPECT_DOUBLE_EQ(t.series[0].y.front(), -10 + 348 / 100.0);
  EXPECT_DOUBLE_EQ(t.series[2].y[25], -2 + 373 / 100.0);
  EXPECT_TRUE(std::isnan(t.series[2].y.back()));
  EXPECT_EQ(t.y.min, -8);
  EXPECT_EQ(t.y.max, 2);
  EXPECT_EQ(t.y.title, "Температура, °C");
  EXPECT_EQ(pr.y.title, "Осадки, мм");
  EXPECT_EQ(pr.y.min, 0);
  EXPECT_EQ(pr.y.max, 15);
  EXPECT_EQ(pr.series[0].mark, Mark::Bars);
  EXPECT_EQ(t.x.min, dayNumber({1990, 12, 15}));
  EXPECT_EQ(t.x.max, dayNumber({1991, 1, 14}));
  EXPECT_TRUE(t.note.empty());

  // A period reaching past the series keeps its axis but has points only where the series is.
  const Figure wide = dailyFigure(s, {1991, 12, 1}, {1992, 2, 29});
  EXPECT_EQ(wide.panels[0].series[0].x.size(), 31u);
  EXPECT_EQ(wide.panels[0].x.max, dayNumber({1992, 2, 29}));
}

TEST(DailyFigureTest, PeriodOutsideTheSeriesOrNoSeriesSaysSo) {
  const analysis::DailySeries s = twoYears();
  for (const Figure& f : {dailyFigure(s, {1995, 1, 1}, {1995, 12, 31}),
                          dailyFigure(analysis::DailySeries{}, {1995, 1, 1}, {1995, 12, 31})}) {
    for (const Panel& panel : f.panels) {
      EXPECT_EQ(panel.note, "Нет данных за выбранный период");
      for (const Series& series : panel.series) EXPECT_TRUE(series.x.empty());
      EXPECT_LT(panel.y.min, panel.y.max);
    }
  }
}

// Records without a valid date: no period to show, the date checks counted.
TEST(DailyFigureTest, NoValidDateShowsNoPeriod) {
  analysis::QcReport report;
  report.findings.resize(2);
  const Figure daily = dailyFigure(analysis::DailySeries{}, {1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(daily.subtitle, "Нет ни одной верной даты");
  const Figure qc = qcFigure(analysis::DailySeries{}, report, {1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(qc.subtitle, "Нет ни одной верной даты: 0 замечаний (всего 2)");
}

// Twelve years from 1990: tn is the month's number, tg tn + 5, tx tn + 10 and
// pr 1 mm every day, but for the extremes and holes the test names.
analysis::DailySeries twelveYears() {
  analysis::DailySeries s;
  s.firstDay = dayNumber({1990, 1, 1});
  const std::int32_t days = dayNumber({2002, 1, 1}) - s.firstDay;
  for (auto& v : s.values) v.resize(static_cast<std::size_t>(days));
  for (std::int32_t d = 0; d < days; ++d) {
    const auto k = static_cast<std::size_t>(d);
    const double month = analysis::civilDate(s.firstDay + d).month;
    s.values[kTn][k] = month;
    s.values[kTg][k] = month + 5;
    s.values[kTx][k] = month + 10;
    s.values[kPr][k] = 1;
  }
  return s;
}

TEST(DailyFigureTest, AboveTenYearsMonthlyMeansOverABandOfTheDailyExtremes) {
  analysis::DailySeries s = twelveYears();
  auto at = [&s](int variable, CivilDate date) -> double& {
    return s.values[static_cast<std::size_t>(variable)][static_cast<std::size_t>(s.indexOf(date))];
  };
  at(kTn, {1990, 1, 9}) = -30;
  at(kTx, {1995, 7, 15}) = 45;
  at(kPr, {1990, 8, 1}) = 30;
  for (int d = 1; d <= 11; ++d) at(kTn, {1991, 3, d}) = kNa;  // 11 days missing: no mean
  for (int d = 1; d <= 10; ++d) at(kTn, {1991, 4, d}) = kNa;  // 10: the mean of the rest
  const Figure f = dailyFigure(s, {1990, 1, 1}, {2001, 12, 31});
  EXPECT_EQ(f.title, "Среднемесячные значения и суточные экстремумы");
  ASSERT_EQ(f.panels.size(), 2u);
  const Panel& t = f.panels[0];
  const Panel& pr = f.panels[1];
  ASSERT_EQ(t.series.size(), 4u);
  ASSERT_EQ(pr.series.size(), 2u);
  const Series& band = t.series[0];
  const Series& tn = t.series[1];
  EXPECT_EQ(band.mark, Mark::Band);
  EXPECT_EQ(tn.name, "Минимальная температура");
  for (const Series* series : {&band, &tn, &t.series[3], &pr.series[1]}) {
    EXPECT_EQ(series->x.size(), 144u) << series->name;  // one point a month
  }
  EXPECT_EQ(band.low.size(), 144u);
  EXPECT_EQ(tn.x[0], dayNumber({1990, 1, 16}));  // the middle of January
  EXPECT_DOUBLE_EQ(tn.y[0], (30 * 1 - 30) / 31.0);
  EXPECT_EQ(band.low[0], -30);
  EXPECT_EQ(band.y[0], 11);
  EXPECT_EQ(band.y[66], 45);  // July 1995
  EXPECT_TRUE(std::isnan(tn.y[14]));  // March 1991
  EXPECT_EQ(tn.y[15], 4);             // April 1991
  EXPECT_EQ(t.series[2].y[14], 8);    // tg of March 1991 is complete
  EXPECT_EQ(pr.series[1].mark, Mark::Bars);
  EXPECT_DOUBLE_EQ(pr.series[1].y[7], 60 / 31.0);  // August 1990
  EXPECT_EQ(pr.series[0].y[7], 30);
  EXPECT_EQ(pr.series[0].low[7], 0);
  EXPECT_EQ(pr.y.title, "Осадки, мм/сут");
  EXPECT_LE(t.y.min, -30);
  EXPECT_GE(t.y.max, 45);

  // Ten years still show every day.
  const Figure ten = dailyFigure(s, {1990, 1, 1}, {1999, 12, 31});
  EXPECT_EQ(ten.title, "Суточные значения");
  ASSERT_EQ(ten.panels[0].series.size(), 3u);
  EXPECT_EQ(ten.panels[0].series[0].x.size(), 3652u);
}

TEST(MissingFigureTest, OneCellAMonthColouredByItsMissingDaysOfTheRecord) {
  analysis::DailySeries s = twoYears();
  s.values[kPr][static_cast<std::size_t>(s.indexOf({1990, 8, 30}))] = kNa;
  // The record starts on 20 November 1990: the months before it are no
  // missing days but blank, and November counts its last 11 days only.
  const std::int32_t start = dayNumber({1990, 11, 20});
  for (auto& v : s.values) v.erase(v.begin(), v.begin() + (start - s.firstDay));
  s.firstDay = start;
  s.values[kPr][static_cast<std::size_t>(s.indexOf({1990, 11, 25}))] = kNa;
  const analysis::Completeness c(s);
  const Figure f = missingFigure(c, s, kPr);
  EXPECT_EQ(f.name, "missing_pr");
  ASSERT_EQ(f.panels.size(), 1u);
  const Panel& p = f.panels[0];
  ASSERT_TRUE(p.heatMap);
  const HeatMap& map = *p.heatMap;
  EXPECT_EQ(map.columns, 12);
  EXPECT_EQ(map.rows, 2);
  for (int m = 0; m < 10; ++m) EXPECT_EQ(map.cell(m, 0), -1) << m + 1;  // January to October 1990
  EXPECT_EQ(map.cell(10, 0), 1);  // November 1990
  EXPECT_EQ(map.cell(11, 0), 0);
  EXPECT_EQ(map.cell(0, 1), 11);  // January 1991
  EXPECT_EQ(map.cell(11, 1), 0);
  EXPECT_EQ(p.y.min, 1989.5);
  EXPECT_EQ(p.y.max, 1991.5);
  EXPECT_TRUE(p.y.reversed);
  EXPECT_EQ(p.x.min, 0.5);
  EXPECT_EQ(p.x.max, 12.5);
  EXPECT_EQ(tickLabels(p.x), "янв фев мар апр май июн июл авг сен окт ноя дек");
  // 12 of the record's 407 days.
  EXPECT_EQ(f.subtitle,
            "pr: пропущено 12 из 407 дней (2,9 %), 20 ноя 1990 — 31 дек 1991; в строке станции — среднее по tn, tg, "
            "tx, pr");
  // The station line's share is the mean of the four plots' shares.
  double sum = 0;
  for (int v = 0; v < kVariableCount; ++v) {
    const Figure plot = missingFigure(c, s, v);
    int missing = 0;
    for (int cell : plot.panels[0].heatMap->cells) missing += std::max(cell, 0);
    sum += 100.0 * missing / s.dayCount();
  }
  EXPECT_NEAR(sum / kVariableCount, analysis::missingPercent(s, c), 1e-12);
  // One colour a count, from 0 to a month without any day.
  ASSERT_EQ(map.palette.size(), 32u);
  std::set<std::tuple<int, int, int>> distinct;
  for (const Colour& colour : map.palette) distinct.insert({colour.red, colour.green, colour.blue});
  EXPECT_EQ(distinct.size(), 32u);
  EXPECT_EQ(map.palette[0], missingColour(0));
}

TEST(MissingFigureTest, NoSeriesSaysSo) {
  const Figure f = missingFigure(analysis::Completeness(analysis::DailySeries{}), analysis::DailySeries{}, kTn);
  ASSERT_EQ(f.panels.size(), 1u);
  EXPECT_FALSE(f.panels[0].heatMap);
  EXPECT_EQ(f.panels[0].note, "Нет данных");
}

}  // namespace
}  // namespace meteotab::plots

namespace meteotab::plots {
namespace {

TEST(QcFigureTest, FindingsStandAtTheirDayAndValue) {
  const analysis::DailySeries s = twoYears();
  analysis::QcReport report;
  auto finding = [](double y, double m, double d, int variable, analysis::QcCheck check, double value) {
    analysis::QcFinding f;
    f.year = y;
    f.month = m;
    f.day = d;
    f.variable = variable;
    f.check = check;
    f.value = value;
    return f;
  };
  using analysis::QcCheck;
  report.findings = {
      finding(1990, 2, 30, analysis::kNoVariable, QcCheck::InvalidDate, kNa),  // no such day: no place
      finding(1990, 3, 1, analysis::kNoVariable, QcCheck::DuplicateDate, kNa),
      finding(1990, 3, 2, kTn, QcCheck::Jump, -9.4),
      finding(1990, 3, 3, analysis::kDtr, QcCheck::Outlier, 8),
      finding(1990, 3, 4, kPr, QcCheck::PrLarge, 250),
      finding(1991, 3, 4, kTx, QcCheck::Jump, 1),  // after the period
  };
  const Figure f = qcFigure(s, report, {1990, 1, 1}, {1990, 12, 31});
  EXPECT_EQ(f.name, "qc");
  EXPECT_EQ(f.subtitle, "1 янв 1990 — 31 дек 1990: 4 замечаний (всего 6)");
  // After the three lines: one series a check, in the checks' order.
  const Panel& t = f.panels[0];
  ASSERT_EQ(t.series.size(), 6u);
  EXPECT_EQ(t.series[3].name, "повтор даты");
  EXPECT_EQ(t.series[3].y, std::vector<double>{t.y.min});
  EXPECT_EQ(t.series[4].name, "скачок");
  EXPECT_EQ(t.series[4].x, std::vector<double>{static_cast<double>(dayNumber({1990, 3, 2}))});
  EXPECT_EQ(t.series[4].y, std::vector<double>{-9.4});
  EXPECT_EQ(t.series[5].name, "выброс");
  // dtr stands on the day's tx: -2 + 61 / 100.
  EXPECT_EQ(t.series[5].y, std::vector<double>{-2 + 61 / 100.0});
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(t.series[i].mark, Mark::Markers);
  const Panel& pr = f.panels[1];
  ASSERT_EQ(pr.series.size(), 2u);
  EXPECT_EQ(pr.series[1].name, "сильные осадки");
  EXPECT_EQ(pr.series[1].y, std::vector<double>{250});
}

TEST(IndexFigureTest, PointsOfEveryYearAndTheSenLineThroughTheMedians) {
  analysis::Indices indices;
  indices.firstYear = 1980;
  indices.lastYear = 1991;
  indices.annual[analysis::kFd] = {kNa, 100, 104, 98, 107, 103, 111, 106, 109, kNa, 115, 112};
  // Years 1981-1991 but 1989; as the trends give it: slope 1.25 a year.
  analysis::Trend trend;
  trend.firstYear = 1981;
  trend.lastYear = 1991;
  trend.n = 10;
  trend.senSlope = 1.25;
  trend.senLower = 0.5;
  trend.senUpper = 2;
  trend.mkP = 0.0123;
  trend.intercept = 106.5 - 1.25 * 1985.5;  // through the medians of the values and their years
  const Figure f = indexFigure(indices, analysis::kFd, trend);
  EXPECT_EQ(f.name, "indices_fd");
  EXPECT_EQ(f.title, "Морозные дни (tn < 0 °C) (fd)");
  EXPECT_EQ(f.subtitle,
            "Наклон Сена +12,50 дни за 10 лет (95 %: 5,00…20,00), p Манна–Кендалла = 0,012; 1981–1991, 10 лет");
  const Panel& p = f.panels[0];
  ASSERT_EQ(p.series.size(), 2u);
  EXPECT_EQ(p.series[0].x.size(), 12u);
  EXPECT_EQ(p.series[0].validCount(), 10);
  EXPECT_EQ(p.x.min, 1979.5);
  EXPECT_EQ(p.x.max, 1991.5);
  EXPECT_EQ(p.y.title, "Значение, дни");
  // The medians: of the values 106.5, of their years 1985.5; the line runs
  // from the first to the last year of the trend.
  const Series& line = p.series[1];
  EXPECT_EQ(line.x, (std::vector<double>{1981, 1991}));
  ASSERT_EQ(line.y.size(), 2u);
  EXPECT_DOUBLE_EQ(line.y[0], 106.5 - 1.25 * 4.5);
  EXPECT_DOUBLE_EQ(line.y[1], 106.5 + 1.25 * 5.5);
  EXPECT_LE(p.y.min, 98);
  EXPECT_GE(p.y.max, 113.375);

  // No slope (too few years): no line, and the subtitle says why.
  analysis::Trend none;
  none.n = 4;
  none.senSlope = none.senLower = none.senUpper = none.mkP = kNa;
  const Figure bare = indexFigure(indices, analysis::kFd, none);
  EXPECT_EQ(bare.panels[0].series.size(), 1u);
  EXPECT_EQ(bare.subtitle, "Тренд не оценивается: нужно не меньше 10 лет с данными и 70 % лет периода (4 лет)");
}

TEST(IndexFigureTest, RunningMeanOfElevenYears) {
  const std::vector<double> ramp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<double> holes = ramp;
  holes[0] = holes[1] = holes[2] = kNa;  // 8 of the first window's 11 left
  std::vector<double> more = holes;
  more[3] = kNa;  // 7 left: no mean
  static const struct {
    const std::vector<double>* annual;
    std::vector<double> expected;  // NaN: none
  } cases[] = {
      {&ramp, {kNa, kNa, kNa, kNa, kNa, 5, 6, kNa, kNa, kNa, kNa, kNa}},
      {&holes, {kNa, kNa, kNa, kNa, kNa, 6.5, 7, kNa, kNa, kNa, kNa, kNa}},
      {&more, {kNa, kNa, kNa, kNa, kNa, kNa, 7.5, kNa, kNa, kNa, kNa, kNa}},
  };
  for (const auto& c : cases) {
    const std::vector<double> smooth = runningMean(*c.annual);
    ASSERT_EQ(smooth.size(), c.expected.size());
    for (std::size_t k = 0; k < smooth.size(); ++k) {
      if (std::isnan(c.expected[k])) {
        EXPECT_TRUE(std::isnan(smooth[k])) << k;
      } else {
        EXPECT_DOUBLE_EQ(smooth[k], c.expected[k]) << k;
      }
    }
  }
  EXPECT_TRUE(runningMean({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).size() == 10);
  for (double v : runningMean({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) EXPECT_TRUE(std::isnan(v));

  // On the plot: a line named after its smoother, between the values and the Sen line.
  analysis::Indices indices;
  indices.firstYear = 1980;
  indices.lastYear = 1991;
  indices.annual[analysis::kFd] = ramp;
  analysis::Trend none;
  none.senSlope = kNa;
  const Figure f = indexFigure(indices, analysis::kFd, none, 25, Language::Russian, true);
  ASSERT_EQ(f.panels[0].series.size(), 2u);
  EXPECT_EQ(f.panels[0].series[1].name, "Скользящее среднее за 11 лет");
  EXPECT_EQ(f.panels[0].series[1].validCount(), 2);
  EXPECT_EQ(indexFigure(indices, analysis::kFd, none).panels[0].series.size(), 1u);
  EXPECT_EQ(indexFigure(indices, analysis::kFd, none, 25, Language::English, true).panels[0].series[1].name,
            "11-year running mean");
}

// A sector index is drawn as a core index, its title naming the options.
// A record after the base period: the plots of the percentile indices name
// the reason they have no value, the others keep the general note, and the
// window's analysis carries the reports' notes.
TEST(IndexFigureTest, PercentileIndicesWithoutABaseSayWhy) {
  ObservationData data;
  for (int year = 2001; year <= 2002; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 28; ++day) {
        Record rec{};
        rec[kYearColumn] = year;
        rec[kMonthColumn] = month;
        rec[kDayColumn] = day;
        data.records.push_back(rec);
      }
    }
  }
  data.recordCount = static_cast<int>(data.records.size());
  analysis::StationAnalysis station(data, {});
  const std::vector<Figure> figures = stationFigures(station, {"indices"});
  const std::string reason = "Нет значений: в базовом периоде 1961–1990 0 дн. ряда, для порогов нужно 360";
  int withReason = 0;
  for (const Figure& f : figures) {
    if (f.name.rfind("indices_", 0) != 0) continue;
    const bool percentile = f.name == "indices_tn10p" || f.name == "indices_wsdi" || f.name == "indices_r99ptot" ||
                            f.name == "indices_tx90p" || f.name == "indices_tn90p" || f.name == "indices_tx10p" ||
                            f.name == "indices_csdi" || f.name == "indices_r95ptot";
    EXPECT_EQ(f.panels[0].note == reason, percentile) << f.name;
    withReason += f.panels[0].note == reason;
  }
  EXPECT_EQ(withReason, 8);

  const AnalysisData analysed = analyseStation(data);
  ASSERT_EQ(analysed.notes.size(), 3u);
  EXPECT_EQ(analysed.notes[0], "anomalies: NA, the base period 1961-1990 lies outside the series (2001-2002)");
  EXPECT_EQ(analysed.notes[1].substr(0, 23), "indices: tn10p, tx10p, ");
  EXPECT_EQ(analysed.notes[2].substr(0, 8), "sector: ");
}

TEST(SectorFigureTest, AnIndexWithItsTrendAndTheHeatwaveAspects) {
  analysis::SectorIndices sector;
  sector.firstYear = 1980;
  sector.lastYear = 1983;
  sector.annual[analysis::kGddgrown] = {1200, kNa, 1250.5, 1300};
  analysis::Trend trend;
  trend.firstYear = 1980;
  trend.lastYear = 1983;
  trend.n = 3;
  trend.senSlope = 25;
  trend.senLower = 10;
  trend.senUpper = 40;
  trend.mkP = 0.5;
  analysis::SectorOptions options;
  options.gddBase = 5;
  const Figure f = sectorIndexFigure(sector, analysis::kGddgrown, trend, options);
  EXPECT_EQ(f.name, "sector_gddgrown");
  EXPECT_EQ(f.title, "Сумма температур выше 5 °C (gddgrown)");
  ASSERT_EQ(f.panels.size(), 1u);
  EXPECT_EQ(f.panels[0].y.title, "Значение, °C·дни");
  EXPECT_EQ(f.panels[0].series[0].y.size(), 4u);
  EXPECT_EQ(f.panels[0].series[0].validCount(), 3);
  EXPECT_EQ(f.panels[0].series.size(), 2u);  // the Sen line

  analysis::Heatwaves waves;
  waves.firstYear = 1980;
  waves.lastYear = 1981;
  for (auto& definition : waves.values) {
    for (auto& aspect : definition) aspect = {kNa, kNa};
  }
  waves.values[analysis::kHwEhf][analysis::kHwn] = {0, 2};
  waves.values[analysis::kHwEhf][analysis::kHwm] = {kNa, 12.5};
  const Figure h = heatwaveFigure(waves, analysis::kHwEhf);
  EXPECT_EQ(h.name, "heatwaves_ehf");
  ASSERT_EQ(h.panels.size(), 5u);
  EXPECT_EQ(h.panels[analysis::kHwm].series[0].y[1], 12.5);
  EXPECT_EQ(h.panels[analysis::kHwn].series[0].y, (std::vector<double>{0, 2}));
  EXPECT_EQ(h.panels[analysis::kHwm].y.title, "Средняя сила (hwm), °C²");
  EXPECT_FALSE(h.panels[analysis::kHwd].note.empty());  // no value to draw
  EXPECT_EQ(h.panels[analysis::kHwf].x.title, "Год");
  // Each aspect's slope per decade in its legend, once it has the ten years a trend needs.
  EXPECT_EQ(h.panels[analysis::kHwn].series[0].name, "Тренд не оценивается");
  analysis::Heatwaves decade;
  decade.firstYear = 1980;
  decade.lastYear = 1991;
  for (auto& definition : decade.values) {
    for (auto& aspect : definition) aspect.assign(12, 1.0);
  }
  for (std::size_t k = 0; k < 12; ++k) decade.values[analysis::kHwTx90][analysis::kHwf][k] = 2.0 * static_cast<double>(k);
  const Figure english = heatwaveFigure(decade, analysis::kHwTx90, Language::English);
  EXPECT_EQ(english.panels[analysis::kHwm].series[0].name, "Sen's slope 0.00 °C per decade");
  EXPECT_EQ(english.panels[analysis::kHwn].series[0].name, "Sen's slope 0.00 waves per decade");
  EXPECT_EQ(english.panels[analysis::kHwf].series[0].name, "Sen's slope +20.00 days per decade");
}

TEST(NormalsFigureTest, BarsOfEachPeriodTheYearAndItsAnomalies) {
  analysis::NormalsReport normals;
  normals.periods.resize(2);
  normals.periods[0].period = {1961, 1990};
  normals.periods[1].period = {1991, 2020};
  for (int m = 0; m < 13; ++m) {
    normals.periods[0].normal[kPr][static_cast<std::size_t>(m)] = 10 + m;
    normals.periods[1].normal[kPr][static_cast<std::size_t>(m)] = kNa;
  }
  analysis::AnomaliesReport anomalies;
  anomalies.base = normals.periods[0];
  anomalies.firstYear = 1995;
  anomalies.lastYear = 1996;
  anomalies.rows.resize(2 * 13 * 4);
  for (int m = 1; m <= 12; ++m) {
    analysis::Anomaly& a = anomalies.rows[anomalies.index(1996, m, kPr)];
    a.normal = 10 + m - 1;
    a.value = m == 5 ? kNa : 2 * a.normal;
    a.anomaly = m == 5 ? kNa : m == 6 ? 50 : 200;
  }
  const Figure f = normalsFigure(normals, &anomalies, kPr, 1996);
  EXPECT_EQ(f.name, "normals_pr");
  EXPECT_EQ(f.subtitle, "Нормы 1961–1990 и 1991–2020; 1996 г. и его аномалии относительно 1961–1990");
  ASSERT_EQ(f.panels.size(), 2u);
  const Panel& top = f.panels[0];
  ASSERT_EQ(top.series.size(), 3u);
  EXPECT_EQ(top.series[0].name, "Норма 1961–1990");
  EXPECT_EQ(top.series[0].validCount(), 12);
  EXPECT_DOUBLE_EQ(top.series[0].x[0], 0.8);  // January's left bar, beside the right one
  EXPECT_DOUBLE_EQ(top.series[1].x[0], 1.2);
  EXPECT_EQ(top.series[0].y[11], 21);
  EXPECT_EQ(top.series[1].validCount(), 0);
  EXPECT_EQ(top.series[1].name, "Норма 1991–2020 (нет данных)");  // drawn as nothing: the legend says why
  EXPECT_EQ(top.series[2].name, "1996 г.");
  EXPECT_EQ(top.series[2].validCount(), 11);
  EXPECT_EQ(top.y.min, 0);
  EXPECT_EQ(top.y.max, 50);  // the year's wettest month: 42 mm
  EXPECT_EQ(top.y.title, "Осадки, мм");
  const Panel& bottom = f.panels[1];
  EXPECT_EQ(bottom.y.title, "Осадки, % нормы");
  EXPECT_EQ(bottom.zeroLine, 100);
  EXPECT_EQ(bottom.series[0].validCount(), 10);  // 200 %
  EXPECT_EQ(bottom.series[1].validCount(), 1);   // June, 50 %
  EXPECT_EQ(bottom.series[1].y[5], 50);
  EXPECT_EQ(bottom.y.min, 0);
  EXPECT_GE(bottom.y.max, 200);

  // Without anomalies (the base period outside the series) only the normals.
  const Figure plain = normalsFigure(normals, nullptr, kPr, 1996);
  EXPECT_EQ(plain.panels[0].series.size(), 2u);
  EXPECT_EQ(plain.panels[1].note, "Нет аномалий: базовый период вне ряда");
}

}  // namespace
}  // namespace meteotab::plots
