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

Panel indexPanel(const analysis::DroughtReport& report, const std::vector<double>& values, const char* name) {
  Panel panel;
  panel.y.title = std::string(name) + ", ст. откл.";
  panel.x.title = "Год";
  Series wet, dry;
  wet.name = std::string(name) + " ≥ 0";
  dry.name = std::string(name) + " < 0";
  wet.mark = dry.mark = Mark::Bars;
  wet.colour = {31, 119, 180};
  dry.colour = {214, 39, 40};
  wet.barWidth = dry.barWidth = 1.0 / 12;
  double low = -2.5, high = 2.5;
  for (std::size_t i = 0; i < values.size(); ++i) {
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
  const bool empty = wet.validCount() + dry.validCount() == 0;
  panel.series.push_back(std::move(wet));
  panel.series.push_back(std::move(dry));
  const int years = static_cast<int>(values.size() / 12);
  for (double level : {-1.0, -1.5, -2.0}) {
    Series line;
    line.name = level == -1.0 ? "−1, −1,5, −2: умеренная, сильная, экстремальная засуха" : "";
    line.colour = {120, 120, 120};
    line.dashed = true;
    line.x = {static_cast<double>(report.firstYear), static_cast<double>(report.firstYear + years)};
    line.y = {level, level};
    panel.series.push_back(std::move(line));
  }
  panel.zeroLine = 0;
  if (years > 0) {
    panel.x.min = report.firstYear;
    panel.x.max = report.firstYear + years;
    panel.x.ticks = wholeTicks(report.firstYear, report.firstYear + years - 1, 12);
  }
  fitNumberAxis(panel.y, low, high, 8);
  if (empty) panel.note = "Нет значений: месяцы неполные или данных базового периода мало";
  return panel;
}

}  // namespace

Figure droughtFigure(const analysis::DroughtReport& report, std::size_t scale) {
  const int months = report.scales[scale];
  Figure figure;
  figure.name = "drought_" + std::to_string(months);
  figure.title = "Индексы засухи SPI и SPEI за " + std::to_string(months) + " мес.";
  figure.subtitle = std::string("Испаряемость по ") +
                    (report.petMethod == analysis::PetMethod::Thornthwaite ? "Торнтвейту" : "Харгривсу");
  figure.width = 1000;
  figure.height = 700;
  figure.panels.push_back(indexPanel(report, report.spi[scale], "SPI"));
  figure.panels.push_back(indexPanel(report, report.spei[scale], "SPEI"));
  return figure;
}

}  // namespace meteotab::plots
