// The command-line companion of the window: the same import and export for one
// station, a list of stations or all of them, driven by arguments.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "observations/import.h"
#include "platform/files.h"

namespace meteotab {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an import or an export failed
inline constexpr int kExitUsage = 2;    // the arguments were not understood
// Not an exit status: the arguments ask for plots and no plot writer was
// given, so nothing was done; the caller runs meteotab-plots with the same
// arguments.
inline constexpr int kExitRunPlots = -1;

// What --plots asks of one imported station.
struct PlotRequest {
  std::string folder;                                // the data folder text
  std::vector<const analysis::ReportKind*> reports;  // the chosen reports, in their own order
  bool svg = false;  // --plot-format svg; PNG otherwise
};

// Draws the plots of a station from its analysis, the one its reports were
// made of, and writes each to request.folder + file code + "_" + plot name +
// ".png" or ".svg"; returns how many files it wrote. Throws Error when a file
// cannot be written. Called for one station at a time, possibly from several
// threads.
using PlotWriter = std::function<int(analysis::StationAnalysis& station, const PlotRequest& request)>;

// Runs meteotab-cli with these arguments (UTF-8) and returns its exit code.
// Results go to `out`; error lines, the usage message and the summary of a run
// over several stations go to `err`. With `showProgress` a run over several
// stations keeps a progress line on `err`, meant for a terminal. Every message
// is printed on one line, its control characters escaped ("\n", "\x1b").
// Files are read and written through `fs`, which a run over several stations
// with more than one job (--jobs) uses from several threads at once; plots,
// with --plots, through `plots`, and without one runCli returns
// kExitRunPlots once the arguments are checked. Never throws.
int runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress,
           FileSystem& fs = systemFileSystem(), const PlotWriter& plots = {});

// The whole program around runCli: standard output written and checked,
// signals prepared, the progress line shown when standard error is a
// terminal. Returns the exit status, or kExitRunPlots as runCli does.
int runCliProgram(int argc, char** argv, const PlotWriter& plots = {});

}  // namespace meteotab
