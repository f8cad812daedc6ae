// SPDX-License-Identifier: GPL-3.0-or-later
// Round steps for values and calendar steps for dates.
#include "plots/ticks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "analysis/series.h"

namespace meteotab::plots {
namespace {

// The Russian month abbreviations, indexed by month - 1; monthAbbreviation uses this table for
// every language but English.
constexpr std::array<const char*, 12> kMonthAbbreviation = {
    "янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
constexpr std::array<const char*, 12> kEnglishMonthAbbreviation = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The smallest of 1, 2, 5 times a power of ten that is at least `raw`.
double roundStep(double raw) {
  // The power of ten at or below raw: raw 3.7 gives 1, raw 0.037 gives 0.01.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    // The 1e-9 slack lets a raw value that lies a rounding error above a round step keep that
    // step: raw 2.4 passes 1 and 2 and gets 5.
    if (factor * magnitude >= raw * (1 - 1e-9)) return factor * magnitude;
  }
  // Reached when raw lies above 5 times the magnitude, as raw 7 does, which gets 10.
  return 10 * magnitude;
}

}  // namespace

// Month must lie in 1..12, because month - 1 indexes the table without a check.
const char* monthAbbreviation(int month, Language language) {
  return (language == Language::English ? kEnglishMonthAbbreviation
                                        : kMonthAbbreviation)[static_cast<std::size_t>(month - 1)];
}

std::string numberText(double value, int decimals, Language language) {
  char buffer[64];
  // Beyond 1e15 fixed notation would need hundreds of digits: three
  // significant digits and the exponent ("1,00e+63").
  const bool huge = std::abs(value) >= 1e15;
  // Scientific notation with precision 2 gives three significant digits; fixed notation uses
  // exactly `decimals` digits after the point.
  auto [end, ec] = huge ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2)
                        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // to_chars fails only when the text does not fit the 64-byte buffer, and then the label is "?".
  if (ec != std::errc()) return "?";
  std::string text(buffer, end);
  // "-0,0" is a zero.
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  if (language == Language::Russian) std::replace(text.begin(), text.end(), '.', ',');
  // The hyphen becomes U+2212 last, since the checks above test text[0] against the one-byte '-'.
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "\u2212");
  return text;
}

void fitNumberAxis(Axis& axis, double low, double high, int maxTicks, Language language) {
  // A NaN or infinity at either end makes the range collapse to 0, which the widening below turns
  // into -1..1.
  if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
  // The width of the range must stay finite: values nearer the limits of a
  // double stand beyond the axis.
  constexpr double kLimit = 1e300;
  low = std::clamp(low, -kLimit, kLimit);
  high = std::clamp(high, -kLimit, kLimit);
  if (low > high) std::swap(low, high);
  // A zero-width range is widened by 10% of the value on each side, or by 1 around zero: 5..5
  // becomes 4.5..5.5.
  if (low == high) {
    const double margin = low == 0 ? 1 : std::abs(low) * 0.1;
    low -= margin;
    high += margin;
  }
  // Range 0..13 with maxTicks 8: raw step 13/7 ≈ 1.86 rounds to 2, the axis runs 0..14, and it
  // gets 8 ticks.
  const double step = roundStep((high - low) / std::max(1, maxTicks - 1));
  // The 1e-9 keeps a bound that lies on a step, give or take a rounding error, from being pushed a
  // whole step outward.
  axis.min = std::floor(low / step + 1e-9) * step;
  axis.max = std::ceil(high / step - 1e-9) * step;
  // Decimals follow the step: a step of 0.2 gives 1 decimal, 0.05 gives 2, and 5 gives 0.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  axis.ticks.clear();
  // llround counts the whole steps even when the division comes out slightly off a whole number.
  const auto count = static_cast<int>(std::llround((axis.max - axis.min) / step));
  for (int i = 0; i <= count; ++i) {
    double at = axis.min + i * step;
    // A tick that should be zero but comes out as a tiny residue of min + i * step is set to
    // exactly 0.
    if (std::abs(at) < step * 1e-9) at = 0;
    axis.ticks.push_back({at, numberText(at, decimals, language)});
  }
}

