// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics the reports share, each computed as the reference packages
// compute it, so that results agree with theirs to the last bit where the
// reports are checked against them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace meteotab::analysis {

// The mean as R's mean() computes it: the sum in extended precision divided by
// the count, then corrected by the mean of the residuals. NaN for no values;
// a NaN among them gives NaN.
double referenceMean(std::span<const double> values);

// The same over the values that are not NaN (R's mean(x, na.rm = TRUE)); NaN
// when none is.
double referenceMeanOfValid(std::span<const double> values);

// The sum as R's sum() adds: in extended precision, in order.
double referenceSum(std::span<const double> values);

// The sum of every `width` consecutive values, each as referenceSum adds it:
// element k is referenceSum(values[k, k + width)). Empty when width exceeds
// the count. REQUIRES: width > 0.
std::vector<double> windowSums(std::span<const double> values, std::size_t width);

// The k-th smallest value (from 0); reorders `values` but keeps them.
// REQUIRES: k < values.size().
double orderStatistic(std::vector<double>& values, std::size_t k);

// The median: the middle value, or the mean of the two middle ones.
// Reorders `values`. REQUIRES: !values.empty().
double median(std::vector<double>& values);

// R's quantile(type = 8) of `sorted` (ascending, no NaN) at probability q,
// with R's fuzz on the position. NaN for no values.
double quantileType8(std::span<const double> sorted, double q);

}  // namespace meteotab::analysis
