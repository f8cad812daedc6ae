// The plots of the daily series and of its completeness.
#include "plots/figures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plots/ticks.h"

namespace meteotab::plots {
namespace {

using analysis::CivilDate;
using analysis::Completeness;
using analysis::DailySeries;

constexpr Colour kTnColour{31, 119, 180};
constexpr Colour kTgColour{60, 60, 60};
constexpr Colour kTxColour{214, 39, 40};
constexpr Colour kPrColour{31, 119, 180};
constexpr std::array<Colour, 4> kVariableColour = {kTnColour, kTgColour, kTxColour, kPrColour};

constexpr const char* kNoDataNote = "Нет данных за выбранный период";

std::string dateText(CivilDate date) {
  return std::to_string(date.day) + ' ' + monthAbbreviation(date.month) + ' ' + std::to_string(date.year);
}

Colour mix(Colour a, Colour b, double t) {
  auto channel = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// The low and high of the valid values of a series; NaN when it has none.
void extend(const Series& series, double& low, double& high) {
  for (double y : series.y) {
    if (std::isnan(y)) continue;
    if (std::isnan(low) || y < low) low = y;
    if (std::isnan(high) || y > high) high = y;
  }
}

}  // namespace

int Series::validCount() const {
  return static_cast<int>(std::count_if(y.begin(), y.end(), [](double v) { return !std::isnan(v); }));
}

std::string variableTitle(int variable) {
  static constexpr std::array<const char*, 4> kTitle = {"Минимальная температура", "Средняя температура",
                                                        "Максимальная температура", "Осадки"};
  return kTitle[static_cast<std::size_t>(variable)];
}

std::string variableUnit(int variable) { return variable == analysis::kPr ? "мм" : "°C"; }

Figure dailyFigure(const DailySeries& series, CivilDate from, CivilDate to) {
  Figure figure;
  figure.name = "daily";
  figure.title = "Суточные значения";
  figure.subtitle = dateText(from) + " — " + dateText(to);

  const std::int32_t firstDay = analysis::dayNumber(from);
  const std::int32_t lastDay = analysis::dayNumber(to);
  // The days of the period that the series holds.
  const std::int32_t seriesLast = series.firstDay + series.dayCount() - 1;
  const std::int32_t begin = std::max(firstDay, series.firstDay);
  const std::int32_t end = std::min(lastDay, seriesLast);

  Panel temperature;
  temperature.y.title = "Температура, °C";
  temperature.weight = 2;
  Panel precipitation;
  precipitation.y.title = "Осадки, мм";
  double tLow = NAN, tHigh = NAN, prHigh = NAN, prLow = NAN;
  for (int v = 0; v < analysis::kSeriesVariableCount; ++v) {
    Series s;
    s.name = v == analysis::kPr ? "Осадки" : variableTitle(v);
    s.mark = v == analysis::kPr ? Mark::Bars : Mark::Line;
    s.colour = kVariableColour[static_cast<std::size_t>(v)];
    if (!series.empty() && begin <= end) {
      const auto count = static_cast<std::size_t>(end - begin + 1);
      const auto offset = static_cast<std::size_t>(begin - series.firstDay);
      const std::vector<double>& values = series.values[static_cast<std::size_t>(v)];
      s.x.resize(count);
      s.y.assign(values.begin() + static_cast<std::ptrdiff_t>(offset),
                 values.begin() + static_cast<std::ptrdiff_t>(offset + count));
      for (std::size_t i = 0; i < count; ++i) s.x[i] = begin + static_cast<double>(i);
    }
    if (v == analysis::kPr) {
      extend(s, prLow, prHigh);
      precipitation.series.push_back(std::move(s));
    } else {
      extend(s, tLow, tHigh);
      temperature.series.push_back(std::move(s));
    }
  }
  fitNumberAxis(temperature.y, tLow, tHigh);
  fitNumberAxis(precipitation.y, 0, std::isnan(prHigh) ? 1 : std::max(prHigh, 1.0), 5);
  if (!std::isnan(tLow) && tLow < 0 && tHigh > 0) temperature.zeroLine = 0;
  for (Panel* panel : {&temperature, &precipitation}) {
    fitDateAxis(panel->x, firstDay, lastDay);
    if (begin > end || series.empty()) panel->note = kNoDataNote;
  }
  precipitation.x.title = "Дата";
  figure.panels = {std::move(temperature), std::move(precipitation)};
  figure.width = 1100;
  figure.height = 650;
  return figure;
}

Colour missingColour(int missing) {
  if (missing <= 0) return {232, 245, 233};
  // From pale yellow over orange and red to a dark red for a month without data.
  static constexpr std::array<Colour, 4> kStops = {
      Colour{255, 237, 160}, Colour{253, 141, 60}, Colour{215, 25, 28}, Colour{90, 0, 20}};
  const double t = std::clamp((missing - 1) / 30.0, 0.0, 1.0) * 3;
  const auto segment = std::min(static_cast<std::size_t>(t), std::size_t{2});
  return mix(kStops[segment], kStops[segment + 1], t - static_cast<double>(segment));
}

Figure missingFigure(const Completeness& completeness, int variable) {
  Figure figure;
  figure.name = "missing_" + std::string(analysis::kSeriesVariableName[static_cast<std::size_t>(variable)]);
  figure.title = "Пропуски: " + variableTitle(variable);
  figure.width = 800;

  Panel panel;
  panel.x.title = "Месяц";
  panel.x.min = 0.5;
  panel.x.max = 12.5;
  for (int m = 1; m <= 12; ++m) panel.x.ticks.push_back({static_cast<double>(m), monthAbbreviation(m)});
  panel.y.title = "Год";
  panel.y.reversed = true;
  if (completeness.empty()) {
    panel.y.min = 0;
    panel.y.max = 1;
    panel.note = "Нет данных";
    figure.panels.push_back(std::move(panel));
    return figure;
  }

  const int first = completeness.firstYear();
  const int last = completeness.lastYear();
  HeatMap map;
  map.x0 = 1;
  map.y0 = first;
  map.columns = 12;
  map.rows = last - first + 1;
  long missing = 0;
  long days = 0;
  for (int year = first; year <= last; ++year) {
    for (int m = 1; m <= 12; ++m) {
      const analysis::MonthCompleteness& month = completeness.month(year, m, variable);
      map.cells.push_back(month.missing);
      missing += month.missing;
      days += month.days;
    }
  }
  for (int count = 0; count <= 31; ++count) map.palette.push_back(missingColour(count));
  map.legendTitle = "Пропущено дней в месяце";
  for (int at : {0, 5, 10, 15, 20, 25, 31}) map.legendTicks.push_back({static_cast<double>(at), std::to_string(at)});
  panel.y.min = first - 0.5;
  panel.y.max = last + 0.5;
  panel.y.ticks = wholeTicks(first, last, std::clamp(map.rows, 2, 16));
  panel.heatMap = std::move(map);
  figure.panels.push_back(std::move(panel));

  figure.subtitle = "Пропущено " + std::to_string(missing) + " из " + std::to_string(days) + " дней (" +
                    numberText(100.0 * static_cast<double>(missing) / static_cast<double>(days), 1) + " %), " +
                    std::to_string(first) + "–" + std::to_string(last);
  figure.height = std::clamp(170 + 9 * (last - first + 1), 450, 1400);
  return figure;
}

}  // namespace meteotab::plots
