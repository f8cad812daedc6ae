// SPDX-License-Identifier: GPL-3.0-or-later
// The homogeneity plot: the annual series over the test's curve.
#include "plots/homogeneity_figure.h"

#include <array>
#include <cmath>
#include <vector>

#include "analysis/trends.h"

#include "plots/ticks.h"

namespace meteotab::plots {
namespace {

using analysis::kHomPr;
using analysis::kHomWet;

constexpr Colour kValueColour{31, 119, 180};
constexpr Colour kMeanColour{214, 39, 40};
constexpr Colour kCurveColour{60, 60, 60};
constexpr Colour kMoveColour{44, 160, 44};
constexpr Colour kRainColour{148, 103, 189};

std::string unitOf(int variable, Language language) {
  if (variable == kHomPr) return pick(language, "мм", "mm");
  if (variable == kHomWet) return pick(language, "дни", "days");
  return "°C";
}

std::string classTitle(analysis::HomogeneityClass c, Language language) {
  switch (c) {
    case analysis::HomogeneityClass::Useful:
      return pick(language, "пригодный", "useful");
    case analysis::HomogeneityClass::Doubtful:
      return pick(language, "сомнительный", "doubtful");
    case analysis::HomogeneityClass::Suspect:
      return pick(language, "подозрительный", "suspect");
    case analysis::HomogeneityClass::None:
      break;
  }
  return pick(language, "не определён", "undetermined");
}

// The event's place on the year axis: its year plus the share of the year
// before its day.
double eventX(analysis::CivilDate date) {
  // Worked example: 1 July 2000 is 182 days after 1 January, and 2000 has 366 days, so the event
  // sits at x ≈ 2000.497; 1 January gives exactly the year, as on the integer year ticks.
  const int day = analysis::dayNumber(date) - analysis::dayNumber({date.year, 1, 1});
  return date.year + static_cast<double>(day) / analysis::daysInYear(date.year);
}

// MOVE is drawn for every variable, RAIN only for pr and wet; the type is matched as the exact
// string, so any other type is never drawn.
bool relevant(const analysis::DocumentedEvent& event, int variable) {
  return event.type == "MOVE" || (event.type == "RAIN" && (variable == kHomPr || variable == kHomWet));
}

// Dashed vertical lines from `low` to `high` at the events; the first of each
// type in the legend.
void addEvents(Panel& panel, std::span<const analysis::DocumentedEvent> history, int variable, double low,
               double high, bool legend, Language language) {
  // One flag per type, so each type gets a single legend entry even when several events of that
  // type are drawn.
  bool moveNamed = false;
  bool rainNamed = false;
  for (const analysis::DocumentedEvent& event : history) {
    analysis::CivilDate checked;
    // Events without a real calendar date are dropped here, so eventX and dayNumber only ever see
    // real dates.
    if (!relevant(event, variable) || !analysis::realDate(event.date.year, event.date.month, event.date.day, checked))
      continue;
    const bool move = event.type == "MOVE";
    Series line;
    line.colour = move ? kMoveColour : kRainColour;
    line.dashed = true;
    bool& named = move ? moveNamed : rainNamed;
    if (legend && !named)
      line.name = move ? pick(language, "Перенос станции", "Station moved")
                       : pick(language, "Смена осадкомера", "New rain gauge");
    named = true;
    const double x = eventX(event.date);
    // A two-point vertical segment; the callers pass the fitted axis limits as low and high, so
    // the line spans the whole panel height.
    line.x = {x, x};
    line.y = {low, high};
    panel.series.push_back(std::move(line));
  }
}

// A NaN low or high means nothing has been seen yet; if every value is NaN both stay NaN, which
// fitNumberAxis also receives in the no-years case.
void extend(const std::vector<double>& values, double& low, double& high) {
  for (double y : values) {
    if (std::isnan(y)) continue;
    if (std::isnan(low) || y < low) low = y;
    if (std::isnan(high) || y > high) high = y;
  }
}

}  // namespace

std::string homogeneityVariableTitle(int variable, Language language) {
  static constexpr std::array<const char*, analysis::kHomogeneityVariableCount> kEnglish = {
      "Mean minimum temperature",
      "Mean temperature",
      "Mean maximum temperature",
      "Daily temperature range",
      "Variability of the daily range",
      "Annual precipitation",
      "Days with precipitation ≥ 1 mm"};
  static constexpr std::array<const char*, analysis::kHomogeneityVariableCount> kRussian = {
      "Средняя минимальная температура",
      "Средняя температура",
      "Средняя максимальная температура",
      "Суточная амплитуда температуры",
      "Изменчивость суточной амплитуды",
      "Годовая сумма осадков",
      "Дни с осадками ≥ 1 мм"};
  // The variable indexes both arrays directly, so it must be within 0..kHomogeneityVariableCount -
  // 1, in the order of the analysis variables.
  return (language == Language::English ? kEnglish : kRussian)[static_cast<std::size_t>(variable)];
}

int plottedBreakTest(const analysis::VariableHomogeneity& result) {
  const auto& snht = result.rows[analysis::kSnht];
  const auto& buishand = result.rows[analysis::kBuishandR];
  // A breakYear of 0 means the test found no break; then the other test is plotted if it has one.
  if (snht.breakYear == 0 && buishand.breakYear == 0) return -1;
  if (buishand.breakYear == 0) return analysis::kSnht;
  if (snht.breakYear == 0) return analysis::kBuishandR;
  // The strict < sends ties to SNHT. For example, SNHT p = 0.03 and Buishand p = 0.01 plot
  // Buishand.
  return buishand.result.p < snht.result.p ? analysis::kBuishandR : analysis::kSnht;
}

Figure homogeneityFigure(const analysis::VariableHomogeneity& result, int variable,
                         std::span<const analysis::DocumentedEvent> history, Language language) {
  const auto v = static_cast<std::size_t>(variable);
  Figure figure;
  figure.name = "homogeneity_" + std::string(analysis::kHomogeneityVariableName[v]);
  figure.title = pick(language, "Однородность: ", "Homogeneity: ") + homogeneityVariableTitle(variable, language) + " (" +
                 std::string(analysis::kHomogeneityVariableName[v]) + ")";
  figure.width = 1000;
  figure.height = 640;
  const std::string unit = unitOf(variable, language);

  Panel values;
  values.y.title = pick(language, "Значение за год, ", "Annual value, ") + unit;
  values.weight = 2;
  Panel curve;
  curve.x.title = pick(language, "Год", "Year");

  const int n = result.n();
  // With no complete years, both axes are fitted to NaN bounds and the figure returns early, with
  // no trend and no event lines.
  if (n == 0) {
    values.note = pick(language, "Нет полных лет", "No complete years");
    figure.subtitle = pick(language, "Ряд не проверяется: нет полных лет", "Not tested: no complete years");
    fitNumberAxis(values.y, NAN, NAN, 8, language);
    fitNumberAxis(curve.y, NAN, NAN, 8, language);
    figure.panels.push_back(std::move(values));
    figure.panels.push_back(std::move(curve));
    return figure;
  }
  const int first = result.years.front();
  const int last = result.years.back();
  Series points;
  points.name = pick(language, "Значение за год", "Annual value");
  points.mark = Mark::LineAndPoints;
  points.colour = kValueColour;
  // Relies on result.years being ascending: i advances only when the year matches, and missing
  // years get NaN so the line breaks. Example: years {1990, 1991, 1993} give x 1990..1993 and y
  // v0, v1, NaN, v2.
  for (int year = first, i = 0; year <= last; ++year) {
    points.x.push_back(year);
    if (i < n && result.years[static_cast<std::size_t>(i)] == year) {
      points.y.push_back(result.values[static_cast<std::size_t>(i)]);
      ++i;
    } else {
      points.y.push_back(NAN);
    }
  }
  double low = NAN, high = NAN;
  extend(points.y, low, high);
  values.series.push_back(std::move(points));

  const int test = plottedBreakTest(result);
  double curveLow = NAN, curveHigh = NAN;
  if (test >= 0) {
    const analysis::HomogeneityTestRow& row = result.rows[static_cast<std::size_t>(test)];
    // The break lies after breakYear, so the step is drawn halfway between that year and the next.
    // The two means run out to the same ±0.5 edges as the x axis.
    const double breakX = row.breakYear + 0.5;
    Series before;
    // Only the first step is named, so the pair shows as one legend entry.
    before.name = pick(language, "Средние до и после разрыва", "Means before and after the break");
    before.colour = kMeanColour;
    before.x = {first - 0.5, breakX};
    before.y = {row.meanBefore, row.meanBefore};
    Series after;
    after.colour = kMeanColour;
    after.x = {breakX, last + 0.5};
    after.y = {row.meanAfter, row.meanAfter};
    values.series.push_back(std::move(before));
    values.series.push_back(std::move(after));

    Series c;
    c.mark = Mark::LineAndPoints;
    c.colour = kCurveColour;
    const std::vector<double>& k = test == analysis::kSnht ? result.snhtCurve : result.buishandCurve;
    // The k-th curve value is placed at the k-th complete year, so the curve has no more entries
    // than result.years.
    for (std::size_t i = 0; i < k.size(); ++i) {
      c.x.push_back(result.years[i]);
      c.y.push_back(k[i]);
    }
    extend(c.y, curveLow, curveHigh);
    curve.y.title = test == analysis::kSnht ? "SNHT, T_k" : pick(language, "Буишанд, S_k / s", "Buishand, S_k / s");
    curve.series.push_back(std::move(c));
    // Buishand's S_k are cumulative deviations from the mean, starting and ending at zero, so a
    // zero line is drawn for reference; SNHT's T_k get none.
    if (test == analysis::kBuishandR) curve.zeroLine = 0.0;
    // The resulting subtitle reads like "SNHT: T0 = 12.34, p = 0.0123, break after 1987; class:
    // doubtful; 60 complete years", followed by the trend text below.
    const char* name = test == analysis::kSnht ? "SNHT: T0 = " : pick(language, "Буишанд: R/√n = ", "Buishand: R/√n = ");
    figure.subtitle = name + numberText(row.result.statistic, 2, language) + ", p = " +
                      numberText(row.result.p, 4, language) + pick(language, ", разрыв после ", ", break after ") +
                      std::to_string(row.breakYear) + pick(language, " г.; класс ряда: ", "; class: ") +
                      classTitle(result.homogeneityClass, language) + "; " + std::to_string(n) +
                      pick(language, " полных лет", " complete years");
  } else if (n < analysis::kMinHomogeneityYears) {
    figure.subtitle = pick(language, "Ряд не проверяется: ", "Not tested: ") + std::to_string(n) +
                      pick(language, " полных лет, нужно не меньше ", " complete years, at least ") +
                      std::to_string(analysis::kMinHomogeneityYears) + pick(language, "", " needed");
    curve.note = pick(language, "Нет проверки", "No test");
  } else {
    figure.subtitle = pick(language, "Ряд постоянен: разрыв не определяется", "Constant series: no break to find");
    curve.note = pick(language, "Нет проверки", "No test");
  }
  // The trend of the complete years, per decade as on the index plots.
  std::vector<double> annual(static_cast<std::size_t>(last - first + 1), NAN);
  for (int i = 0; i < n; ++i)
    annual[static_cast<std::size_t>(result.years[static_cast<std::size_t>(i)] - first)] =
        result.values[static_cast<std::size_t>(i)];
  const analysis::Trend trend = analysis::computeTrend(first, annual);
  // The slope per year is multiplied by ten and given an explicit '+' when positive. Example:
  // 0.023 per year becomes "+0.23 °C per decade".
  figure.subtitle += std::isnan(trend.senSlope)
                         ? pick(language, "; тренд не оценивается", "; no trend")
                         : pick(language, "; наклон Сена ", "; Sen's slope ") +
                               std::string(trend.senSlope > 0 ? "+" : "") +
                               numberText(trend.senSlope * 10, 2, language) + " " + unit +
                               pick(language, " за 10 лет", " per decade");
  // Without a plotted test no curve title was set; this gives the empty curve axis a generic
  // title.
  if (curve.y.title.empty()) curve.y.title = pick(language, "Статистика", "Statistic");
  // The axes must be fitted before addEvents, which reads y.min and y.max to size the event lines.
  fitNumberAxis(values.y, low, high, 7, language);
  fitNumberAxis(curve.y, curveLow, curveHigh, 5, language);
  // Only the values panel names the events, so each type appears once in the figure's legend.
  addEvents(values, history, variable, values.y.min, values.y.max, true, language);
  addEvents(curve, history, variable, curve.y.min, curve.y.max, false, language);
  // Both panels get the same x range and ticks, so a year lines up vertically between the values
  // and the curve.
  for (Panel* panel : {&values, &curve}) {
    panel->x.min = first - 0.5;
    panel->x.max = last + 0.5;
    panel->x.ticks = wholeTicks(first, last, 12);
  }
  figure.panels.push_back(std::move(values));
  figure.panels.push_back(std::move(curve));
  return figure;
}

}  // namespace meteotab::plots
