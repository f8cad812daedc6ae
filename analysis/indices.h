// SPDX-License-Identifier: GPL-3.0-or-later
// The ETCCDI climate indices of a station, annual and monthly, computed on
// the daily series laid out on whole years, with the missing-data rules of the
// climdex indices (see Completeness). A value that the data cannot give is kNa.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/series.h"

namespace meteotab::analysis {

// The annual indices, in the column order of the annual report.
enum AnnualIndex : int {
  kFd, kSu, kId, kTr, kGsl, kTxx, kTnx, kTxn, kTnn, kTn10p, kTx10p, kTn90p, kTx90p, kWsdi, kCsdi, kDtrIndex,
  kRx1day, kRx5day, kSdii, kR10mm, kR20mm, kRnnmm, kCdd, kCwd, kR95ptot, kR99ptot, kPrcptot,
};
inline constexpr int kAnnualIndexCount = 27;
inline constexpr std::array<std::string_view, kAnnualIndexCount> kAnnualIndexName = {
    "fd",    "su",    "id",   "tr",    "gsl",    "txx",    "tnx",   "txn",   "tnn",
    "tn10p", "tx10p", "tn90p", "tx90p", "wsdi",  "csdi",   "dtr",   "rx1day", "rx5day",
    "sdii",  "r10mm", "r20mm", "rnnmm", "cdd",   "cwd",    "r95ptot", "r99ptot", "prcptot"};

// The monthly indices, in the column order of the monthly report.
enum MonthlyIndex : int {
  kMonthTxx, kMonthTnx, kMonthTxn, kMonthTnn, kMonthTn10p, kMonthTx10p, kMonthTn90p, kMonthTx90p,
  kMonthDtr, kMonthRx1day, kMonthRx5day,
};
inline constexpr int kMonthlyIndexCount = 11;
inline constexpr std::array<std::string_view, kMonthlyIndexCount> kMonthlyIndexName = {
    "txx", "tnx", "txn", "tnn", "tn10p", "tx10p", "tn90p", "tx90p", "dtr", "rx1day", "rx5day"};

// Whether an annual index compares days with percentiles of a base period
// (tn10p, tx10p, tn90p, tx90p, wsdi, csdi, r95ptot, r99ptot).
constexpr bool percentileIndex(int index) {
  return (index >= kTn10p && index <= kCsdi) || index == kR95ptot || index == kR99ptot;
}

struct IndexOptions {
  double rnnmm = 25;  // mm: rnnmm counts the days with pr >= this
};

struct Indices {
  int firstYear = 0;  // Completeness::firstYear()
  int lastYear = -1;  // Completeness::lastYear(); below firstYear for an empty series
  // annual[i][year - firstYear]
  std::array<std::vector<double>, kAnnualIndexCount> annual;
  // monthly[i][(year - firstYear) * 12 + month - 1]
  std::array<std::vector<double>, kMonthlyIndexCount> monthly;

  int years() const { return lastYear - firstYear + 1; }
};

// Every index but those that compare days with percentiles of a base period
// (tn10p, tx10p, tn90p, tx90p, wsdi, csdi, r95ptot, r99ptot), which stay kNa.
//
// The rules, as the reference package climdex.pcic applies them by default:
// - An annual value of a variable is kNa when its year is not usable
//   (Completeness::yearClimdex), a monthly one when its month is not. gsl and
//   dtr take the mask of tg (the daily mean passed as the mean temperature).
// - fd: tn < 0, su: tx > 25, id: tx < 0, tr: tn > 20; r10mm, r20mm, rnnmm:
//   pr >= 10, 20, options.rnnmm; sdii: mean pr of the days with pr >= 1 (0
//   when none); prcptot: total pr of the days with pr >= 1.
// - gsl: from the first day of the first run of at least 6 days with tg > 5
//   in January to June, to the day before the first run of at least 6 days
//   with tg < 5 from 1 July (or to 31 December); 0 without such a start.
//   A missing day breaks a run.
// - rx5day: the 5-day total centred on the day (missing days count as 0,
//   the two first and two last days of the whole-year series give 0).
// - cdd, cwd: the longest run of days with pr < 1 (pr >= 1) ending in the
//   year; a run may span years and counts for the year it ends in; a missing
//   day ends a run; a year inside a run that has not ended is kNa.
Indices computeIndices(const DailySeries& series, const Completeness& completeness,
                       const IndexOptions& options = {});

}  // namespace meteotab::analysis
