// SPDX-License-Identifier: GPL-3.0-or-later
// The station metadata as a network file, and the values of the network map.
#include "analysis/network_map.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "analysis/csv.h"
#include "analysis/indices.h"
#include "analysis/trends.h"

namespace meteotab::analysis {
namespace {

void optionalNumber(CsvWriter& csv, const std::optional<double>& value) {
  csv.number(value.value_or(kNa));
}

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
    // The rows are written without quoting, so a comma, quote or line break in a name would split
    // or break its row; each such character becomes a blank, so "A, B" is written as "A  B".
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }, ' ');
    csv.integer(s.station).text(s.code).text(m.wmo);
    optionalNumber(csv, m.latitude);
    optionalNumber(csv, m.longitude);
    optionalNumber(csv, m.elevation);
    // A station outside the inventory gets NA in the name column, not its name.
    if (m.inInventory) {
      csv.text(name);
    } else {
      csv.number(kNa);
    }
    // Each coverage entry adds a first-year and a missing-percent column in the entry's order; the
    // header lays these pairs out for tn, tg, tx and pr.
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

std::vector<std::pair<int, double>> networkTrendValues(std::string_view csv,
                                                       std::string_view index) {
  // The fields of one line, split at commas (the reports quote nothing).
  auto fields = [](std::string_view line) {
    std::vector<std::string_view> out;
    // The loop returns only after the last field, so a line with k commas gives k + 1 fields, and
    // an empty line gives one empty field.
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      out.push_back(line.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) return out;
      start = comma + 1;
    }
  };
  std::vector<std::pair<int, double>> values;
  std::size_t station = 0, name = 0, slope = 0;
  bool header = true;
  while (!csv.empty()) {
    const std::size_t end = csv.find('\n');
    std::string_view line = csv.substr(0, end);
    // This takes off the line and its newline; a last line without a newline empties csv and ends
    // the loop.
    csv.remove_prefix(end == std::string_view::npos ? csv.size() : end + 1);
    // A CRLF line would otherwise leave '\r' on its last field, and that field would then fail to
    // match a title or value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> f = fields(line);
    if (header) {
      const auto column = [&f](std::string_view title) {
        // This gives the position of the title, or f.size() when the title is absent, which the
        // next lines test.
        return static_cast<std::size_t>(std::find(f.begin(), f.end(), title) - f.begin());
      };
      station = column("station");
      name = column("index");
      slope = column("sen_slope");
      // A header without any one of the three columns gives an empty result, and no row is read.
      if (station == f.size() || name == f.size() || slope == f.size()) return values;
      header = false;
      continue;
    }
    // Rows too short to hold all three columns, and rows of other indices, are skipped.
    if (std::max({station, name, slope}) >= f.size() || f[name] != index) continue;
    int number = 0;
    const auto [stationEnd, stationError] =
        std::from_chars(f[station].data(), f[station].data() + f[station].size(), number);
    // The station field must be an integer in full, so "12a" or an empty field drops the row.
    if (stationError != std::errc() || stationEnd != f[station].data() + f[station].size())
      continue;
    double value = kNa;
    // An NA slope stays as kNa rather than dropping the row, so the station is still listed.
    if (f[slope] != "NA") {
      const auto [slopeEnd, slopeError] =
          std::from_chars(f[slope].data(), f[slope].data() + f[slope].size(), value);
      if (slopeError != std::errc() || slopeEnd != f[slope].data() + f[slope].size()) continue;
      // The file's per-year slope times 10 is per decade: 0.03 becomes 0.3.
      value *= 10;
    }
    values.emplace_back(number, value);
  }
  return values;
}

bool isMapValue(std::string_view name) {
  return name == kDefaultMapValue || indexOf(name).has_value();
}

double annualTrendPerDecade(const MonthlyValues& values, int variable) {
  // When there are no whole years, lastYear() is below firstYear(), and the result is kNa with no
  // trend computed.
  if (values.lastYear() < values.firstYear()) return kNa;
  std::vector<double> annual;
  for (int year = values.firstYear(); year <= values.lastYear(); ++year) {
    double sum = 0;
    for (int month = 1; month <= 12; ++month) sum += values.at(year, month, variable);
    // A kNa month makes the sum NaN, so that year's entry is NaN; pr keeps the total, and the
    // others take the mean of the 12 months.
    annual.push_back(variable == kPr ? sum : sum / 12);  // NaN when a month has none
  }
  return computeTrend(values.firstYear(), annual).senSlope * 10;
}

double mapValue(StationAnalysis& station, std::string_view name) {
  // An empty series gives kNa before the monthly values or trends are asked for.
  if (station.series().empty()) return kNa;
  if (name == kDefaultMapValue) return annualTrendPerDecade(station.monthlyValues(), kTg);
  // The header's REQUIRES isMapValue(name) means this name is not the default, so it is an index
  // name that indexOf finds.
  return station.trends()[*indexOf(name)].senSlope * 10;
}

}  // namespace meteotab::analysis
