// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/indices_report.h"

#include <utility>

#include "analysis/csv.h"
#include "analysis/trends.h"

namespace meteotab::analysis {

namespace {

// Moves the eight annual percentile columns and the four monthly ones out of `t`, replacing the
// kNa columns that computeIndices left in their slots; every other column stays as computeIndices
// made it.
Indices withThresholdIndices(Indices indices, ThresholdIndices t) {
  auto& a = indices.annual;
  a[kTn10p] = std::move(t.tn10p);
  a[kTx10p] = std::move(t.tx10p);
  a[kTn90p] = std::move(t.tn90p);
  a[kTx90p] = std::move(t.tx90p);
  a[kWsdi] = std::move(t.wsdi);
  a[kCsdi] = std::move(t.csdi);
  a[kR95ptot] = std::move(t.r95ptot);
  a[kR99ptot] = std::move(t.r99ptot);
  auto& m = indices.monthly;
  m[kMonthTn10p] = std::move(t.tn10pMonthly);
  m[kMonthTx10p] = std::move(t.tx10pMonthly);
  m[kMonthTn90p] = std::move(t.tn90pMonthly);
  m[kMonthTx90p] = std::move(t.tx90pMonthly);
  return indices;
}

}  // namespace

Indices computeAllIndices(const DailySeries& series, const Completeness& completeness,
                          const IndexOptions& options, YearPeriod base) {
  Indices indices = computeIndices(series, completeness, options);
  // An empty series leaves lastYear below firstYear, so years() <= 0, and the threshold indices
  // are not computed at all.
  if (indices.years() <= 0) return indices;
  return withThresholdIndices(std::move(indices), computeThresholdIndices(series, completeness, base));
}

Indices computeAllIndicesAgainst(const DailySeries& series, const Completeness& completeness,
                                 const IndexOptions& options, const GivenThresholds& given) {
  Indices indices = computeIndices(series, completeness, options);
  if (indices.years() <= 0) return indices;
  return withThresholdIndices(std::move(indices), computeThresholdIndicesAgainst(series, completeness, given));
}

std::string indicesAnnualCsv(const Indices& indices) {
  CsvWriter csv(kIndicesAnnualHeader);
  for (int y = 0; y < indices.years(); ++y) {
    csv.integer(indices.firstYear + y);
    // Columns go out in AnnualIndex order, so kIndicesAnnualHeader must list the indices in that
    // same order for the values to land under the right names.
    for (const auto& column : indices.annual) csv.number(column[static_cast<std::size_t>(y)]);
    csv.endRow();
  }
  return csv.take();
}

std::string indicesMonthlyCsv(const Indices& indices) {
  CsvWriter csv(kIndicesMonthlyHeader);
  for (int y = 0; y < indices.years(); ++y) {
    for (int m = 1; m <= 12; ++m) {
      csv.integer(indices.firstYear + y).integer(m);
      // Slot (y * 12 + m - 1) matches the layout computeIndices fills; for example, March of the
      // third year is 2 * 12 + 3 - 1 = 26.
      for (const auto& column : indices.monthly) csv.number(column[static_cast<std::size_t>(y * 12 + m - 1)]);
      csv.endRow();
    }
  }
  return csv.take();
}

std::string trendsCsv(const std::array<Trend, kAnnualIndexCount>& trends) {
  CsvWriter csv(kTrendsHeader);
  for (int i = 0; i < kAnnualIndexCount; ++i) {
    const Trend& t = trends[static_cast<std::size_t>(i)];
    csv.text(kAnnualIndexName[static_cast<std::size_t>(i)]);
    // n == 0 means no year of the index has a value, so the year range is written as two NA cells,
    // keeping the row's column count.
    if (t.n == 0) {
      csv.number(kNa).number(kNa);
    } else {
      csv.integer(t.firstYear).integer(t.lastYear);
    }
    csv.integer(t.n).number(t.senSlope).number(t.senLower).number(t.senUpper).number(t.mkP);
    csv.endRow();
  }
  return csv.take();
}

}  // namespace meteotab::analysis
