// SPDX-License-Identifier: GPL-3.0-or-later
// The --netcdf file of a run: each station's part is made beside its reports,
// and the file is written once, after the last station.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "stations/metadata.h"
#include "analysis/station.h"
#include "platform/files.h"

namespace meteotab {

// Whether this build can write NetCDF files (the Windows build cannot), in
// this program or in meteotab-netcdf.
bool netcdfAvailable();

// Whether this program writes them itself. meteotab-cli does not (it does not
// link libnetcdf): it hands a run with --netcdf over to meteotab-netcdf.
bool netcdfInProcess();

struct NetcdfPart;  // one station's part of the file
struct NetcdfPartDelete {
  void operator()(NetcdfPart* part) const noexcept;
};
using NetcdfPartPtr = std::unique_ptr<NetcdfPart, NetcdfPartDelete>;

// The part of station `station` (1..223) of this analysis: its daily series
// and, when `reports` holds the indices, its annual indices (those of the
// indices report, computed once for both).
// REQUIRES: netcdfInProcess().
NetcdfPartPtr makeNetcdfPart(int station, analysis::StationAnalysis& analysis,
                             std::span<const analysis::ReportKind* const> reports,
                             const StationMetadata* metadata = nullptr);

// Writes the parts, in this order, to `path` (see netcdf::writeStations),
// releasing each as it is taken. Throws Error.
// REQUIRES: netcdfInProcess().
void writeNetcdf(FileSystem& fs, const std::string& path, bool classic, const std::string& folder,
                 std::vector<NetcdfPartPtr> parts);

}  // namespace meteotab