// Gives no ticks when first > last.
std::vector<Tick> wholeTicks(int first, int last, int maxTicks) {
  std::vector<Tick> ticks;
  if (first > last) return ticks;
  int step = 1;
  // The step grows through 1, 2, 5, 10, 20, 50, ... until (last - first) / step + 1 ticks fit: for
  // 1961..2020 with 10 ticks, 60, 30 and 12 ticks are too many, and a step of 10 gives 6.
  for (int magnitude = 1;; magnitude *= 10) {
    bool found = false;
    for (int factor : {1, 2, 5}) {
      step = factor * magnitude;
      if ((last - first) / step + 1 <= maxTicks) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  // The first multiple of step at or after first, and the double modulo handles negatives: 1961
  // with step 10 starts at 1970, and -7 with step 5 starts at -5.
  const int start = first % step == 0 ? first : first + (step - ((first % step) + step) % step);
  for (int at = start; at <= last; at += step) ticks.push_back({static_cast<double>(at), std::to_string(at)});
  return ticks;
}

void fitDateAxis(Axis& axis, std::int32_t firstDay, std::int32_t lastDay, int maxTicks, Language language) {
  using analysis::civilDate;
  using analysis::dayNumber;
  axis.min = firstDay;
  // The axis is kept at least one day wide.
  axis.max = std::max(lastDay, firstDay + 1);
  axis.ticks.clear();
  const analysis::CivilDate first = civilDate(firstDay);
  const analysis::CivilDate last = civilDate(lastDay);
  const std::int32_t span = lastDay - firstDay;

  // Spans of three years or more get year ticks.
  if (span >= 3 * 365) {
    // 1 January of every year, or of every 2nd, 5th, 10th, ... year.
    const int firstYear = first.month == 1 && first.day == 1 ? first.year : first.year + 1;
    for (const Tick& year : wholeTicks(firstYear, last.year, maxTicks)) {
      const int y = static_cast<int>(year.at);
      axis.ticks.push_back({static_cast<double>(dayNumber({y, 1, 1})), year.label});
    }
    return;
  }
  if (span >= 60) {
    // The first of every month, or of every 2nd, 3rd or 6th; the year is
    // named at January and at the first tick.
    const int firstMonth = first.year * 12 + first.month - 1 + (first.day == 1 ? 0 : 1);
    const int lastMonth = last.year * 12 + last.month - 1;
    // Stays 6 when even every sixth month gives too many ticks.
    int step = 6;
    for (int candidate : {1, 2, 3, 6}) {
      if ((lastMonth - firstMonth) / candidate + 1 <= maxTicks) {
        step = candidate;
        break;
      }
    }
    for (int m = firstMonth; m <= lastMonth; ++m) {
      // Because m % 12 is month - 1 and the steps divide 12, the ticks keep to the calendar: a
      // step of 3 gives January, April, July and October.
      if (m % step != 0) continue;
      const int year = m / 12;
      const int month = m % 12 + 1;
      std::string label = monthAbbreviation(month, language);
      if (month == 1 || axis.ticks.empty()) label += ' ' + std::to_string(year);
      axis.ticks.push_back({static_cast<double>(dayNumber({year, month, 1})), label});
    }
    return;
  }
  // Spans under 60 days get day ticks, every 15th day when no smaller step fits.
  int step = 15;
  for (int candidate : {1, 2, 5, 10, 15}) {
    if (span / candidate + 1 <= maxTicks) {
      step = candidate;
      break;
    }
  }
  for (std::int32_t day = firstDay; day <= lastDay; ++day) {
    // The step is aligned to the day number, not to the day of the month.
    if (day % step != 0) continue;
    const analysis::CivilDate date = civilDate(day);
    axis.ticks.push_back(
        {static_cast<double>(day), std::to_string(date.day) + ' ' + monthAbbreviation(date.month, language)});
  }
}

}  // namespace meteotab::plots
