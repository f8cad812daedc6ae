// SPDX-License-Identifier: GPL-3.0-or-later
// One station's import, export, reports and plots.
#include "cli/pipeline.h"

#include <cmath>
#include <span>
#include <vector>

#include "cli/output.h"
#include "observations/import.h"
#include "platform/error.h"

namespace meteotab {
namespace {

// "report NAME: " for the failure of a report file, whose message starts with
// the file's name; "report: " when no report has that file.
std::string reportLabel(const Options& options, std::string_view code, std::string_view message) {
  for (const analysis::ReportKind* kind : options.reports) {
    for (const analysis::ReportFileKind& file : kind->files) {
      const std::string name = analysis::reportFileName("", code, file.name) + ": ";
      if (message.starts_with(name)) return "report " + std::string(kind->name) + ": ";
    }
  }
  return "report: ";
}

// Writes the station's reports `kinds` (those of the run or fewer) beside the
// tables and keeps their texts for the network files, which are those of the
// run's reports (a report left out gives no rows).
void writeReports(const Options& options, std::span<const analysis::ReportKind* const> kinds,
                  analysis::StationAnalysis& station, FileSystem& fs, StationRun& run) {
  analysis::StationReports reports = analysis::runReports(station, kinds);
  run.summary = std::move(reports.summary);
  run.errors = std::move(reports.errors);
  for (const std::string& note : reports.notes) run.notes.push_back(escapedLine(note));
  try {
    analysis::writeReports(fs, options.folder, station.fileCode(), kinds, reports);
  } catch (const Error& e) {
    run.errors.push_back(reportLabel(options, station.fileCode(), e.what()) + failureText(e));
    return;
  }
  std::size_t k = 0;
  for (const analysis::ReportKind* kind : options.reports) {
    std::vector<std::string> none;
    std::vector<std::string>& csv = k < kinds.size() && kinds[k] == kind ? reports.results[k++].csv : none;
    csv.resize(kind->files.size());
    for (std::string& text : csv) run.networkCsv.push_back(std::move(text));
  }
}

// Draws the plots: their number joins the summary, a failure the errors.
void drawPlots(const Options& options, analysis::StationAnalysis& station, const PlotWriter& plots, FileSystem& fs,
               StationRun& run) {
  try {
    const int count = plots(station,
                              {options.folder, options.reports, options.svg, &options.metadata, options.plotEnglish,
                               options.plotSmooth},
                              fs);
    if (!run.summary.empty()) run.summary += ", ";
    run.summary += "plots " + std::to_string(count);
  } catch (...) {
    run.errors.push_back("plots: " + currentFailureText());
  }
}

}  // namespace

std::string folderTextHint(std::string_view folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return {};
  return escapedLine(" The folder text '" + std::string(folder) +
                     "' is used as typed, as the start of the file's name: end it with '/' to name a folder.");
}

StationRun runStation(const Options& options, int station, FileSystem& fs, const PlotWriter* plots) {
  StationRun run;
  ObservationData data;
  run.failureStep = "import";
  try {
    const ImportResult result = importObservations(data, station, options.folder, fs);
    run.importLine = result.firstYear + ' ' + result.lastYear + ' ' + result.fileCode;
    run.fileCode = data.fileCode;
    run.failureStep = "export";
    if (options.tables) exportTables(data, *options.tables, fs);
  } catch (const Error& e) {
    run.withoutFile = run.importLine.empty() && e.kind() == ErrorKind::FileNotFound;
    run.failure = failureText(e);
    if (run.withoutFile) run.failure += folderTextHint(options.folder);
    return run;
  } catch (...) {
    run.failure = currentFailureText();
    return run;
  }
  run.failureStep.clear();
  if (options.reports.empty() && !options.plots && options.netcdfPath.empty()) return run;
  std::string_view step = "analysis";
  try {
    // One analysis for the reports, the plots and the NetCDF file.
    // The station's metadata gives its history and, unless --latitude does,
    // the latitude of the drought indices.
    const StationMetadata* m = options.metadata.forStation(station);
    analysis::ReportOptions reportOptions = options.reportOptions;
    if (m != nullptr && m->latitude && std::isnan(reportOptions.drought.latitude))
      reportOptions.drought.latitude = *m->latitude;
    if (m != nullptr && m->latitude && std::isnan(reportOptions.sector.latitude))
      reportOptions.sector.latitude = *m->latitude;
    // "all" leaves out the drought report of a station without a latitude:
    // a fact of the station, not a failure.
    std::vector<const analysis::ReportKind*> reports = options.reports;
    const bool droughtLeftOut =
        options.droughtNeedsLatitude && std::isnan(reportOptions.drought.latitude) &&
        std::erase_if(reports, [](const analysis::ReportKind* kind) { return kind->name == "drought"; }) > 0;
    analysis::StationAnalysis analysis(data, std::move(reportOptions));
    if (m != nullptr) analysis.setDocumentedHistory(analysis::documentedEvents(*m));
    if (!reports.empty()) writeReports(options, reports, analysis, fs, run);
    if (droughtLeftOut) run.notes.push_back("drought: left out, the station's latitude is unknown");
    if (options.plots && plots != nullptr) drawPlots(options, analysis, *plots, fs, run);
    step = "plots";
    if (options.plots && options.selection.many && m != nullptr && m->hasCoordinates())
      run.mapValue = analysis::mapValue(analysis, options.mapValue);
    step = "netcdf";
    if (!options.netcdfPath.empty()) run.netcdf = makeNetcdfPart(station, analysis, reports, m);
  } catch (...) {
    run.errors.push_back(std::string(step) + ": " + currentFailureText());
  }
  return run;
}

}  // namespace meteotab
