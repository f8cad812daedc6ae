// SPDX-License-Identifier: GPL-3.0-or-later
// A span of whole years, as the base period of the percentile indices and the
// anomalies and the periods of the normals are given.
#pragma once

namespace meteotab::analysis {

// Whole years, first to last, both included.
struct YearPeriod {
  int first = 0;
  int last = 0;
  friend bool operator==(const YearPeriod&, const YearPeriod&) = default;
};

}  // namespace meteotab::analysis
