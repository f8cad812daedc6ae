// The daily series: the records of the last import laid out on the real
// calendar, one slot a day from the first to the last valid date, as the
// analysis reports read them. Building it never changes the record table.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "observations/import.h"
#include "observations/variables.h"

namespace meteotab::analysis {

// The series' variables are the observed ones (observations/variables.h), in
// their order everywhere in the reports.

// A missing day in the series.
inline constexpr double kNa = std::numeric_limits<double>::quiet_NaN();

// The proleptic Gregorian calendar. Years from 1 to 9999 make real dates;
// day numbers count from 1 January 1970 (day 0).
inline constexpr int kFirstCalendarYear = 1;
inline constexpr int kLastCalendarYear = 9999;
bool isLeapYear(int year);
int daysInMonth(int year, int month);  // REQUIRES: month 1..12
int daysInYear(int year);

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// REQUIRES: a real date (see realDate).
std::int32_t dayNumber(CivilDate date);
CivilDate civilDate(std::int32_t dayNumber);
// Whether year, month, day are whole numbers forming a real date of years 1
// to 9999; if so it is stored in `out`.
bool realDate(double year, double month, double day, CivilDate& out);

// A record the series could not take as it stands.
enum class DateCheck {
  InvalidDate,    // year, month or day not a whole number, or not a real date: left out
  // 29 February of a year divisible by 4 that the Gregorian calendar does not
  // make a leap year (1900): the tables' old leap rule takes the day, the
  // series leaves it out.
  Feb29NotGregorian,
  DuplicateDate,  // its date was seen before: the first record of a date is kept
  OutOfOrder,     // dated before the last valid-dated record before it: still used at its date
};

struct DateFinding {
  int record = 0;  // index in the record table
  DateCheck check = DateCheck::InvalidDate;
  // The record's own date columns, as read (year, month, day).
  double year = 0;
  double month = 0;
  double day = 0;
};

// The longest span of days, first to last valid date, that one station's
// analysis takes. Its memory grows with the days of the span, whatever the
// records (a file of two records dated 0001 and 9999 spans 3.65 million):
// about 100 MB at this bound (some 120 bytes a day), for a span of 2190
// years.
inline constexpr std::int32_t kMaxSeriesDays = 800'000;

struct DailySeries {
  std::int32_t firstDay = 0;  // day number of the first valid date
  // values[v][i]: variable v on day firstDay + i, in °C or mm (the stored
  // tenths divided by 10); kNa when the value is 9999 or the day has no record.
  // All four vectors have dayCount() elements.
  std::array<std::vector<double>, kVariableCount> values;
  // Date findings in record order.
  std::vector<DateFinding> dateFindings;

  // The days from the first to the last valid date; 0 when no record has
  // one. Above kMaxSeriesDays no day is laid out (values stay empty) and
  // only the invalid dates are found.
  std::int32_t spanDays = 0;

  // 0 when no record has a valid date or the span is too long; then there is
  // no series to analyse.
  int dayCount() const { return static_cast<int>(values[0].size()); }
  bool tooLong() const { return spanDays > kMaxSeriesDays; }
  bool empty() const { return values[0].empty(); }
  CivilDate firstDate() const { return civilDate(firstDay); }
  // REQUIRES: !empty()
  CivilDate lastDate() const { return civilDate(firstDay + dayCount() - 1); }
  // The slot of a date, or -1 when it lies outside the series.
  int indexOf(CivilDate date) const;
};

// Builds the series from records 0 to recordCount - 1 of `data` (none before
// the first import). Never throws but for std::bad_alloc.
DailySeries buildDailySeries(const ObservationData& data);

// Why the series cannot be analysed, for the user: "no valid date in the
// records", or that its span is too long with its dates and days; empty when
// it can.
std::string seriesProblem(const DailySeries& series);

}  // namespace meteotab::analysis
