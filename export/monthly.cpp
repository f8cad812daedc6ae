// The monthly tables: one file per switched-on variable, one row per year of
// the period, totals of precipitation and means of temperature per month.
#include <string>
#include <vector>

#include "export/format.h"
#include "export/frame.h"
#include "export/labels.h"
#include "observations/number.h"

namespace meteotab {
namespace {

constexpr std::array<const char*, kVariableCount> kSuffix = {"_o.mon", "_n.mon", "_s.mon", "_x.mon"};

struct MonthSums {
  std::array<double, kVariableCount> total{};  // in record order, markers as 999.9
  std::array<int, kVariableCount> missing{};   // records holding the marker
  int found = 0;                               // records of the year and month
};

}  // namespace

void exportMonthly(const ExportFrame& frame) {
  const int yearCount = frame.checkedYearCount();

  // Row r stands for first year + r; records are matched against that year
  // rounded half to even, and so is its February.
  std::vector<double> rowYear(yearCount);
  std::vector<double> matchYear(yearCount);
  for (int r = 0; r < yearCount; ++r) {
    rowYear[r] = frame.firstYear + r;
    matchYear[r] = roundHalfEven(rowYear[r]);
  }
  const YearIndex index(matchYear);
  // One pass over the records fills the cells of all four variables; each
  // total is still summed in record order, so every file is the one a pass of
  // its own would give.
  std::vector<std::array<MonthSums, 13>> sums(index.slotCount());
  for (int i = 0; i < frame.data.recordCount; ++i) {
    const Record& record = frame.data.records[i];
    const int slot = index.find(record[kYearColumn]);
    int month;
    if (slot < 0 || !wholeInRange(record[kMonthColumn], 12, month)) continue;
    MonthSums& cell = sums[slot][month];
    ++cell.found;
    for (int v = 0; v < kVariableCount; ++v) {
      const double value = record[kVariableColumn[v]];
      cell.total[v] += value / 10;
      if (value == kMissing) ++cell.missing[v];
    }
  }

  for (int v = 0; v < kVariableCount; ++v) {
    if (!frame.isOn(v)) continue;
    const bool temperature = v != kPrecipitation;

    std::string text;
    text.reserve(static_cast<std::size_t>(yearCount + 2) * 124);
    text += labels::kMonthly[v];
    for (int month = 1; month <= 12; ++month) appendIntegerField(text, month);
    endLine(text);
    endLine(text);
    for (int r = 0; r < yearCount; ++r) {
      appendNumberField(text, rowYear[r], 0);
      const bool leap = frame.calendar.isLeap(matchYear[r]);
      for (int month = 1; month <= 12; ++month) {
        const MonthSums& cell = sums[index.slotOfRow(r)][month];
        const int length = month == 2 && leap ? 29 : frame.calendar.monthLength[month];
        double value = temperature ? cell.total[v] / length : cell.total[v];
        // Every day needs a record with a value; surplus records make up for
        // markers and absent days.
        if (cell.missing[v] + length - cell.found > 0) value = kMissing;
        appendNumberField(text, value, 1);
      }
      endLine(text);
    }
    writeFileReplacing(frame.fs, frame.request.folder + frame.data.fileCode + kSuffix[v], text);
  }
}

}  // namespace meteotab
