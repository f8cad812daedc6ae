// SPDX-License-Identifier: GPL-3.0-or-later
// Completeness counted in one pass over each variable's days.
#include "analysis/completeness.h"

#include <algorithm>
#include <cmath>

namespace meteotab::analysis {

Completeness::Completeness(const DailySeries& series) {
  if (series.empty()) return;
  firstYear_ = series.firstDate().year;
  lastYear_ = series.lastDate().year;
  const std::size_t years = static_cast<std::size_t>(lastYear_ - firstYear_ + 1);
  months_.resize(years * kVariableCount * 12);
  yearMissing_.assign(years * kVariableCount, 0);

  for (int variable = 0; variable < kVariableCount; ++variable) {
    const std::vector<double>& values = series.values[static_cast<std::size_t>(variable)];
    for (int year = firstYear_; year <= lastYear_; ++year) {
      for (int m = 1; m <= 12; ++m) {
        MonthCompleteness& c = months_[index(year, m, variable)];
        c.days = daysInMonth(year, m);
        // start is the month's first day as an offset into the series; it is negative when the
        // series begins within or after this month.
        const int start = static_cast<int>(dayNumber({year, m, 1}) - series.firstDay);
        // Days outside the series are missing: those before it open the
        // month's first gap, those after it close its last.
        const int from = std::max(start, 0);
        const int to = std::min(start + c.days, series.dayCount());
        if (from >= to) {
          c.longestGap = c.days;
        } else {
          // Days before the series start the first gap: if the series begins on the 10th, start is
          // -9, from is 0 and gap is 9.
          int gap = from - start;
          int longest = gap;
          int valid = 0;
          for (int i = from; i < to; ++i) {
            const bool ok = !std::isnan(values[static_cast<std::size_t>(i)]);
            valid += ok ? 1 : 0;
            gap = ok ? 0 : gap + 1;
            longest = std::max(longest, gap);
          }
          c.valid = valid;
          // Days after the series extend the last gap: start 100, 31 days and a dayCount of 120
          // give to 120 and add 11 days.
          c.longestGap = std::max(longest, gap + (start + c.days - to));
        }
        c.missing = c.days - c.valid;
        c.climdex = c.missing <= 3;
        c.wmo = variable == kPr ? c.missing == 0 : c.missing < 11 && c.longestGap < 5;
        // The month comes last in index(), so dividing by 12 gives the year and variable slot that
        // yearMissing_ uses.
        yearMissing_[index(year, m, variable) / 12] += c.missing;
      }
    }
  }
}

bool Completeness::yearClimdex(int year, int variable) const {
  // The yearly total is checked first; any month failing its own rule fails the year as well.
  if (yearMissing(year, variable) > 15) return false;
  for (int m = 1; m <= 12; ++m) {
    if (!month(year, m, variable).climdex) return false;
  }
  return true;
}

}  // namespace meteotab::analysis
