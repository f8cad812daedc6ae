// SPDX-License-Identifier: GPL-3.0-or-later
// The stations of a run as one NetCDF file with the CF conventions (a
// discrete sampling geometry of featureType timeSeries), for xarray, CDO and
// the other climate tools: the daily series on one time axis shared by every
// station, any number of yearly variables (such as the annual indices) on a
// second axis of whole years, and any number of monthly ones (such as the
// drought indices) on a third axis of months.
//
// The layout, which both xarray and CDO read:
//   dimensions  time, station and the lengths of the station texts
//   time(time)              days since 1800-01-01, proleptic Gregorian
//   station(station)        the list number; station_name (cf_role
//                           timeseries_id), wmo_index, file_code; lat, lon,
//                           alt when some station has them
//   tn, tg, tx, pr(time, station)  float, degC and mm, _FillValue on a
//                           missing day (time first: CDO's record axis)
// and, in the group `yearly` (only with yearly variables):
//   year(year)              the calendar year
//   <name>(year, station)   each yearly variable, float, with its units and
//                           long name
// and in the group `monthly` (only with monthly variables):
//   month(month)            the middle of the month, days since 1800-01-01,
//                           with its bounds month_bnds(month, nv)
//   <name>(month, station)  each monthly variable, as the yearly ones
// The groups use the root's station dimension and name the root's lat, lon
// and station_name in `coordinates`. CDO reads the root alone: given a year
// or month axis beside the stations' positions it takes that axis for a
// vertical one and needs gigabytes for a few stations. A netCDF-3 file has no
// groups and holds everything in its root (and costs CDO that memory).
// The elevation is neither listed in `coordinates` nor given an `axis` or a
// `positive`: CDO takes any of these for a vertical axis and rejects the data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/drought_data.h"
#include "analysis/indices.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "platform/files.h"

namespace meteotab::netcdf {

// One value a year of a station, such as an annual index.
struct YearlyVariable {
  std::string name;      // the variable's name in the file: letters, digits, '_'
  std::string units;     // UDUNITS text: "degC", "mm", "days", "%", "mm day-1", "1"
  std::string longName;  // what it is, in a few words
  int firstYear = 0;
  std::vector<double> values;  // values[year - firstYear]; NaN where the year has none
};

// One value a month of a station, such as a drought index.
struct MonthlyVariable {
  std::string name;      // as YearlyVariable's
  std::string units;
  std::string longName;
  int firstYear = 0;     // the values start in January of this year
  // values[(year - firstYear) * 12 + month - 1]; NaN where the month has none
  std::vector<double> values;
};

// One station of the file.
struct StationSeries {
  int number = 0;        // list number, 1 to 223
  std::string name;      // UTF-8
  std::string wmoIndex;  // five digits
  std::string fileCode;
  // Degrees north and east, metres above sea level; written only when known.
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> altitude;
  // daily[v][i]: variable v (Variable) on day firstDay + i
  // (analysis::dayNumber), in degC or mm; NaN when missing. All four have the
  // same length, 0 for a station without a valid date.
  std::int32_t firstDay = 0;
  std::array<std::vector<float>, kVariableCount> daily;
  std::vector<YearlyVariable> yearly;
  std::vector<MonthlyVariable> monthly;
};

// The station of list number `number` (1..223) with its table entry and the
// values of `series` rounded to float; no coordinates, no yearly variables.
StationSeries stationSeries(int number, const analysis::DailySeries& series);

// The 27 annual indices as yearly variables, in their report's column order,
// each with its units and long name. Another yearly report adds its own
// variables the same way.
std::vector<YearlyVariable> annualIndexVariables(const analysis::Indices& indices);

// The 21 annual sector indices as yearly variables, in their report's column
// order, each with its units and long name.
std::vector<YearlyVariable> sectorIndexVariables(const analysis::SectorIndices& indices);

// The drought report as monthly variables: pet, then spi_N and spei_N for
// each scale N of the report, in its order.
std::vector<MonthlyVariable> droughtVariables(const analysis::DroughtReport& report);

struct WriteOptions {
  // netCDF-3 (64-bit offset, uncompressed) for tools that cannot read
  // netCDF-4; otherwise netCDF-4 with shuffle and deflate, the daily chunks
  // compressed on one thread a core (std::thread::hardware_concurrency).
  bool classic = false;
  std::string source;  // what made the file ("meteotab-cli 1.0")
  std::string folder;  // the data folder the stations were read from
};

// Writes `stations`, in this order, into the file `path`, replacing it
// atomically as writeFileReplacing does; libnetcdf writes a netCDF-3 file by
// the name `fs` gives the new file beside `path` (OutputFile::link). The time
// axis runs from the first day of any station to the last day of any (empty,
// and then the netCDF unlimited dimension, when no station has a valid
// date); the year axis likewise over the yearly variables and the month axis
// over the monthly ones. A yearly or monthly variable's units and long name
// are those of its first station. Throws Error when the file cannot be
// written, when libnetcdf fails (an I/O error), and Error(ErrorKind::NoData)
// for an empty `stations`: a file needs at least one station.
// REQUIRES: `fs` names its files in the system's file system (libnetcdf
// opens them by name); yearly and monthly variable names unique within a
// station, none both yearly and monthly, and none of them a name of the
// layout above; the dates of the daily series and of the yearly and monthly
// values within years 1 to 9999.
void writeStations(FileSystem& fs, const std::string& path, std::span<const StationSeries> stations,
                   const WriteOptions& options);

}  // namespace meteotab::netcdf
