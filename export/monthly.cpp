// SPDX-License-Identifier: GPL-3.0-or-later
// The monthly tables: one file per switched-on variable, one row per year of
// the period, totals of precipitation and means of temperature per month.
#include <string>
#include <vector>

#include "export/format.h"
#include "export/internal/frame.h"
#include "export/internal/labels.h"
#include "observations/internal/number.h"

namespace meteotab {
namespace {

constexpr std::array<const char*, kVariableCount> kSuffix = {"_o.mon", "_n.mon", "_s.mon",
                                                             "_x.mon"};

using YearMonths = std::array<PeriodSums, 13>;  // indexed by month, 1 to 12

// The rows of the monthly tables. Row r stands for first year + r, and the
// records are matched against that year rounded half to even, which also
// decides its February. (The yearly table matches the unrounded year: the two
// tables have always differed here, and both are kept as they are, since
// only a fractional first year, which no real file has, tells them apart.)
struct MonthlyRows {
  std::vector<double> year;     // first year + r, as written
  std::vector<double> matched;  // rounded half to even
};

MonthlyRows monthlyRows(const ExportFrame& frame, int yearCount) {
  MonthlyRows rows;
  rows.year.reserve(toIndex(yearCount));
  rows.matched.reserve(toIndex(yearCount));
  for (int r = 0; r < yearCount; ++r) {
    rows.year.push_back(frame.firstYear + r);
    rows.matched.push_back(roundHalfEven(rows.year.back()));
  }
  return rows;
}

// One pass over the records fills the cells of all four variables; each
// total is still summed in record order, so every file is the one a pass of
// its own would give. A record counts for its year and month whatever its day.
std::vector<YearMonths> gatherMonths(const ExportFrame& frame, const YearIndex& index) {
  std::vector<YearMonths> sums(index.slotCount());
  for (const Record& record : frame.records()) {
    const int slot = index.find(record[kYearColumn]);
    int month;
    if (slot < 0 || !wholeInRange(record[kMonthColumn], 12, month)) continue;
    sums[toIndex(slot)][toIndex(month)].add(record);
  }
  return sums;
}

// The text of variable `v`'s file.
std::string monthlyText(const ExportFrame& frame, std::size_t v, const MonthlyRows& rows,
                        const YearIndex& index, const std::vector<YearMonths>& sums) {
  const bool temperature = kExportOrder[v] != kPr;
  std::string text;
  text.reserve((rows.year.size() + 2) * 124);
  text += labels::kMonthly[v];
  for (int month = 1; month <= 12; ++month) appendIntegerField(text, month);
  endLine(text);
  endLine(text);
  for (std::size_t r = 0; r < rows.year.size(); ++r) {
    appendNumberField(text, rows.year[r], 0);
    const bool leap = frame.calendar.isLeap(rows.matched[r]);
    const YearMonths& months = sums[index.slotOfRow(r)];
    for (std::size_t month = 1; month <= 12; ++month) {
      const PeriodSums& cell = months[month];
      const int length = month == 2 && leap ? 29 : frame.calendar.monthLength[month];
      // A monthly mean is over the days of the month: with the month complete,
      // its length is the number of values there should be. (The yearly table
      // divides by the records found instead; both rules are the tables'
      // own, and differ only when a month holds more records than days.)
      double value = temperature ? cell.total[v] / length : cell.total[v];
      if (!cell.complete(v, length)) value = kMissing;
      appendNumberField(text, value, 1);
    }
    endLine(text);
  }
  return text;
}

}  // namespace

void exportMonthly(const ExportFrame& frame) {
  const MonthlyRows rows = monthlyRows(frame, frame.checkedYearCount());
  const YearIndex index(rows.matched);
  const std::vector<YearMonths> sums = gatherMonths(frame, index);
  for (std::size_t v : kVariables) {
    if (!frame.isOn(v)) continue;
    frame.files.add(frame.request.folder + frame.data.fileCode + kSuffix[v],
                    monthlyText(frame, v, rows, index, sums));
  }
}

}  // namespace meteotab
