// SPDX-License-Identifier: GPL-3.0-or-later
// The plots of one station: a table of plot kinds, each drawn from the
// station's analysis when one of its reports is chosen.
#include "plots/station.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plots/drought_figure.h"
#include "plots/figures.h"
#include "analysis/thresholds.h"
#include "plots/homogeneity_figure.h"
#include "stations/stations.h"

namespace meteotab::plots {
namespace {

// The whole record: from the first to the last day of the series.
analysis::CivilDate firstDay(const analysis::DailySeries& s) {
  // An empty series gets a placeholder date rather than a firstDate or lastDate call on no data.
  return s.empty() ? analysis::CivilDate{1, 1, 1} : s.firstDate();
}
analysis::CivilDate lastDay(const analysis::DailySeries& s) {
  return s.empty() ? analysis::CivilDate{1, 1, 1} : s.lastDate();
}

void addMissing(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  // One figure per variable, indices 0 to kVariableCount-1.
  for (int v = 0; v < kVariableCount; ++v)
    figures.push_back(missingFigure(a.completeness(), a.series(), v, o.language));
}

void addQc(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  figures.push_back(qcFigure(a.series(), a.qc(), firstDay(a.series()), lastDay(a.series()), o.language));
}

void addNormals(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  // All normals figures mark the same year's anomalies.
  const int year = anomalyYear(a);
  for (int v = 0; v < kVariableCount; ++v)
    figures.push_back(normalsFigure(a.normals(), a.anomalies(), v, year, o.language));
}

// A percentile index the base period cannot give says why on its plot.
void addIndices(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  std::string baseNote;
  // A note is built only when the analysis reports a percentile problem, and it goes to the
  // percentile indices alone; the others get an empty note.
  if (!a.percentileNote().empty()) {
    const analysis::YearPeriod base = a.options().base;
    // The note sets the series days inside the base period against kMinBaseSeriesDays, the count
    // the thresholds need.
    const std::string days = std::to_string(analysis::seriesDaysInBase(a.series(), {base.first, base.last}));
    const std::string need = std::to_string(analysis::kMinBaseSeriesDays);
    const std::string period = std::to_string(base.first) + "–" + std::to_string(base.last);
    baseNote = o.language == Language::English
                   ? "No values: the base period " + period + " holds " + days + " days of the series, the thresholds need " + need
                   : "Нет значений: в базовом периоде " + period + " " + days + " дн. ряда, для порогов нужно " + need;
  }
  for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
    // trends() is indexed by annual index number, one figure per index.
    figures.push_back(indexFigure(a.indices(), i, a.trends()[static_cast<std::size_t>(i)], a.options().indices.rnnmm,
                                  o.language, o.smooth, analysis::percentileIndex(i) ? baseNote : std::string()));
  }
}

void addHomogeneity(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  const auto& history = a.documentedHistory();
  // Without a documented history the figures are drawn with no events.
  const std::span<const analysis::DocumentedEvent> events =
      history ? std::span<const analysis::DocumentedEvent>(*history) : std::span<const analysis::DocumentedEvent>();
  const analysis::HomogeneityReport& report = a.homogeneity();
  for (int v = 0; v < analysis::kHomogeneityVariableCount; ++v)
    figures.push_back(homogeneityFigure(report.variables[static_cast<std::size_t>(v)], v, events, o.language));
}

// None when the indices cannot be computed (no latitude): the report says why.
void addDrought(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  const analysis::DroughtReport* drought = nullptr;
  // Only a ReportError drops the drought figures; any other exception leaves stationFigures.
  try {
    drought = &a.drought();
  } catch (const analysis::ReportError&) {
    return;
  }
  // One figure for each drought scale the report holds.
  for (std::size_t s = 0; s < drought->scales.size(); ++s) figures.push_back(droughtFigure(*drought, s, o.language));
}

void addSector(analysis::StationAnalysis& a, const PlotOptions& o, std::vector<Figure>& figures) {
  // An empty series gives neither sector nor heatwave figures.
  if (a.series().empty()) return;
  for (int i = 0; i < analysis::kSectorAnnualCount; ++i) {
    figures.push_back(sectorIndexFigure(a.sector(), i, a.sectorTrends()[static_cast<std::size_t>(i)],
                                        a.options().sector, o.language, o.smooth));
  }
  for (int d = 0; d < analysis::kHeatwaveDefinitionCount; ++d)
    figures.push_back(heatwaveFigure(a.heatwaves(), d, o.language));
}

// A kind of plot, drawn once when any of its reports is chosen.
struct PlotKind {
  // A second name left empty never matches, since stationFigures' `chosen` rejects empty names.
  std::array<std::string_view, 2> reports;
  void (*add)(analysis::StationAnalysis&, const PlotOptions&, std::vector<Figure>&);
};

// A name the inventory gives in Latin letters; empty when it has none.
std::string inventoryLatinName(const StationMetadata* metadata) {
  // Only a name made entirely of ASCII bytes is used. A byte of 0x80 or above, as in any UTF-8
  // Cyrillic letter, gives empty, and figureStationText then transliterates the table's name.
  if (metadata == nullptr || metadata->name.empty()) return {};
  for (char c : metadata->name) {
    if (static_cast<unsigned char>(c) >= 0x80) return {};
  }
  return metadata->name;
}

// The order here is the order of the figures after the daily one.
constexpr std::array<PlotKind, 7> kPlotKinds{{
    {{"missing", ""}, addMissing},
    {{"qc", ""}, addQc},
    {{"normals", "anomalies"}, addNormals},
    {{"indices", "trends"}, addIndices},
    {{"homogeneity", ""}, addHomogeneity},
    {{"drought", ""}, addDrought},
    {{"sector", ""}, addSector},
}};

}  // namespace

