// The station metadata as a network file, and the values of the network map.
#include "analysis/network_map.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/csv.h"
#include "analysis/indices.h"
#include "analysis/indices_report.h"
#include "analysis/normals.h"
#include "analysis/trends.h"

namespace meteotab::analysis {
namespace {

void optionalNumber(CsvWriter& csv, const std::optional<double>& value) { csv.number(value.value_or(kNa)); }

void optionalInteger(CsvWriter& csv, const std::optional<int>& value) {
  if (value) {
    csv.integer(*value);
  } else {
    csv.number(kNa);
  }
}

std::optional<std::size_t> indexOf(std::string_view name) {
  for (std::size_t i = 0; i < kAnnualIndexName.size(); ++i) {
    if (kAnnualIndexName[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string networkStationsCsv(const std::vector<NetworkStation>& stations) {
  CsvWriter csv(kNetworkStationsHeader);
  for (const NetworkStation& s : stations) {
    const StationMetadata& m = *s.metadata;
    std::string name = m.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; },
                    ' ');
    csv.integer(s.station).text(s.code).text(m.wmo);
    optionalNumber(csv, m.latitude);
    optionalNumber(csv, m.longitude);
    optionalNumber(csv, m.elevation);
    if (m.inInventory) {
      csv.text(name);
    } else {
      csv.number(kNa);
    }
    for (const VariableCoverage& v : m.coverage) {
      optionalInteger(csv, v.firstYear);
      optionalNumber(csv, v.percentMissing);
    }
    optionalInteger(csv, m.lastYear);
    csv.integer(m.moveCount());
    optionalInteger(csv, m.rainGaugeYear());
    csv.endRow();
  }
  return csv.take();
}

bool isMapValue(std::string_view name) { return name == kDefaultMapValue || indexOf(name).has_value(); }

double annualTrendPerDecade(const DailySeries& series, const Completeness& completeness, int variable) {
  if (series.empty()) return kNa;
  const MonthlyValues values(series, completeness);
  std::vector<double> annual;
  for (int year = values.firstYear(); year <= values.lastYear(); ++year) {
    double sum = 0;
    for (int month = 1; month <= 12; ++month) sum += values.at(year, month, variable);
    annual.push_back(variable == kPr ? sum : sum / 12);  // NaN when a month has none
  }
  return computeTrend(values.firstYear(), annual).senSlope * 10;
}

double mapValue(const DailySeries& series, const Completeness& completeness, std::string_view name,
                const ReportOptions& options) {
  if (name == kDefaultMapValue) return annualTrendPerDecade(series, completeness, kTg);
  if (series.empty()) return kNa;
  const std::size_t index = *indexOf(name);
  const Indices indices =
      computeAllIndices(series, completeness, {options.rnnmm}, {options.base.first, options.base.last});
  return computeTrend(indices.firstYear, indices.annual[index]).senSlope * 10;
}

}  // namespace meteotab::analysis
