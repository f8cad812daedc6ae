// SPDX-License-Identifier: GPL-3.0-or-later
// What a user may choose for the analysis of a station: the periods of the
// normals and the base period, the quality-control thresholds and the rnnmm
// threshold. Every report reads the same options.
#pragma once

#include <memory>
#include <vector>

#include "analysis/indices.h"
#include "analysis/period.h"
#include "analysis/sector.h"

#include "analysis/drought_data.h"

namespace meteotab::analysis {

// The thresholds of the quality control.
struct QcThresholds {
  double prLarge = 200;  // mm: pr above it is `pr_large`
  double tBound = 70;    // °C: |t| above it is `t_bounds`
  double jump = 20;      // °C: a day-to-day change of tn or tx of at least this is a `jump`
  int flatline = 6;      // days: a run of at least this many equal tn or tx values is a `flatline`
  double outlierT = 3;   // IQRs beyond the hinges for tn, tx and dtr
  double outlierPr = 5;  // IQRs above the upper hinge for non-zero pr
};

struct ReportOptions {
  std::vector<YearPeriod> normals{{1961, 1990}, {1991, 2020}};  // periods of the normals
  // The reference period of the anomalies and of the percentile indices.
  YearPeriod base{1961, 1990};
  QcThresholds qc;
  IndexOptions indices;  // the rnnmm threshold
  SectorOptions sector;  // the sector indices' settings and the station's latitude
  // When set, every percentile index is computed against these thresholds
  // (read from a thresholds file) instead of those of the base period.
  std::shared_ptr<const CalendarThresholdTable> thresholds;
  DroughtOptions drought;
};

}  // namespace meteotab::analysis
