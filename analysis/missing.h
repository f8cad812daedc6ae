// SPDX-License-Identifier: GPL-3.0-or-later
// The completeness report: for every year of the series' whole years, month
// and variable, the valid and missing days and the two usability rules.
#pragma once

#include <string>
#include <string_view>

#include "analysis/completeness.h"

namespace meteotab::analysis {

inline constexpr std::string_view kMissingHeader =
    "year,month,variable,days,valid,missing,longest_gap,climdex,wmo";

// Rows by year, month, then variable (tn, tg, tx, pr).
std::string missingCsv(const Completeness& completeness);

// The share of missing values, in percent, over the days from the series'
// first to its last date and its four variables; 0 for an empty series.
// REQUIRES: `completeness` is that of `series`.
double missingPercent(const DailySeries& series, const Completeness& completeness);

// A missing share for the user: one decimal ("12.5%"), more where one would
// round a share below 100 up to "100.0%" ("99.99996%"), so that only a series
// without any value reads 100 %. REQUIRES: 0 <= percent <= 100.
std::string percentText(double percent);

}  // namespace meteotab::analysis
