// One station's import, export, reports and plots.
#include "cli/pipeline.h"

#include <cmath>

#include "cli/output.h"
#include "observations/import.h"
#include "platform/error.h"

namespace meteotab {
namespace {

// Writes the reports beside the tables and keeps their texts for the network
// files.
void writeReports(const Options& options, analysis::StationAnalysis& station, FileSystem& fs, StationRun& run) {
  analysis::StationReports reports = analysis::runReports(station, options.reports);
  run.summary = std::move(reports.summary);
  run.errors = std::move(reports.errors);
  for (const std::string& note : reports.notes) run.notes.push_back(escapedLine(note));
  try {
    analysis::writeReports(fs, options.folder, station.fileCode(), options.reports, reports);
  } catch (const Error& e) {
    run.errors.push_back(failureText(e));
    return;
  }
  for (std::size_t k = 0; k < options.reports.size(); ++k) {
    std::vector<std::string>& csv = reports.results[k].csv;
    csv.resize(options.reports[k]->files.size());
    for (std::string& text : csv) run.networkCsv.push_back(std::move(text));
  }
}

// Draws the plots: their number joins the summary, a failure the errors.
void drawPlots(const Options& options, analysis::StationAnalysis& station, const PlotWriter& plots, FileSystem& fs,
               StationRun& run) {
  try {
    const int count = plots(station, {options.folder, options.reports, options.svg, &options.metadata}, fs);
    if (!run.summary.empty()) run.summary += ", ";
    run.summary += "plots " + std::to_string(count);
  } catch (...) {
    run.errors.push_back("plots: " + currentFailureText());
  }
}

}  // namespace

StationRun runStation(const Options& options, int station, FileSystem& fs, const PlotWriter* plots) {
  StationRun run;
  ObservationData data;
  try {
    const ImportResult result = importObservations(data, station, options.folder, fs);
    run.importLine = result.firstYear + ' ' + result.lastYear + ' ' + result.fileCode;
    run.fileCode = data.fileCode;
    if (options.tables) exportTables(data, *options.tables, fs);
  } catch (const Error& e) {
    run.withoutFile = run.importLine.empty() && e.kind() == ErrorKind::FileNotFound;
    run.failure = failureText(e);
    return run;
  } catch (...) {
    run.failure = currentFailureText();
    return run;
  }
  if (options.reports.empty() && !options.plots && options.netcdfPath.empty()) return run;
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
    analysis::StationAnalysis analysis(data, std::move(reportOptions));
    if (m != nullptr) analysis.setDocumentedHistory(analysis::documentedEvents(*m));
    if (!options.reports.empty()) writeReports(options, analysis, fs, run);
    if (options.plots && plots != nullptr) drawPlots(options, analysis, *plots, fs, run);
    if (options.plots && options.selection.many && m != nullptr && m->hasCoordinates())
      run.mapValue = analysis::mapValue(analysis, options.mapValue);
    if (!options.netcdfPath.empty()) run.netcdf = makeNetcdfPart(station, analysis, options.reports, m);
  } catch (...) {
    run.errors.push_back(currentFailureText());
  }
  return run;
}

}  // namespace meteotab
