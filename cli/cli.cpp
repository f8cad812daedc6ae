// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-cli: the commands. Every rule of the import, the export and the
// analysis lives in the core; the options are read in cli/options.cpp, each
// station runs through cli/pipeline.cpp, and this file prints the results.
#include "cli/cli.h"

#include <algorithm>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "analysis/csv.h"
#include "analysis/network_map.h"
#include "cli/netcdf_output.h"
#include "cli/ordered.h"
#include "cli/output.h"
#include "convert/convert.h"
#include "platform/error.h"
#include "stations/metadata.h"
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
      run.errors.push_back("netcdf: " + currentFailureText());
    }
  }
  out << run.importLine << (run.summary.empty() ? "" : "; ") << run.summary;
  for (const std::string& note : run.notes) out << "; " << note;
  out << std::endl;
  for (const std::string& error : run.errors) err << error << '\n';
  return run.errors.empty() ? kExitSuccess : kExitFailure;
}

// The counts of a run over several stations, for its summary.
struct RunCounts {
  int done = 0;
  int withNotes = 0;  // of the done: those with values the data left NA
  int failed = 0;
  int withoutFile = 0;
};

void printSummary(std::ostream& err, const RunCounts& counts) {
  err << counts.done << " done, " << counts.failed << " failed, " << counts.withoutFile << " without a file";
  if (counts.withNotes > 0) err << ", " << counts.withNotes << " done with NA notes";
  err << '\n';
}

// What a run over several stations gathers of the metadata of its imported
// stations, in station order: the rows of network_stations.csv, and the
// stations with coordinates for the network map when it is drawn.
struct MetadataOfRun {
  std::vector<analysis::NetworkStation> stations;
  std::vector<analysis::MapPoint> points;

  void add(const Options& options, int station, const StationRun& run, bool drawsMap) {
    const StationMetadata* metadata = options.metadata.forStation(station);
    if (run.fileCode.empty() || metadata == nullptr) return;
    stations.push_back({station, run.fileCode, metadata});
    if (drawsMap && metadata->hasCoordinates())
      points.push_back({station, listText(station), *metadata->latitude, *metadata->longitude, run.mapValue});
  }
};

// The list text of a station, its WMO index and, where the metadata knows
// them, its latitude, longitude and elevation, separated by tabs.
std::string listLine(const Options& options, int station) {
  std::string line = listText(station) + '\t' + std::string(wmoIndex(station));
  const StationMetadata* metadata = options.metadata.forStation(station);
  if (metadata != nullptr && metadata->hasCoordinates()) {
    line += '\t' + analysis::numberText(*metadata->latitude) + '\t' +
            analysis::numberText(*metadata->longitude) + '\t' +
            analysis::numberText(metadata->elevation.value_or(analysis::kNa));
  }
  return line;
}

// Reads the station metadata of the data folder, or of --metadata, into
// options.metadata, its messages on `err`. False, after saying so, when
// --metadata names a folder that holds neither file.
bool readMetadata(Options& options, std::ostream& err, FileSystem& fs) {
  std::string folder = options.folder;
  if (!options.metadataFolder.empty()) {
    folder = options.metadataFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  }
  options.metadata = loadMetadata(folder, fs);
  for (const MetadataMessage& message : options.metadata.messages)
    err << escapedLine(message.text()) << '\n';
  if (!options.metadataFolder.empty() && !options.metadata.inventoryRead &&
      !options.metadata.historyRead && options.metadata.messages.empty()) {
    err << escapedLine("Folder '" + options.metadataFolder + "' holds no " +
                       std::string(kInventoryFileName) + " or " + std::string(kHistoryFileName))
        << '\n';
    return false;
  }
  return true;
}

// Reads the file of --thresholds into options.reportOptions.thresholds. False,
// after saying why, when it cannot be read or is not a thresholds file.
bool readThresholds(Options& options, std::ostream& err, FileSystem& fs) {
  if (options.thresholdsPath.empty()) return true;
  try {
    const std::unique_ptr<InputFile> file = fs.openRead(options.thresholdsPath);
    std::string text;
    char buffer[65536];
    while (const std::size_t n = file->read(buffer, sizeof buffer)) text.append(buffer, n);
    file->close();
    options.reportOptions.thresholds =
        std::make_shared<const analysis::CalendarThresholdTable>(analysis::parseThresholdsCsv(text));
  } catch (const Error& e) {
    err << "meteotab-cli: --thresholds " << escapedLine(options.thresholdsPath) << ": " << failureText(e) << '\n';
    return false;
  }
  return true;
}

// One line per station file on `out`, the summary on `err`.
int runConvert(const Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs) {
  std::vector<StationFile> files;
  try {
    files = findStationFiles(options.convertFrom, fs);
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
  if (!run.failure.empty()) return line + run.failureStep + ": " + run.failure;
  line += run.importLine;
  if (!run.summary.empty()) line += "; " + run.summary;
  for (const std::string& note : run.notes) line += "; " + note;
  for (const std::string& error : run.errors) line += "; " + error;
  return line;
}

// Prints a station's line (a station without a file has none) after adding
// its rows to the network files, and counts it. A network file that fails
// fails the station. `progress`: the stream of the progress line, if shown.
void finishStation(StationRun& run, int station, bool all, NetworkFiles* network,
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
    if (network != nullptr) network->append(station, run.fileCode, run.networkCsv);
  } catch (...) {
    line = listText(station) + ": network: " + currentFailureText();
    failed = true;
  }
  ++(failed ? counts.failed : counts.done);
  if (!failed && !run.notes.empty()) ++counts.withNotes;
  if (progress != nullptr) clearStep(*progress);
  out << line << std::endl;
}

