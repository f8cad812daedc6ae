// SPDX-License-Identifier: GPL-3.0-or-later
// One station's run, the same for a run of one station and of many: the
// import, then the export, the reports and the plots the options ask for,
// the reports and the plots made from one analysis of the station.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report.h"
#include "analysis/station.h"
#include "cli/netcdf_output.h"
#include "cli/options.h"
#include "platform/files.h"

namespace meteotab {

// What --plots asks of one imported station.
struct PlotRequest {
  std::string folder;                                // the data folder text
  std::vector<const analysis::ReportKind*> reports;  // the chosen reports, in their own order
  bool svg = false;  // --plot-format svg; PNG otherwise
  // The station metadata of the run, whose events the time axes mark; null
  // or empty when there is none.
  const MetadataLoad* metadata = nullptr;
  bool english = false;  // --plot-language en: the plots' texts in English
  bool smooth = false;   // --plot-smooth: the running mean on the annual index plots
};

// Draws the plots of a station from its analysis, the one its reports were
// made of, and writes each through `fs` to request.folder + file code + "_" +
// plot name + ".png" or ".svg"; returns how many files it wrote. Throws Error
// when a file cannot be written. Called for one station at a time, possibly
// from several threads.
using PlotWriter =
    std::function<int(analysis::StationAnalysis& station, const PlotRequest& request, FileSystem& fs)>;

struct StationRun {
  std::string importLine;  // "1967 1990 F20674V4"; empty when the import failed
  std::string fileCode;
  // The import's or the export's failure, which ended the station; empty
  // when both succeeded. `failureStep` says which: "import" or "export".
  std::string failure;
  std::string failureStep;
  bool withoutFile = false;  // the import failed for want of the observation file
  std::string summary;       // the reports' and the plots' summaries, "missing 0.8%, qc 3, plots 6"
  // The later steps' failures, each led by its step: "report NAME: " (a
  // report's own reason keeps its "NAME: "), "plots: ", "netcdf: ",
  // "analysis: ".
  std::vector<std::string> errors;
  // The reports' notes of values the data left NA ("anomalies: NA, the base
  // period 1961-1990 lies outside the series (1995-2020)"): the station is
  // still done.
  std::vector<std::string> notes;
  // The station's text of each network file, in the files' order; empty
  // where a report failed. None when the station's own files could not be
  // written.
  std::vector<std::string> networkCsv;
  // The station's value on the network map (options.mapValue): computed in a
  // run over several stations with plots, for a station with coordinates.
  double mapValue = analysis::kNa;
  // With --netcdf, the station's part of the NetCDF file; none when the
  // import or the export failed.
  NetcdfPartPtr netcdf;
};

// What a failure for want of a file adds when the folder text does not end in
// a folder separator: that it is used as typed. Empty otherwise.
std::string folderTextHint(std::string_view folder);

// Runs station `station` (0..223) as `options` ask, reading and writing
// through `fs`; `plots` draws the plots when options.plots. Each station
// starts from an empty record table, so that its tables do not depend on the
// stations before it. Never throws but for std::bad_alloc.
StationRun runStation(const Options& options, int station, FileSystem& fs, const PlotWriter* plots);

}  // namespace meteotab
