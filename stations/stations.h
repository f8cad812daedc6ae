// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed table of the 223 stations: list number, name and file code, and
// the WMO index within the file code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace meteotab {

struct Station {
  std::string_view fileCode;  // "F", five digits, "V4": the base name of the station's files
  std::string_view name;      // UTF-8; five names mix Latin letters into the Cyrillic
};

inline constexpr int kStationCount = 223;

// The table in list-number order: entry i has the list number i + 1.
extern const std::array<Station, kStationCount> kStations;

// The file code of the station with this list number; nothing outside 1..223.
std::optional<std::string_view> lookupFileCode(int listNumber);

// The line the station list shows: the list number, exactly five blanks, the name
// ("2     Хатанга"). REQUIRES: 1 <= listNumber <= 223.
std::string listText(int listNumber);

// The station's WMO index: the five digits of its file code ("20674" for
// "F20674V4"). REQUIRES: 1 <= listNumber <= 223.
std::string_view wmoIndex(int listNumber);

// The list number of the station whose WMO index is `index` (five digits,
// compared as text: "020674" and "2067" name no station); nothing when no
// station has it.
std::optional<int> stationByWmoIndex(std::string_view index);

}  // namespace meteotab
