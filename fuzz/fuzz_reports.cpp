// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: small record tables (mostly plausible dates, some absurd
// values and dates, random options) through one station's analysis, every
// report and every plot model, without a display. Checked on each:
// - no report text holds a non-finite number or a row of another width than
//   its header, and a report gives its files or an error, never both;
// - the station's summary agrees with its files ("qc N" is the qc file's row
//   count, the missing share reads 100 % only without any value);
// - the series never lays out more days than one station's analysis takes;
// - every plot has finite axes with readable tick labels, and the series of
//   its panels have as many x as y, all x finite.
// The memory bound is libFuzzer's -rss_limit_mb (fuzz/run.sh).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report.h"
#include "analysis/station.h"
#include "plots/station.h"

namespace meteotab {
namespace {

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz_reports: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Reads the input a byte at a time; 0 after its end.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  int below(int n) { return next() % n; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A value in tenths: mostly ordinary, sometimes missing, absurd or at the
// limits of a double.
double tenths(Bytes& in) {
  const std::uint8_t b = in.next();
  switch (b) {
    case 255: return 9999;
    case 254: return 1.7e308;
    case 253: return -1.7e308;
    case 252: return 6e305;
    case 251: return 1e63;
    case 250: return 0.5;  // not a whole tenth
    default: return (static_cast<int>(b) - 125) * (in.below(4) == 0 ? 7 : 3);
  }
}

ObservationData records(Bytes& in) {
  ObservationData data;
  data.fileCode = "F20674V4";
  // Dates walk on from a start year, a few days at a time, with jumps,
  // repeats and invalid dates now and then.
  int year = 1955 + in.below(50);
  int month = 1 + in.below(12);
  int day = 1 + in.below(28);
  while (in.more() && data.records.size() < 3000) {
    const std::uint8_t step = in.next();
    Record r{};
    if (step < 200) {
      day += 1 + step % 3;
    } else if (step < 215) {
      year += 1 + step % 9;  // a gap of years
    } else if (step < 220) {
      year = step % 2 ? year + 2200 : 9999;  // a span beyond the bound
    } else if (step < 225) {
      day = 29;
      month = 2;
      year = 1900;  // the old leap rule's day
    }
    while (day > 28) {
      day -= 28;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    r[kYearColumn] = year;
    r[kMonthColumn] = step >= 245 ? 13 : month;
    r[kDayColumn] = step >= 240 && step < 245 ? 31.5 : day;
    r[kMinTemperatureColumn] = tenths(in);
    r[kMeanTemperatureColumn] = tenths(in);
    r[kMaxTemperatureColumn] = tenths(in);
    r[kPrecipitationColumn] = tenths(in) * (in.below(3) == 0 ? 0 : 1);
    data.records.push_back(r);
  }
  data.recordCount = static_cast<int>(data.records.size());
  return data;
}

analysis::ReportOptions options(Bytes& in) {
  analysis::ReportOptions o;
  // Periods as the command line takes them: first <= last.
  if (in.below(2)) {
    const int first = 1950 + in.below(60);
    o.base = {first, first + in.below(40)};
  }
  if (in.below(3) == 0) {
    const int first = 1950 + in.below(60);
    o.normals = {{first, first + in.below(40)}};
  }
  if (in.below(4) == 0) o.indices.rnnmm = in.below(5) == 0 ? 0.1 : in.below(100);
  if (in.below(4) == 0) {
    o.qc.flatline = 2 + in.below(5);
    o.qc.jump = 1 + in.below(30);
    o.qc.outlierT = in.below(4);
  }
  return o;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t comma = line.find(',', at);
    out.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

// Checks one report text; returns its rows.
std::size_t checkCsv(std::string_view csv, std::string_view header) {
  if (csv.substr(0, header.size()) != header || csv.size() <= header.size() || csv[header.size()] != '\n')
    fail("a report text does not start with its header", header);
  const std::size_t width = fields(header).size();
  std::size_t rows = 0;
  for (std::size_t at = header.size() + 1; at < csv.size();) {
    const std::size_t end = csv.find('\n', at);
    if (end == std::string_view::npos) fail("a row without its line end", header);
    const std::string_view row = csv.substr(at, end - at);
    const std::vector<std::string_view> cells = fields(row);
    if (cells.size() != width) fail("a row of another width than its header", row);
    for (std::string_view cell : cells) {
      if (cell == "Inf" || cell == "-Inf" || cell == "inf" || cell == "-inf" || cell == "nan" || cell == "NaN")
        fail("a non-finite number in a report", row);
    }
    ++rows;
    at = end + 1;
  }
  return rows;
}

void checkAxis(const plots::Axis& axis, std::string_view figure) {
  if (!std::isfinite(axis.min) || !std::isfinite(axis.max) || !(axis.min < axis.max))
    fail("an axis without finite bounds in", figure);
  for (const plots::Tick& tick : axis.ticks) {
    if (!std::isfinite(tick.at)) fail("a tick at a non-finite place in", figure);
    if (tick.label.find('?') != std::string::npos) fail("an unreadable tick label in", figure);
  }
}

void checkFigure(const plots::Figure& figure) {
  for (const plots::Panel& panel : figure.panels) {
    checkAxis(panel.x, figure.name);
    checkAxis(panel.y, figure.name);
    for (const plots::Series& series : panel.series) {
      if (series.x.size() != series.y.size()) fail("a plot series with unequal x and y in", figure.name);
      if (series.mark == plots::Mark::Band && series.low.size() != series.y.size())
        fail("a band with unequal edges in", figure.name);
      for (double x : series.x) {
        if (!std::isfinite(x)) fail("a non-finite x in", figure.name);
      }
    }
  }
}

}  // namespace
}  // namespace meteotab

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meteotab;
  Bytes in(data, size);
  const analysis::ReportOptions opts = options(in);
  const ObservationData table = records(in);
  analysis::StationAnalysis station(table, opts);
  if (station.series().dayCount() > analysis::kMaxSeriesDays) fail("a series beyond the bound");

  std::vector<const analysis::ReportKind*> kinds;
  std::vector<std::string_view> names;
  for (const analysis::ReportKind& kind : analysis::reportKinds()) {
    kinds.push_back(&kind);
    names.push_back(kind.name);
  }
  const analysis::StationReports reports = analysis::runReports(station, kinds);
  if (reports.results.size() != kinds.size()) fail("a report without its result");
  std::size_t failed = 0;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const analysis::ReportResult& result = reports.results[k];
    if (result.csv.empty()) {
      ++failed;
      continue;
    }
    if (result.csv.size() != kinds[k]->files.size()) fail("a report with a file missing", kinds[k]->name);
    std::size_t rows = 0;
    for (std::size_t f = 0; f < result.csv.size(); ++f) rows = checkCsv(result.csv[f], kinds[k]->files[f].header);
    // The summary is what the station's line says: it must match the file.
    if (kinds[k]->name == "qc" && result.summary != "qc " + std::to_string(rows))
      fail("the qc summary differs from its file:", result.summary);
    if (kinds[k]->name == "missing") {
      const bool anyValue = [&] {
        for (const auto& values : station.series().values) {
          for (double v : values) {
            if (!std::isnan(v)) return true;
          }
        }
        return false;
      }();
      if (anyValue && result.summary.find("missing 100.") != std::string::npos)
        fail("a series with values reads 100 % missing:", result.summary);
    }
  }
  if (failed != reports.errors.size()) fail("failed reports and their errors differ in number");

  for (const plots::Figure& figure : plots::stationFigures(station, names)) checkFigure(figure);
  return 0;
}
