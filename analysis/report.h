// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis reports of a station and the runner that makes them: each
// report is a formatter that turns results of the station's analysis (see
// analysis/station.h) into CSV text, and only complete texts are written.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/station.h"
#include "platform/files.h"

namespace meteotab::analysis {

// One file a report writes: name (in "CODE_name.csv") and header line.
struct ReportFileKind {
  std::string_view name;
  std::string_view header;
};

// What a report gives for one station: one CSV text per file of its kind,
// in the same order, each starting with the kind's header line; a short
// summary for the station's result line ("qc 12"), or nothing; and a note
// when the data left values NA that the report would otherwise give.
struct ReportResult {
  std::vector<std::string> csv;
  std::string summary;
  // "NA, the base period 1961-1990 lies outside the series (1995-2020)": a
  // reason of the data, not a failure. The report's files keep their columns
  // and rows, NA where the reason applies.
  std::string note;
};

struct ReportKind {
  std::string_view name;  // as given to --report
  std::vector<ReportFileKind> files;
  // Formats the report from the station's results, computing those it needs
  // on the way. A reason of the data that leaves values NA (a base period
  // or normal period outside the series, whether the default or given) is a
  // note of the result; ReportError is thrown only when the report cannot be
  // made at all (no series to analyse, no latitude for the drought indices).
  ReportResult (*run)(StationAnalysis&);
  // What the report holds, in a few words, for --help and the manual page.
  std::string_view description = {};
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
  std::vector<std::string> notes;   // "anomalies: NA, ...", one per note of a report
  std::string summary;              // the reports' summaries, joined by ", "
};

// Runs `kinds` on one station's analysis. Never throws but for std::bad_alloc.
StationReports runReports(StationAnalysis& analysis, std::span<const ReportKind* const> kinds);

// The file a station's report goes to: folder + code + "_" + name + ".csv".
std::string reportFileName(std::string_view folder, std::string_view code, std::string_view name);

// Writes every computed file of `reports` (none of a failed report) as one
// FileBatch: each file replaced atomically, their flushes made together and
// the folder flushed once. Throws Error at the first file that fails, its
// message led by the file's name ("F20674V4_qc.csv: I/O error 28"); the
// files before it stay written, complete, and no part of the failed one or of
// those after it is left.
void writeReports(FileSystem& fs, std::string_view folder, std::string_view code,
                  std::span<const ReportKind* const> kinds, const StationReports& reports);

}  // namespace meteotab::analysis
