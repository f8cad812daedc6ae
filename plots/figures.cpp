// SPDX-License-Identifier: GPL-3.0-or-later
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

// Above this many days a daily plot shows monthly means: decades of days
// make a solid band in which the mean is lost.
constexpr std::int32_t kDailyDetailDays = 3653;
// A month's mean needs its days within the period to miss fewer than this.
constexpr int kMonthlyMeanMissing = 11;

// Builds the day, the month's abbreviation in the chosen language and the year, joined by spaces;
// the subtitles of the daily and missing-day figures use it for both ends of a span.
std::string dateText(CivilDate date, Language language) {
  return std::to_string(date.day) + ' ' + monthAbbreviation(date.month, language) + ' ' + std::to_string(date.year);
}

// Blends each channel separately from `a` at t = 0 to `b` at t = 1 and rounds to the nearest
// integer. The difference `to - from` is taken in int, so a falling channel such as 214 to 31 does
// not wrap. Example at t = 0.55 toward white: a red of (214, 39, 40) becomes (237, 158, 158).
Colour mix(Colour a, Colour b, double t) {
  auto channel = [t](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// The low and high of the finite values of a series; NaN when it has none.
void extend(const Series& series, double& low, double& high) {
  // Widens the `low` and `high` already passed in rather than resetting them, so one pair can
  // gather the range of several series in turn. Both start as NaN and stay NaN if no finite value
  // is seen.
  for (double y : series.y) {
    if (!std::isfinite(y)) continue;
    // Testing isnan first makes the first finite value seed the bound; a plain `y < low` is always
    // false against NaN.
    if (std::isnan(low) || y < low) low = y;
    if (std::isnan(high) || y > high) high = y;
  }
}

}  // namespace

// Counts every value that is not NaN, infinities included. Callers use it to decide whether a
// series has anything to draw.
int Series::validCount() const {
  return static_cast<int>(std::count_if(y.begin(), y.end(), [](double v) { return !std::isnan(v); }));
}

// `variable` indexes the four-entry tables directly, so it must be 0 to 3, in the same order as
// kVariableColour.
std::string variableTitle(int variable, Language language) {
  static constexpr std::array<const char*, 4> kRussian = {"Минимальная температура", "Средняя температура",
                                                          "Максимальная температура", "Осадки"};
  static constexpr std::array<const char*, 4> kEnglish = {"Minimum temperature", "Mean temperature",
                                                          "Maximum temperature", "Precipitation"};
  return (language == Language::English ? kEnglish : kRussian)[static_cast<std::size_t>(variable)];
}

std::string variableUnit(int variable, Language language) {
  // Every variable other than precipitation is a temperature, so only kPr gets millimetres.
  return variable == kPr ? pick(language, "мм", "mm") : "°C";
}

namespace {

// The monthly means of the days from `begin` to `end` (day numbers inside
// the series) at the middle of each month, and the daily extremes of the
// month as a band: the lowest tn to the highest tx for the temperatures, 0 to
// the highest daily total for precipitation.
void monthlyDaily(const DailySeries& series, std::int32_t begin, std::int32_t end, Panel& temperature,
                  Panel& precipitation, Language language) {
  // The temperature band runs from each month's lowest tn (`low`) up to its highest tx (`y`). The
  // precipitation band runs from 0 up to the wettest day.
  Series band;
  band.name = pick(language, "Суточные экстремумы", "Daily extremes");
  band.mark = Mark::Band;
  band.colour = {225, 215, 215};
  Series prBand;
  prBand.name = pick(language, "Наибольшие суточные", "Wettest day");
  prBand.mark = Mark::Band;
  prBand.colour = {205, 222, 238};
  std::array<Series, kVariableCount> means;
  for (int v = 0; v < kVariableCount; ++v) {
    Series& s = means[static_cast<std::size_t>(v)];
    // The title says that these are monthly means; the legend stays as short
    // as the daily plot's.
    s.name = variableTitle(v, language);
    s.mark = v == kPr ? Mark::Bars : Mark::Line;
    s.colour = kVariableColour[static_cast<std::size_t>(v)];
  }
  // Walks the period one calendar month at a time. The first and last months are clipped to
  // `begin` and `end`, so a month cut by the period has a shorter `covered`.
  for (std::int32_t monthStart = begin; monthStart <= end;) {
    const CivilDate date = analysis::civilDate(monthStart);
    // The month's last day number comes from the month's real length, so February of a leap year
    // ends on the 29th.
    const std::int32_t monthEnd =
        std::min(end, analysis::dayNumber({date.year, date.month, analysis::daysInMonth(date.year, date.month)}));
    const int covered = monthEnd - monthStart + 1;
    // Each monthly point sits halfway through the covered days. A full 31-day month starting on
    // day d is placed at d + 15.
    const double middle = (monthStart + monthEnd) / 2.0;
    // All three extremes start as NaN and stay NaN for a month with no valid value. The band then
    // gets a NaN point there rather than a zero.
    double lowest = NAN, highest = NAN, wettest = NAN;
    for (int v = 0; v < kVariableCount; ++v) {
      const std::vector<double>& values = series.values[static_cast<std::size_t>(v)];
      double sum = 0;
      int valid = 0;
      // Indexes `values` by the offset from the series' first day. This relies on the caller
      // keeping `begin`..`end` inside the series.
      for (std::int32_t day = monthStart; day <= monthEnd; ++day) {
        const double value = values[static_cast<std::size_t>(day - series.firstDay)];
        if (std::isnan(value)) continue;
        sum += value;
        ++valid;
        // The negated comparison is true while `lowest` is still NaN, so the month's first valid
        // tn seeds it without a separate check. The tx and pr lines below work the same way.
        if (v == kTn && !(value >= lowest)) lowest = value;
        if (v == kTx && !(value <= highest)) highest = value;
        if (v == kPr && !(value <= wettest)) wettest = value;
      }
      Series& s = means[static_cast<std::size_t>(v)];
      s.x.push_back(middle);
      // A mean is kept only when fewer than kMonthlyMeanMissing covered days are missing. In a
      // full 31-day month, 21 valid days (10 missing) give a mean, while 20 valid days (11
      // missing) give kNa. A month clipped to 5 covered days with 1 valid day still gets a mean.
      s.y.push_back(valid > 0 && covered - valid < kMonthlyMeanMissing ? sum / valid : kNa);
    }
    band.x.push_back(middle);
    band.y.push_back(highest);
    band.low.push_back(lowest);
    prBand.x.push_back(middle);
    prBand.y.push_back(wettest);
    // The lower edge is NaN where the top is, so a month without precipitation leaves a gap
    // instead of a band of zero height.
    prBand.low.push_back(std::isnan(wettest) ? kNa : 0.0);
    monthStart = monthEnd + 1;
  }
  // The bands are pushed before the means, so the means are drawn after them in each panel's
  // series order.
  temperature.series.push_back(std::move(band));
  precipitation.series.push_back(std::move(prBand));
  for (int v = 0; v < kVariableCount; ++v) {
    Series& s = means[static_cast<std::size_t>(v)];
    // A month a bar, nearly as wide as the month.
    s.barWidth = 26;
    (v == kPr ? precipitation : temperature).series.push_back(std::move(s));
  }
}

}  // namespace

Figure dailyFigure(const DailySeries& series, CivilDate from, CivilDate to, Language language) {
  Figure figure;
  figure.name = "daily";
  const std::int32_t firstDay = analysis::dayNumber(from);
  const std::int32_t lastDay = analysis::dayNumber(to);
  // The count includes both ends. A period of 3654 days or more switches to monthly means.
  const bool monthly = lastDay - firstDay + 1 > kDailyDetailDays;
  figure.title = monthly ? pick(language, "Среднемесячные значения и суточные экстремумы",
                                "Monthly means and daily extremes")
                         : pick(language, "Суточные значения", "Daily values");
  // Without a valid date the period is made up by the caller: not shown.
  figure.subtitle = series.tooLong() ? pick(language, "Ряд слишком длинный для анализа: ",
                                            "The series is too long to analyse: ") +
                                           std::to_string(series.spanDays) + pick(language, " дней", " days")
                    : series.empty() ? std::string(pick(language, "Нет ни одной верной даты", "No valid date"))
                                     : dateText(from, language) + " — " + dateText(to, language);
  // The note on the missing-day rule is added only when monthly means are actually computed. The
  // literal 11 has to match kMonthlyMeanMissing.
  if (monthly && !series.empty() && !series.tooLong())
    figure.subtitle += pick(language, "; средние месяцев с менее чем 11 пропущенными днями",
                            "; means of months with fewer than 11 days missing");

  // The days of the period that the series holds.
  const std::int32_t seriesLast = series.firstDay + series.dayCount() - 1;
  // `begin`..`end` is the overlap of the requested period with the series. When they do not
  // overlap, begin > end, and both the monthly and the daily branch skip their data.
  const std::int32_t begin = std::max(firstDay, series.firstDay);
  const std::int32_t end = std::min(lastDay, seriesLast);

  Panel temperature;
  temperature.y.title = pick(language, "Температура, °C", "Temperature, °C");
  temperature.weight = 2;
  Panel precipitation;
  precipitation.y.title = pick(language, "Осадки, мм", "Precipitation, mm");
  // These four bounds collect the data range of each panel across all series pushed below.
  double tLow = NAN, tHigh = NAN, prHigh = NAN, prLow = NAN;
  if (monthly) precipitation.y.title = pick(language, "Осадки, мм/сут", "Precipitation, mm/day");
  if (monthly && !series.empty() && begin <= end) {
    monthlyDaily(series, begin, end, temperature, precipitation, language);
    for (const Series& s : temperature.series) {
      extend(s, tLow, tHigh);
      // extend reads only `y`, so a band's lower edge is copied into a throwaway series. Without
      // it, the lowest tn of the band could fall below the axis.
      if (s.mark == Mark::Band) {
        Series lower;
        lower.y = s.low;
        extend(lower, tLow, tHigh);
      }
    }
    // Precipitation's low is gathered but unused: the axis below always starts at 0.
    for (const Series& s : precipitation.series) extend(s, prLow, prHigh);
  }
  // The `!monthly` test skips the daily series altogether when monthly means were drawn.
  for (int v = 0; v < kVariableCount && !monthly; ++v) {
    Series s;
    s.name = v == kPr ? pick(language, "Осадки", "Precipitation") : variableTitle(v, language);
    s.mark = v == kPr ? Mark::Bars : Mark::Line;
    s.colour = kVariableColour[static_cast<std::size_t>(v)];
    if (!series.empty() && begin <= end) {
      // Copies the `count` days starting `offset` days into the stored values. The x values are
      // the day numbers `begin`, `begin`+1, and so on, so both panels share a day-number axis.
      const auto count = static_cast<std::size_t>(end - begin + 1);
      const auto offset = static_cast<std::size_t>(begin - series.firstDay);
      const std::vector<double>& values = series.values[static_cast<std::size_t>(v)];
      s.x.resize(count);
      s.y.assign(values.begin() + static_cast<std::ptrdiff_t>(offset),
                 values.begin() + static_cast<std::ptrdiff_t>(offset + count));
      for (std::size_t i = 0; i < count; ++i) s.x[i] = begin + static_cast<double>(i);
    }
    // Even with no data, each variable still gets an empty series, so every legend entry stays.
    if (v == kPr) {
      extend(s, prLow, prHigh);
      precipitation.series.push_back(std::move(s));
    } else {
      extend(s, tLow, tHigh);
      temperature.series.push_back(std::move(s));
    }
  }
  fitNumberAxis(temperature.y, tLow, tHigh, 8, language);
  // The precipitation axis always starts at 0 and reaches at least 1. A period with no
  // precipitation value gets 0 to 1.
  fitNumberAxis(precipitation.y, 0, std::isnan(prHigh) ? 1 : std::max(prHigh, 1.0), 5, language);
  // A zero line is drawn only when the temperature range crosses freezing. A range of −5 to 30
  // gets one; 2 to 30 does not.
  if (!std::isnan(tLow) && tLow < 0 && tHigh > 0) temperature.zeroLine = 0;
  for (Panel* panel : {&temperature, &precipitation}) {
    // Both panels get the full requested period on the x axis, not just the overlap, so a period
    // that runs past the record shows empty space at its ends.
    fitDateAxis(panel->x, firstDay, lastDay, 10, language);
    panel->time = TimeAxis::Days;
    if (begin > end || series.empty())
      panel->note = pick(language, "Нет данных за выбранный период", "No data in the chosen period");
  }
  precipitation.x.title = pick(language, "Дата", "Date");
  // The temperature panel comes first and the precipitation panel second; qcFigure relies on this
  // order when it adds its marks to panels[0] and panels[1].
  figure.panels = {std::move(temperature), std::move(precipitation)};
  figure.width = 1100;
  figure.height = 650;
  return figure;
}

Colour missingColour(int missing) {
  // Zero missing days gets its own pale green, outside the yellow-to-dark-red scale. Negative
  // counts land there too.
  if (missing <= 0) return {232, 245, 233};
  // From pale yellow over orange and red to a dark red for a month without data.
  static constexpr std::array<Colour, 4> kStops = {
      Colour{255, 237, 160}, Colour{253, 141, 60}, Colour{215, 25, 28}, Colour{90, 0, 20}};
  // Maps 1 to 31 missing days onto 0 to 3, one unit per pair of neighbouring stops. For example, 1
  // gives 0 (pale yellow), 11 gives 1 (orange), 16 gives 1.5 (halfway from orange to red), and 31
  // gives 3.
  const double t = std::clamp((missing - 1) / 30.0, 0.0, 1.0) * 3;
  // At t = 3 the cast would give 3, which is one past the last pair. Capping the segment at 2
  // keeps `segment + 1` inside the four stops, and the fraction 1 then lands exactly on the last
  // stop.
  const auto segment = std::min(static_cast<std::size_t>(t), std::size_t{2});
  return mix(kStops[segment], kStops[segment + 1], t - static_cast<double>(segment));
}

Figure missingFigure(const Completeness& completeness, const DailySeries& series, int variable, Language language) {
  Figure figure;
  const std::string_view variableName = kVariableName[static_cast<std::size_t>(variable)];
  figure.name = "missing_" + std::string(variableName);
  figure.title = pick(language, "Пропуски: ", "Missing days: ") + variableTitle(variable, language);
  figure.width = 900;

  Panel panel;
  panel.x.title = pick(language, "Месяц", "Month");
  // The month columns are centred on 1 to 12, with half a unit of margin on each side.
  panel.x.min = 0.5;
  panel.x.max = 12.5;
  for (int m = 1; m <= 12; ++m) panel.x.ticks.push_back({static_cast<double>(m), monthAbbreviation(m, language)});
  panel.y.title = pick(language, "Год", "Year");
  panel.y.reversed = true;
  // An empty completeness or series gives a single panel with an axis of 0 to 1 and a note, and no
  // heat map or count subtitle.
  if (completeness.empty() || series.empty()) {
    panel.y.min = 0;
    panel.y.max = 1;
    panel.note = pick(language, "Нет данных", "No data");
    figure.panels.push_back(std::move(panel));
    return figure;
  }

  const int first = completeness.firstYear();
  const int last = completeness.lastYear();
  HeatMap map;
  // The cells fill row by row: one row per year from `first`, with twelve month columns. This is
  // the order the nested loops below push them in.
  map.x0 = 1;
  map.y0 = first;
  map.columns = 12;
  map.rows = last - first + 1;
  // Only the days from the first record to the last count: the completeness
  // counts the days of its whole years outside them as missing.
  const std::int32_t seriesFirst = series.firstDay;
  const std::int32_t seriesLast = series.firstDay + series.dayCount() - 1;
  long missing = 0;
  long days = 0;
  for (int year = first; year <= last; ++year) {
    for (int m = 1; m <= 12; ++m) {
      const analysis::MonthCompleteness& month = completeness.month(year, m, variable);
      const std::int32_t monthFirst = analysis::dayNumber({year, m, 1});
      const std::int32_t monthLast = monthFirst + month.days - 1;
      // `covered` is the number of the month's days that fall inside the record, and 0 when the
      // month lies wholly outside it. `monthLast` uses the completeness' own day count for the
      // month.
      const int covered = std::max(0, std::min(monthLast, seriesLast) - std::max(monthFirst, seriesFirst) + 1);
      // Removes from the month's missing count the days that lie outside the record. For example,
      // a 31-day month whose record starts on its 10th has 22 covered days; 12 missing days
      // reported for it become 12 − 9 = 3.
      const int inside = month.missing - (month.days - covered);
      // A cell value of −1 marks a month outside the record, as the legend title's blank cells
      // describe. Such months add nothing to either total.
      map.cells.push_back(covered == 0 ? -1 : inside);
      missing += covered == 0 ? 0 : inside;
      days += covered;
    }
  }
  // The palette has one colour for each count from 0 to 31, so a cell's count can be used as its
  // palette index.
  for (int count = 0; count <= 31; ++count) map.palette.push_back(missingColour(count));
  map.legendTitle = pick(language, "Пропущено дней в месяце (пусто: вне записи)",
                         "Days missing in the month (blank: outside the record)");
  for (int at : {0, 5, 10, 15, 20, 25, 31}) map.legendTicks.push_back({static_cast<double>(at), std::to_string(at)});
  panel.y.min = first - 0.5;
  panel.y.max = last + 0.5;
  // Asks for at most 16 year ticks and at least 2, so a single-year record still gets a usable
  // axis.
  panel.y.ticks = wholeTicks(first, last, std::clamp(map.rows, 2, 16));
  panel.heatMap = std::move(map);
  figure.panels.push_back(std::move(panel));

  // The percentage is taken over covered days only, matching the cell counts above.
  const std::string percent =
      numberText(100.0 * static_cast<double>(missing) / static_cast<double>(days), 1, language) + " %";
  const std::string span = dateText(series.firstDate(), language) + " — " + dateText(series.lastDate(), language);
  figure.subtitle =
      language == Language::English
          ? std::string(variableName) + ": " + std::to_string(missing) + " of " + std::to_string(days) +
                " days missing (" + percent + "), " + span + "; station line: mean of tn, tg, tx, pr"
          : std::string(variableName) + ": пропущено " + std::to_string(missing) + " из " + std::to_string(days) +
                " дней (" + percent + "), " + span + "; в строке станции — среднее по tn, tg, tx, pr";
  // The height grows by 9 pixels a year from a base of 170, within 450 to 1400 pixels. For
  // example, 50 years gives 620 and 200 years hits the 1400 cap.
  figure.height = std::clamp(170 + 9 * (last - first + 1), 450, 1400);
  return figure;
}

}  // namespace meteotab::plots

