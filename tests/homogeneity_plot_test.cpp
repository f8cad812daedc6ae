// SPDX-License-Identifier: GPL-3.0-or-later
// The homogeneity plots: the series with the means on either side of the
// plotted break, the test's curve, the documented events, and the station's
// plots when the report is chosen.
#include "plots/homogeneity_figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/station.h"
#include "plots/station.h"

namespace meteotab::plots {
namespace {

using analysis::CivilDate;
using analysis::DocumentedEvent;

// 1961-2000 with tg (and tn, tx, pr) 2 degrees higher from 1981; 1975 left
// incomplete.
analysis::DailySeries shiftedSeries() {
  analysis::DailySeries s;
  s.firstDay = analysis::dayNumber({1961, 1, 1});
  const int days = analysis::dayNumber({2000, 12, 31}) - s.firstDay + 1;
  for (auto& v : s.values) v.assign(static_cast<std::size_t>(days), 0.0);
  for (int d = 0; d < days; ++d) {
    const CivilDate date = analysis::civilDate(s.firstDay + d);
    const double tg = ((date.year * 7919) % 11) / 11.0 + (date.year > 1980 ? 2.0 : 0.0);
    const auto i = static_cast<std::size_t>(d);
    s.values[kTg][i] = tg;
    s.values[kTn][i] = tg - 5;
    s.values[kTx][i] = tg + 5;
    s.values[kPr][i] = d % 3 == 0 ? 3.0 : 0.0;
    if (date.year == 1975 && date.month == 5 && date.day <= 20) s.values[kTg][i] = analysis::kNa;
  }
  return s;
}

const Series* findSeries(const Panel& panel, const std::string& name) {
  for (const Series& s : panel.series) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

TEST(HomogeneityPlotTest, SeriesMeansCurveAndEvents) {
  analysis::StationAnalysis station(shiftedSeries(), {});
  const std::vector<DocumentedEvent> history = {
      {"MOVE", {1981, 7, 2}}, {"RAIN", {1990, 1, 1}}, {"MOVE", {1995, 1, 1}}, {"NAME", {1970, 1, 1}}};
  const analysis::VariableHomogeneity& tg = station.homogeneity().variables[analysis::kHomTg];
  ASSERT_EQ(plottedBreakTest(tg), analysis::kSnht);
  const Figure figure = homogeneityFigure(tg, analysis::kHomTg, history);
  EXPECT_EQ(figure.name, "homogeneity_tg");
  ASSERT_EQ(figure.panels.size(), 2u);
  const Panel& values = figure.panels[0];
  const Panel& curve = figure.panels[1];

  // One point a year from 1961 to 2000, NaN for the year left out.
  const Series& points = values.series.at(0);
  ASSERT_EQ(points.x.size(), 40u);
  EXPECT_EQ(points.x.front(), 1961);
  EXPECT_TRUE(std::isnan(points.y[1975 - 1961]));
  EXPECT_EQ(points.validCount(), 39);

  // The means step at the break after 1980.
  const Series* before = findSeries(values, "Средние до и после разрыва");
  ASSERT_NE(before, nullptr);
  const auto& row = tg.rows[analysis::kSnht];
  EXPECT_EQ(row.breakYear, 1980);
  EXPECT_EQ(before->x, (std::vector<double>{1960.5, 1980.5}));
  EXPECT_EQ(before->y, (std::vector<double>{row.meanBefore, row.meanBefore}));
  EXPECT_EQ(values.series.at(2).x, (std::vector<double>{1980.5, 2000.5}));
  EXPECT_EQ(values.series.at(2).y, (std::vector<double>{row.meanAfter, row.meanAfter}));
  EXPECT_NEAR(row.meanAfter - row.meanBefore, 2.0, 0.2);

  // T_k at the year of the k-th complete value: the maximum at 1980.
  const Series& t = curve.series.at(0);
  ASSERT_EQ(t.y.size(), 38u);
  EXPECT_EQ(t.y, tg.snhtCurve);
  EXPECT_EQ(t.x[14], 1976);  // 1975 is not a value
  const auto top = static_cast<std::size_t>(std::max_element(t.y.begin(), t.y.end()) - t.y.begin());
  EXPECT_EQ(t.x[top], 1980);
  EXPECT_EQ(t.y[top], row.result.statistic);

  // The two moves (not the gauge, not the renaming) in both panels, the
  // first named in the legend, at their day in the year.
  std::vector<double> moves;
  for (const Series& s : values.series) {
    if (s.dashed) moves.push_back(s.x.at(0));
  }
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_NEAR(moves[0], 1981 + 182.0 / 365, 1e-12);
  EXPECT_EQ(moves[1], 1995);
  EXPECT_NE(findSeries(values, "Перенос станции"), nullptr);
  EXPECT_EQ(findSeries(values, "Смена осадкомера"), nullptr);
  EXPECT_EQ(curve.series.size(), 3u);

  // For precipitation the new gauge is drawn too.
  const Figure pr = homogeneityFigure(station.homogeneity().variables[analysis::kHomPr], analysis::kHomPr, history);
  EXPECT_NE(findSeries(pr.panels[0], "Смена осадкомера"), nullptr);
}

TEST(HomogeneityPlotTest, ShortSeriesHasNoCurve) {
  analysis::DailySeries series = shiftedSeries();
  for (auto& v : series.values) v.resize(static_cast<std::size_t>(analysis::dayNumber({1975, 12, 31}) - series.firstDay + 1));
  analysis::StationAnalysis station(std::move(series), {});
  const auto& tg = station.homogeneity().variables[analysis::kHomTg];
  EXPECT_EQ(plottedBreakTest(tg), -1);
  const Figure figure = homogeneityFigure(tg, analysis::kHomTg);
  ASSERT_EQ(figure.panels.size(), 2u);
  EXPECT_EQ(figure.panels[0].series.size(), 1u);  // the values alone
  EXPECT_TRUE(figure.panels[1].series.empty());
  EXPECT_FALSE(figure.panels[1].note.empty());
  EXPECT_NE(figure.subtitle.find("14 полных лет"), std::string::npos) << figure.subtitle;
}

TEST(HomogeneityPlotTest, TheSmallerPOfSnhtAndBuishandIsPlotted) {
  analysis::VariableHomogeneity v;
  v.years = {2000, 2001, 2002};
  v.values = {1, 2, 3};
  v.rows[analysis::kSnht].breakYear = 2000;
  v.rows[analysis::kBuishandR].breakYear = 2001;
  v.rows[analysis::kSnht].result.p = 0.02;
  v.rows[analysis::kBuishandR].result.p = 0.01;
  EXPECT_EQ(plottedBreakTest(v), analysis::kBuishandR);
  v.rows[analysis::kBuishandR].result.p = 0.02;
  EXPECT_EQ(plottedBreakTest(v), analysis::kSnht);
  v.rows[analysis::kSnht].breakYear = 0;
  EXPECT_EQ(plottedBreakTest(v), analysis::kBuishandR);
}

TEST(HomogeneityPlotTest, StationPlotsOfTheReport) {
  analysis::StationAnalysis station(shiftedSeries(), {});
  const std::vector<Figure> figures = stationFigures(station, {"homogeneity"});
  ASSERT_EQ(figures.size(), 1u + analysis::kHomogeneityVariableCount);
  EXPECT_EQ(figures[1].name, "homogeneity_tn");
  EXPECT_EQ(figures.back().name, "homogeneity_wet");
  EXPECT_EQ(station.computeCounts().homogeneity, 1);
}

}  // namespace
}  // namespace meteotab::plots
