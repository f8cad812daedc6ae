// The yearly table: one row per year of the period, the switched-on
// variables' totals (precipitation) and means (temperatures) of each year.
#include <string>
#include <vector>

#include "export/format.h"
#include "export/frame.h"
#include "export/labels.h"

namespace meteotab {
namespace {

struct YearSums {
  std::array<double, kVariableCount> total{};  // in record order, markers as 999.9
  std::array<int, kVariableCount> missing{};
  int found = 0;
};

}  // namespace

void exportYearly(const ExportFrame& frame) {
  const int yearCount = frame.checkedYearCount();

  // Row r stands for first year + r, matched and leap-tested unrounded.
  std::vector<double> rowYear(yearCount);
  for (int r = 0; r < yearCount; ++r) rowYear[r] = frame.firstYear + r;
  const YearIndex index(rowYear);
  std::vector<YearSums> sums(index.slotCount());

  for (int i = 0; i < frame.data.recordCount; ++i) {
    const Record& record = frame.data.records[i];
    const int slot = index.find(record[kYearColumn]);
    if (slot < 0) continue;
    YearSums& year = sums[slot];
    ++year.found;
    for (int v = 0; v < kVariableCount; ++v) {
      const double value = record[kVariableColumn[v]];
      year.total[v] += value / 10;
      if (value == kMissing) ++year.missing[v];
    }
  }

  const std::string name =
      frame.request.folder + frame.data.fileCode + flagString(frame.request) + ".yar";
  std::string text;
  text.reserve(static_cast<std::size_t>(yearCount + 2) * 50);
  appendHeader(text, labels::kYearlyHead, frame.request);
  for (int r = 0; r < yearCount; ++r) {
    const YearSums& year = sums[index.slotOfRow(r)];
    const int yearLength = frame.calendar.isLeap(rowYear[r]) ? 366 : 365;
    appendNumberField(text, rowYear[r], 0);
    for (int v = 0; v < kVariableCount; ++v) {
      if (!frame.isOn(v)) continue;
      double value = year.total[v];
      // Temperatures are means over the records found, when there are any.
      if (v != kPrecipitation && year.found > 0) value /= year.found;
      if (year.missing[v] + yearLength - year.found > 0) value = kMissing;
      appendNumberField(text, value, 1);
    }
    endLine(text);
  }
  writeFileReplacing(frame.fs, name, text);
}

}  // namespace meteotab