namespace meteotab::plots {
namespace {

// Assumes Outlier is the last QcCheck. The colour and title tables are sized by this count and
// indexed by the check's value, so a new check needs an entry in each, in enum order.
constexpr int kCheckCount = static_cast<int>(analysis::QcCheck::Outlier) + 1;
constexpr std::array<Colour, kCheckCount> kCheckColour = {
    Colour{120, 120, 120}, Colour{170, 120, 60}, Colour{60, 60, 60}, Colour{90, 90, 90},   Colour{150, 150, 150}, Colour{148, 103, 189},
    Colour{227, 119, 194}, Colour{140, 86, 75},  Colour{23, 190, 207},  Colour{188, 189, 34},
    Colour{255, 127, 14},  Colour{44, 160, 44},  Colour{214, 39, 40}};

}  // namespace

std::string qcCheckTitle(analysis::QcCheck check, Language language) {
  static constexpr std::array<const char*, kCheckCount> kRussian = {
      "неверная дата", "29 фев. невисокосного года", "дата вне диапазона", "повтор даты",    "нарушен порядок", "tx < tn", "tg вне tn…tx", "осадки < 0",
      "сильные осадки", "вне ±70 °C",     "скачок",          "постоянство", "выброс"};
  static constexpr std::array<const char*, kCheckCount> kEnglish = {
      "invalid date", "29 Feb of a common year", "date out of range", "repeated date", "out of order", "tx < tn", "tg outside tn…tx",
      "precipitation < 0", "heavy precipitation", "beyond ±70 °C", "jump", "flat run", "outlier"};
  // `check` is cast straight to an index, so its entries must follow the QcCheck order used by
  // kCheckColour.
  return (language == Language::English ? kEnglish : kRussian)[static_cast<std::size_t>(check)];
}

Figure qcFigure(const DailySeries& series, const analysis::QcReport& report, CivilDate from, CivilDate to,
                Language language) {
  // Starts from the full daily figure, so the period, axes, monthly switch and panel notes are the
  // same as in the daily plot. Only the name, title and subtitle tail change.
  Figure figure = dailyFigure(series, from, to, language);
  figure.name = "qc";
  figure.title = pick(language, "Контроль качества", "Quality control");
  // The series in lighter colours, so that the rings stand out.
  for (Panel& panel : figure.panels) {
    // Mixing 55 % of the way toward white fades the data series; the marks added below keep their
    // full colours.
    for (Series& s : panel.series) s.colour = mix(s.colour, Colour{255, 255, 255}, 0.55);
  }
  const std::int32_t firstDay = analysis::dayNumber(from);
  const std::int32_t lastDay = analysis::dayNumber(to);
  std::array<Series, kCheckCount> temperature;
  std::array<Series, kCheckCount> precipitation;
  int shown = 0;
  for (const analysis::QcFinding& f : report.findings) {
    CivilDate date;
    // Findings whose year, month and day do not form a real date cannot be placed on the day axis
    // and are left out. So are those outside the requested period.
    if (!analysis::realDate(f.year, f.month, f.day, date)) continue;
    const std::int32_t day = analysis::dayNumber(date);
    if (day < firstDay || day > lastDay) continue;
    const auto check = static_cast<std::size_t>(f.check);
    double y = f.value;
    if (f.variable == analysis::kNoVariable) {
      // A finding tied to no variable is pinned to the bottom of the temperature axis. This reads
      // the axis minimum that dailyFigure already fitted.
      y = figure.panels[0].y.min;
    } else if (f.variable == analysis::kDtr) {
      // A finding on the daily range is drawn at that day's tx. If the date is not in the series,
      // the value is kNa and the finding is skipped at the finite check below.
      const int i = series.indexOf(date);
      y = i < 0 ? kNa : series.values[kTx][static_cast<std::size_t>(i)];
    }
    if (!std::isfinite(y)) continue;
    // Precipitation findings go to the precipitation panel; all other findings, including those
    // without a variable, go to the temperature panel. They are grouped by check so that each
    // check becomes one legend entry.
    Series& marks = f.variable == kPr ? precipitation[check] : temperature[check];
    marks.x.push_back(day);
    marks.y.push_back(y);
    ++shown;
  }
  for (int c = 0; c < kCheckCount; ++c) {
    for (auto* marks : {&temperature[static_cast<std::size_t>(c)], &precipitation[static_cast<std::size_t>(c)]}) {
      // Checks with no shown finding add no series, so the legend lists only checks that appear.
      if (marks->x.empty()) continue;
      marks->name = qcCheckTitle(static_cast<analysis::QcCheck>(c), language);
      marks->mark = Mark::Markers;
      marks->colour = kCheckColour[static_cast<std::size_t>(c)];
      (marks == &temperature[static_cast<std::size_t>(c)] ? figure.panels[0] : figure.panels[1])
          .series.push_back(std::move(*marks));
    }
  }
  // Appends to the subtitle dailyFigure built, giving the findings drawn against the report's
  // total. The gap between the two is the findings dropped for a bad date, a date outside the
  // period or a non-finite value.
  figure.subtitle += ": " + std::to_string(shown) + pick(language, " замечаний (всего ", " findings (of ") +
                     std::to_string(report.findings.size()) + ")";
  return figure;
}

Figure normalsFigure(const analysis::NormalsReport& normals, const analysis::AnomaliesReport* anomalies, int variable,
                     int year, Language language) {
  static constexpr std::array<Colour, 3> kPeriodColour = {Colour{158, 202, 225}, Colour{49, 130, 189},
                                                          Colour{8, 48, 107}};
  const auto v = static_cast<std::size_t>(variable);
  const bool pr = variable == kPr;
  Figure figure;
  figure.name = "normals_" + std::string(kVariableName[v]);
  figure.title = pick(language, "Нормы и аномалии: ", "Normals and anomalies: ") + variableTitle(variable, language);
  figure.width = 1000;
  figure.height = 700;

  Panel top;
  top.weight = 3;
  top.y.title = pr ? pick(language, "Осадки, мм", "Precipitation, mm") : pick(language, "Температура, °C", "Temperature, °C");
  Panel bottom;
  bottom.weight = 2;
  bottom.y.title = pr ? pick(language, "Осадки, % нормы", "Precipitation, % of normal")
                      : pick(language, "Аномалия, °C", "Anomaly, °C");
  bottom.x.title = pick(language, "Месяц", "Month");
  for (Panel* panel : {&top, &bottom}) {
    panel->x.min = 0.5;
    panel->x.max = 12.5;
    for (int m = 1; m <= 12; ++m)
      panel->x.ticks.push_back({static_cast<double>(m), monthAbbreviation(m, language)});
  }

  double low = NAN, high = NAN;
  // At most three normal periods are drawn, one for each colour; any further periods in the report
  // are ignored.
  const auto periods = std::min<std::size_t>(normals.periods.size(), kPeriodColour.size());
  // The 0.8 of each month's slot is split evenly between the periods. The max guards the division
  // when there are none.
  const double width = 0.8 / static_cast<double>(std::max<std::size_t>(periods, 1));
  std::string periodsText;
  for (std::size_t p = 0; p < periods; ++p) {
    const analysis::PeriodNormals& n = normals.periods[p];
    const std::string years = std::to_string(n.period.first) + "–" + std::to_string(n.period.last);
    Series bars;
    bars.name = pick(language, "Норма ", "Normal ") + years;
    bars.mark = Mark::Bars;
    bars.colour = kPeriodColour[p];
    bars.barWidth = width * 0.92;
    for (int m = 1; m <= 12; ++m) {
      // Places period p's bar inside the group from m − 0.4 to m + 0.4. With two periods, width is
      // 0.4, the bars are centred at m − 0.2 and m + 0.2, and each is 0.368 wide.
      bars.x.push_back(m - 0.4 + width * (static_cast<double>(p) + 0.5));
      bars.y.push_back(n.normal[v][static_cast<std::size_t>(m - 1)]);
    }
    // A period the series does not cover keeps its legend entry, saying so;
    // the painter draws the swatch of a series without a value hollow.
    if (bars.validCount() == 0) bars.name += pick(language, " (нет данных)", " (no data)");
    // The normals feed `low` and `high`, which later set the top axis and decide its "no normals"
    // note.
    extend(bars, low, high);
    top.series.push_back(std::move(bars));
    periodsText += (periodsText.empty() ? "" : pick(language, " и ", " and ")) + years;
  }
  figure.subtitle = pick(language, "Нормы ", "Normals ") + periodsText;

  // Anomalies are drawn only when a report is given and `year` lies within its years; otherwise
  // the bottom panel gets a fixed −1 to 1 axis and a note.
  if (anomalies && year >= anomalies->firstYear && year <= anomalies->lastYear) {
    Series values;
    values.name = std::to_string(year) + pick(language, " г.", "");
    values.mark = Mark::LineAndPoints;
    values.colour = {20, 20, 20};
    Series above, below;
    above.name = pr ? pick(language, "выше нормы", "above normal") : pick(language, "теплее нормы", "warmer than normal");
    below.name = pr ? pick(language, "ниже нормы", "below normal") : pick(language, "холоднее нормы", "colder than normal");
    above.mark = below.mark = Mark::Bars;
    above.barWidth = below.barWidth = 0.6;
    above.colour = pr ? Colour{49, 130, 189} : Colour{214, 39, 40};
    below.colour = pr ? Colour{230, 150, 60} : Colour{31, 119, 180};
    for (int m = 1; m <= 12; ++m) {
      const analysis::Anomaly& a = anomalies->at(year, m, variable);
      values.x.push_back(m);
      values.y.push_back(a.value);
      // Precipitation anomalies are percentages of normal, so 100 divides above from below;
      // temperature anomalies divide at 0. A value exactly at the reference counts as above.
      const double reference = pr ? 100 : 0;
      const bool isAbove = !std::isnan(a.anomaly) && a.anomaly >= reference;
      above.x.push_back(m);
      // Each month has a value in at most one of the two series and kNa in the other, so the two
      // bar colours never overlap.
      above.y.push_back(isAbove ? a.anomaly : kNa);
      below.x.push_back(m);
      below.y.push_back(!std::isnan(a.anomaly) && !isAbove ? a.anomaly : kNa);
    }
    // The year's own values widen the same range as the normals, so both fit on the top axis.
    extend(values, low, high);
    top.series.push_back(std::move(values));
    // For precipitation the axis is seeded with 0 to 100, so the zero and the 100 % line are
    // always in view. Temperature starts from NaN and is widened to include 0 afterwards, or set
    // to −1 to 1 when there is no anomaly.
    double aLow = pr ? 0 : NAN, aHigh = pr ? 100 : NAN;
    extend(above, aLow, aHigh);
    extend(below, aLow, aHigh);
    if (!pr) {
      aLow = std::isnan(aLow) ? -1 : std::min(aLow, 0.0);
      aHigh = std::isnan(aHigh) ? 1 : std::max(aHigh, 0.0);
    }
    fitNumberAxis(bottom.y, aLow, aHigh, 6, language);
    bottom.zeroLine = pr ? 100 : 0;
    if (above.validCount() + below.validCount() == 0)
      bottom.note = pick(language, "Нет аномалий за ", "No anomalies in ") + std::to_string(year) + pick(language, " г.", "");
    bottom.series.push_back(std::move(above));
    bottom.series.push_back(std::move(below));
    const analysis::YearPeriod base = anomalies->base.period;
    figure.subtitle += "; " + std::to_string(year) +
                       pick(language, " г. и его аномалии относительно ", " and its anomalies against ") +
                       std::to_string(base.first) + "–" + std::to_string(base.last);
  } else {
    fitNumberAxis(bottom.y, -1, 1, 6, language);
    bottom.note = pick(language, "Нет аномалий: базовый период вне ряда",
                       "No anomalies: the base period lies outside the series");
  }
  if (pr) {
    // The precipitation axis runs from 0, reaching at least 1 when nothing was gathered.
    fitNumberAxis(top.y, 0, std::isnan(high) ? 1 : high, 6, language);
  } else {
    // The temperature axis always includes 0, so the zero line drawn next stays inside the panel.
    fitNumberAxis(top.y, std::isnan(low) ? -1 : std::min(low, 0.0), std::isnan(high) ? 1 : std::max(high, 0.0), 8,
                  language);
    top.zeroLine = 0;
  }
  // `low` stays NaN only when neither a normal nor a value of the shown year was finite.
  if (std::isnan(low))
    top.note = pick(language, "Нет норм: мало лет с полными месяцами", "No normals: too few years with complete months");
  figure.panels = {std::move(top), std::move(bottom)};
  return figure;
}

}  // namespace meteotab::plots

