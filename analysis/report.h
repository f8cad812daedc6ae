// The analysis reports of a station and the runner that makes them: the daily
// series and its completeness are built once and shared by every report; each
// report computes a plain data structure and turns it into CSV text, and only
// complete texts are written.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "platform/files.h"

namespace meteotab::analysis {

// A span of whole years, first to last, both included.
struct YearPeriod {
  int first = 0;
  int last = 0;
  friend bool operator==(const YearPeriod&, const YearPeriod&) = default;
};

// The thresholds of the quality control.
struct QcThresholds {
  double prLarge = 200;  // mm: pr above it is `pr_large`
  double tBound = 70;    // °C: |t| above it is `t_bounds`
  double jump = 20;      // °C: a day-to-day change of tn or tx of at least this is a `jump`
  int flatline = 6;      // days: a run of at least this many equal tn or tx values is a `flatline`
  double outlierT = 3;   // IQRs beyond the hinges for tn, tx and dtr
  double outlierPr = 5;  // IQRs above the upper hinge for non-zero pr
};

struct ReportOptions {
  std::vector<YearPeriod> normals{{1961, 1990}, {1991, 2020}};  // periods of the normals
  YearPeriod base{1961, 1990};  // the reference period of the anomalies (and the indices)
  QcThresholds qc;
  double rnnmm = 25;  // mm: the threshold of the rnnmm index (>=)
  SectorOptions sector;  // the sector indices' settings and the station's latitude
  // When set, every percentile index is computed against these thresholds
  // (read from a thresholds file) instead of those of the base period.
  std::shared_ptr<const CalendarThresholdTable> thresholds;
};

class MonthlyValues;
struct Indices;

// What every report of one station reads.
struct StationAnalysis {
  const DailySeries& series;
  const Completeness& completeness;
  const ReportOptions& options;
  // The monthly values (analysis/normals.h), made by the first report that
  // needs them and shared with the others.
  mutable std::shared_ptr<const MonthlyValues> monthlyValues = nullptr;
  // The climate indices, made by the first of the indices and trends reports
  // and shared with the other.
  mutable std::shared_ptr<const Indices> indices = nullptr;
};

// A report that cannot be computed for a station; the message says why, for
// the user ("no valid date in the records").
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file a report writes: name (in "CODE_name.csv") and header line.
struct ReportFileKind {
  std::string_view name;
  std::string_view header;
};

// What a report gives for one station: one CSV text per file of its kind,
// in the same order, each starting with the kind's header line; and a short
// summary for the station's result line ("qc 12"), or nothing.
struct ReportResult {
  std::vector<std::string> csv;
  std::string summary;
};

struct ReportKind {
  std::string_view name;  // as given to --report
  std::vector<ReportFileKind> files;
  // Throws ReportError when the report cannot be computed.
  ReportResult (*run)(const StationAnalysis&);
};

// Every report, in the order they run and are summarised.
std::span<const ReportKind> reportKinds();
// The report of this name, or nullptr.
const ReportKind* findReport(std::string_view name);

// The reports of one station.
struct StationReports {
  // Parallel to the kinds asked for; an empty csv vector where it failed.
  std::vector<ReportResult> results;
  std::vector<std::string> errors;  // "normals: ...", one per failed report
  std::string summary;              // the reports' summaries, joined by ", "
};

// Builds the series of records 0 to recordCount - 1 once and runs `kinds` on
// it. Never throws but for std::bad_alloc.
StationReports runReports(const ObservationData& data, std::span<const ReportKind* const> kinds,
                          const ReportOptions& options);

// The file a station's report goes to: folder + code + "_" + name + ".csv".
std::string reportFileName(std::string_view folder, std::string_view code, std::string_view name);

// Writes every computed file of `reports` (none of a failed report) as one
// FileBatch: each file replaced atomically, their flushes made together and
// the folder flushed once. Throws Error at the first file that fails; the
// files before it stay written, complete, and no part of the failed one or of
// those after it is left.
void writeReports(FileSystem& fs, std::string_view folder, std::string_view code,
                  std::span<const ReportKind* const> kinds, const StationReports& reports);

}  // namespace meteotab::analysis
