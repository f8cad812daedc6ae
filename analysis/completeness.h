// SPDX-License-Identifier: GPL-3.0-or-later
// Completeness of the daily series: the valid and missing days of every month
// of every whole year, and the two rules that decide whether a month or a year
// is usable.
#pragma once

#include <vector>

#include "analysis/series.h"

namespace meteotab::analysis {

struct MonthCompleteness {
  int days = 0;        // days of the calendar month
  int valid = 0;       // days with a value
  int missing = 0;     // days - valid; days outside the series count as missing
  int longestGap = 0;  // the longest run of consecutive missing days within the month
  // Usable by the indices' rule: at most 3 days missing.
  bool climdex = false;
  // Usable by the normals' rule: for tn, tg, tx fewer than 11 days missing and
  // no 5 consecutive days missing; for pr no day missing.
  bool wmo = false;
};

class Completeness {
 public:
  // Every month of the whole years from the series' first to its last year;
  // nothing for an empty series.
  explicit Completeness(const DailySeries& series);

  bool empty() const { return months_.empty(); }
  int firstYear() const { return firstYear_; }
  int lastYear() const { return lastYear_; }  // REQUIRES: !empty()

  // REQUIRES: firstYear() <= year <= lastYear(), month 1..12, variable 0..3.
  const MonthCompleteness& month(int year, int month, int variable) const {
    return months_[index(year, month, variable)];
  }
  int yearMissing(int year, int variable) const { return yearMissing_[index(year, 1, variable) / 12]; }
  // The indices' rule for a year: at most 15 days missing and every month usable.
  bool yearClimdex(int year, int variable) const;

 private:
  std::size_t index(int year, int month, int variable) const {
    return (static_cast<std::size_t>(year - firstYear_) * kVariableCount +
            static_cast<std::size_t>(variable)) * 12 + static_cast<std::size_t>(month - 1);
  }

  int firstYear_ = 0;
  int lastYear_ = -1;
  std::vector<MonthCompleteness> months_;  // by year, variable, month
  std::vector<int> yearMissing_;           // by year, variable
};

}  // namespace meteotab::analysis
