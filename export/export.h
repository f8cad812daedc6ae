// SPDX-License-Identifier: GPL-3.0-or-later
// The export: turns the record table of the last import into the daily,
// monthly or yearly table files in the data folder.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "observations/import.h"
#include "observations/variables.h"
#include "platform/files.h"

namespace meteotab {

// The export's order of the variables (observations/variables.h): its flags,
// table columns and file names take precipitation first, then the minimum,
// mean and maximum temperature.
inline constexpr std::array<Variable, kVariableCount> kExportOrder = {kPr, kTn, kTg, kTx};

// The position of `variable` in kExportOrder, as in ExportRequest::flags.
constexpr std::size_t exportPosition(Variable variable) {
  std::size_t position = 0;
  while (kExportOrder[position] != variable) ++position;
  return position;
}

enum DataType : int { kNoDataType = -1, kDaily = 0, kMonthly = 1, kYearly = 2 };

// The flag letter of each variable, in variable order; the flag string and the
// names of the daily and yearly files hold the letters of the switched-on ones.
inline constexpr std::array<char, kVariableCount> kFlagLetter = {'o', 'n', 's', 'x'};

struct ExportRequest {
  // Variable flags in the order precipitation, minimum, mean, maximum
  // temperature; a variable is on when its flag is exactly 1.
  std::array<int, kVariableCount> flags{};
  int dataType = kNoDataType;  // any value but 0, 1, 2 exports nothing
  std::string yearText;        // read by the daily export only
  std::string folder;          // put verbatim in front of every file name

  bool isOn(std::size_t variable) const { return flags[variable] == 1; }
};

// Runs one export. Data type 0 writes folder + code + "_" + year + flags +
// ".day", 1 one folder + code + "_o.mon" ("_n", "_s", "_x") per switched-on
// variable, 2 folder + code + flags + ".yar"; any other data type does nothing.
// Throws Error (std::bad_alloc when memory runs out) on the first failure;
// files finished before it stay complete, and the file being written keeps its
// older content (or does not exist). The Error of a file that cannot be
// written has the file's name without the folder text as its place.
// Before any import succeeded it refuses with NoData.
void exportTables(const ObservationData& data, const ExportRequest& request,
                  FileSystem& fs = systemFileSystem());

}  // namespace meteotab
