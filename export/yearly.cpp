// SPDX-License-Identifier: GPL-3.0-or-later
// The yearly table: one row per year of the period, the switched-on
// variables' totals (precipitation) and means (temperatures) of each year.
#include <string>
#include <vector>

#include "export/format.h"
#include "export/internal/frame.h"
#include "export/internal/labels.h"

namespace meteotab {

void exportYearly(const ExportFrame& frame) {
  const int yearCount = frame.checkedYearCount();

  // Row r stands for first year + r, matched and leap-tested unrounded (the
  // monthly tables round it; see there).
  std::vector<double> rowYear;
  rowYear.reserve(toIndex(yearCount));
  for (int r = 0; r < yearCount; ++r) rowYear.push_back(frame.firstYear + r);
  const YearIndex index(rowYear);
  std::vector<PeriodSums> sums(index.slotCount());
  for (const Record& record : frame.records()) {
    const int slot = index.find(record[kYearColumn]);
    if (slot >= 0) sums[toIndex(slot)].add(record);
  }

  const std::string name =
      frame.request.folder + frame.data.fileCode + flagString(frame.request) + ".yar";
  std::string text;
  text.reserve((rowYear.size() + 2) * 50);
  appendHeader(text, labels::kYearlyHead, frame.request);
  for (std::size_t r = 0; r < rowYear.size(); ++r) {
    const PeriodSums& year = sums[index.slotOfRow(r)];
    const int yearLength = frame.calendar.isLeap(rowYear[r]) ? 366 : 365;
    appendNumberField(text, rowYear[r], 0);
    for (std::size_t v : kVariables) {
      if (!frame.isOn(v)) continue;
      double value = year.total[v];
      // A yearly mean is over the records found, not over the days of the
      // year as a monthly mean is: the two tables have always differed here,
      // and agree whenever the year holds one record a day. A year without
      // records is incomplete and becomes the marker, so it is not divided.
      if (kExportOrder[v] != kPr && year.found > 0) value /= year.found;
      if (!year.complete(v, yearLength)) value = kMissing;
      appendNumberField(text, value, 1);
    }
    endLine(text);
  }
  frame.files.add(name, text);
}

}  // namespace meteotab
