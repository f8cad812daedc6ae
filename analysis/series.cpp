// SPDX-License-Identifier: GPL-3.0-or-later
// The daily series built from the record table in two passes: the first finds
// the valid dates and their range, the second fills the day slots.
#include "analysis/series.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace meteotab::analysis {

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

namespace {

constexpr std::int32_t kNoDay = INT32_MIN;

enum class DateStatus : std::uint8_t { Taken, Refused, OutOfRange };

// What the series makes of each record's date.
struct RecordDates {
  std::vector<std::int32_t> day;  // the day number of a real date, else kNoDay
  std::vector<DateStatus> status;
  // The year of a real date (1 to 9999), kept apart for the neighbour rule's
  // walk, which would otherwise read every record again.
  std::vector<std::int16_t> year;
};

// Leaves out the records that the neighbour rule of SeriesDateRules finds,
// among those still taken (real dates within the years), which are each
// other's neighbours. One walk with the neighbours at hand: marking a record
// does not change who the neighbours of the next one are.
void leaveOutByNeighbours(const SeriesDateRules& rules, RecordDates& dates) {
  const std::size_t n = dates.status.size();
  constexpr std::size_t kNone = SIZE_MAX;
  auto next = [&](std::size_t from) {
    while (from < n && dates.status[from] != DateStatus::Taken) ++from;
    return from < n ? from : kNone;
  };
  auto far = [&](std::size_t a, std::size_t b) {
    return std::abs(dates.year[a] - dates.year[b]) > rules.neighbourYears;
  };
  std::size_t before2 = kNone, before = kNone, at = next(0);
  while (at != kNone) {
    const std::size_t after = next(at + 1);
    bool out = false;
    if (before != kNone && after != kNone) {
      out = far(at, before) && far(at, after);
    } else if (after != kNone) {  // the first: its neighbour must agree with its own next one
      const std::size_t after2 = next(after + 1);
      out = far(at, after) && after2 != kNone && !far(after, after2);
    } else if (before != kNone) {  // the last
      out = far(at, before) && before2 != kNone && !far(before, before2);
    }
    if (out) dates.status[at] = DateStatus::OutOfRange;
    before2 = before;
    before = at;
    at = after;
  }
}

RecordDates recordDates(const ObservationData& data, const SeriesDateRules& rules) {
  const std::size_t count = static_cast<std::size_t>(data.records.empty() ? 0 : data.recordCount);
  RecordDates dates;
  dates.day.assign(count, kNoDay);
  dates.status.assign(count, DateStatus::Refused);
  dates.year.assign(count, 0);
  for (std::size_t r = 0; r < count; ++r) {
    const Record& rec = data.records[r];
    CivilDate date;
    if (!realDate(rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn], date)) continue;
    dates.day[r] = dayNumber(date);
    dates.year[r] = static_cast<std::int16_t>(date.year);
    const bool inYears = date.year >= rules.firstYear && date.year <= rules.lastYear;
    dates.status[r] = inYears ? DateStatus::Taken : DateStatus::OutOfRange;
  }
  leaveOutByNeighbours(rules, dates);
  return dates;
}

DateFinding dateFinding(int record, const Record& rec, DateCheck check) {
  return {record, check, rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn]};
}

// The finding of a record the series does not take at all (none for one it
// takes): a refused or an out-of-range date.
bool leftOut(const ObservationData& data, const RecordDates& dates, std::size_t r, DateFinding& finding) {
  switch (dates.status[r]) {
    case DateStatus::Taken:
      return false;
    case DateStatus::Refused:
      finding = refusedDate(static_cast<int>(r), data.records[r]);
      return true;
    case DateStatus::OutOfRange:
      finding = dateFinding(static_cast<int>(r), data.records[r], DateCheck::DateOutOfRange);
      return true;
  }
  return false;
}

// Fills the day slots: the first record of each date fills its slot; the
// date findings of every record in record order.
void layOutDays(const ObservationData& data, const RecordDates& dates, DailySeries& series) {
  const std::size_t days = static_cast<std::size_t>(series.spanDays);
  for (auto& v : series.values) v.assign(days, kNa);
  std::vector<bool> seen(days, false);
  std::int32_t previous = INT32_MIN;  // the last date taken before the record
  for (std::size_t r = 0; r < dates.day.size(); ++r) {
    DateFinding finding;
    if (leftOut(data, dates, r, finding)) {
      series.dateFindings.push_back(finding);
      continue;
    }
    const Record& rec = data.records[r];
    const std::int32_t n = dates.day[r];
    const std::size_t slot = static_cast<std::size_t>(n - series.firstDay);
    const bool earlier = n < previous;
    previous = n;
    if (seen[slot]) {
      series.dateFindings.push_back(dateFinding(static_cast<int>(r), rec, DateCheck::DuplicateDate));
      continue;
    }
    if (earlier) series.dateFindings.push_back(dateFinding(static_cast<int>(r), rec, DateCheck::OutOfOrder));
    seen[slot] = true;
    for (int v = 0; v < kVariableCount; ++v) {
      const double tenths = rec[static_cast<std::size_t>(kVariableRecordColumn[static_cast<std::size_t>(v)])];
      // The marker is tested exactly, on the stored tenths.
      series.values[static_cast<std::size_t>(v)][slot] = tenths == kMissingValue ? kNa : tenths / 10;
    }
  }
}

}  // namespace

DailySeries buildDailySeries(const ObservationData& data, const SeriesDateRules& rules) {
  DailySeries series;
  const RecordDates dates = recordDates(data, rules);
  std::int32_t first = INT32_MAX;
  std::int32_t last = INT32_MIN;
  for (std::size_t r = 0; r < dates.day.size(); ++r) {
    if (dates.status[r] != DateStatus::Taken) continue;
    first = std::min(first, dates.day[r]);
    last = std::max(last, dates.day[r]);
  }
  if (first <= last) {
    series.firstDay = first;
    series.spanDays = last - first + 1;
  }
  if (first > last || series.tooLong()) {
    // No day to lay out: only the records left out are found.
    for (std::size_t r = 0; r < dates.day.size(); ++r) {
      DateFinding finding;
      if (leftOut(data, dates, r, finding)) series.dateFindings.push_back(finding);
    }
    return series;
  }
  layOutDays(data, dates, series);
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
