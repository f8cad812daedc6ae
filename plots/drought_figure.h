// SPDX-License-Identifier: GPL-3.0-or-later
// The plot of the drought indices at one window length.
#pragma once

#include <cstddef>

#include "analysis/drought.h"
#include "plots/figure.h"
#include "plots/language.h"

namespace meteotab::plots {

// Two panels, SPI above SPEI, one bar a month, blue where the index is at
// least 0 and red below; dashed lines mark -1, -1.5 and -2 (moderately,
// severely and extremely dry). Named "drought_N" for a window of N months; a
// value of -Inf or Inf is drawn at the edge of the axis.
// REQUIRES: scale < report.scales.size().
Figure droughtFigure(const analysis::DroughtReport& report, std::size_t scale, Language language = Language::Russian);

}  // namespace meteotab::plots
