// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a line of an observation file: 14 whole numbers, the values
// in tenths, 9999 for a value the station did not observe. The import, the
// conversion and their fuzz targets read and write lines by this one order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace meteotab {

inline constexpr int kRecordColumns = 14;

// Columns of an observation record, counted from 0. Values are in tenths.
enum RecordColumn : int {
  kWmoIndexColumn = 0,
  kYearColumn = 1,
  kMonthColumn = 2,
  kDayColumn = 3,
  kMinTemperatureColumn = 5,
  kMeanTemperatureColumn = 7,
  kMaxTemperatureColumn = 9,
  kPrecipitationColumn = 11,
};

// What each column holds, in column order, for messages.
inline constexpr std::array<std::string_view, kRecordColumns> kColumnName = {
    "WMO index",
    "year",
    "month",
    "day",
    "temperature group flag",
    "minimum temperature",
    "minimum temperature flag",
    "mean temperature",
    "mean temperature flag",
    "maximum temperature",
    "maximum temperature flag",
    "precipitation",
    "precipitation flag",
    "precipitation quality flag",
};

// Whether column `column` holds a value in tenths of a degree or millimetre;
// the others hold the index, the date and whole-number flags.
constexpr bool isValueColumn(std::size_t column) {
  return column == kMinTemperatureColumn || column == kMeanTemperatureColumn ||
         column == kMaxTemperatureColumn || column == kPrecipitationColumn;
}

// The widths of the columns of a line as the files are written: 72 bytes
// without the line end.
inline constexpr std::array<std::size_t, kRecordColumns> kColumnWidth = {6, 6, 4, 4, 4, 7, 4,
                                                                         7, 4, 7, 4, 7, 4, 4};

// A value that the station did not observe, in every value column.
inline constexpr int kMissingValue = 9999;

}  // namespace meteotab