std::string stationText(std::string_view fileCode) {
  // The station number is the 1-based position in kStations; an unknown code is returned as it is.
  for (int n = 1; n <= kStationCount; ++n) {
    const Station& station = kStations[static_cast<std::size_t>(n - 1)];
    if (station.fileCode == fileCode) return std::to_string(n) + ' ' + std::string(station.name);
  }
  return std::string(fileCode);
}

std::string figureStationText(std::string_view fileCode, Language language, const StationMetadata* metadata) {
  for (int n = 1; n <= kStationCount; ++n) {
    const Station& station = kStations[static_cast<std::size_t>(n - 1)];
    if (station.fileCode != fileCode) continue;
    const std::string wmo(wmoIndex(n));
    if (language == Language::Russian) return std::to_string(n) + ' ' + std::string(station.name) + " (ВМО " + wmo + ")";
    // The English text carries no station number: the inventory's Latin name if it has one, else
    // latinName of the table's name.
    std::string name = inventoryLatinName(metadata);
    if (name.empty()) name = latinName(station.name);
    return name + " (WMO " + wmo + ")";
  }
  return std::string(fileCode);
}

std::vector<ReportTable> reportTables(analysis::StationAnalysis& a, std::vector<std::string>* notes) {
  std::vector<ReportTable> tables;
  // A ReportError becomes the error text of every file of that kind; other exceptions propagate.
  for (const analysis::ReportKind& kind : analysis::reportKinds()) {
    analysis::ReportResult report;
    std::string error;
    try {
      report = kind.run(a);
    } catch (const analysis::ReportError& e) {
      error = e.what();
    }
    if (notes != nullptr && !report.note.empty()) notes->push_back(std::string(kind.name) + ": " + report.note);
    for (std::size_t f = 0; f < kind.files.size(); ++f) {
      // Every file the kind declares gets a table, with empty CSV when the run failed or returned
      // fewer texts.
      tables.push_back({std::string(kind.files[f].name), f < report.csv.size() ? report.csv[f] : std::string(), error});
    }
  }
  return tables;
}

AnalysisData analyseStation(const ObservationData& data, const analysis::ReportOptions& options,
                            const StationMetadata* metadata) {
  AnalysisData result;
  analysis::ReportOptions stationOptions = options;
  // The metadata's latitude is used only when the options leave the drought latitude NaN, so an
  // explicit latitude wins.
  if (metadata != nullptr && metadata->latitude && std::isnan(stationOptions.drought.latitude))
    stationOptions.drought.latitude = *metadata->latitude;
  result.station = std::make_unique<analysis::StationAnalysis>(data, std::move(stationOptions));
  analysis::StationAnalysis& a = *result.station;
  // The history is set before the reports run, so any report reading it sees the events.
  if (metadata != nullptr) a.setDocumentedHistory(analysis::documentedEvents(*metadata));
  result.stationText = stationText(data.fileCode);
  result.tables = reportTables(a, &result.notes);
  // What the window's plots read besides the reports' own results.
  a.qc();
  a.normals();
  a.anomalies();
  a.trends();
  return result;
}

int anomalyYear(analysis::StationAnalysis& a) {
  // This fallback is the last year of the series, or 0 when the series is empty.
  const int last = a.series().empty() ? 0 : a.series().lastDate().year;
  const analysis::AnomaliesReport* anomalies = a.anomalies();
  if (anomalies == nullptr) return last;
  // The search goes back from the report's last year to the first year whose at(y, 13, kTg) value
  // is not NaN.
  for (int y = anomalies->lastYear; y >= anomalies->firstYear; --y) {
    if (!std::isnan(anomalies->at(y, 13, kTg).value)) return y;
  }
  return last;
}

std::vector<Figure> stationFigures(analysis::StationAnalysis& a, const std::vector<std::string_view>& reports,
                                   const PlotOptions& options) {
  auto chosen = [&reports](std::string_view name) {
    // Empty names never count as chosen, even if `reports` contains an empty string.
    return !name.empty() && std::find(reports.begin(), reports.end(), name) != reports.end();
  };
  std::vector<Figure> figures;
  // The daily figure is drawn whatever reports are chosen.
  figures.push_back(dailyFigure(a.series(), firstDay(a.series()), lastDay(a.series()), options.language));
  for (const PlotKind& kind : kPlotKinds) {
    // A kind whose two reports are both chosen still adds its figures only once.
    if (std::any_of(kind.reports.begin(), kind.reports.end(), chosen)) kind.add(a, options, figures);
  }
  const std::string station = figureStationText(a.fileCode(), options.language, options.metadata);
  // Every title, the daily one included, is prefixed with the station text and ". ".
  for (Figure& figure : figures) figure.title = station + ". " + figure.title;
  return figures;
}

}  // namespace meteotab::plots
