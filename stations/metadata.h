// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's station metadata: the inventory (coordinates, elevation, the
// first year and the share missing of each variable, the last full year) and
// the documented history of each station (relocations and the change of the
// rain gauge), read from the two fixed-width files the archive ships beside
// its station files.
//
// station_inventory.txt, one line a station (columns counted from 1):
//    1-5  WMO index            47-52 elevation, m (999.9 = missing)
//    7-31 name                 54-57 / 59-62  minimum temperature: first year / % missing
//   33-37 latitude, deg N      64-67 / 69-72  mean temperature
//   39-45 longitude, deg E     74-77 / 79-82  maximum temperature
//                              84-87 / 89-92  precipitation
//                              94-97 last year with data for all variables
// station_history.txt, one line an event:
//    1-5 WMO index, 7-10 type (MOVE or RAIN), 12-15 year, 17-18 month,
//   20-21 day, 23-24 distance in km, 26-28 direction ("NE", "SSW").
//
// A line may stop after its last non-blank field and may end in CR LF; the
// columns between fields must be blank. Required are the WMO index, the
// latitude and the longitude of an inventory line, and the index, type and
// year of a history line; any other field may be blank (missing). A line of
// blanks only is skipped. A line that breaks the layout is left out with a
// message naming the file, the line and the column; the rest of the file is
// still read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace meteotab {

inline constexpr std::string_view kInventoryFileName = "station_inventory.txt";
inline constexpr std::string_view kHistoryFileName = "station_history.txt";

enum class StationEventType {
  Move,  // a relocation of the station
  Rain,  // the old rain gauge replaced by the Tretyakov gauge
};

struct StationEvent {
  StationEventType type = StationEventType::Move;
  int year = 0;
  int month = 0;                     // 1..12; 0 when the file leaves it blank
  int day = 0;                       // 1..31; 0 when the file leaves it blank (or the month)
  std::optional<double> distanceKm;  // MOVE only, when given
  std::string direction;             // MOVE only: "N", "NE", "SSW", ...; empty when not given

  // The date as a decimal year, for a time axis: the middle of the day, of the
  // month when the day is not known, of the year when neither is.
  double decimalYear() const;
  // "MOVE 1957-08-01 12 km NE", "RAIN 1966-09", "MOVE 1940": the event in a
  // short label, with only what the file gives.
  std::string label() const;
};

// One variable's coverage from the inventory.
struct VariableCoverage {
  std::optional<int> firstYear;
  std::optional<double> percentMissing;
};

// The four variables of the inventory, in its column order.
enum class InventoryVariable {
  MinimumTemperature,
  MeanTemperature,
  MaximumTemperature,
  Precipitation
};

struct StationMetadata {
  std::string wmo;  // five digits
  // From the inventory; all empty when the station has no inventory line.
  bool inInventory = false;
  std::string name;                          // trailing blanks removed
  std::optional<double> latitude;            // decimal degrees, north positive
  std::optional<double> longitude;           // decimal degrees, east positive
  std::optional<double> elevation;           // metres; none for the 999.9 of the file
  std::array<VariableCoverage, 4> coverage;  // indexed by InventoryVariable
  std::optional<int> lastYear;
  // From the history, by date (events of one date in file order).
  std::vector<StationEvent> events;

  bool hasCoordinates() const { return latitude.has_value() && longitude.has_value(); }
  int moveCount() const;
  // The year of the RAIN event; none without one.
  std::optional<int> rainGaugeYear() const;
};

// A line of a metadata file left out, or a file that could not be read
// (then line and column are 0).
struct MetadataMessage {
  std::string file;    // the file's name as given to the reader
  long long line = 0;  // counted from 1
  int column = 0;      // counted from 1
  std::string reason;

  // "station_history.txt:12:7: the type is 'MOVX', not MOVE or RAIN";
  // "station_inventory.txt: File access denied" for a file.
  std::string text() const;
};

// What the metadata files gave: every station they name, and the messages of
// the lines left out.
struct MetadataLoad {
  std::vector<StationMetadata> stations;  // by WMO index
  std::vector<MetadataMessage> messages;  // in the order found, inventory first
  bool inventoryRead = false;             // the file was there and could be read
  bool historyRead = false;

  // The metadata of the station with this WMO index; nullptr when the files
  // do not name it.
  const StationMetadata* find(std::string_view wmo) const;
  // The metadata of a station of the table, by its file code ("F20674V4": the
  // index inside it); nullptr when the files do not name it or the code holds
  // no index.
  const StationMetadata* forFileCode(std::string_view fileCode) const;
  // The same by the list number; nullptr outside 1..223 too.
  const StationMetadata* forStation(int listNumber) const;
  bool empty() const { return stations.empty(); }
};

// Reads the texts of both files (either may be empty). `inventoryName` and
// `historyName` only name the files in the messages. A second inventory line
// of an index and a second RAIN event of a station are left out with a
// message. Never throws but std::bad_alloc.
MetadataLoad parseMetadata(std::string_view inventoryText, std::string_view historyText,
                           std::string_view inventoryName = kInventoryFileName,
                           std::string_view historyName = kHistoryFileName);

// Reads station_inventory.txt and station_history.txt of `folder` (put
// verbatim in front of the names; the working folder when empty). A file that
// does not exist is no fault: the load simply has nothing of it. A file that
// exists but cannot be read gives one message of line 0 and is otherwise
// ignored. Throws only std::bad_alloc.
MetadataLoad loadMetadata(const std::string& folder, FileSystem& fs = systemFileSystem());

}  // namespace meteotab
