// SPDX-License-Identifier: GPL-3.0-or-later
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
inline bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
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
  // A real date the series does not believe (see SeriesDateRules): left out.
  DateOutOfRange,
  DuplicateDate,  // its date was seen before: the first record of a date is kept
  // Dated before the last record before it that the series took: still used
  // at its date.
  OutOfOrder,
};

struct DateFinding {
  int record = 0;  // index in the record table
  DateCheck check = DateCheck::InvalidDate;
  // The record's own date columns, as read (year, month, day).
  double year = 0;
  double month = 0;
  double day = 0;
};

// Which real dates the series believes. One mistyped year (2961 for 1961)
// would otherwise stretch the series over a thousand years of missing days,
// so a record is left out (DateOutOfRange) when its year lies outside
// firstYear..lastYear, or when its year is more than neighbourYears away
// from the years of both its neighbours: the nearest records before and
// after it, in record order, whose dates are real and within those years.
// The first and the last such record have one neighbour: they are left out
// when more than neighbourYears away from it while it lies within
// neighbourYears of its own other neighbour (so the neighbour is the one to
// trust). A record alone, or two records alone however far apart, are kept:
// nothing tells which one is wrong. Two neighbouring records with the same
// wrong year vouch for each other and are kept. No rule depends on the date
// of the run, so the same file always gives the same series.
struct SeriesDateRules {
  int firstYear = 1800;
  int lastYear = 2100;
  int neighbourYears = 5;
};

// The longest span of days, first to last valid date, that one station's
// analysis takes: a second guard behind the date rules (whose default years
// span about 110000 days). Its memory grows with the days of the span: about
// 100 MB at this bound (some 120 bytes a day), for a span of 2190 years.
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
  // only the invalid and out-of-range dates are found.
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
// the first import): a valid date is a real date that `rules` believe. Never
// throws but for std::bad_alloc.
DailySeries buildDailySeries(const ObservationData& data, const SeriesDateRules& rules = {});

// Why the series cannot be analysed, for the user: "no valid date in the
// records", or that its span is too long with its dates and days; empty when
// it can.
std::string seriesProblem(const DailySeries& series);

}  // namespace meteotab::analysis
