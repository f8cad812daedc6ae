// SPDX-License-Identifier: GPL-3.0-or-later
// The trend of a yearly series: Sen's slope with its 95 % confidence
// interval, and the two-sided Mann-Kendall test.
#pragma once

#include <span>

namespace meteotab::analysis {

struct Trend {
  // The first and last year with a value and the number of years with one;
  // n = 0 (and both years 0) for a series without a value.
  int firstYear = 0;
  int lastYear = 0;
  int n = 0;
  // kNa (NaN) unless the series has at least 10 years with a value and they
  // make at least 70 % of the years from firstYear to lastYear.
  double senSlope;  // per year: the median of the slopes of all pairs of years
  double senLower;  // the 95 % interval of Sen (1968), with the tie-corrected
  double senUpper;  //   variance of S, as scipy.stats.theilslopes gives it
  double mkP;       // two-sided p of Mann-Kendall's S: normal approximation
                    //   with tie and continuity correction, Z = 0 when S = 0
  // The line's value at year 0: median(values) - senSlope * median(years),
  // so that it runs through the medians; kNa when senSlope is.
  double intercept;
};

// `values[i]` is the value of year firstYear + i; NaN where the year has none.
Trend computeTrend(int firstYear, std::span<const double> values);

}  // namespace meteotab::analysis
