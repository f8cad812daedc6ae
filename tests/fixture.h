// SPDX-License-Identifier: GPL-3.0-or-later
// The data fixtures of tests/data: observation files and tables of expected
// values made by reference implementations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "observations/import.h"

namespace meteotab::testing {

// The path of a file in tests/data.
std::string fixturePath(std::string_view name);

// A comma-separated fixture; lines starting with "#" are notes.
struct CsvFixture {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The index of a column; fails the test (and returns -1) when there is none.
  int column(std::string_view name) const;
};
CsvFixture readCsvFixture(std::string_view name);
// The same reading of CSV text held in memory, such as a report's output.
CsvFixture parseCsv(std::string_view text);

// "NA" is NaN; anything else must be a number.
double fixtureNumber(const std::string& text);

// The records of an observation file of tests/data, 14 numbers a line, as an
// import would leave them.
ObservationData readObservationFixture(std::string_view name);

}  // namespace meteotab::testing
