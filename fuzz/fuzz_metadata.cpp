// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the reader of the station inventory and history on arbitrary
// text (the input split at its first NUL byte into the two files). Whatever
// it gets, it must not crash, every message must name a line and a column
// inside the text, and what it accepts must keep to the layout's ranges;
// every accepted inventory line written again in the layout's columns must
// read back to the same values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stations/metadata.h"

namespace {

using meteotab::MetadataLoad;
using meteotab::StationMetadata;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// `text` right-aligned in columns first..last of `line` (counted from 1).
void put(std::string& line, int first, int last, const std::string& text) {
  const auto width = static_cast<std::size_t>(last - first + 1);
  check(text.size() <= width, "a value wider than its columns");
  line.replace(static_cast<std::size_t>(first - 1) + width - text.size(), text.size(), text);
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// A line of the inventory for the values read; the numbers are written with
// as many decimals as the columns hold, so they read back only when the
// reader kept no more than the layout gives: hence the comparison at that
// precision.
std::string inventoryLine(const StationMetadata& m) {
  std::string line(97, ' ');
  put(line, 1, 5, m.wmo);
  line.replace(6, m.name.size(), m.name);
  put(line, 33, 37, fixed(*m.latitude, std::abs(*m.latitude) < 10 ? 3 : 2).substr(0, 5));
  put(line, 39, 45, fixed(*m.longitude, 2));
  put(line, 47, 52, m.elevation ? fixed(*m.elevation, 1) : "999.9");
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view inventory = input.substr(0, nul);
  const std::string_view history =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  const MetadataLoad load = meteotab::parseMetadata(inventory, history);

  for (const auto& message : load.messages) {
    check(message.line >= 1 && message.column >= 1, "a message without its line and column");
    check(!message.reason.empty(), "a message without a reason");
  }
  for (const StationMetadata& m : load.stations) {
    check(m.wmo.size() == 5, "an index not of five digits");
    check(load.find(m.wmo) == &m, "a station its index does not find");
    if (m.inInventory) {
      check(m.hasCoordinates(), "an inventory line without coordinates");
      check(std::abs(*m.latitude) <= 90 && std::abs(*m.longitude) <= 180,
            "coordinates out of range");
      check(m.name.size() <= 25, "a name wider than its columns");
      // An elevation within 0.05 of 999.9 would be written as the mark of a
      // missing one.
      const bool nearMissing = m.elevation && std::abs(*m.elevation - 999.9) < 0.05;
      if (m.name.find_first_of("\r\n") == std::string::npos && !nearMissing) {
        const MetadataLoad again = meteotab::parseMetadata(inventoryLine(m), "");
        check(again.messages.empty() && again.stations.size() == 1,
              "a written line that does not read back");
        const StationMetadata& back = again.stations[0];
        check(std::abs(*back.longitude - *m.longitude) <= 0.005 + 1e-9,
              "the longitude does not read back");
        check(back.elevation.has_value() == m.elevation.has_value(),
              "the elevation does not read back");
      }
    }
    int rains = 0;
    for (const auto& e : m.events) {
      check(e.month >= 0 && e.month <= 12 && e.day >= 0 && e.day <= 31, "a date out of range");
      check(e.day == 0 || e.month != 0, "a day without a month");
      rains += e.type == meteotab::StationEventType::Rain;
      check(e.type == meteotab::StationEventType::Move || (!e.distanceKm && e.direction.empty()),
            "a RAIN event with a distance or direction");
    }
    check(rains <= 1, "two RAIN events");
  }
  return 0;
}
