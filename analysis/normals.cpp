// Normals and anomalies from the monthly values. Means and sums accumulate in
// extended precision as the reference's mean() and sum() do, so that the
// numbers agree to the last bit or nearly.
#include "analysis/normals.h"

#include <algorithm>
#include <cmath>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

double referenceSum(std::span<const double> values) {
  long double sum = 0;
  for (double v : values) sum += v;
  return static_cast<double>(sum);
}

// The year's value of month 13: mean or total of the 12 months, kNa when any is.
double yearValue(std::span<const double> months, int variable) {
  for (double v : months) {
    if (std::isnan(v)) return kNa;
  }
  return variable == kPr ? referenceSum(months) : referenceMean(months);
}

}  // namespace

double referenceMean(std::span<const double> values) {
  if (values.empty()) return kNa;
  const long double n = static_cast<long double>(values.size());
  long double s = 0;
  for (double v : values) s += v;
  s /= n;
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (double v : values) t += v - s;
    s += t / n;
  }
  return static_cast<double>(s);
}

MonthlyValues::MonthlyValues(const DailySeries& series, const Completeness& completeness) {
  if (completeness.empty()) return;
  firstYear_ = completeness.firstYear();
  lastYear_ = completeness.lastYear();
  values_.assign(static_cast<std::size_t>(lastYear_ - firstYear_ + 1) * kSeriesVariableCount * 12, kNa);
  std::vector<double> days;
  days.reserve(31);
  int start = static_cast<int>(dayNumber({firstYear_, 1, 1}) - series.firstDay);  // of the month
  for (int year = firstYear_; year <= lastYear_; ++year) {
    for (int m = 1; m <= 12; ++m) {
      const int length = daysInMonth(year, m);
      for (int v = 0; v < kSeriesVariableCount; ++v) {
        if (!completeness.month(year, m, v).wmo) continue;
        // A usable month has valid days, so part of it lies in the series.
        const std::vector<double>& daily = series.values[static_cast<std::size_t>(v)];
        days.clear();
        for (int i = std::max(start, 0); i < std::min(start + length, series.dayCount()); ++i) {
          const double value = daily[static_cast<std::size_t>(i)];
          if (!std::isnan(value)) days.push_back(value);
        }
        values_[(static_cast<std::size_t>(year - firstYear_) * kSeriesVariableCount + static_cast<std::size_t>(v)) *
                    12 +
                static_cast<std::size_t>(m - 1)] = v == kPr ? referenceSum(days) : referenceMean(days);
      }
      start += length;
    }
  }
}

const MonthlyValues& monthlyValues(const StationAnalysis& analysis) {
  if (!analysis.monthlyValues) {
    analysis.monthlyValues = std::make_shared<const MonthlyValues>(analysis.series, analysis.completeness);
  }
  return *analysis.monthlyValues;
}

double MonthlyValues::at(int year, int month, int variable) const {
  if (year < firstYear_ || year > lastYear_) return kNa;
  return values_[(static_cast<std::size_t>(year - firstYear_) * kSeriesVariableCount +
                  static_cast<std::size_t>(variable)) * 12 + static_cast<std::size_t>(month - 1)];
}

PeriodNormals computeNormals(const MonthlyValues& values, YearPeriod period) {
  PeriodNormals normals;
  normals.period = period;
  const int years = period.last - period.first + 1;
  std::vector<double> valid;
  valid.reserve(static_cast<std::size_t>(years));
  for (int v = 0; v < kSeriesVariableCount; ++v) {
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
  for (int v = 0; v < kSeriesVariableCount; ++v) {
    for (const PeriodNormals& p : report.periods) {
      for (int m = 1; m <= 13; ++m) {
        csv.text(kSeriesVariableName[static_cast<std::size_t>(v)]).integer(p.period.first).integer(p.period.last);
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
  report.rows.resize(static_cast<std::size_t>(report.lastYear - report.firstYear + 1) * 13 * kSeriesVariableCount);
  std::array<double, 12> months{};
  for (int year = report.firstYear; year <= report.lastYear; ++year) {
    for (int v = 0; v < kSeriesVariableCount; ++v) {
      for (int m = 1; m <= 12; ++m) months[static_cast<std::size_t>(m - 1)] = values.at(year, m, v);
      for (int m = 1; m <= 13; ++m) {
        Anomaly& a = report.rows[report.index(year, m, v)];
        a.value = m <= 12 ? months[static_cast<std::size_t>(m - 1)] : yearValue(months, v);
        a.normal = report.base.normal[static_cast<std::size_t>(v)][static_cast<std::size_t>(m - 1)];
        if (v != kPr) {
          a.anomaly = a.value - a.normal;
        } else if (a.normal != 0) {
          a.anomaly = 100 * a.value / a.normal;
        }
      }
    }
  }
  return report;
}

std::string anomaliesCsv(const AnomaliesReport& report) {
  CsvWriter csv(kAnomaliesHeader);
  for (int year = report.firstYear; year <= report.lastYear; ++year) {
    for (int m = 1; m <= 13; ++m) {
      for (int v = 0; v < kSeriesVariableCount; ++v) {
        const Anomaly& a = report.at(year, m, v);
        csv.integer(year).integer(m).text(kSeriesVariableName[static_cast<std::size_t>(v)]);
        csv.number(a.value).number(a.normal).number(a.anomaly);
        csv.endRow();
      }
    }
  }
  return csv.take();
}

}  // namespace meteotab::analysis
