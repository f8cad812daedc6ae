// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the indices and trends reports.
#pragma once

#include <string>
#include <string_view>

#include "analysis/indices.h"
#include "analysis/thresholds.h"
#include "analysis/trends.h"

namespace meteotab::analysis {

inline constexpr std::string_view kIndicesAnnualHeader =
    "year,fd,su,id,tr,gsl,txx,tnx,txn,tnn,tn10p,tx10p,tn90p,tx90p,wsdi,csdi,dtr,rx1day,rx5day,sdii,"
    "r10mm,r20mm,rnnmm,cdd,cwd,r95ptot,r99ptot,prcptot";
inline constexpr std::string_view kIndicesMonthlyHeader =
    "year,month,txx,tnx,txn,tnn,tn10p,tx10p,tn90p,tx90p,dtr,rx1day,rx5day";
inline constexpr std::string_view kTrendsHeader =
    "index,first_year,last_year,n,sen_slope,sen_lower,sen_upper,mk_p";

// Every index: computeIndices, with the columns that compare days with
// percentiles of `base` filled from computeThresholdIndices.
Indices computeAllIndices(const DailySeries& series, const Completeness& completeness,
                          const IndexOptions& options, YearPeriod base);
// The same with the percentile columns against given thresholds.
Indices computeAllIndicesAgainst(const DailySeries& series, const Completeness& completeness,
                                 const IndexOptions& options, const GivenThresholds& given);

// One row per year (annual) or per month of every year (monthly), kNa as "NA".
std::string indicesAnnualCsv(const Indices& indices);
std::string indicesMonthlyCsv(const Indices& indices);
// One row per annual index, in column order: the trend of its yearly values
// (see computeTrend); first_year, last_year are NA when no year has a value.
std::string trendsCsv(const std::array<Trend, kAnnualIndexCount>& trends);

}  // namespace meteotab::analysis
