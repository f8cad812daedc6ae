// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace meteotab::testing {

std::string fixturePath(std::string_view name) {
  return std::string(METEOTAB_TEST_DATA) + "/" + std::string(name);
}

int CsvFixture::column(std::string_view name) const {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return static_cast<int>(i);
  }
  // ADD_FAILURE does not stop the test, so the caller goes on with -1.
  ADD_FAILURE() << "no column " << name;
  return -1;
}

CsvFixture parseCsv(std::string_view text) {
  CsvFixture table;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // The first line that is neither empty nor a note becomes the header. Splitting has no
    // quoting, and getline drops a trailing empty field: "a,b," gives two fields.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) fields.push_back(field);
    if (table.header.empty()) {
      table.header = std::move(fields);
    } else {
      table.rows.push_back(std::move(fields));
    }
  }
  return table;
}

CsvFixture readCsvFixture(std::string_view name) {
  std::ifstream in(fixturePath(name));
  EXPECT_TRUE(in) << "cannot read " << fixturePath(name);
  std::stringstream text;
  text << in.rdbuf();
  return parseCsv(text.str());
}

double fixtureNumber(const std::string& text) {
  if (text == "NA") return std::numeric_limits<double>::quiet_NaN();
  std::size_t used = 0;
  const double value = std::stod(text, &used);
  // stod throws on text that does not begin with a number; this check also rejects trailing text
  // such as "1.5x", where only 3 of 4 characters are used.
  EXPECT_EQ(used, text.size()) << text;
  return value;
}

ObservationData readObservationFixture(std::string_view name) {
  ObservationData data;
  data.records.resize(kRecordCapacity, Record{});
  std::ifstream in(fixturePath(name));
  EXPECT_TRUE(in) << "cannot read " << fixturePath(name);
  int count = 0;
  double value = 0;
  int column = 0;
  // Numbers fill each record column by column until capacity or the first text that is not a
  // number. An unfinished last record keeps its values but is not counted: 30 numbers at 14 a
  // record give a count of 2.
  while (count < kRecordCapacity && in >> value) {
    data.records[static_cast<std::size_t>(count)][static_cast<std::size_t>(column)] = value;
    if (++column == kRecordColumns) {
      column = 0;
      ++count;
    }
  }
  data.recordCount = count;
  return data;
}

}  // namespace meteotab::testing
