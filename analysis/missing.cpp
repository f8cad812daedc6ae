// SPDX-License-Identifier: GPL-3.0-or-later
// The completeness report's text.
#include "analysis/missing.h"

#include <cstdio>

#include "analysis/csv.h"

namespace meteotab::analysis {

std::string missingCsv(const Completeness& completeness) {
  CsvWriter csv(kMissingHeader);
  if (completeness.empty()) return csv.take();
  for (int year = completeness.firstYear(); year <= completeness.lastYear(); ++year) {
    for (int m = 1; m <= 12; ++m) {
      for (int v = 0; v < kVariableCount; ++v) {
        const MonthCompleteness& c = completeness.month(year, m, v);
        csv.integer(year).integer(m).text(kVariableName[static_cast<std::size_t>(v)]);
        csv.integer(c.days).integer(c.valid).integer(c.missing).integer(c.longestGap);
        csv.integer(c.climdex ? 1 : 0).integer(c.wmo ? 1 : 0);
        csv.endRow();
      }
    }
  }
  return csv.take();
}

double missingPercent(const DailySeries& series, const Completeness& completeness) {
  if (series.empty()) return 0;
  // The missing days of the whole years, less the days of those years before
  // and after the series, which count as missing there.
  long long missing = 0;
  long long yearDays = 0;
  for (int year = completeness.firstYear(); year <= completeness.lastYear(); ++year) {
    yearDays += daysInYear(year);
    for (int v = 0; v < kVariableCount; ++v) missing += completeness.yearMissing(year, v);
  }
  missing -= (yearDays - series.dayCount()) * kVariableCount;
  return 100.0 * static_cast<double>(missing) /
         (static_cast<double>(series.dayCount()) * kVariableCount);
}

std::string percentText(double percent) {
  char text[48];
  // 17 decimals tell any double below 100 from 100.
  for (int decimals = 1;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f%%", decimals, percent);
    if (percent >= 100 || decimals >= 17 || std::string_view(text).substr(0, 3) != "100") break;
  }
  return text;
}

}  // namespace meteotab::analysis
