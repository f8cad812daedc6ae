// The completeness report's text.
#include "analysis/missing.h"

#include <cmath>

#include "analysis/csv.h"

namespace meteotab::analysis {

std::string missingCsv(const Completeness& completeness) {
  CsvWriter csv(kMissingHeader);
  if (completeness.empty()) return csv.take();
  for (int year = completeness.firstYear(); year <= completeness.lastYear(); ++year) {
    for (int m = 1; m <= 12; ++m) {
      for (int v = 0; v < kSeriesVariableCount; ++v) {
        const MonthCompleteness& c = completeness.month(year, m, v);
        csv.integer(year).integer(m).text(kSeriesVariableName[static_cast<std::size_t>(v)]);
        csv.integer(c.days).integer(c.valid).integer(c.missing).integer(c.longestGap);
        csv.integer(c.climdex ? 1 : 0).integer(c.wmo ? 1 : 0);
        csv.endRow();
      }
    }
  }
  return csv.take();
}

double missingPercent(const DailySeries& series) {
  if (series.empty()) return 0;
  std::size_t missing = 0;
  for (const auto& values : series.values) {
    for (double v : values) missing += std::isnan(v) ? 1u : 0u;
  }
  return 100.0 * static_cast<double>(missing) /
         (static_cast<double>(series.dayCount()) * kSeriesVariableCount);
}

}  // namespace meteotab::analysis
