// SPDX-License-Identifier: GPL-3.0-or-later
// The four observed variables of a station's day, one vocabulary for every
// module: the analysis lists them in this order (its series, reports, plots
// and NetCDF file); the export keeps its own order of them (export/export.h).
#pragma once

#include <array>
#include <string_view>

#include "observations/import.h"

namespace meteotab {

enum Variable : int { kTn = 0, kTg = 1, kTx = 2, kPr = 3 };
inline constexpr int kVariableCount = 4;
// The short name of each variable: report columns, plot and NetCDF names.
inline constexpr std::array<std::string_view, kVariableCount> kVariableName = {"tn", "tg", "tx", "pr"};
// The record column each variable is read from.
inline constexpr std::array<int, kVariableCount> kVariableRecordColumn = {
    kMinTemperatureColumn, kMeanTemperatureColumn, kMaxTemperatureColumn, kPrecipitationColumn};

}  // namespace meteotab