namespace meteotab::plots {
namespace {

}  // namespace

std::string indexTitle(int index, double rnnmm, Language language) {
  static constexpr std::array<const char*, analysis::kAnnualIndexCount> kEnglish = {
      "Frost days (tn < 0 °C)",
      "Summer days (tx > 25 °C)",
      "Ice days (tx < 0 °C)",
      "Tropical nights (tn > 20 °C)",
      "Growing season length",
      "Highest maximum temperature",
      "Highest minimum temperature",
      "Lowest maximum temperature",
      "Lowest minimum temperature",
      "Cool nights (tn below the 10th percentile)",
      "Cool days (tx below the 10th percentile)",
      "Warm nights (tn above the 90th percentile)",
      "Warm days (tx above the 90th percentile)",
      "Warm spell duration",
      "Cold spell duration",
      "Daily temperature range",
      "Highest one-day precipitation",
      "Highest five-day precipitation",
      "Simple daily intensity",
      "Days with precipitation ≥ 10 mm",
      "Days with precipitation ≥ 20 mm",
      "",
      "Longest dry spell (precipitation < 1 mm)",
      "Longest wet spell (precipitation ≥ 1 mm)",
      "Precipitation of very wet days (above the 95th percentile)",
      "Precipitation of extremely wet days (above the 99th percentile)",
      "Annual precipitation (days ≥ 1 mm)"};
  static constexpr std::array<const char*, analysis::kAnnualIndexCount> kRussian = {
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
  // The kRnnmm threshold is set by the caller, so its title is built here and its table entries
  // are left empty. A whole threshold prints with no decimals and any other with one, so 25 gives
  // "25" and 12.5 gives "12.5".
  if (index == analysis::kRnnmm)
    return pick(language, "Дни с осадками ≥ ", "Days with precipitation ≥ ") +
           numberText(rnnmm, rnnmm == std::floor(rnnmm) ? 0 : 1, language) + pick(language, " мм", " mm");
  return (language == Language::English ? kEnglish : kRussian)[static_cast<std::size_t>(index)];
}

std::string indexUnit(int index, Language language) {
  // Any index not listed is a count of days.
  switch (index) {
    case analysis::kTxx: case analysis::kTnx: case analysis::kTxn: case analysis::kTnn: case analysis::kDtrIndex:
      return "°C";
    case analysis::kTn10p: case analysis::kTx10p: case analysis::kTn90p: case analysis::kTx90p:
      return pick(language, "% дней", "% of days");
    case analysis::kRx1day: case analysis::kRx5day: case analysis::kR95ptot: case analysis::kR99ptot:
    case analysis::kPrcptot:
      return pick(language, "мм", "mm");
    case analysis::kSdii:
      return pick(language, "мм/день", "mm/day");
    default:
      return pick(language, "дни", "days");
  }
}

namespace {

// "+0,25 дни за 10 лет (95 %: 0,10…0,41), p Манна–Кендалла = 0,012": Sen's
// slope of `trend` per decade with `unit`, its interval and the test's p.
std::string slopeText(const analysis::Trend& trend, const std::string& unit, Language language) {
  // Multiplies the per-year slope by 10 to give a figure per decade, with two decimals. A slope of
  // 0.025 a year prints as +0.25. The plus sign is added only for positive slopes, so zero gets
  // none.
  const auto perDecade = [&](double slope) { return numberText(slope * 10, 2, language); };
  return std::string(trend.senSlope > 0 ? "+" : "") + perDecade(trend.senSlope) + " " + unit +
         pick(language, " за 10 лет (95 %: ", " per decade (95 %: ") + perDecade(trend.senLower) + "…" +
         perDecade(trend.senUpper) + pick(language, "), p Манна–Кендалла = ", "), Mann–Kendall p = ") +
         numberText(trend.mkP, 3, language);
}

// The years of a running mean and the fewest of them with a value it needs.
constexpr int kRunningYears = 11;
// With 11 years in the window, up to three of them may lack a value.
constexpr int kRunningMinYears = 8;

}  // namespace

std::vector<double> runningMean(const std::vector<double>& annual) {
  const auto n = static_cast<std::ptrdiff_t>(annual.size());
  constexpr std::ptrdiff_t kHalf = kRunningYears / 2;
  std::vector<double> smooth(annual.size(), kNa);
  // The window is centred: it reaches kHalf = 5 years each side of `k`. The first and last five
  // years therefore stay kNa, and a series shorter than 11 years has no smoothed value at all. For
  // example, 20 years give values only at k = 5 to 14.
  for (std::ptrdiff_t k = kHalf; k + kHalf < n; ++k) {
    double sum = 0;
    int count = 0;
    for (std::ptrdiff_t j = k - kHalf; j <= k + kHalf; ++j) {
      const double v = annual[static_cast<std::size_t>(j)];
      if (std::isnan(v)) continue;
      sum += v;
      ++count;
    }
    // A window with fewer than kRunningMinYears values stays kNa rather than averaging a few
    // years.
    if (count >= kRunningMinYears) smooth[static_cast<std::size_t>(k)] = sum / count;
  }
  return smooth;
}

namespace {

// One value a year as points joined by a line, with the Sen's slope line of
// `trend` and its figures in the subtitle, and with `smooth` the running mean.
Figure annualFigure(std::string name, std::string title, const std::string& unit, const std::string& yTitle,
                    int firstYear, const std::vector<double>& annual, const analysis::Trend& trend,
                    Language language, bool smooth) {
  Figure figure;
  figure.name = std::move(name);
  figure.title = std::move(title);
  figure.width = 1000;
  figure.height = 560;
  const int years = static_cast<int>(annual.size());

  Panel panel;
  panel.y.title = yTitle;
  panel.x.title = pick(language, "Год", "Year");
  panel.time = TimeAxis::Years;
  Series values;
  values.name = pick(language, "Значение за год", "Annual value");
  values.mark = Mark::LineAndPoints;
  values.colour = {31, 119, 180};
  // Only the count of valid years is used: an empty list means there is no value to draw and no
  // trend line.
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

  if (smooth) {
    Series running;
    running.name = pick(language, "Скользящее среднее за 11 лет", "11-year running mean");
    running.colour = {255, 127, 14};
    running.y = runningMean(annual);
    for (int k = 0; k < years; ++k) running.x.push_back(firstYear + k);
    // The running mean is added only when at least one window had enough years, so short records
    // get no empty legend entry.
    if (running.validCount() > 0) panel.series.push_back(std::move(running));
  }

  if (!std::isnan(trend.senSlope) && !validYears.empty()) {
    Series line;
    line.name = pick(language, "Наклон Сена", "Sen's slope");
    line.colour = {214, 39, 40};
    // The trend line is drawn between the trend's own first and last years, which need not be the
    // ends of the shown series. It takes `intercept` as the value at year 0.
    for (int year : {trend.firstYear, trend.lastYear}) {
      line.x.push_back(year);
      line.y.push_back(trend.intercept + trend.senSlope * year);
    }
    // Extending the range by the line's ends keeps the trend line inside the axis even where it
    // runs past the data.
    extend(line, low, high);
    panel.series.push_back(std::move(line));
    figure.subtitle = pick(language, "Наклон Сена ", "Sen's slope ") + slopeText(trend, unit, language) + "; " +
                      std::to_string(trend.firstYear) + "–" + std::to_string(trend.lastYear) + ", " +
                      std::to_string(trend.n) + pick(language, " лет", " years");
  } else {
    figure.subtitle = pick(language, "Тренд не оценивается: нужно не меньше 10 лет с данными и 70 % лет периода (",
                           "No trend: it needs at least 10 years with a value and 70 % of the period's years (") +
                      std::to_string(trend.n) + pick(language, " лет)", " years)");
  }
  // The x axis is set only when there are years; with none it keeps its defaults.
  if (years > 0) {
    panel.x.min = firstYear - 0.5;
    panel.x.max = firstYear + years - 1 + 0.5;
    // Year ticks are whole years, asking for at most 12 of them.
    panel.x.ticks = wholeTicks(firstYear, firstYear + years - 1, 12);
  }
  fitNumberAxis(panel.y, low, high, 7, language);
  if (validYears.empty())
    panel.note = pick(language, "Нет значений: годы неполные или данных мало",
                      "No values: the years are incomplete or the data too few");
  figure.panels.push_back(std::move(panel));
  return figure;
}

}  // namespace

Figure indexFigure(const analysis::Indices& indices, int index, const analysis::Trend& trend, double rnnmm,
                   Language language, bool smooth, const std::string& naNote) {
  const auto i = static_cast<std::size_t>(index);
  const std::string unit = indexUnit(index, language);
  Figure figure = annualFigure("indices_" + std::string(analysis::kAnnualIndexName[i]),
                      indexTitle(index, rnnmm, language) + " (" + std::string(analysis::kAnnualIndexName[i]) + ")",
                      unit,
                      (index == analysis::kGsl ? pick(language, "Длительность, ", "Length, ")
                                               : pick(language, "Значение, ", "Value, ")) +
                          unit,
                      indices.years() > 0 ? indices.firstYear : 0,
                      indices.years() > 0 ? indices.annual[i] : std::vector<double>{}, trend, language, smooth);
  Panel& panel = figure.panels.front();
  // `naNote` replaces the note only where annualFigure already set one, that is, where no year has
  // a value. A figure with data never gets it.
  if (!naNote.empty() && !panel.note.empty()) panel.note = naNote;
  return figure;
}

std::string sectorIndexTitle(int index, const analysis::SectorOptions& options, Language language) {
  // Prints a whole base with no decimals and any other with one, as indexTitle does for the kRnnmm
  // threshold.
  const auto n = [language](double v) { return numberText(v, v == std::floor(v) ? 0 : 1, language); };
  const bool en = language == Language::English;
  switch (index) {
    case analysis::kTnlt2: return en ? "Days with tn < 2 °C" : "Дни с tn < 2 °C";
    case analysis::kTnltm2: return en ? "Days with tn < −2 °C" : "Дни с tn < −2 °C";
    case analysis::kTnltm20: return en ? "Days with tn < −20 °C" : "Дни с tn < −20 °C";
    case analysis::kTmge5: return en ? "Days with tm ≥ 5 °C" : "Дни с tm ≥ 5 °C";
    case analysis::kTmlt5: return en ? "Days with tm < 5 °C" : "Дни с tm < 5 °C";
    case analysis::kTmge10: return en ? "Days with tm ≥ 10 °C" : "Дни с tm ≥ 10 °C";
    case analysis::kTmlt10: return en ? "Days with tm < 10 °C" : "Дни с tm < 10 °C";
    case analysis::kTxge30: return en ? "Days with tx ≥ 30 °C" : "Дни с tx ≥ 30 °C";
    case analysis::kTxge35: return en ? "Days with tx ≥ 35 °C" : "Дни с tx ≥ 35 °C";
    case analysis::kTxgt50p: return en ? "Days with tx above the median" : "Дни с tx выше медианы";
    case analysis::kTmm: return en ? "Mean temperature" : "Средняя температура";
    case analysis::kTxm: return en ? "Mean maximum temperature" : "Средняя максимальная температура";
    case analysis::kTnm: return en ? "Mean minimum temperature" : "Средняя минимальная температура";
    case analysis::kHddheatn:
      return (en ? "Heating degree-days (below " : "Градусо-дни отопления (ниже ") + n(options.hddBase) + " °C)";
    case analysis::kCddcoldn:
      return (en ? "Cooling degree-days (above " : "Градусо-дни охлаждения (выше ") + n(options.cddBase) + " °C)";
    case analysis::kGddgrown:
      // The Russian title has no opening parenthesis, so it closes without one.
      return (en ? "Growing degree-days (above " : "Сумма температур выше ") + n(options.gddBase) +
             (en ? " °C)" : " °C");
    case analysis::kRxdday:
      return (en ? "Highest precipitation in " : "Наибольшие осадки за ") + std::to_string(options.rxddayDays) +
             (en ? " days" : " дн.");
    case analysis::kWsdid:
      return (en ? "Days in warm spells of at least " : "Дни в тёплых периодах от ") +
             std::to_string(options.spellDays) + (en ? " days" : " дн.");
    case analysis::kCsdid:
      return (en ? "Days in cold spells of at least " : "Дни в холодных периодах от ") +
             std::to_string(options.spellDays) + (en ? " days" : " дн.");
    case analysis::kTxdtnd:
      return (en ? "Hot days and nights in a row (at least " : "Жаркие дни и ночи подряд (от ") +
             std::to_string(options.dualDays) + (en ? " days)" : " дн.)");
    case analysis::kTxbdtnbd:
      return (en ? "Cold days and nights in a row (at least " : "Холодные дни и ночи подряд (от ") +
             std::to_string(options.dualDays) + (en ? " days)" : " дн.)");
    // An index not listed gets an empty title.
    default: return "";
  }
}

std::string sectorIndexUnit(int index, Language language) {
  switch (index) {
    case analysis::kTxgt50p: return pick(language, "% дней", "% of days");
    case analysis::kTmm: case analysis::kTxm: case analysis::kTnm: return "°C";
    case analysis::kHddheatn: case analysis::kCddcoldn: case analysis::kGddgrown:
      return pick(language, "°C·дни", "°C·days");
    case analysis::kRxdday: return pick(language, "мм", "mm");
    case analysis::kTxdtnd: case analysis::kTxbdtnbd: return pick(language, "случаи", "events");
    // Any sector index not listed is a count of days.
    default: return pick(language, "дни", "days");
  }
}

Figure sectorIndexFigure(const analysis::SectorIndices& indices, int index, const analysis::Trend& trend,
                         const analysis::SectorOptions& options, Language language, bool smooth) {
  const auto i = static_cast<std::size_t>(index);
  const std::string unit = sectorIndexUnit(index, language);
  return annualFigure("sector_" + std::string(analysis::kSectorAnnualName[i]),
                      sectorIndexTitle(index, options, language) + " (" +
                          std::string(analysis::kSectorAnnualName[i]) + ")",
                      unit, pick(language, "Значение, ", "Value, ") + unit,
                      indices.years() > 0 ? indices.firstYear : 0,
                      indices.years() > 0 ? indices.annual[i] : std::vector<double>{}, trend, language, smooth);
}

Figure heatwaveFigure(const analysis::Heatwaves& heatwaves, int definition, Language language) {
  static constexpr std::array<const char*, analysis::kHeatwaveDefinitionCount> kRussian = {
      "Волны тепла по tx выше 90-го процентиля", "Волны тепла по tn выше 90-го процентиля",
      "Волны тепла по EHF", "Волны холода по ECF"};
  static constexpr std::array<const char*, analysis::kHeatwaveDefinitionCount> kEnglish = {
      "Heatwaves of tx above the 90th percentile", "Heatwaves of tn above the 90th percentile",
      "Heatwaves by EHF", "Cold waves by ECF"};
  const auto d = static_cast<std::size_t>(definition);
  const bool en = language == Language::English;
  // The EHF and ECF definitions measure in °C², so their magnitude aspects use that unit; the
  // percentile definitions use °C.
  const bool factor = definition == analysis::kHwEhf || definition == analysis::kHwEcf;
  const std::string magnitude = factor ? "°C²" : "°C";
  const std::string days = en ? "days" : "дни";
  // The labels and units follow the aspect order of `heatwaves.values[d]`, one panel for each
  // aspect.
  const std::array<std::string, analysis::kHeatwaveAspectCount> aspect = {
      (en ? "Mean magnitude (hwm), " : "Средняя сила (hwm), ") + magnitude,
      (en ? "Peak (hwa), " : "Пик (hwa), ") + magnitude, en ? "Number of waves (hwn)" : "Число волн (hwn)",
      (en ? "Longest wave (hwd), " : "Наибольшая длина (hwd), ") + days, en ? "Days in waves (hwf)" : "Дни в волнах (hwf)"};
  const std::array<std::string, analysis::kHeatwaveAspectCount> unit = {
      magnitude, magnitude, en ? "waves" : "волн", days, days};
  Figure figure;
  figure.name = "heatwaves_" + std::string(analysis::kHeatwaveDefinitionName[d]);
  figure.title = std::string((en ? kEnglish : kRussian)[d]) + " (" +
                 std::string(analysis::kHeatwaveDefinitionName[d]) + ")";
  figure.subtitle = definition == analysis::kHwTx90 || definition == analysis::kHwTn90
                        ? (en ? "Waves of 3 days or more in the extended summer; 29 February left out"
                              : "Волны от 3 дней в расширенное лето; 29 февраля не учитывается")
                        : (en ? "Waves of 3 days or more over the whole year; 29 February left out"
                              : "Волны от 3 дней за весь год; 29 февраля не учитывается");
  figure.width = 1000;
  figure.height = 900;
  const int years = heatwaves.years();
  for (std::size_t a = 0; a < analysis::kHeatwaveAspectCount; ++a) {
    Panel panel;
    panel.y.title = aspect[a];
    // Only the last panel carries the year title, since the panels are stacked and share the year
    // range.
    if (a + 1 == analysis::kHeatwaveAspectCount) panel.x.title = en ? "Year" : "Год";
    Series values;
    values.mark = Mark::LineAndPoints;
    values.colour = {31, 119, 180};
    for (int k = 0; k < years; ++k) {
      values.x.push_back(heatwaves.firstYear + k);
      values.y.push_back(heatwaves.values[d][a][static_cast<std::size_t>(k)]);
    }
    // Five slopes are too many for the subtitle: each stands in its panel's legend.
    const analysis::Trend trend = analysis::computeTrend(heatwaves.firstYear, values.y);
    // With no slope, the legend says so instead of giving a figure. Otherwise the per-year slope
    // times 10 gives the change per decade in the aspect's unit.
    values.name = std::isnan(trend.senSlope)
                      ? std::string(en ? "No trend" : "Тренд не оценивается")
                      : (en ? "Sen's slope " : "Наклон Сена ") + std::string(trend.senSlope > 0 ? "+" : "") +
                            numberText(trend.senSlope * 10, 2, language) + " " + unit[a] +
                            (en ? " per decade" : " за 10 лет");
    double low = NAN, high = NAN;
    extend(values, low, high);
    if (values.validCount() == 0) panel.note = en ? "No values" : "Нет значений";
    panel.series.push_back(std::move(values));
    // With no years, the x axis keeps its defaults, as in annualFigure.
    if (years > 0) {
      panel.x.min = heatwaves.firstYear - 0.5;
      panel.x.max = heatwaves.lastYear + 0.5;
      panel.x.ticks = wholeTicks(heatwaves.firstYear, heatwaves.lastYear, 12);
    }
    // Each panel's y axis covers only its own aspect's values, with about four ticks, since the
    // panels share the figure's height.
    fitNumberAxis(panel.y, low, high, 4, language);
    figure.panels.push_back(std::move(panel));
  }
  return figure;
}

}  // namespace meteotab::plots
