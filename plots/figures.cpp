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
using analysis::kNa;

constexpr Colour kTnColour{31, 119, 180};
constexpr Colour kTgColour{60, 60, 60};
constexpr Colour kTxColour{214, 39, 40};
constexpr Colour kPrColour{31, 119, 180};
constexpr std::array<Colour, 4> kVariableColour = {kTnColour, kTgColour, kTxColour, kPrColour};

constexpr const char* kNoDataNote = "Нет данных за выбранный период";
constexpr const char* kNoValidDate = "Нет ни одной верной даты";

std::string dateText(CivilDate date) {
  return std::to_string(date.day) + ' ' + monthAbbreviation(date.month) + ' ' + std::to_string(date.year);
}

Colour mix(Colour a, Colour b, double t) {
  auto channel = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// The low and high of the finite values of a series; NaN when it has none.
void extend(const Series& series, double& low, double& high) {
  for (double y : series.y) {
    if (!std::isfinite(y)) continue;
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
  // Without a valid date the period is made up by the caller: not shown.
  figure.subtitle = series.tooLong() ? "Ряд слишком длинный для анализа: " + std::to_string(series.spanDays) + " дней"
                    : series.empty()  ? std::string(kNoValidDate)
                                      : dateText(from) + " — " + dateText(to);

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
    panel->time = TimeAxis::Days;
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

namespace meteotab::plots {
namespace {

constexpr int kCheckCount = static_cast<int>(analysis::QcCheck::Outlier) + 1;
constexpr std::array<Colour, kCheckCount> kCheckColour = {
    Colour{120, 120, 120}, Colour{170, 120, 60}, Colour{60, 60, 60}, Colour{90, 90, 90},   Colour{150, 150, 150}, Colour{148, 103, 189},
    Colour{227, 119, 194}, Colour{140, 86, 75},  Colour{23, 190, 207},  Colour{188, 189, 34},
    Colour{255, 127, 14},  Colour{44, 160, 44},  Colour{214, 39, 40}};

}  // namespace

std::string qcCheckTitle(analysis::QcCheck check) {
  static constexpr std::array<const char*, kCheckCount> kTitle = {
      "неверная дата", "29 фев. невисокосного года", "дата вне диапазона", "повтор даты",    "нарушен порядок", "tx < tn", "tg вне tn…tx", "осадки < 0",
      "сильные осадки", "вне ±70 °C",     "скачок",          "постоянство", "выброс"};
  return kTitle[static_cast<std::size_t>(check)];
}

Figure qcFigure(const DailySeries& series, const analysis::QcReport& report, CivilDate from, CivilDate to) {
  Figure figure = dailyFigure(series, from, to);
  figure.name = "qc";
  figure.title = "Контроль качества";
  // The series in lighter colours, so that the rings stand out.
  for (Panel& panel : figure.panels) {
    for (Series& s : panel.series) s.colour = mix(s.colour, Colour{255, 255, 255}, 0.55);
  }
  const std::int32_t firstDay = analysis::dayNumber(from);
  const std::int32_t lastDay = analysis::dayNumber(to);
  std::array<Series, kCheckCount> temperature;
  std::array<Series, kCheckCount> precipitation;
  int shown = 0;
  for (const analysis::QcFinding& f : report.findings) {
    CivilDate date;
    if (!analysis::realDate(f.year, f.month, f.day, date)) continue;
    const std::int32_t day = analysis::dayNumber(date);
    if (day < firstDay || day > lastDay) continue;
    const auto check = static_cast<std::size_t>(f.check);
    double y = f.value;
    if (f.variable == analysis::kNoVariable) {
      y = figure.panels[0].y.min;
    } else if (f.variable == analysis::kDtr) {
      const int i = series.indexOf(date);
      y = i < 0 ? kNa : series.values[analysis::kTx][static_cast<std::size_t>(i)];
    }
    if (!std::isfinite(y)) continue;
    Series& marks = f.variable == analysis::kPr ? precipitation[check] : temperature[check];
    marks.x.push_back(day);
    marks.y.push_back(y);
    ++shown;
  }
  for (int c = 0; c < kCheckCount; ++c) {
    for (auto* marks : {&temperature[static_cast<std::size_t>(c)], &precipitation[static_cast<std::size_t>(c)]}) {
      if (marks->x.empty()) continue;
      marks->name = qcCheckTitle(static_cast<analysis::QcCheck>(c));
      marks->mark = Mark::Markers;
      marks->colour = kCheckColour[static_cast<std::size_t>(c)];
      (marks == &temperature[static_cast<std::size_t>(c)] ? figure.panels[0] : figure.panels[1])
          .series.push_back(std::move(*marks));
    }
  }
  figure.subtitle += ": " + std::to_string(shown) + " замечаний (всего " + std::to_string(report.findings.size()) + ")";
  return figure;
}

Figure normalsFigure(const analysis::NormalsReport& normals, const analysis::AnomaliesReport* anomalies, int variable,
                     int year) {
  static constexpr std::array<Colour, 3> kPeriodColour = {Colour{158, 202, 225}, Colour{49, 130, 189},
                                                          Colour{8, 48, 107}};
  const auto v = static_cast<std::size_t>(variable);
  const bool pr = variable == analysis::kPr;
  Figure figure;
  figure.name = "normals_" + std::string(analysis::kSeriesVariableName[v]);
  figure.title = "Нормы и аномалии: " + variableTitle(variable);
  figure.width = 1000;
  figure.height = 700;

  Panel top;
  top.weight = 3;
  top.y.title = (pr ? "Осадки, мм" : "Температура, °C");
  Panel bottom;
  bottom.weight = 2;
  bottom.y.title = pr ? "Осадки, % нормы" : "Аномалия, °C";
  bottom.x.title = "Месяц";
  for (Panel* panel : {&top, &bottom}) {
    panel->x.min = 0.5;
    panel->x.max = 12.5;
    for (int m = 1; m <= 12; ++m) panel->x.ticks.push_back({static_cast<double>(m), monthAbbreviation(m)});
  }

  double low = NAN, high = NAN;
  const auto periods = std::min<std::size_t>(normals.periods.size(), kPeriodColour.size());
  const double width = 0.8 / static_cast<double>(std::max<std::size_t>(periods, 1));
  std::string periodsText;
  for (std::size_t p = 0; p < periods; ++p) {
    const analysis::PeriodNormals& n = normals.periods[p];
    const std::string years = std::to_string(n.period.first) + "–" + std::to_string(n.period.last);
    Series bars;
    bars.name = "Норма " + years;
    bars.mark = Mark::Bars;
    bars.colour = kPeriodColour[p];
    bars.barWidth = width * 0.92;
    for (int m = 1; m <= 12; ++m) {
      bars.x.push_back(m - 0.4 + width * (static_cast<double>(p) + 0.5));
      bars.y.push_back(n.normal[v][static_cast<std::size_t>(m - 1)]);
    }
    // A period the series does not cover keeps its legend entry, saying so.
    if (bars.validCount() == 0) bars.name += " (нет данных)";
    extend(bars, low, high);
    top.series.push_back(std::move(bars));
    periodsText += (periodsText.empty() ? "" : " и ") + years;
  }
  figure.subtitle = "Нормы " + periodsText;

  if (anomalies && year >= anomalies->firstYear && year <= anomalies->lastYear) {
    Series values;
    values.name = std::to_string(year) + " г.";
    values.mark = Mark::LineAndPoints;
    values.colour = {20, 20, 20};
    Series above, below;
    above.name = pr ? "выше нормы" : "теплее нормы";
    below.name = pr ? "ниже нормы" : "холоднее нормы";
    above.mark = below.mark = Mark::Bars;
    above.barWidth = below.barWidth = 0.6;
    above.colour = pr ? Colour{49, 130, 189} : Colour{214, 39, 40};
    below.colour = pr ? Colour{230, 150, 60} : Colour{31, 119, 180};
    for (int m = 1; m <= 12; ++m) {
      const analysis::Anomaly& a = anomalies->at(year, m, variable);
      values.x.push_back(m);
      values.y.push_back(a.value);
      const double reference = pr ? 100 : 0;
      const bool isAbove = !std::isnan(a.anomaly) && a.anomaly >= reference;
      above.x.push_back(m);
      above.y.push_back(isAbove ? a.anomaly : kNa);
      below.x.push_back(m);
      below.y.push_back(!std::isnan(a.anomaly) && !isAbove ? a.anomaly : kNa);
    }
    extend(values, low, high);
    top.series.push_back(std::move(values));
    double aLow = pr ? 0 : NAN, aHigh = pr ? 100 : NAN;
    extend(above, aLow, aHigh);
    extend(below, aLow, aHigh);
    if (!pr) {
      aLow = std::isnan(aLow) ? -1 : std::min(aLow, 0.0);
      aHigh = std::isnan(aHigh) ? 1 : std::max(aHigh, 0.0);
    }
    fitNumberAxis(bottom.y, aLow, aHigh, 6);
    bottom.zeroLine = pr ? 100 : 0;
    if (above.validCount() + below.validCount() == 0) bottom.note = "Нет аномалий за " + std::to_string(year) + " г.";
    bottom.series.push_back(std::move(above));
    bottom.series.push_back(std::move(below));
    const analysis::YearPeriod base = anomalies->base.period;
    figure.subtitle += "; " + std::to_string(year) + " г. и его аномалии относительно " + std::to_string(base.first) +
                       "–" + std::to_string(base.last);
  } else {
    fitNumberAxis(bottom.y, -1, 1, 6);
    bottom.note = "Нет аномалий: базовый период вне ряда";
  }
  if (pr) {
    fitNumberAxis(top.y, 0, std::isnan(high) ? 1 : high, 6);
  } else {
    fitNumberAxis(top.y, std::isnan(low) ? -1 : std::min(low, 0.0), std::isnan(high) ? 1 : std::max(high, 0.0), 8);
    top.zeroLine = 0;
  }
  if (std::isnan(low)) top.note = "Нет норм: мало лет с полными месяцами";
  figure.panels = {std::move(top), std::move(bottom)};
  return figure;
}

}  // namespace meteotab::plots

namespace meteotab::plots {
namespace {

}  // namespace

std::string indexTitle(int index, double rnnmm) {
  static constexpr std::array<const char*, analysis::kAnnualIndexCount> kTitle = {
      "Морозные дни (tn < 0 °C)",
      "Летние дни (tx > 25 °C)",
      "Дни без оттепели (tx < 0 °C)",
      "Тропические ночи (tn > 20 °C)",
      "Вегетационный период",
      "Наибольшая максимальная температура",
      "Наибольшая минимальная температура",
      "Наименьшая максимальная температура",
      "Наименьшая минимальная температура",
      "Холодные ночи (tn ниже 10-го процентиля)",
      "Холодные дни (tx ниже 10-го процентиля)",
      "Тёплые ночи (tn выше 90-го процентиля)",
      "Тёплые дни (tx выше 90-го процентиля)",
      "Тёплые периоды (дни в волнах тепла)",
      "Холодные периоды (дни в волнах холода)",
      "Суточная амплитуда температуры",
      "Наибольшие суточные осадки",
      "Наибольшие осадки за 5 дней",
      "Интенсивность осадков",
      "Дни с осадками ≥ 10 мм",
      "Дни с осадками ≥ 20 мм",
      "",
      "Наибольший сухой период (осадки < 1 мм)",
      "Наибольший влажный период (осадки ≥ 1 мм)",
      "Осадки очень влажных дней (выше 95-го процентиля)",
      "Осадки крайне влажных дней (выше 99-го процентиля)",
      "Годовая сумма осадков (дни ≥ 1 мм)"};
  if (index == analysis::kRnnmm) return "Дни с осадками ≥ " + numberText(rnnmm, rnnmm == std::floor(rnnmm) ? 0 : 1) + " мм";
  return kTitle[static_cast<std::size_t>(index)];
}

std::string indexUnit(int index) {
  switch (index) {
    case analysis::kTxx: case analysis::kTnx: case analysis::kTxn: case analysis::kTnn: case analysis::kDtrIndex:
      return "°C";
    case analysis::kTn10p: case analysis::kTx10p: case analysis::kTn90p: case analysis::kTx90p:
      return "% дней";
    case analysis::kRx1day: case analysis::kRx5day: case analysis::kR95ptot: case analysis::kR99ptot:
    case analysis::kPrcptot:
      return "мм";
    case analysis::kSdii:
      return "мм/день";
    default:
      return "дни";
  }
}

namespace {

// One value a year as points joined by a line, with the Sen's slope line of
// `trend` and its figures in the subtitle.
Figure annualFigure(std::string name, std::string title, const std::string& unit, const std::string& yTitle,
                    int firstYear, const std::vector<double>& annual, const analysis::Trend& trend) {
  Figure figure;
  figure.name = std::move(name);
  figure.title = std::move(title);
  figure.width = 1000;
  figure.height = 560;
  const int years = static_cast<int>(annual.size());

  Panel panel;
  panel.y.title = yTitle;
  panel.x.title = "Год";
  panel.time = TimeAxis::Years;
  Series values;
  values.name = "Значение за год";
  values.mark = Mark::LineAndPoints;
  values.colour = {31, 119, 180};
  std::vector<double> validYears;
  for (int k = 0; k < years; ++k) {
    const double y = annual[static_cast<std::size_t>(k)];
    values.x.push_back(firstYear + k);
    values.y.push_back(y);
    if (!std::isnan(y)) {
      validYears.push_back(firstYear + k);
    }
  }
  double low = NAN, high = NAN;
  extend(values, low, high);
  panel.series.push_back(std::move(values));

  if (!std::isnan(trend.senSlope) && !validYears.empty()) {
    Series line;
    line.name = "Наклон Сена";
    line.colour = {214, 39, 40};
    for (int year : {trend.firstYear, trend.lastYear}) {
      line.x.push_back(year);
      line.y.push_back(trend.intercept + trend.senSlope * year);
    }
    extend(line, low, high);
    panel.series.push_back(std::move(line));
    const auto perDecade = [&](double slope) { return numberText(slope * 10, 2); };
    figure.subtitle = "Наклон Сена " + std::string(trend.senSlope > 0 ? "+" : "") + perDecade(trend.senSlope) + " " +
                      unit + " за 10 лет (95 %: " + perDecade(trend.senLower) + "…" + perDecade(trend.senUpper) +
                      "), p Манна–Кендалла = " + numberText(trend.mkP, 3) + "; " + std::to_string(trend.firstYear) +
                      "–" + std::to_string(trend.lastYear) + ", " + std::to_string(trend.n) + " лет";
  } else {
    figure.subtitle = "Тренд не оценивается: нужно не меньше 10 лет с данными и 70 % лет периода (" +
                      std::to_string(trend.n) + " лет)";
  }
  if (years > 0) {
    panel.x.min = firstYear - 0.5;
    panel.x.max = firstYear + years - 1 + 0.5;
    panel.x.ticks = wholeTicks(firstYear, firstYear + years - 1, 12);
  }
  fitNumberAxis(panel.y, low, high, 7);
  if (validYears.empty()) panel.note = "Нет значений: годы неполные или данных мало";
  figure.panels.push_back(std::move(panel));
  return figure;
}

}  // namespace

Figure indexFigure(const analysis::Indices& indices, int index, const analysis::Trend& trend, double rnnmm,
                   const std::string& naNote) {
  const auto i = static_cast<std::size_t>(index);
  const std::string unit = indexUnit(index);
  Figure figure = annualFigure("indices_" + std::string(analysis::kAnnualIndexName[i]),
                      indexTitle(index, rnnmm) + " (" + std::string(analysis::kAnnualIndexName[i]) + ")", unit,
                      (index == analysis::kGsl ? "Длительность, " : "Значение, ") + unit,
                      indices.years() > 0 ? indices.firstYear : 0,
                      indices.years() > 0 ? indices.annual[i] : std::vector<double>{}, trend);
  Panel& panel = figure.panels.front();
  if (!naNote.empty() && !panel.note.empty()) panel.note = naNote;
  return figure;
}

std::string sectorIndexTitle(int index, const analysis::SectorOptions& options) {
  const auto n = [](double v) { return numberText(v, v == std::floor(v) ? 0 : 1); };
  switch (index) {
    case analysis::kTnlt2: return "Дни с tn < 2 °C";
    case analysis::kTnltm2: return "Дни с tn < −2 °C";
    case analysis::kTnltm20: return "Дни с tn < −20 °C";
    case analysis::kTmge5: return "Дни с tm ≥ 5 °C";
    case analysis::kTmlt5: return "Дни с tm < 5 °C";
    case analysis::kTmge10: return "Дни с tm ≥ 10 °C";
    case analysis::kTmlt10: return "Дни с tm < 10 °C";
    case analysis::kTxge30: return "Дни с tx ≥ 30 °C";
    case analysis::kTxge35: return "Дни с tx ≥ 35 °C";
    case analysis::kTxgt50p: return "Дни с tx выше медианы";
    case analysis::kTmm: return "Средняя температура";
    case analysis::kTxm: return "Средняя максимальная температура";
    case analysis::kTnm: return "Средняя минимальная температура";
    case analysis::kHddheatn: return "Градусо-дни отопления (ниже " + n(options.hddBase) + " °C)";
    case analysis::kCddcoldn: return "Градусо-дни охлаждения (выше " + n(options.cddBase) + " °C)";
    case analysis::kGddgrown: return "Сумма температур выше " + n(options.gddBase) + " °C";
    case analysis::kRxdday: return "Наибольшие осадки за " + std::to_string(options.rxddayDays) + " дн.";
    case analysis::kWsdid: return "Дни в тёплых периодах от " + std::to_string(options.spellDays) + " дн.";
    case analysis::kCsdid: return "Дни в холодных периодах от " + std::to_string(options.spellDays) + " дн.";
    case analysis::kTxdtnd: return "Жаркие дни и ночи подряд (от " + std::to_string(options.dualDays) + " дн.)";
    case analysis::kTxbdtnbd: return "Холодные дни и ночи подряд (от " + std::to_string(options.dualDays) + " дн.)";
    default: return "";
  }
}

std::string sectorIndexUnit(int index) {
  switch (index) {
    case analysis::kTxgt50p: return "% дней";
    case analysis::kTmm: case analysis::kTxm: case analysis::kTnm: return "°C";
    case analysis::kHddheatn: case analysis::kCddcoldn: case analysis::kGddgrown: return "°C·дни";
    case analysis::kRxdday: return "мм";
    case analysis::kTxdtnd: case analysis::kTxbdtnbd: return "случаи";
    default: return "дни";
  }
}

Figure sectorIndexFigure(const analysis::SectorIndices& indices, int index, const analysis::Trend& trend,
                         const analysis::SectorOptions& options) {
  const auto i = static_cast<std::size_t>(index);
  const std::string unit = sectorIndexUnit(index);
  return annualFigure("sector_" + std::string(analysis::kSectorAnnualName[i]),
                      sectorIndexTitle(index, options) + " (" + std::string(analysis::kSectorAnnualName[i]) + ")",
                      unit, "Значение, " + unit, indices.years() > 0 ? indices.firstYear : 0,
                      indices.years() > 0 ? indices.annual[i] : std::vector<double>{}, trend);
}

Figure heatwaveFigure(const analysis::Heatwaves& heatwaves, int definition) {
  static constexpr std::array<const char*, analysis::kHeatwaveDefinitionCount> kTitle = {
      "Волны тепла по tx выше 90-го процентиля", "Волны тепла по tn выше 90-го процентиля",
      "Волны тепла по EHF", "Волны холода по ECF"};
  const auto d = static_cast<std::size_t>(definition);
  const bool factor = definition == analysis::kHwEhf || definition == analysis::kHwEcf;
  const std::string magnitude = factor ? "°C²" : "°C";
  const std::array<std::string, analysis::kHeatwaveAspectCount> aspect = {
      "Средняя сила (hwm), " + magnitude, "Пик (hwa), " + magnitude, "Число волн (hwn)",
      "Наибольшая длина (hwd), дни", "Дни в волнах (hwf)"};
  Figure figure;
  figure.name = "heatwaves_" + std::string(analysis::kHeatwaveDefinitionName[d]);
  figure.title = std::string(kTitle[d]) + " (" + std::string(analysis::kHeatwaveDefinitionName[d]) + ")";
  figure.subtitle = definition == analysis::kHwTx90 || definition == analysis::kHwTn90
                        ? "Волны от 3 дней в расширенное лето; 29 февраля не учитывается"
                        : "Волны от 3 дней за весь год; 29 февраля не учитывается";
  figure.width = 1000;
  figure.height = 900;
  const int years = heatwaves.years();
  for (std::size_t a = 0; a < analysis::kHeatwaveAspectCount; ++a) {
    Panel panel;
    panel.y.title = aspect[a];
    if (a + 1 == analysis::kHeatwaveAspectCount) panel.x.title = "Год";
    Series values;
    values.mark = Mark::LineAndPoints;
    values.colour = {31, 119, 180};
    for (int k = 0; k < years; ++k) {
      values.x.push_back(heatwaves.firstYear + k);
      values.y.push_back(heatwaves.values[d][a][static_cast<std::size_t>(k)]);
    }
    double low = NAN, high = NAN;
    extend(values, low, high);
    if (values.validCount() == 0) panel.note = "Нет значений";
    panel.series.push_back(std::move(values));
    if (years > 0) {
      panel.x.min = heatwaves.firstYear - 0.5;
      panel.x.max = heatwaves.lastYear + 0.5;
      panel.x.ticks = wholeTicks(heatwaves.firstYear, heatwaves.lastYear, 12);
    }
    fitNumberAxis(panel.y, low, high, 4);
    figure.panels.push_back(std::move(panel));
  }
  return figure;
}

}  // namespace meteotab::plots