// A station's series and results, megabytes in blocks of a few hundred
// kilobytes, are freed before the next station's are made. By default glibc
// hands such memory back (trimming the heap's top, unmapping large blocks)
// as soon as a free leaves enough of it, and every station then faults its
// pages in afresh, which took more system time than some reports' work: over
// several stations, freed memory is kept for the next one. Not for one
// station, whose large blocks then come from the heap and cost it more to
// fault in than they save (1.22 times the processor time of its tables).
void keepFreedMemoryForNextStation() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

// Several stations: one line each on `out` in station order, whatever the
// number of workers, each station's rows added to the network files in that
// order; the summary on `err`.
int runMany(const Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
            const PlotWriter* plots, const MapWriter* map) {
  const Selection& selection = options.selection;
  // Network files that cannot be made are named and left out; the stations
  // still run, each with its line.
  std::optional<NetworkFiles> network;
  bool networkFailed = false;
  try {
    network.emplace(fs, options.folder, options.reports);
  } catch (const Error& e) {
    err << failureText(e) << '\n';
    networkFailed = true;
  }
  RunCounts counts;
  MetadataOfRun metadataOfRun;
  const bool drawsMap = options.plots && plots != nullptr && map != nullptr;
  std::vector<NetcdfPartPtr> netcdf;
  const std::size_t total = selection.numbers.size();
  const std::size_t workers = std::min(options.jobs, total);
  if (total > 1) keepFreedMemoryForNextStation();
  // A few results per worker ahead of the printer even out stations of
  // different sizes; more would only hold memory.
  runOrdered<StationRun>(
      total, workers, 4 * workers, [&](std::size_t i) { return runStation(options, selection.numbers[i], fs, plots); },
      [&](std::size_t i) {
        if (showProgress) showStep(err, i + 1, total, listText(selection.numbers[i]));
      },
      [&](std::size_t i, StationRun& run) {
        finishStation(run, selection.numbers[i], selection.all, network ? &*network : nullptr, netcdf, counts, out,
                      showProgress ? &err : nullptr);
        metadataOfRun.add(options, selection.numbers[i], run, drawsMap);
      });
  if (showProgress) clearStep(err);
  if (network && network->commit(fs, err)) networkFailed = true;
  try {
    if (!options.reports.empty() && !metadataOfRun.stations.empty()) {
      writeFileReplacing(fs, options.folder + "network_stations.csv",
                         analysis::networkStationsCsv(metadataOfRun.stations));
    }
  } catch (const Error& e) {
    err << "network_stations.csv: " << failureText(e) << '\n';
    networkFailed = true;
  }
  if (!metadataOfRun.points.empty()) {
    try {
      const PlotRequest request{options.folder,      options.reports,        options.svg,
                                &options.metadata,   options.plotEnglish,    options.plotSmooth};
      (*map)(metadataOfRun.points, options.mapValue, options.reportOptions, request, fs);
    } catch (...) {
      err << currentFailureText() << '\n';
      networkFailed = true;
    }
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
  if (selection.all && counts.done == 0 && counts.failed == 0) {
    // Nothing was done: most likely the folder text is not the data folder.
    const std::string example = options.folder + std::string(*lookupFileCode(1)) + ".m02";
    err << "meteotab-cli: "
        << escapedLine("no station's observation file was found: the files are named by the folder text '" +
                       options.folder + "' as typed, followed by the file code and \".m02\", such as '" +
                       example + "'")
        << '\n';
    return kExitFailure;
  }
  return counts.failed > 0 || networkFailed ? kExitFailure : kExitSuccess;
}

// The folder part of the folder text: what comes before its last "/" or
// backslash, that one included; empty for a text without one.
std::string_view folderPart(std::string_view text) {
  const std::size_t slash = text.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1);
}

int runCommand(Options& options, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
               const PlotWriter* plots, const MapWriter* map) {
  switch (options.command) {
    case Command::Convert:
      return runConvert(options, out, err, showProgress, fs);
    case Command::List:
      if (!readMetadata(options, err, fs)) return kExitFailure;
      for (int n = 1; n <= kStationCount; ++n) out << listLine(options, n) << '\n';
      return kExitSuccess;
    case Command::Stations:
      break;
  }
  // Every station's file would be refused for its folder alone: said once.
  if (!fs.folderOfFileExists(options.folder + std::string(*lookupFileCode(1)) + ".m02")) {
    err << "meteotab-cli: " << escapedLine("folder '" + std::string(folderPart(options.folder)) + "' does not exist")
        << '\n';
    return kExitFailure;
  }
  if (!readMetadata(options, err, fs) || !readThresholds(options, err, fs)) return kExitFailure;
  if (!options.selection.many) return runOne(options, options.selection.numbers[0], out, err, fs, plots);
  return runMany(options, out, err, showProgress, fs, plots, map);
}

}  // namespace

CliOutcome runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs,
                  const PlotWriter& plots, const MapWriter& map, std::string_view program) {
  try {
    if (program.empty()) program = plots ? "meteotab-plots" : "meteotab-cli";
    ParsedArguments parsed = parseArguments(argc, argv, program, out, err);
    if (!parsed.options) return {parsed.exitStatus};
    Options& options = *parsed.options;
    if (options.command == Command::Stations && options.plots && !plots) return {kExitSuccess, true};
    if (options.command == Command::Stations && !options.netcdfPath.empty() && !netcdfInProcess())
      return {kExitSuccess, false, true};
    return {runCommand(options, out, err, showProgress, fs, plots ? &plots : nullptr, map ? &map : nullptr)};
  } catch (...) {
    // The core reports its failures as Error; this is what is left (out of memory).
    err << currentFailureText() << '\n';
    return {kExitFailure};
  }
}

}  // namespace meteotab
