// meteotab-cli: the commands. Every rule of the import, the export and the
// analysis lives in the core; the options are read in cli/options.cpp, each
// station runs through cli/pipeline.cpp, and this file prints the results.
#include "cli/cli.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/netcdf_output.h"
#include "cli/ordered.h"
#include "cli/output.h"
#include "convert/convert.h"
#include "platform/error.h"
#include "stations/stations.h"

namespace meteotab {
namespace {

// One station: its line on `out`, its errors each on a line of `err`.
int runOne(const Options& options, int station, std::ostream& out, std::ostream& err, FileSystem& fs,
           const PlotWriter* plots) {
  StationRun run = runStation(options, station, fs, plots);
  if (!run.failure.empty()) {
    if (!run.importLine.empty()) out << run.importLine << std::endl;
    err << run.failure << '\n';
    return kExitFailure;
  }
  if (run.netcdf) {
    std::vector<NetcdfPartPtr> parts;
    parts.push_back(std::move(run.netcdf));
    try {
      writeNetcdf(fs, options.netcdfPath, options.netcdfClassic, options.folder, std::move(parts));
    } catch (...) {
      run.errors.push_back(currentFailureText());
    }
  }
  out << run.importLine << (run.summary.empty() ? "" : "; ") << run.summary << std::endl;
  for (const std::string& error : run.errors) err << error << '\n';
  return run.errors.empty() ? kExitSuccess : kExitFailure;
}

// The counts of a run over several stations, for its summary.
struct RunCounts {
  int done = 0;
  int failed = 0;
  int withoutFile = 0;
};

void printSummary(std::ostream& err, const RunCounts& counts) {
  err << counts.done << " done, " << counts.failed << " failed, " << counts.withoutFile << " without a file\n";
}

// One line per station file on `out`, the summary on `err`.
int runConvert(const Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs) {
  std::vector<StationFile> files;
  try {
    files = findStationFiles(options.convertFrom);
  } catch (...) {
    err << currentFailureText() << '\n';
    return kExitFailure;
  }
  RunCounts counts;
  int withFile = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const StationFile& file = files[i];
    const std::string name = file.station > 0 ? listText(file.station) : file.index + ".dat";
    if (showProgress) showStep(err, i + 1, files.size(), name);
    if (file.station > 0) ++withFile;
    std::string line = name + ": ";
    // Whatever a file throws ends that file alone.
    try {
      line += std::to_string(convertStationFile(file, options.folder, fs)) + " records";
      ++counts.done;
    } catch (...) {
      line += currentFailureText();
      ++counts.failed;
    }
    if (showProgress) clearStep(err);
    out << line << std::endl;
  }
  counts.withoutFile = kStationCount - withFile;
  printSummary(err, counts);
  return counts.failed > 0 ? kExitFailure : kExitSuccess;
}

// The line of one station of a run over several, without the network files'
// errors; empty for a station left out for want of a file.
std::string stationLine(const StationRun& run, int station, bool all) {
  if (all && run.withoutFile) return {};
  std::string line = listText(station) + ": ";
  if (!run.failure.empty()) return line + run.failure;
  line += run.importLine;
  if (!run.summary.empty()) line += "; " + run.summary;
  for (const std::string& error : run.errors) line += "; " + error;
  return line;
}

// Prints a station's line (a station without a file has none) after adding
// its rows to the network files, and counts it. A network file that fails
// fails the station. `progress`: the stream of the progress line, if shown.
void finishStation(StationRun& run, int station, bool all, NetworkFiles& network,
                   std::vector<NetcdfPartPtr>& netcdf, RunCounts& counts, std::ostream& out,
                   std::ostream* progress) {
  std::string line = stationLine(run, station, all);
  if (line.empty()) {
    ++counts.withoutFile;
    return;
  }
  if (run.netcdf) netcdf.push_back(std::move(run.netcdf));
  bool failed = !run.failure.empty() || !run.errors.empty();
  try {
    network.append(station, run.fileCode, run.networkCsv);
  } catch (const Error& e) {
    line += "; " + failureText(e.what());
    failed = true;
  } catch (...) {
    line = listText(station) + ": " + currentFailureText();
    failed = true;
  }
  ++(failed ? counts.failed : counts.done);
  if (progress != nullptr) clearStep(*progress);
  out << line << std::endl;
}

// Several stations: one line each on `out` in station order, whatever the
// number of workers, each station's rows added to the network files in that
// order; the summary on `err`.
int runMany(const Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
            const PlotWriter* plots) {
  const Selection& selection = options.selection;
  std::optional<NetworkFiles> network;
  try {
    network.emplace(fs, options.folder, options.reports);
  } catch (const Error& e) {
    err << failureText(e.what()) << '\n';
    return kExitFailure;
  }
  RunCounts counts;
  std::vector<NetcdfPartPtr> netcdf;
  const std::size_t total = selection.numbers.size();
  const std::size_t workers = std::min(options.jobs, total);
  // A few results per worker ahead of the printer even out stations of
  // different sizes; more would only hold memory.
  runOrdered<StationRun>(
      total, workers, 4 * workers, [&](std::size_t i) { return runStation(options, selection.numbers[i], fs, plots); },
      [&](std::size_t i) {
        if (showProgress) showStep(err, i + 1, total, listText(selection.numbers[i]));
      },
      [&](std::size_t i, StationRun& run) {
        finishStation(run, selection.numbers[i], selection.all, *network, netcdf, counts, out,
                      showProgress ? &err : nullptr);
      });
  if (showProgress) clearStep(err);
  bool networkFailed = false;
  try {
    network->commit(fs);
  } catch (const Error& e) {
    err << failureText(e.what()) << '\n';
    networkFailed = true;
  }
  if (!options.netcdfPath.empty()) {
    try {
      writeNetcdf(fs, options.netcdfPath, options.netcdfClassic, options.folder, std::move(netcdf));
    } catch (...) {
      err << currentFailureText() << '\n';
      networkFailed = true;
    }
  }
  printSummary(err, counts);
  return counts.failed > 0 || networkFailed ? kExitFailure : kExitSuccess;
}

int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
               const PlotWriter* plots) {
  switch (options.command) {
    case Command::Convert:
      return runConvert(options, out, err, showProgress, fs);
    case Command::List:
      for (int n = 1; n <= kStationCount; ++n) out << listText(n) << '\t' << wmoIndex(n) << '\n';
      return kExitSuccess;
    case Command::Stations:
      break;
  }
  if (!options.selection.many) return runOne(options, options.selection.numbers[0], out, err, fs, plots);
  return runMany(options, out, err, showProgress, fs, plots);
}

}  // namespace

CliOutcome runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
                  const PlotWriter& plots) {
  try {
    const ParsedArguments parsed =
        parseArguments(argc, argv, plots ? "meteotab-plots" : "meteotab-cli", out, err);
    if (!parsed.options) return {parsed.exitStatus};
    const Options& options = *parsed.options;
    if (options.command == Command::Stations && options.plots && !plots) return {kExitSuccess, true};
    return {runCommand(options, out, err, showProgress, fs, plots ? &plots : nullptr)};
  } catch (...) {
    // The core reports its failures as Error; this is what is left (out of memory).
    err << currentFailureText() << '\n';
    return {kExitFailure};
  }
}

}  // namespace meteotab
