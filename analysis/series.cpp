// The daily series built from the record table in two passes: the first finds
// the valid dates and their range, the second fills the day slots.
#include "analysis/series.h"

#include <algorithm>
#include <cstdlib>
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

namespace {

constexpr std::int32_t kNoDay = INT32_MIN;

// What the series makes of each record's date.
struct RecordDates {
  std::vector<std::int32_t> day;  // the day number of a real date, else kNoDay
  std::vector<bool> outOfRange;   // a real date the rules do not believe
};

std::vector<std::int32_t> realDays(const ObservationData& data, int count) {
  std::vector<std::int32_t> day(static_cast<std::size_t>(count), kNoDay);
  for (std::size_t r = 0; r < day.size(); ++r) {
    const Record& rec = data.records[r];
    CivilDate date;
    if (realDate(rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn], date)) day[r] = dayNumber(date);
  }
  return day;
}

// The real dates that SeriesDateRules leave out.
std::vector<bool> outOfRangeDates(const ObservationData& data, const std::vector<std::int32_t>& day,
                                  const SeriesDateRules& rules) {
  std::vector<bool> out(day.size(), false);
  // The records within the rules' years, in record order, and their years.
  std::vector<std::size_t> records;
  std::vector<int> years;
  for (std::size_t r = 0; r < day.size(); ++r) {
    if (day[r] == kNoDay) continue;
    const int year = static_cast<int>(data.records[r][kYearColumn]);
    if (year < rules.firstYear || year > rules.lastYear) {
      out[r] = true;
    } else {
      records.push_back(r);
      years.push_back(year);
    }
  }
  const std::size_t n = years.size();
  auto far = [&](std::size_t a, std::size_t b) { return std::abs(years[a] - years[b]) > rules.neighbourYears; };
  for (std::size_t k = 0; k < n; ++k) {
    bool left = false;
    if (k > 0 && k + 1 < n) {
      left = far(k, k - 1) && far(k, k + 1);
    } else if (k + 1 < n) {  // the first: its neighbour must agree with the next one
      left = far(k, k + 1) && k + 2 < n && !far(k + 1, k + 2);
    } else if (k > 0) {  // the last
      left = far(k, k - 1) && k >= 2 && !far(k - 1, k - 2);
    }
    if (left) out[records[k]] = true;
  }
  return out;
}

RecordDates recordDates(const ObservationData& data, const SeriesDateRules& rules) {
  RecordDates dates;
  dates.day = realDays(data, data.records.empty() ? 0 : data.recordCount);
  dates.outOfRange = outOfRangeDates(data, dates.day, rules);
  return dates;
}

bool taken(const RecordDates& dates, std::size_t r) { return dates.day[r] != kNoDay && !dates.outOfRange[r]; }

DateFinding dateFinding(int record, const Record& rec, DateCheck check) {
  return {record, check, rec[kYearColumn], rec[kMonthColumn], rec[kDayColumn]};
}

// The finding of a record the series does not take at all (none for one it
// takes): a refused or an out-of-range date.
bool leftOut(const ObservationData& data, const RecordDates& dates, std::size_t r, DateFinding& finding) {
  const Record& rec = data.records[r];
  if (dates.day[r] == kNoDay) {
    finding = refusedDate(static_cast<int>(r), rec);
    return true;
  }
  if (dates.outOfRange[r]) {
    finding = dateFinding(static_cast<int>(r), rec, DateCheck::DateOutOfRange);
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
    for (int v = 0; v < kSeriesVariableCount; ++v) {
      const double tenths = rec[static_cast<std::size_t>(kSeriesColumn[static_cast<std::size_t>(v)])];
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
    if (!taken(dates, r)) continue;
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
