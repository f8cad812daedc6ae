// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's options: registered with their help, checked, and each
// value parsed once into Options; and the reference texts that --help and the
// manual page share (the reports, the exit statuses).
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/network_map.h"
#include "analysis/report.h"
#include "export/export.h"
#include "stations/metadata.h"

namespace meteotab {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an import, an export, a report or a plot failed
inline constexpr int kExitUsage = 2;    // the arguments were not understood

// One exit status and what it means, as --help and the manual page say it.
struct ExitStatus {
  int code;
  std::string_view meaning;
};
std::span<const ExitStatus> exitStatuses();

// The stations a run covers: one chosen station (0..223), or several list
// numbers (1..223) each run on its own.
struct Selection {
  bool all = false;   // every station, those without a file left out
  bool many = false;  // `numbers` holds a list; otherwise numbers[0] alone
  std::vector<int> numbers;
};

enum class Command {
  Stations,  // import (and export, reports, plots) of the chosen stations
  Convert,   // --convert
  List,      // --list
};

// The most stations a run works on at once: the record tables of 64 stations
// take about 360 MB.
inline constexpr std::size_t kMaxJobs = 64;

// Every value of the command line, checked and parsed.
struct Options {
  Command command = Command::Stations;
  std::string folder;  // the data folder text, a plain prefix of every file name
  Selection selection;
  std::optional<ExportRequest> tables;  // --type: the export after the import
  std::string convertFrom;
  std::vector<const analysis::ReportKind*> reports;  // in the reports' own order
  // --report all: the drought report of a station whose latitude neither
  // --latitude nor the metadata gives is left out, with a note, where an
  // explicit --report drought fails.
  bool droughtNeedsLatitude = false;
  analysis::ReportOptions reportOptions;
  std::size_t jobs = 1;
  bool plots = false;
  bool svg = false;  // --plot-format svg
  bool plotEnglish = false;  // --plot-language en
  bool plotSmooth = false;   // --plot-smooth
  std::string mapValue{analysis::kDefaultMapValue};  // --map-value
  std::string metadataFolder;  // --metadata; empty: the data folder
  std::string thresholdsPath;  // --thresholds; read into reportOptions.thresholds by runCli
  // The station metadata, read once the arguments are parsed (runCli); empty
  // when there is none.
  MetadataLoad metadata;
  std::string netcdfPath;  // --netcdf: empty for no NetCDF file
  bool netcdfClassic = false;
};

// What parsing the arguments gives: the options of a run, or the exit status
// of a run that ends here (after the help, the version or a usage error, each
// already printed on `out` or `err`).
struct ParsedArguments {
  std::optional<Options> options;
  int exitStatus = kExitSuccess;
};

// Parses the UTF-8 arguments of meteotab-cli (`program` names it in the
// version line). Never throws but for std::bad_alloc.
ParsedArguments parseArguments(int argc, char** argv, std::string_view program, std::ostream& out,
                               std::ostream& err);

// Prints "meteotab-cli: " + what and the usage message on `err`; returns
// kExitUsage.
int usageError(std::ostream& err, std::string_view what);

}  // namespace meteotab
