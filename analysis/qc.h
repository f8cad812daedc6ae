// SPDX-License-Identifier: GPL-3.0-or-later
// Quality control of the daily series: the records whose dates the series
// could not take as they stand, and the values that break a physical rule or
// stand out of their calendar month.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/options.h"
#include "analysis/series.h"

namespace meteotab::analysis {

// The diurnal temperature range, tx - tn, as a fifth variable of the checks.
inline constexpr int kDtr = 4;
inline constexpr int kNoVariable = -1;  // a date check

// In the order findings of one day and variable are listed.
enum class QcCheck {
  InvalidDate,
  Feb29NotGregorian,  // 29 February of 1900 and the like: a leap day of the tables, not of the series
  DateOutOfRange,     // a real date the series does not believe (SeriesDateRules)
  DuplicateDate,
  OutOfOrder,
  TxBelowTn,  // tx < tn
  TgOutside,  // tg < tn or tg > tx
  PrNegative,
  PrLarge,    // pr > prLarge
  TBounds,    // |t| > tBound
  Jump,       // |t(d) - t(d-1)| >= jump, both days valid
  Flatline,   // a run of at least `flatline` equal values, at its first day
  Outlier,    // outside the box of its calendar month
};

std::string_view qcCheckName(QcCheck check);  // "invalid_date", ...

struct QcFinding {
  // The day; for a date check the record's own date columns as read.
  double year = 0;
  double month = 0;
  double day = 0;
  int variable = kNoVariable;  // kTn..kPr, kDtr, or kNoVariable for a date check
  QcCheck check = QcCheck::InvalidDate;
  double value = kNa;     // °C or mm; kNa for a date check
  double previous = kNa;  // Jump: the day before's value
  int run = 0;            // Flatline: the run's length in days
  double low = kNa;       // Outlier: the box's bounds
  double high = kNa;
  int record = -1;  // a date check: the record's index in the table
};

// The box a value of a calendar month must stay in: R's fivenum hinges h1,
// h3 and the fences h1 - k IQR, h3 + k IQR (IQR = h3 - h1).
struct OutlierBox {
  int count = 0;  // values the box was made of; no box when 0
  double lowerHinge = kNa;
  double upperHinge = kNa;
  double low = kNa;
  double high = kNa;
};

struct QcReport {
  // Sorted by day, then date checks (in record order), then tn, tg, tx, pr,
  // dtr, then check. When no record has a valid date there are only date
  // checks, in record order.
  std::vector<QcFinding> findings;
  // boxes[v][m - 1] for v = kTn, kTx, kDtr, and kPr (its non-zero values).
  std::array<std::array<OutlierBox, 12>, 5> boxes;
};

// R's fivenum hinges of `values` (reordered, NaN not allowed): the lower and
// upper hinge. REQUIRES: !values.empty().
std::pair<double, double> fivenumHinges(std::vector<double>& values);

QcReport runQualityControl(const DailySeries& series, const QcThresholds& thresholds);

inline constexpr std::string_view kQcHeader = "year,month,day,variable,check,value,detail";
std::string qcCsv(const QcReport& report);

}  // namespace meteotab::analysis
