// SPDX-License-Identifier: GPL-3.0-or-later
// Normals and anomalies from the monthly values. Means and sums accumulate in
// extended precision as the reference's mean() and sum() do, so that the
// numbers agree to the last bit or nearly.
#include "analysis/normals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/csv.h"
#include "analysis/statistics.h"

namespace meteotab::analysis {
namespace {

// The year's value of month 13: mean or total of the 12 months, kNa when any is.
double yearValue(std::span<const double> months, int variable) {
  for (double v : months) {
    if (std::isnan(v)) return kNa;
  }
  return variable == kPr ? referenceSum(months) : referenceMean(months);
}

// The values of each variable on the days of the series.
using DayValues = std::array<const double*, kVariableCount>;

// The sum and the count of the valid days of each variable.
struct MonthSums {
  std::array<long double, kVariableCount> sum{};
  std::array<int, kVariableCount> count{};
};

// Every variable's sums over days [from, to) in one walk over the days: each
// keeps its own sums, added in day order as referenceSum and referenceMean
// add them, so the results are theirs to the bit; the independent sums
// overlap in the processor instead of waiting on each other. A missing day
// adds a zero, which leaves a sum as it was to the bit (a sum from +0 is never
// -0), so the loop has no branch to mispredict.
MonthSums sumDays(const DayValues& day, int from, int to) {
  MonthSums sums;
  for (int i = from; i < to; ++i) {
    for (std::size_t v = 0; v < kVariableCount; ++v) {
      const double value = day[v][i];
      const bool valid = !std::isnan(value);
      sums.sum[v] += valid ? value : 0.0;
      sums.count[v] += valid ? 1 : 0;
    }
  }
  return sums;
}

// The mean of a temperature's `count` valid days over [from, to), of sum
// `sum`, as referenceMean makes it: the first mean corrected by the mean of
// the days' deviations from it (when it is finite); kNa without a valid day.
double correctedMean(const double* day, int from, int to, long double sum, int count) {
  if (count == 0) return kNa;
  const long double mean = sum / count;
  if (!std::isfinite(static_cast<double>(mean))) return static_cast<double>(mean);
  long double deviation = 0;
  for (int i = from; i < to; ++i) {
    const double value = day[i];
    deviation += std::isnan(value) ? 0.0L : value - mean;
  }
  return static_cast<double>(mean + deviation / count);
}

}  // namespace

MonthlyValues::MonthlyValues(const DailySeries& series, const Completeness& completeness) {
  if (completeness.empty()) return;
  firstYear_ = completeness.firstYear();
  lastYear_ = completeness.lastYear();
  values_.assign(static_cast<std::size_t>(lastYear_ - firstYear_ + 1) * kVariableCount * 12, kNa);
  DayValues day;
  for (std::size_t v = 0; v < kVariableCount; ++v) day[v] = series.values[v].data();
  int start = static_cast<int>(dayNumber({firstYear_, 1, 1}) - series.firstDay);  // of the month
  for (int year = firstYear_; year <= lastYear_; ++year) {
    for (int m = 1; m <= 12; ++m) {
      const int length = daysInMonth(year, m);
      // A usable month has valid days, so part of it lies in the series.
      const int from = std::max(start, 0);
      const int to = std::min(start + length, series.dayCount());
      const MonthSums sums = sumDays(day, from, to);
      for (std::size_t v = 0; v < kVariableCount; ++v) {
        if (!completeness.month(year, m, static_cast<int>(v)).wmo) continue;
        values_[(static_cast<std::size_t>(year - firstYear_) * kVariableCount + v) * 12 +
                static_cast<std::size_t>(m - 1)] =
            v == kPr ? static_cast<double>(sums.sum[v])
                     : correctedMean(day[v], from, to, sums.sum[v], sums.count[v]);
      }
      start += length;
    }
  }
}

double MonthlyValues::at(int year, int month, int variable) const {
  if (year < firstYear_ || year > lastYear_) return kNa;
  return values_[(static_cast<std::size_t>(year - firstYear_) * kVariableCount +
                  static_cast<std::size_t>(variable)) * 12 + static_cast<std::size_t>(month - 1)];
}

PeriodNormals computeNormals(const MonthlyValues& values, YearPeriod period) {
  PeriodNormals normals;
  normals.period = period;
  const int years = period.last - period.first + 1;
  std::vector<double> valid;
  valid.reserve(static_cast<std::size_t>(years));
  for (int v = 0; v < kVariableCount; ++v) {
    auto& normal = normals.normal[static_cast<std::size_t>(v)];
    auto& count = normals.validYears[static_cast<std::size_t>(v)];
    for (int m = 1; m <= 12; ++m) {
      valid.clear();
      const int from = std::max(period.first, values.firstYear());
      const int to = std::min(period.last, values.lastYear());
      for (int year = from; year <= to; ++year) {
        const double value = values.at(year, m, v);
        if (!std::isnan(value)) valid.push_back(value);
      }
      const int n = static_cast<int>(valid.size());
      count[static_cast<std::size_t>(m - 1)] = n;
      // At least 80 % of the years, in whole numbers: 5n >= 4 years.
      normal[static_cast<std::size_t>(m - 1)] = 5 * static_cast<long long>(n) >= 4 * static_cast<long long>(years)
                                                    ? referenceMean(valid)
                                                    : kNa;
    }
    normal[12] = yearValue(std::span<const double>(normal.data(), 12), v);
    count[12] = *std::min_element(count.begin(), count.begin() + 12);
  }
  return normals;
}

std::string normalsCsv(const NormalsReport& report) {
  CsvWriter csv(kNormalsHeader);
  for (int v = 0; v < kVariableCount; ++v) {
    for (const PeriodNormals& p : report.periods) {
      for (int m = 1; m <= 13; ++m) {
        csv.text(kVariableName[static_cast<std::size_t>(v)]).integer(p.period.first).integer(p.period.last);
        csv.integer(m);
        csv.number(p.normal[static_cast<std::size_t>(v)][static_cast<std::size_t>(m - 1)]);
        csv.integer(p.validYears[static_cast<std::size_t>(v)][static_cast<std::size_t>(m - 1)]);
        csv.endRow();
      }
    }
  }
  return csv.take();
}

AnomaliesReport computeAnomalies(const MonthlyValues& values, YearPeriod base) {
  AnomaliesReport report;
  report.base = computeNormals(values, base);
  report.firstYear = values.firstYear();
  report.lastYear = values.lastYear();
  if (report.lastYear < report.firstYear) return report;
  report.rows.resize(static_cast<std::size_t>(report.lastYear - report.firstYear + 1) * 13 * kVariableCount);
  std::array<double, 12> months{};
  for (int year = report.firstYear; year <= report.lastYear; ++year) {
    for (int v = 0; v < kVariableCount; ++v) {
      for (int m = 1; m <= 12; ++m) months[static_cast<std::size_t>(m - 1)] = values.at(year, m, v);
      for (int m = 1; m <= 13; ++m) {
        Anomaly& a = report.rows[report.index(year, m, v)];
        a.value = m <= 12 ? months[static_cast<std::size_t>(m - 1)] : yearValue(months, v);
        a.normal = report.base.normal[static_cast<std::size_t>(v)][static_cast<std::size_t>(m - 1)];
        if (v != kPr) {
          a.anomaly = a.value - a.normal;
        } else if (a.normal != 0) {
          // 100 * value overflows for totals above about 1.8e306 where the
          // ratio itself is ordinary: then the ratio is taken first.
          const double scaled = 100 * a.value;
          a.anomaly = std::isfinite(scaled) ? scaled / a.normal : a.value / a.normal * 100;
        }
      }
    }
  }
  return report;
}

std::string anomaliesCsv(const AnomaliesReport& report) {
  CsvWriter csv(kAnomaliesHeader);
  // The normal of a month and variable comes again every year: its text is
  // made once and reused while the number stays the same to the bit.
  struct Text {
    std::uint64_t bits = 0;
    std::string text;
  };
  std::array<std::array<Text, kVariableCount>, 13> normals;
  for (int year = report.firstYear; year <= report.lastYear; ++year) {
    for (int m = 1; m <= 13; ++m) {
      for (int v = 0; v < kVariableCount; ++v) {
        const Anomaly& a = report.at(year, m, v);
        Text& normal = normals[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(v)];
        const auto bits = std::bit_cast<std::uint64_t>(a.normal);
        if (normal.text.empty() || normal.bits != bits) {
          normal.bits = bits;
          normal.text = numberText(a.normal);
        }
        csv.integer(year).integer(m).text(kVariableName[static_cast<std::size_t>(v)]);
        csv.number(a.value).text(normal.text).number(a.anomaly);
        csv.endRow();
      }
    }
  }
  return csv.take();
}

}  // namespace meteotab::analysis
