// SPDX-License-Identifier: GPL-3.0-or-later
// The indices that compare each day with a percentile of a base period:
// TN10p, TX10p, TN90p, TX90p (annual and monthly), WSDI, CSDI, R95pTOT and
// R99pTOT, computed as the ETCCDI reference package does with its defaults.
//
// Temperature thresholds are the 10th and 90th percentiles (quantile type 8)
// of a 5-day window around each calendar day over the base years, 29 February
// left out of the window and sharing 28 February's threshold. A threshold is
// missing when fewer than a tenth of its window's days have a value. Inside the
// base period a day is compared with the thresholds of every replicate base in
// which its own year is replaced by one of the other base years (the
// bootstrap), and counts as the fraction of the replicates it exceeds.
// Precipitation thresholds are the 95th and 99th percentiles (type 8) of the
// wet days (>= 1 mm) of the base period.
//
// No threshold of a variable exists when fewer than 360 days of the series lie
// in the base period; its indices are then missing throughout.
//
// As in the reference, an in-base day counts the fraction of the replicates
// it lies beyond, a replicate without a threshold counting as not beyond, and
// an in-base day without a value counts 0 (the year's and month's masks bound
// how many there are).
//
// Where the reference package gives an impossible or made-up number, these
// indices differ:
// - an in-base day's count is divided by the number of replicates (29 for a
//   30-year base), not by the series' years in the base less one (which gives
//   rates over 100 %, or infinite, when the series starts or ends inside it);
// - WSDI and CSDI of a year with more than 15 days without a value or a
//   threshold are NA, not a count of spells among days that have none;
// - R95pTOT and R99pTOT are NA when the base period has no wet day, not 0.
#pragma once

#include <span>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/period.h"
#include "analysis/series.h"

namespace meteotab::analysis {

struct ThresholdIndices {
  int firstYear = 0;  // equal to Completeness::firstYear()
  int lastYear = -1;  // equal to Completeness::lastYear()
  // Annual values by year - firstYear; kNa where the reference gives NA.
  std::vector<double> tn10p, tx10p, tn90p, tx90p, wsdi, csdi, r95ptot, r99ptot;
  // Monthly values by (year - firstYear) * 12 + month - 1.
  std::vector<double> tn10pMonthly, tx10pMonthly, tn90pMonthly, tx90pMonthly;
};

// Percentages (0 to 100) of days beyond the threshold, spell days, and mm.
// A value is kNa when its year (month) is not usable by the indices'
// completeness rule, when the variable has no thresholds, or when more than
// 15 (3) of its days have no value or no threshold (outside the base period:
// inside it every day counts, as above). Every vector is empty for an empty
// series, and every value is kNa when base.first > base.last or the base lies
// outside years 1 to 9999. Never throws but for std::bad_alloc.
ThresholdIndices computeThresholdIndices(const DailySeries& series, const Completeness& completeness,
                                         YearPeriod base);

// The fewest days of the series (with a value or not) the base period must
// hold for any threshold to be made.
inline constexpr int kMinBaseSeriesDays = 360;
// The days of the series that lie in the base period (0 for an empty series).
int seriesDaysInBase(const DailySeries& series, YearPeriod base);

// The thresholds' calendar day (0 to 364) of a day of a year (0 to 365):
// 29 February shares 28 February's. Inline, so that a loop over the days of
// one year tests the year once.
inline int thresholdDay(int year, int dayOfYear) {
  constexpr int kFebruary28 = 58;  // its day of the year, from 0
  return isLeapYear(year) && dayOfYear > kFebruary28 ? dayOfYear - 1 : dayOfYear;
}

// The base period's quantiles (type 8) of `values` (one a series day, NaN
// when missing) in a window of `window` days (odd) around each calendar day,
// as the thresholds above are made: one vector of 365 values (by
// thresholdDay) for each of `quantiles`, kNa where fewer than a tenth of the
// window's days over the base years have a value. Empty when fewer than 360
// days of the series lie in the base period or the base is not usable.
// REQUIRES: values.size() == series.dayCount(), window >= 1.
std::vector<std::vector<double>> calendarThresholds(const DailySeries& series, const Completeness& completeness,
                                                    const std::vector<double>& values, YearPeriod base, int window,
                                                    std::span<const double> quantiles);

// One variable's 5-day-window thresholds at two quantiles and its daily
// exceedances, made as those of tn10p and tn90p (with the in-base bootstrap).
struct PercentileDays {
  bool available = false;            // false when the base has too few days
  std::vector<double> low, high;     // the thresholds, by thresholdDay
  // 1, 0, or in the base period the fraction of replicates, by day from
  // 1 January of Completeness::firstYear(); kNa where unknown.
  std::vector<double> below, above;
};
// What an in-base day is when it has no value, or when none of its
// replicate bases has a threshold for its calendar day: 0, as for the core
// percentile indices, or unknown (kNa), as for the sector indices. Either way
// a day with some replicate thresholds counts over all the replicates.
enum class InBaseUnknown { Zero, Na };
// REQUIRES: variable 0..3, 0 < low, high < 1.
PercentileDays computePercentileDays(const DailySeries& series, const Completeness& completeness, YearPeriod base,
                                     int variable, double low, double high,
                                     InBaseUnknown unknown = InBaseUnknown::Zero);

// The annual and monthly percentages of `days` (laid out as in
// PercentileDays) under the masks of tn10p: kNa for an unusable year (month)
// or one with more than 15 (3) unknown days. Both are kNa throughout when
// `days` is empty.
void percentOfDays(const Completeness& completeness, int variable, const std::vector<double>& days,
                   std::vector<double>& annual, std::vector<double>& monthly);

// The base period's 95th and 99th percentiles (type 8) of the wet days
// (>= 1 mm), as R95pTOT and R99pTOT take them; kNa without a wet day or when
// fewer than 360 days of the series lie in the base.
struct WetDayThresholds {
  double r95 = kNa;
  double r99 = kNa;
};
WetDayThresholds computeWetDayThresholds(const DailySeries& series, const Completeness& completeness,
                                         YearPeriod base);

// Thresholds taken from elsewhere (another station's or period's base):
// tn and tx 10th and 90th percentiles by thresholdDay (365 each), the wet-day
// percentiles in mm.
struct GivenThresholds {
  std::vector<double> tn10, tn90, tx10, tx90;
  double r95 = kNa;
  double r99 = kNa;
};

// The percentile indices against given thresholds: every day is compared
// with them (no bootstrap: the thresholds come from no year of the series),
// with the same masks. REQUIRES: each vector empty (its indices kNa) or of
// 365 values.
ThresholdIndices computeThresholdIndicesAgainst(const DailySeries& series, const Completeness& completeness,
                                                const GivenThresholds& given);

}  // namespace meteotab::analysis
