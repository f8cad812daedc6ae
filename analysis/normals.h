// SPDX-License-Identifier: GPL-3.0-or-later
// Normals and anomalies: monthly values usable by the normals' rule, their
// means over 30-year (or other) periods, and every month's departure from the
// normal of a reference period.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/options.h"

namespace meteotab::analysis {

// The monthly value of every year, month and variable of the series' whole
// years: the mean of the valid days for tn, tg, tx, the total for pr; kNa
// where the month is not usable by the `wmo` rule.
class MonthlyValues {
 public:
  MonthlyValues(const DailySeries& series, const Completeness& completeness);
  int firstYear() const { return firstYear_; }
  int lastYear() const { return lastYear_; }
  // kNa for a year outside firstYear()..lastYear(). REQUIRES: month 1..12.
  double at(int year, int month, int variable) const;

 private:
  int firstYear_ = 0;
  int lastYear_ = -1;
  std::vector<double> values_;  // by year, variable, month
};

// The normals of one period: normal[v][m - 1] for months 1 to 12 and 13 (the
// year: the mean of the 12 monthly normals for tn, tg, tx, their sum for pr;
// kNa when any is kNa). validYears[v][12] is the smallest of the 12 counts.
struct PeriodNormals {
  YearPeriod period;
  std::array<std::array<double, 13>, kVariableCount> normal{};
  std::array<std::array<int, 13>, kVariableCount> validYears{};
};

// A monthly normal is the mean of the valid monthly values of its month over
// the period, kNa when fewer than 80 % of the period's years give one (24 of
// 30); years outside the series count as not valid.
PeriodNormals computeNormals(const MonthlyValues& values, YearPeriod period);

struct NormalsReport {
  std::vector<PeriodNormals> periods;  // in the order asked for
};

inline constexpr std::string_view kNormalsHeader = "variable,first_year,last_year,month,normal,valid_years";
// Rows by variable, then period, then month 1 to 13.
std::string normalsCsv(const NormalsReport& report);

struct Anomaly {
  double value = kNa;    // the month's (or year's) value
  double normal = kNa;   // the base period's normal of that month (or year)
  double anomaly = kNa;  // tn, tg, tx: value - normal (°C); pr: 100 * value / normal (%)
};

// anomaly(year, month, variable) for every whole year of the series and months
// 1 to 13; month 13 is the year: the mean of the 12 monthly values for tn,
// tg, tx, their total for pr, kNa when any month is not valid.
struct AnomaliesReport {
  PeriodNormals base;
  int firstYear = 0;
  int lastYear = -1;
  std::vector<Anomaly> rows;  // by year, month (1..13), variable
  std::size_t index(int year, int month, int variable) const {
    return (static_cast<std::size_t>(year - firstYear) * 13 + static_cast<std::size_t>(month - 1)) *
               kVariableCount +
           static_cast<std::size_t>(variable);
  }
  const Anomaly& at(int year, int month, int variable) const { return rows[index(year, month, variable)]; }
};

AnomaliesReport computeAnomalies(const MonthlyValues& values, YearPeriod base);

inline constexpr std::string_view kAnomaliesHeader = "year,month,variable,value,normal,anomaly";
std::string anomaliesCsv(const AnomaliesReport& report);

}  // namespace meteotab::analysis
