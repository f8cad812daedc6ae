// The daily series built from the record table in two passes: the first finds
// the valid dates and their range, the second fills the day slots.
#include "analysis/series.h"

#include <algorithm>
#include <cstdio>

namespace meteotab::analysis {

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 13> kLength = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kLength[static_cast<std::size_t>(month)];
}

int daysInYear(int year) { return isLeapYear(year) ? 366 : 365; }

// Days from civil and back: the well-known era arithmetic over 400-year
// cycles, exact for every date of the proleptic Gregorian calendar.
std::int32_t dayNumber(CivilDate date) {
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (date.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + date.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilDate(std::int32_t dayNumber) {
  const int z = dayNumber + 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int day = doy - (153 * mp + 2) / 5 + 1;
  const int month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool realDate(double year, double month, double day, CivilDate& out) {
  if (!(year >= kFirstCalendarYear && year <= kLastCalendarYear)) return false;
  if (!(month >= 1 && month <= 12) || !(day >= 1 && day <= 31)) return false;
  const int y = static_cast<int>(year);
  const int m = static_cast<int>(month);
  const int d = static_cast<int>(day);
  if (y != year || m != month || d != day) return false;
  if (d > daysInMonth(y, m)) return false;
  out = {y, m, d};
  return true;
}

namespace {

// Whether a date that realDate refused is 29 February of a year divisible by
// 4: a leap day of the Julian rule that the Gregorian calendar skips.
bool julianLeapDay(double year, double month, double day) {
  return month == 2 && day == 29 && year >= kFirstCalendarYear && year <= kLastCalendarYear &&
         static_cast<int>(year) == year && static_cast<int>(year) % 4 == 0;
}

DateFinding refusedDate(int record, const Record& rec) {
  const double year = rec[kYearColumn], month = rec[kMonthColumn], day = rec[kDayColumn];
  return {record, julianLeapDay(year, month, day) ? DateCheck::Feb29NotGregorian : DateCheck::InvalidDate, year,
          month, day};
}

}  // namespace

int DailySeries::indexOf(CivilDate date) const {
  const std::int64_t i = std::int64_t{dayNumber(date)} - firstDay;
  return i >= 0 && i < dayCount() ? static_cast<int>(i) : -1;
}

DailySeries buildDailySeries(const ObservationData& data) {
  DailySeries series;
  const int count = data.records.empty() ? 0 : data.recordCount;

  // Pass 1: the day number of every record (or none) and the range.
  constexpr std::int32_t kNoDay = INT32_MIN;
  std::vector<std::int32_t> day(static_cast<std::size_t>(count), kNoDay);
  std::int32_t first = INT32_MAX;
  std::int32_t last = INT32_MIN;
  for (int r = 0; r < count; ++r) {
    const Record& rec = data.records[static_cast<std::size_t>(r)];
    CivilDate date;
    if (!realDate(rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn], date)) continue;
    const std::int32_t n = dayNumber(date);
    day[static_cast<std::size_t>(r)] = n;
    first = std::min(first, n);
    last = std::max(last, n);
  }
  if (first > last) {
    for (int r = 0; r < count; ++r) series.dateFindings.push_back(refusedDate(r, data.records[static_cast<std::size_t>(r)]));
    return series;
  }

  series.firstDay = first;
  series.spanDays = last - first + 1;
  if (series.tooLong()) {
    for (int r = 0; r < count; ++r) {
      if (day[static_cast<std::size_t>(r)] == kNoDay)
        series.dateFindings.push_back(refusedDate(r, data.records[static_cast<std::size_t>(r)]));
    }
    return series;
  }

  // Pass 2: the first record of each date fills its slot.
  const std::size_t days = static_cast<std::size_t>(series.spanDays);
  for (auto& v : series.values) v.assign(days, kNa);
  std::vector<bool> seen(days, false);
  std::int32_t previous = INT32_MIN;  // the last valid date before the record
  for (int r = 0; r < count; ++r) {
    const Record& rec = data.records[static_cast<std::size_t>(r)];
    const std::int32_t n = day[static_cast<std::size_t>(r)];
    DateFinding finding{r, DateCheck::InvalidDate, rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn]};
    if (n == kNoDay) {
      series.dateFindings.push_back(refusedDate(r, rec));
      continue;
    }
    const std::size_t slot = static_cast<std::size_t>(n - first);
    const bool earlier = n < previous;
    previous = n;
    if (seen[slot]) {
      finding.check = DateCheck::DuplicateDate;
      series.dateFindings.push_back(finding);
      continue;
    }
    if (earlier) {
      finding.check = DateCheck::OutOfOrder;
      series.dateFindings.push_back(finding);
    }
    seen[slot] = true;
    for (int v = 0; v < kVariableCount; ++v) {
      const double tenths = rec[static_cast<std::size_t>(kVariableRecordColumn[static_cast<std::size_t>(v)])];
      // The marker is tested exactly, on the stored tenths.
      series.values[static_cast<std::size_t>(v)][slot] = tenths == kMissingValue ? kNa : tenths / 10;
    }
  }
  return series;
}

std::string seriesProblem(const DailySeries& series) {
  if (series.tooLong()) {
    auto text = [](CivilDate d) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
      return std::string(buffer);
    };
    return "the valid dates span " + std::to_string(series.spanDays) + " days (" + text(civilDate(series.firstDay)) +
           " to " + text(civilDate(series.firstDay + series.spanDays - 1)) + "), more than the " +
           std::to_string(kMaxSeriesDays) + " days one station's analysis takes";
  }
  if (series.empty()) return "no valid date in the records";
  return {};
}

}  // namespace meteotab::analysis
