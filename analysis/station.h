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

#include "analysis/completeness.h"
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
  // Throws ReportError when the series is empty: no record has a valid date.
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
  // The trend of every annual index, in index order.
  const std::array<Trend, kAnnualIndexCount>& trends();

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
};

// Whether a period shares a year with the series' whole years.
bool overlaps(YearPeriod period, const Completeness& completeness);

}  // namespace meteotab::analysis
