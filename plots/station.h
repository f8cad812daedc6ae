// What the plots of one station are drawn from: the daily series of the last
// import and the reports made of it, computed once and then only read.
#pragma once

#include <string>
#include <utility>

#include "analysis/completeness.h"
#include "analysis/series.h"
#include "observations/import.h"

namespace meteotab::plots {

struct AnalysisData {
  explicit AnalysisData(analysis::DailySeries daily)
      : series(std::move(daily)), completeness(series) {}

  std::string fileCode;
  std::string stationText;  // "2 Хатанга"; the file code when no station has it
  analysis::DailySeries series;
  analysis::Completeness completeness;
};

// Builds everything from records 0 to recordCount - 1 of `data` without
// changing them. Never throws but for std::bad_alloc.
AnalysisData analyseStation(const ObservationData& data);

}  // namespace meteotab::plots
