// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line companion of the window: the same import and export for one
// station, a list of stations or all of them, driven by arguments.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/pipeline.h"
#include "platform/files.h"

namespace meteotab {

// How a run ended.
struct CliOutcome {
  int exitStatus = kExitSuccess;
  // The arguments ask for plots and no plot writer was given, so nothing was
  // done once they were checked: meteotab-plots is to run with the same
  // arguments in this program's place.
  bool handOverToPlots = false;
  // The arguments ask for a NetCDF file (and no plots), which this program
  // does not write itself (netcdfInProcess()), so nothing was done once they
  // were checked: meteotab-netcdf is to run with the same arguments in this
  // program's place.
  bool handOverToNetcdf = false;
};

// Draws the network map of a run over several stations with --plots: the
// imported stations with coordinates, coloured by the map value `valueName`
// (analysis::isMapValue) under the run's `options`, to request.folder +
// "network_map.png" or ".svg", through `fs`. Throws Error when the file cannot
// be written.
using MapWriter = std::function<void(const std::vector<analysis::MapPoint>& points, const std::string& valueName,
                                     const analysis::ReportOptions& options, const PlotRequest& request,
                                     FileSystem& fs)>;

// Runs meteotab-cli with these arguments (UTF-8). Results go to `out`; error
// lines, the usage message and the summary of a run over several stations go
// to `err`. With `showProgress` a run over several stations keeps a progress
// line on `err`, meant for a terminal. Every message is printed on one line,
// its control characters escaped ("\n", "\x1b"). Files are read and written
// through `fs`, which a run over several stations with more than one job
// (--jobs) uses from several threads at once; plots, with --plots, through
// `plots` (meteotab-plots gives one), and the network map through `map` when
// given. --version names `program`, when empty meteotab-plots with `plots`,
// else meteotab-cli. Never throws.
CliOutcome runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress,
                  FileSystem& fs = systemFileSystem(), const PlotWriter& plots = {}, const MapWriter& map = {},
                  std::string_view program = {});

// The whole program around runCli: standard output written and checked,
// signals prepared, the progress line shown when standard error is a
// terminal.
CliOutcome runCliProgram(int argc, char** argv, const PlotWriter& plots = {}, const MapWriter& map = {},
                         std::string_view program = {});

}  // namespace meteotab
