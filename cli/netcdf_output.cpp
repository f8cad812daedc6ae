// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/netcdf_output.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "version.h"

#ifdef METEOTAB_HAVE_NETCDF
#include "netcdf/netcdf.h"

namespace meteotab {

// Holds one station's part of the file: its daily series, its coordinates when the metadata gives
// them, and the yearly and monthly variables of the reports asked for, all moved out whole by
// writeNetcdf.
struct NetcdfPart {
  netcdf::StationSeries station;
};

// With libnetcdf linked, this program both can write NetCDF and writes it itself, so runCli never
// hands a --netcdf run over.
bool netcdfAvailable() { return true; }

bool netcdfInProcess() { return true; }

void NetcdfPartDelete::operator()(NetcdfPart* part) const noexcept { delete part; }

// Builds the part from the station's daily series first, then adds each report's variables only
// when `reports` names that report, computing each report through the analysis.
NetcdfPartPtr makeNetcdfPart(int station, analysis::StationAnalysis& analysis,
                             std::span<const analysis::ReportKind* const> reports, const StationMetadata* metadata) {
  NetcdfPartPtr part(new NetcdfPart{netcdf::stationSeries(station, analysis.series())});
  // Without metadata, latitude, longitude and altitude are left as netcdf::stationSeries made
  // them.
  if (metadata != nullptr) {
    part->station.latitude = metadata->latitude;
    part->station.longitude = metadata->longitude;
    part->station.altitude = metadata->elevation;
  }
  // A report counts as asked for when a kind in `reports` has exactly that name; the order of
  // `reports` does not matter.
  const auto asked = [&reports](std::string_view name) {
    return std::any_of(reports.begin(), reports.end(),
                       [name](const analysis::ReportKind* kind) { return kind->name == name; });
  };
  // A station with no days gets its series part alone, and no report is asked of its analysis.
  if (analysis.series().empty()) return part;
  // A report that cannot be computed has said so in the station's failures;
  // its variables are then left out of the station's part.
  try {
    // Indices and sector share one try: when indices throws, sector is not tried; when sector
    // throws, the indices' variables already assigned to yearly stay.
    if (asked("indices")) part->station.yearly = netcdf::annualIndexVariables(analysis.indices());
    if (asked("sector")) {
      // Sector's variables are appended after the indices', so the yearly group holds indices
      // first whenever both are asked for.
      std::vector<netcdf::YearlyVariable> sector = netcdf::sectorIndexVariables(analysis.sector());
      std::move(sector.begin(), sector.end(), std::back_inserter(part->station.yearly));
    }
  } catch (const analysis::ReportError&) {
  }
  // Drought has a try of its own, so its failure leaves the yearly variables in place.
  try {
    if (asked("drought")) part->station.monthly = netcdf::droughtVariables(analysis.drought());
  } catch (const analysis::ReportError&) {
  }
  return part;
}

// Moves each station's series out and frees that part at once, so the parts and the gathered
// stations are never both held whole; the file keeps the order of `parts`.
void writeNetcdf(FileSystem& fs, const std::string& path, bool classic, const std::string& folder,
                 std::vector<NetcdfPartPtr> parts) {
  std::vector<netcdf::StationSeries> stations;
  stations.reserve(parts.size());
  for (NetcdfPartPtr& part : parts) {
    stations.push_back(std::move(part->station));
    part.reset();
  }
  // The writer gets the classic flag, the program name with its version, and the data folder.
  netcdf::writeStations(fs, path, stations,
                        {classic, std::string("meteotab-cli ") + kVersion, folder});
}

}  // namespace meteotab

#else

namespace meteotab {

// Without libnetcdf the part is empty and the functions below throw std::logic_error, which the
// header's REQUIRES rules out.
struct NetcdfPart {};

#ifdef METEOTAB_NETCDF_PROGRAM
// meteotab-netcdf, built beside this program, writes the files.
bool netcdfAvailable() { return true; }
#else
// Neither this program nor a NetCDF program beside it writes the files, so the --netcdf option
// refuses itself.
bool netcdfAvailable() { return false; }
#endif

// False here, so runCli hands every run with --netcdf over to meteotab-netcdf before any station
// is imported.
bool netcdfInProcess() { return false; }

void NetcdfPartDelete::operator()(NetcdfPart* part) const noexcept { delete part; }

NetcdfPartPtr makeNetcdfPart(int, analysis::StationAnalysis&, std::span<const analysis::ReportKind* const>,
                             const StationMetadata*) {
  throw std::logic_error("this program has no NetCDF output");
}

void writeNetcdf(FileSystem&, const std::string&, bool, const std::string&,
                 std::vector<NetcdfPartPtr>) {
  throw std::logic_error("this program has no NetCDF output");
}

}  // namespace meteotab

#endif
