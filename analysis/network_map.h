// SPDX-License-Identifier: GPL-3.0-or-later
// What the network files of the station metadata hold: the metadata of every
// station of a run (network_stations.csv), and the value each station takes
// on the network map.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/normals.h"
#include "analysis/series.h"
#include "analysis/station.h"
#include "stations/metadata.h"

namespace meteotab::analysis {

// The header of network_stations.csv: the station's number and file code,
// the WMO index, latitude (degrees north), longitude (degrees east),
// elevation (m), then the other inventory fields in the inventory's order
// (name; first year and % missing of tn, tg, tx, pr; last year with all
// variables), the number of MOVE events and the year of the RAIN event.
inline constexpr std::string_view kNetworkStationsHeader =
    "station,code,wmo,lat,lon,elev,name,mint_first_year,mint_missing,midt_first_year,midt_missing,"
    "maxt_first_year,maxt_missing,prcp_first_year,prcp_missing,last_year,moves,rain_gauge_year";

struct NetworkStation {
  int station = 0;                            // the list number
  std::string code;                           // the file code
  const StationMetadata* metadata = nullptr;  // never null
};

// The whole text of network_stations.csv, one row a station in the order
// given; NA for what the files do not give. A comma or quote in a name
// becomes a blank.
std::string networkStationsCsv(const std::vector<NetworkStation>& stations);

// One station on the network map.
struct MapPoint {
  int station = 0;    // the list number
  std::string label;  // the station's list text
  double latitude = 0;
  double longitude = 0;
  double value = kNa;  // kNa: drawn hollow
};

// The values a map can show, by name: "tg" (the default), the Sen slope of
// the annual mean of tg per decade, the annual mean being the mean of the 12
// monthly means (none when a month has none); or the name of an annual
// index ("fd", "txx", ...), the Sen slope of that index per decade, as
// network_trends.csv gives it per year.
inline constexpr std::string_view kDefaultMapValue = "tg";
bool isMapValue(std::string_view name);

// The station's value `name` (kNa when its trend cannot be estimated: too
// few years, see analysis/trends.h), from the station's monthly values or
// trends, computed there once. REQUIRES: isMapValue(name).
double mapValue(StationAnalysis& station, std::string_view name);

// The values of annual index `index` in the text of a network_trends.csv:
// each station's Sen slope per decade (sen_slope times 10; kNa for NA), in
// the file's order. Rows that do not read as numbers are left out; a text
// without the columns station, index and sen_slope in its header gives none.
std::vector<std::pair<int, double>> networkTrendValues(std::string_view networkTrendsCsv,
                                                       std::string_view index);

// The Sen slope per decade of the annual mean of `variable` (kTn, kTg, kTx;
// for kPr of the annual total) over the years of `values`; kNa as above.
double annualTrendPerDecade(const MonthlyValues& values, int variable);

}  // namespace meteotab::analysis
