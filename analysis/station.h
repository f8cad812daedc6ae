// SPDX-License-Identifier: GPL-3.0-or-later
// One station's analysis: the daily series of the last import and its
// completeness, built once, and every result made of them (quality control,
// monthly values, normals, anomalies, indices, trends), each computed the
// first time it is asked for and kept. The reports, the plots, the analysis
// window and the command line all read one such object per station, so no
// result is computed twice.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/homogeneity.h"
#include "analysis/drought_data.h"
#include "analysis/indices.h"
#include "analysis/normals.h"
#include "analysis/options.h"
#include "analysis/qc.h"
#include "analysis/series.h"
#include "analysis/trends.h"
#include "observations/import.h"

namespace meteotab::analysis {

// A result that cannot be computed for a station; the message says why, for
// the user ("no valid date in the records").
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How many times each result was computed: never more than once. Tests read
// it to check that the outputs of a run share one computation.
struct ComputeCounts {
  int qc = 0;
  int monthlyValues = 0;
  int normals = 0;
  int anomalies = 0;
  int indices = 0;
  int trends = 0;
  int sector = 0;
  int homogeneity = 0;
  int drought = 0;
};

// The results are computed by the non-const accessors; an object is used by
// one thread at a time (a station's results are made and read by its worker,
// or made by a worker and then handed to the window).
class StationAnalysis {
 public:
  // The series of records 0 to recordCount - 1 of `data`, which is only read.
  StationAnalysis(const ObservationData& data, ReportOptions options);
  StationAnalysis(DailySeries series, ReportOptions options, std::string fileCode = {});
  StationAnalysis(const StationAnalysis&) = delete;
  StationAnalysis& operator=(const StationAnalysis&) = delete;

  const std::string& fileCode() const { return fileCode_; }
  const ReportOptions& options() const { return options_; }
  const DailySeries& series() const { return series_; }
  const Completeness& completeness() const { return completeness_; }
  // Throws ReportError when the series is empty: no record has a valid date,
  // or their span is too long to analyse (seriesProblem()).
  void requireSeries() const;

  // Quality control; it needs no valid date, as the records' dates are its
  // first checks.
  const QcReport& qc();
  // The monthly values by the normals' rule (no years for an empty series).
  const MonthlyValues& monthlyValues();
  // The normals of every period of options().normals, in that order; none
  // for an empty series.
  const NormalsReport& normals();
  // The anomalies against options().base, or nullptr when the base period
  // shares no year with the series' whole years (or the series is empty).
  const AnomaliesReport* anomalies();
  // Every index, the percentile ones against options().base; no years for an
  // empty series.
  const Indices& indices();
  // Why the percentile indices are NA throughout against options().base:
  // "the base period 1961-1990 holds 120 days of the series, fewer than the
  // 360 its thresholds need"; empty when thresholds were given or the base
  // holds enough days (an empty series has no indices to explain).
  std::string percentileNote() const;
  // The trend of every annual index, in index order.
  const std::array<Trend, kAnnualIndexCount>& trends();
  // The calendar-day thresholds of the percentile indices: those of
  // options().thresholds when given, else of the base period.
  // REQUIRES: !series().empty().
  const CalendarThresholdTable& calendarThresholds();
  // The sector indices, the heatwaves and cold waves, and the trends of the
  // annual sector indices. REQUIRES: !series().empty().
  const SectorIndices& sector();
  const Heatwaves& heatwaves();
  const std::array<Trend, kSectorAnnualCount>& sectorTrends();
  // The break tests of the annual series, with the documented event nearest
  // to each break when a history was given.
  const HomogeneityReport& homogeneity();
  // The station's documented history (MOVE, RAIN, ... events); without one
  // the homogeneity report names no events. Drops a homogeneity result
  // computed before.
  void setDocumentedHistory(std::vector<DocumentedEvent> events);
  // The history given, or nullopt.
  const std::optional<std::vector<DocumentedEvent>>& documentedHistory() const { return history_; }
  // SPI, SPEI and PET (analysis/drought.h) by options().drought, fitted over
  // options().base. Throws ReportError, every time it is asked, when they
  // cannot be computed (no latitude, an empty series).
  const DroughtReport& drought();

  const ComputeCounts& computeCounts() const { return counts_; }

 private:
  std::string fileCode_;
  ReportOptions options_;
  DailySeries series_;
  Completeness completeness_;
  ComputeCounts counts_;
  std::optional<QcReport> qc_;
  std::optional<MonthlyValues> monthlyValues_;
  std::optional<NormalsReport> normals_;
  std::optional<std::optional<AnomaliesReport>> anomalies_;
  std::optional<Indices> indices_;
  std::optional<std::array<Trend, kAnnualIndexCount>> trends_;
  std::optional<CalendarThresholdTable> calendarThresholds_;
  std::optional<SectorIndices> sector_;
  std::optional<Heatwaves> heatwaves_;
  std::optional<std::array<Trend, kSectorAnnualCount>> sectorTrends_;
  std::optional<std::vector<DocumentedEvent>> history_;
  std::optional<HomogeneityReport> homogeneity_;
  std::optional<DroughtReport> drought_;
  std::string droughtError_;  // why drought_ could not be computed, once tried
};

// Whether a period shares a year with the series' whole years.
bool overlaps(YearPeriod period, const Completeness& completeness);

}  // namespace meteotab::analysis
