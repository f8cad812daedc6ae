// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/drought_figure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plots/ticks.h"

namespace meteotab::plots {
namespace {

// Indices beyond this are drawn at it: the axis stays readable when a window
// falls outside the fitted distribution (an infinite index).
constexpr double kAxisLimit = 3.5;

// Builds one panel of monthly bars from an index series, value i centred in the i-th twelfth of a
// year counted from report.firstYear; each value goes to exactly one of two bar series, and the
// other gets NaN at that x so it draws nothing there.
Panel indexPanel(const analysis::DroughtReport& report, const std::vector<double>& values, const char* name,
                 Language language) {
  Panel panel;
  panel.y.title = std::string(name) + pick(language, ", ст. откл.", ", std. dev.");
  panel.x.title = pick(language, "Год", "Year");
  Series wet, dry;
  wet.name = std::string(name) + " ≥ 0";
  dry.name = std::string(name) + " < 0";
  wet.mark = dry.mark = Mark::Bars;
  wet.colour = {31, 119, 180};
  dry.colour = {214, 39, 40};
  wet.barWidth = dry.barWidth = 1.0 / 12;
  // The axis spans at least -2.5 to 2.5, so the dashed lines at -1 to -2 always show; the clamped
  // values below can widen it only as far as ±3.5.
  double low = -2.5, high = 2.5;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Example: i = 13 gives firstYear + 13.5/12, the middle of the second month of the second
    // year.
    const double x = report.firstYear + (static_cast<double>(i) + 0.5) / 12;
    const double v = std::clamp(values[i], -kAxisLimit, kAxisLimit);  // NaN stays NaN
    wet.x.push_back(x);
    dry.x.push_back(x);
    wet.y.push_back(v >= 0 ? v : NAN);
    dry.y.push_back(v < 0 ? v : NAN);
    if (!std::isnan(v)) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // Counted here because the moves below leave wet and dry empty.
  const bool empty = wet.validCount() + dry.validCount() == 0;
  panel.series.push_back(std::move(wet));
  panel.series.push_back(std::move(dry));
  // Whole years only: 30 values give 2, so the dashed lines, the axis range and the ticks end at
  // firstYear + 2, and the last six bars lie beyond x.max.
  const int years = static_cast<int>(values.size() / 12);
  for (double level : {-1.0, -1.5, -2.0}) {
    Series line;
    // Only the -1 line is named, so the legend has one entry explaining all three levels; the
    // empty names keep the other two out of it.
    line.name = level == -1.0 ? pick(language, "−1, −1,5, −2: умеренная, сильная, экстремальная засуха",
                                     "−1, −1.5, −2: moderate, severe, extreme drought")
                              : "";
    line.colour = {120, 120, 120};
    line.dashed = true;
    line.x = {static_cast<double>(report.firstYear), static_cast<double>(report.firstYear + years)};
    line.y = {level, level};
    panel.series.push_back(std::move(line));
  }
  panel.zeroLine = 0;
  // With fewer than twelve values the x axis keeps its default range and gets no ticks.
  if (years > 0) {
    panel.x.min = report.firstYear;
    panel.x.max = report.firstYear + years;
    panel.x.ticks = wholeTicks(report.firstYear, report.firstYear + years - 1, 12);
  }
  fitNumberAxis(panel.y, low, high, 8, language);
  if (empty)
    panel.note = pick(language, "Нет значений: месяцы неполные или данных базового периода мало",
                      "No values: the months are incomplete or the base period has too few data");
  return panel;
}

}  // namespace

Figure droughtFigure(const analysis::DroughtReport& report, std::size_t scale, Language language) {
  const int months = report.scales[scale];
  Figure figure;
  figure.name = "drought_" + std::to_string(months);
  figure.title = pick(language, "Индексы засухи SPI и SPEI за ", "Drought indices SPI and SPEI over ") +
                 std::to_string(months) + pick(language, " мес.", " months");
  const bool thornthwaite = report.petMethod == analysis::PetMethod::Thornthwaite;
  figure.subtitle = language == Language::English
                        ? std::string("Evapotranspiration by ") + (thornthwaite ? "Thornthwaite" : "Hargreaves")
                        : std::string("Испаряемость по ") + (thornthwaite ? "Торнтвейту" : "Харгривсу");
  figure.width = 1000;
  figure.height = 700;
  // SPI comes first and so is drawn on top; both panels keep the default weight of 1 and take half
  // the height each.
  figure.panels.push_back(indexPanel(report, report.spi[scale], "SPI", language));
  figure.panels.push_back(indexPanel(report, report.spei[scale], "SPEI", language));
  return figure;
}

}  // namespace meteotab::plots
