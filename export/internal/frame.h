// SPDX-License-Identifier: GPL-3.0-or-later
// What the daily, monthly and yearly exports share: the calendar tables, the
// variable set, the file names, the year text and the period of the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"

namespace meteotab {

inline constexpr double kMissing = kMissingValue;

// The variables in variable order, as indexes of the arrays that follow them.
inline constexpr std::array<std::size_t, kVariableCount> kVariables = {0, 1, 2, 3};

// Record column of each variable, in export order.
inline constexpr std::array<std::size_t, kVariableCount> kVariableColumn = [] {
  std::array<std::size_t, kVariableCount> columns{};
  for (std::size_t v = 0; v < columns.size(); ++v)
    columns[v] = static_cast<std::size_t>(kVariableRecordColumn[static_cast<std::size_t>(kExportOrder[v])]);
  return columns;
}();

// The largest year count a monthly or yearly export takes on. Real periods
// span a few centuries; a larger count comes from a corrupt year column. The
// monthly tables of this many years take about 90 MB while they are built.
// Above it the export fails with OutOfMemory before it allocates anything:
// where the system promises memory it does not have (Linux by default), a
// table of a billion rows would not end in std::bad_alloc but in paging or
// the process being killed, so the limit gives the message a failed
// allocation gives, and gives it every time.
inline constexpr std::int64_t kMaxYearCount = 100000;

// The tables' own calendar, kept from earlier versions (the analysis uses the
// proleptic Gregorian one of analysis/series.h): month lengths with February
// at 28, and the 75 leap years 1800, 1804, ...,
// 2096: every fourth year, 1800 and 1900 included, as records from before 1918
// may follow the old calendar. No other year is a leap year here: 1796 and
// 2100 are not.
struct LegacyCalendar {
  std::array<int, 13> monthLength{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::array<int, 75> leapYears{};
  LegacyCalendar();
  bool isLeap(double year) const;
};

// Everything one export works out before it looks at the data type.
struct ExportFrame {
  const ObservationData& data;
  const ExportRequest& request;
  FileBatch& files;  // every file of the export, committed together at its end
  double firstYear = 0;      // year of the record at index 1
  double yearCountValue = 0; // last year - first year + 1, rounded half to even
  LegacyCalendar calendar;

  bool isOn(std::size_t variable) const { return request.isOn(variable); }
  // Records 0 to record count - 1, the ones every export reads.
  std::span<const Record> records() const {
    return {data.records.data(), static_cast<std::size_t>(data.recordCount)};
  }
  // The year count as the monthly and yearly tables take it. Throws
  // RangeCheck when it is negative or beyond 32 bits, OutOfMemory when it is
  // above kMaxYearCount (see there why).
  int checkedYearCount() const;
};

// The letters of the switched-on variables in the order o, n, s, x.
std::string flagString(const ExportRequest& request);

// The year typed in the year box: leading spaces, one optional sign, then
// decimal digits in the 32-bit range or "$", "x", "X", "0x", "0X" and
// hexadecimal digits fitting 32 bits, taken as signed. Anything else throws
// InvalidInteger with "'<text>' is not a valid integer value".
int parseYearText(const std::string& text);

// Maps a record's year onto the rows of a table whose row years are `years`
// (non-decreasing): rows of equal years share one slot. A record matches a
// row when its year equals the row's year exactly.
class YearIndex {
 public:
  explicit YearIndex(const std::vector<double>& years);
  std::size_t slotCount() const { return distinct_.size(); }
  std::size_t slotOfRow(std::size_t row) const { return rowSlot_[row]; }
  // The slot of the rows whose year equals `year`, or -1.
  int find(double year) const;

 private:
  std::vector<double> distinct_;
  std::vector<std::size_t> rowSlot_;
  std::vector<int> direct_;  // slot by year - distinct_.front(), when the years are whole
};

// Whether `x` is a whole number from 1 to `limit`, which it then stores in `out`.
inline bool wholeInRange(double x, int limit, int& out) {
  if (!(x >= 1 && x <= limit)) return false;
  out = static_cast<int>(x);
  return out == x;
}

// What the monthly and yearly tables gather about one period (a month of a
// year, or a year) from the records that match it, for all four variables.
struct PeriodSums {
  std::array<double, kVariableCount> total{};  // in record order, markers added as 999.9
  std::array<int, kVariableCount> missing{};   // records holding the marker
  int found = 0;                               // records of the period

  void add(const Record& record) {
    ++found;
    for (std::size_t v : kVariables) {
      const double value = record[kVariableColumn[v]];
      total[v] += value / 10;
      if (value == kMissing) ++missing[v];
    }
  }

  // Whether variable `v` has a value for every one of the period's `days`:
  // as many records without the marker as days. Surplus records (a day given
  // twice) make up for markers and absent days.
  bool complete(std::size_t v, int days) const { return found - missing[v] >= days; }
};

// A count or a month, day or row number as an index. REQUIRES: i >= 0.
constexpr std::size_t toIndex(int i) { return static_cast<std::size_t>(i); }

inline void endLine(std::string& text) { text += "\r\n"; }

// Appends the header line and the empty line of a daily or yearly file: `head`,
// then the label of each switched-on variable in variable order.
void appendHeader(std::string& text, std::string_view head, const ExportRequest& request);

void exportDaily(const ExportFrame& frame);
void exportMonthly(const ExportFrame& frame);
void exportYearly(const ExportFrame& frame);

}  // namespace meteotab
