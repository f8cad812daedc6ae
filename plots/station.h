// SPDX-License-Identifier: GPL-3.0-or-later
// The plots of one station and what the analysis window shows of it, all read
// from the station's one analysis (analysis/station.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report.h"
#include "analysis/station.h"
#include "observations/import.h"
#include "plots/figure.h"
#include "plots/language.h"
#include "stations/metadata.h"

namespace meteotab::plots {

// One file of a report as the CSV writer gives it, or why it is missing.
struct ReportTable {
  std::string name;   // "missing", "qc", ...: the file's name in CODE_name.csv
  std::string csv;    // the whole text, header line included; empty on failure
  std::string error;  // the report's error, for the user; empty on success
};

// The station's text in the window: "2 Хатанга", or the file code when no
// station has it.
std::string stationText(std::string_view fileCode);

// The station's text at the head of each plot's title, with its WMO index:
// "2 Хатанга (ВМО 20891)"; in English "Khatanga (WMO 20891)", the name being
// the inventory's name of `metadata` when it has one in Latin letters, else
// the station table's name romanised (latinName). The file code alone when
// no station has it.
std::string figureStationText(std::string_view fileCode, Language language = Language::Russian,
                              const StationMetadata* metadata = nullptr);

// The choices of the plots besides the reports.
struct PlotOptions {
  Language language = Language::Russian;
  bool smooth = false;  // the running mean on the plots of the annual indices
  // The station's metadata, for its English name; may be null.
  const StationMetadata* metadata = nullptr;
};

// Every file of every report, in the reports' order, for the window's tables;
// each report's note of values the data left NA ("anomalies: NA, ...") is
// added to `notes` when given.
std::vector<ReportTable> reportTables(analysis::StationAnalysis& analysis, std::vector<std::string>* notes = nullptr);

// What the analysis window shows of one station: its analysis, every result
// of it computed, and the text of every report file.
struct AnalysisData {
  std::unique_ptr<analysis::StationAnalysis> station;
  std::string stationText;
  std::vector<ReportTable> tables;
  // The reports' notes of values the data left NA, "anomalies: NA, ...".
  std::vector<std::string> notes;
};

// Builds everything from records 0 to recordCount - 1 of `data` without
// changing them; only reads `data`, so threads may share it while no import
// writes it. Never throws but for std::bad_alloc.
// `metadata`, when known, gives the station's documented history.
AnalysisData analyseStation(const ObservationData& data, const analysis::ReportOptions& options = {},
                            const StationMetadata* metadata = nullptr);

// The year whose monthly values and anomalies a normals plot shows first: the
// last one with an annual anomaly of tg, else the series' last year (0 for an
// empty series).
int anomalyYear(analysis::StationAnalysis& analysis);

// The plots the command line writes for the reports named in `reports`, each
// title led by the station's text: always the daily series of the whole
// record ("daily"); missing: one a variable ("missing_tn", ...); qc: the
// findings over the whole record ("qc"); normals or anomalies: one a variable
// for anomalyYear ("normals_tn", ...); indices or trends: one an annual index
// ("indices_fd", ...); homogeneity: one a testing variable
// ("homogeneity_tg", ...); drought: one a window length when the indices can
// be computed ("drought_3", ...); sector: one a sector index
// ("sector_tnlt2", ...), then one a heatwave definition ("heatwaves_tx90",
// ...). In that order; unknown names are ignored. Each title is led by
// figureStationText; every text is in options.language.
std::vector<Figure> stationFigures(analysis::StationAnalysis& analysis, const std::vector<std::string_view>& reports,
                                   const PlotOptions& options = {});

}  // namespace meteotab::plots
