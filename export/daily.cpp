// SPDX-License-Identifier: GPL-3.0-or-later
// The daily table: one row per day of the year typed in the year box.
#include <string>

#include "export/format.h"
#include "export/internal/frame.h"
#include "export/internal/labels.h"

namespace meteotab {

void exportDaily(const ExportFrame& frame) {
  const int year = parseYearText(frame.request.yearText);  // before anything is touched

  std::array<int, 13> monthLength = frame.calendar.monthLength;
  if (frame.calendar.isLeap(year)) monthLength[2] = 29;  // 366 rows

  // One pass over the records in order: for each day and variable the last
  // value that is not the marker wins; a day without one keeps the marker.
  double cells[13][32][kVariableCount];
  for (auto& month : cells)
    for (auto& day : month)
      for (double& cell : day) cell = kMissing;
  const double wanted = year;
  for (const Record& record : frame.records()) {
    int month, day;
    if (record[kYearColumn] != wanted || !wholeInRange(record[kMonthColumn], 12, month) ||
        !wholeInRange(record[kDayColumn], 31, day) || day > monthLength[toIndex(month)])
      continue;
    for (std::size_t v : kVariables) {
      const double value = record[kVariableColumn[v]];
      if (value != kMissing) cells[month][day][v] = value / 10;
    }
  }

  const std::string flags = flagString(frame.request);
  const std::string name = frame.request.folder + frame.data.fileCode + "_" +
                           std::to_string(year) + flags + ".day";

  std::string text;
  text.reserve(368 * 64);
  appendHeader(text, labels::kDailyHead, frame.request);
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= monthLength[toIndex(month)]; ++day) {
      appendNumberField(text, month, 0);
      appendNumberField(text, day, 0);
      for (std::size_t v : kVariables) {
        if (frame.isOn(v)) appendNumberField(text, cells[month][day][v], 1);
      }
      endLine(text);
    }
  }
  frame.files.add(name, text);
}

}  // namespace meteotab
