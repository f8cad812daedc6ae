// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the archive's station inventory and station history, on
// hand-made lines of both layouts.
#include "stations/metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace meteotab {
namespace {

// Columns:  1-5   7-31 (name)                33-37 39-45  47-52 54-57 59-62 ... 94-97
const std::string kDikson =
    "20674 OSTROV DIKSON             73.50   80.40   47.0 1936  0.5 1936  1.2 1937  0.7 1966  3.4 "
    "2020";
// A line of edge values: a western, negative longitude, an elevation of 999.9 that reads as no
// elevation, and 99.9 percent missing for the mean temperature, which is still kept as a value.
const std::string kWest =
    "38987 TEST STATION WEST         41.25  -69.95  999.9 1950 12.0 1951 99.9 1952  0.0 1953  5.5 "
    "1999";
// Stops after the elevation, as the layout allows.
const std::string kShort = "20891 SHORT                     72.00  102.47   33.0";

// `line` with `text` written over it from column `column` (counted from 1).
std::string overwrite(std::string line, int column, std::string_view text) {
  // Columns count from 1 as in the layout above, so column 33, the latitude's first, becomes index
  // 32.
  const auto at = static_cast<std::size_t>(column - 1);
  // Pads with blanks when the text reaches past the end, as for a line cut short; a start beyond
  // the end would otherwise make replace throw std::out_of_range.
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  // Exactly text.size() characters are replaced, so the later columns keep their places:
  // overwrite(kDikson, 33, "95.00") changes columns 33-37 only.
  line.replace(at, text.size(), text);
  return line;
}

TEST(MetadataInventoryTest, ReadsEveryFieldOfALine) {
  // One input holds an LF ending, a CRLF ending and a last line without a newline, with an empty
  // history.
  const MetadataLoad load = parseMetadata(kDikson + "\n" + kWest + "\r\n" + kShort, "");
  // The streamed message is evaluated only when the expectation fails, that is when messages is
  // not empty, so front() is never called on an empty vector.
  EXPECT_TRUE(load.messages.empty()) << load.messages.front().text();
  ASSERT_EQ(load.stations.size(), 3u);

  const StationMetadata* dikson = load.find("20674");
  ASSERT_NE(dikson, nullptr);
  EXPECT_TRUE(dikson->inInventory);
  EXPECT_EQ(dikson->name, "OSTROV DIKSON");
  EXPECT_EQ(dikson->latitude, 73.5);
  EXPECT_EQ(dikson->longitude, 80.4);
  EXPECT_EQ(dikson->elevation, 47.0);
  using V = InventoryVariable;
  const auto& c = dikson->coverage;
  // coverage is indexed by InventoryVariable, in column order, each entry a first year and a
  // percentage missing: minimum temperature 54-62, mean 64-72, maximum 74-82, precipitation 84-92,
  // then the last year at 94-97.
  EXPECT_EQ(c[static_cast<std::size_t>(V::MinimumTemperature)].firstYear, 1936);
  EXPECT_EQ(c[static_cast<std::size_t>(V::MinimumTemperature)].percentMissing, 0.5);
  EXPECT_EQ(c[static_cast<std::size_t>(V::MeanTemperature)].percentMissing, 1.2);
  EXPECT_EQ(c[static_cast<std::size_t>(V::MaximumTemperature)].firstYear, 1937);
  EXPECT_EQ(c[static_cast<std::size_t>(V::MaximumTemperature)].percentMissing, 0.7);
  EXPECT_EQ(c[static_cast<std::size_t>(V::Precipitation)].firstYear, 1966);
  EXPECT_EQ(c[static_cast<std::size_t>(V::Precipitation)].percentMissing, 3.4);
  EXPECT_EQ(dikson->lastYear, 2020);

  // West is negative, 999.9 is no elevation; a CR before the LF is no field.
  const StationMetadata* west = load.find("38987");
  ASSERT_NE(west, nullptr);
  EXPECT_EQ(west->longitude, -69.95);
  // 999.9 in the elevation field leaves the optional empty instead of holding 999.9.
  EXPECT_FALSE(west->elevation.has_value());
  // Index 1 is the second column group, the mean temperature's, whose 99.9 lies inside 0..100.
  EXPECT_EQ(west->coverage[1].percentMissing, 99.9);
  EXPECT_EQ(west->lastYear, 1999);

  // A short line has its coordinates and nothing after them.
  const StationMetadata* shortLine = load.find("20891");
  ASSERT_NE(shortLine, nullptr);
  EXPECT_EQ(shortLine->longitude, 102.47);
  EXPECT_EQ(shortLine->elevation, 33.0);
  // A line ending after the elevation leaves every coverage entry and the last year empty rather
  // than being rejected.
  for (const VariableCoverage& v : shortLine->coverage) {
    EXPECT_FALSE(v.firstYear.has_value());
    EXPECT_FALSE(v.percentMissing.has_value());
  }
  EXPECT_FALSE(shortLine->lastYear.has_value());
}

// One bad line, the 1-based column its message must name, and a piece of text its reason must
// contain.
struct BadLine {
  std::string line;
  int column;
  std::string reason;  // a part of the message
};

TEST(MetadataInventoryTest, LeavesOutABadLineWithItsColumnAndReadsOn) {
  // The column named is where the faulty text starts: 42 for '1e2' after three blanks in the
  // longitude field 39-45, the field's first column when it is blank or the line ends before it,
  // 46 for the gap before the elevation field 47-52, and 100 for the X after the last field, which
  // ends at column 97.
  const std::vector<BadLine> cases{
      {overwrite(kDikson, 1, "2067A"), 1, "WMO index '2067A' is not five digits"},
      {overwrite(kDikson, 1, "  674"), 1, "is not five digits"},
      {overwrite(kDikson, 33, "7x.50"), 33, "latitude '7x.50' is not a number"},
      {overwrite(kDikson, 33, "95.00"), 33, "latitude 95.00 is outside -90..90"},
      {overwrite(kDikson, 39, "   1e2 "), 42, "longitude '1e2' is not a number"},
      {overwrite(kDikson, 39, "       "), 39, "no longitude (columns 39-45)"},
      {kDikson.substr(0, 36), 39, "no longitude"},
      // The elevation one column to the left: it runs into the gap.
      {overwrite(kDikson, 46, "47.0  "), 46, "a blank expected between fields, found '4'"},
      {overwrite(kDikson, 59, "12x4"), 59,
       "% missing of minimum temperature '12x4' is not a number"},
      {overwrite(kDikson, 89, "101."), 89, "% missing of precipitation 101. is outside 0..100"},
      {overwrite(kDikson, 74, "19.7"), 74,
       "first year of maximum temperature '19.7' is not a whole number"},
      {kDikson + "  X", 100, "text after the last field (column 97): 'X'"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    const MetadataLoad load = parseMetadata("\n" + c.line + "\n" + kWest + "\n", "", "inv.txt");
    ASSERT_EQ(load.messages.size(), 1u);
    const MetadataMessage& m = load.messages[0];
    EXPECT_EQ(m.file, "inv.txt");
    EXPECT_EQ(m.line, 2);  // the blank first line counts
    EXPECT_EQ(m.column, c.column) << m.reason;
    EXPECT_NE(m.reason.find(c.reason), std::string::npos) << m.reason;
    // The bad line's station is left out whole, not kept with the fields read before the fault.
    EXPECT_EQ(load.find("20674"), nullptr);
    EXPECT_NE(load.find("38987"), nullptr);  // the rest of the file is read
  }
}

TEST(MetadataInventoryTest, KeepsTheFirstOfTwoLinesOfAStation) {
  const MetadataLoad load = parseMetadata(kDikson + "\n" + overwrite(kDikson, 33, "10.00"), "");
  ASSERT_EQ(load.messages.size(), 1u);
  EXPECT_EQ(load.messages[0].text(),
            "station_inventory.txt:2:1: a second line of station 20674 (the first on line 1); "
            "this one is left out");
  ASSERT_NE(load.find("20674"), nullptr);
  // 73.5 is the first line's latitude, not the 10.00 of the line left out.
  EXPECT_EQ(load.find("20674")->latitude, 73.5);
}

// Events out of date order, one known to the year only, one to the month with trailing blanks, and
// a station, 24125, that the inventory does not list.
const std::string kHistory =
    "20674 MOVE 1985 02 28  3 SSW\n"
    "20674 RAIN 1966 09 15\n"
    "20674 MOVE 1957 08 01 12 NE\n"
    "20674 MOVE 1940\n"
    "24125 MOVE 1972 06    \n";

TEST(MetadataHistoryTest, ReadsTheEventsOfEachStationByDate) {
  const MetadataLoad load = parseMetadata(kDikson, kHistory);
  EXPECT_TRUE(load.messages.empty()) << load.messages.front().text();
  const StationMetadata* dikson = load.find("20674");
  ASSERT_NE(dikson, nullptr);
  ASSERT_EQ(dikson->events.size(), 4u);
  // label() writes the date to the precision given, then for a MOVE the distance in km and the
  // direction; the events come sorted by date, the year-only 1940 first.
  std::vector<std::string> labels;
  for (const StationEvent& e : dikson->events) labels.push_back(e.label());
  EXPECT_EQ(labels, (std::vector<std::string>{"MOVE 1940", "MOVE 1957-08-01 12 km NE",
                                              "RAIN 1966-09-15", "MOVE 1985-02-28 3 km SSW"}));
  EXPECT_EQ(dikson->events[1].distanceKm, 12.0);
  EXPECT_EQ(dikson->events[1].direction, "NE");
  EXPECT_FALSE(dikson->events[2].distanceKm.has_value());
  // Three of the four events are MOVE; the one RAIN event gives the rain gauge year.
  EXPECT_EQ(dikson->moveCount(), 3);
  EXPECT_EQ(dikson->rainGaugeYear(), 1966);

  // A station the inventory does not name: its history, no coordinates.
  const StationMetadata* olenek = load.find("24125");
  ASSERT_NE(olenek, nullptr);
  // A history line alone creates the station, marked as outside the inventory and without
  // coordinates.
  EXPECT_FALSE(olenek->inInventory);
  EXPECT_FALSE(olenek->hasCoordinates());
  ASSERT_EQ(olenek->events.size(), 1u);
  EXPECT_EQ(olenek->events[0].label(), "MOVE 1972-06");
  EXPECT_FALSE(olenek->rainGaugeYear().has_value());
}

TEST(MetadataHistoryTest, PlacesAnEventOnTheTimeAxisByWhatIsKnownOfItsDate) {
  StationEvent e;
  e.year = 1966;
  // A year alone puts the event in the middle of that year.
  EXPECT_DOUBLE_EQ(e.decimalYear(), 1966.5);
  e.month = 1;
  // With a month, the middle of that month: January's 31 days put it 15.5 days into a 365-day
  // year.
  EXPECT_DOUBLE_EQ(e.decimalYear(), 1966 + 15.5 / 365);
  e.day = 1;
  // With a day, the middle of that day: 1 January is 0.5 days in.
  EXPECT_DOUBLE_EQ(e.decimalYear(), 1966 + 0.5 / 365);
  e.year = 2000;  // leap
  e.month = 12;
  e.day = 31;
  // A leap year has 366 days and 31 December starts 365 days in, so its middle is 365.5/366.
  EXPECT_DOUBLE_EQ(e.decimalYear(), 2000 + 365.5 / 366);
}

TEST(MetadataHistoryTest, LeavesOutABadLineWithItsColumnAndReadsOn) {
  const std::string good = "20674 MOVE 1957 08 01 12 NE";
  // History columns: station 1-5, type 7-10, year 12-15, month 17-18, day 20-21, distance 23-24,
  // direction 26-28; a bad day is reported at column 20 even when the month made it bad, as 31
  // April and 29 February 1957, not a leap year, show.
  const std::vector<BadLine> cases{
      {overwrite(good, 7, "MOVX"), 7, "event type 'MOVX' is neither MOVE nor RAIN"},
      {overwrite(good, 7, "move"), 7, "neither MOVE nor RAIN"},
      {"20674", 7, "no event type"},
      {"20674 MOVE", 12, "no year (columns 12-15)"},
      {overwrite(good, 12, "19x7"), 12, "year '19x7' is not a whole number"},
      {overwrite(good, 17, "13"), 17, "month 13 is outside 1..12"},
      {overwrite(good, 17, "04 31"), 20, "day 31 is outside 1..30"},
      {overwrite(good, 12, "1957 02 29"), 20, "day 29 is outside 1..28"},
      {overwrite(good, 17, "  "), 20, "a day without a month"},
      {overwrite(good, 23, "-1"), 23, "distance -1 is outside 0..99"},
      {overwrite(good, 26, "NEE"), 26, "direction 'NEE' is not a compass point"},
      {"20674 RAIN 1966 09 15  5", 24, "a RAIN event has no distance or direction"},
      {"20674 RAIN 1966 09 15    N", 26, "a RAIN event has no distance or direction"},
      {overwrite(good, 16, "8"), 16, "a blank expected between fields, found '8'"},
      {good + "  4", 30, "text after the last field (column 28)"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    // The inventory and its name are empty; "hist.txt" names the history, and the good 1940 line
    // after the bad one must still be read.
    const MetadataLoad load = parseMetadata("", c.line + "\n20674 MOVE 1940\n", "", "hist.txt");
    ASSERT_EQ(load.messages.size(), 1u);
    const MetadataMessage& m = load.messages[0];
    EXPECT_EQ(m.file, "hist.txt");
    EXPECT_EQ(m.line, 1);
    EXPECT_EQ(m.column, c.column) << m.reason;
    EXPECT_NE(m.reason.find(c.reason), std::string::npos) << m.reason;
    ASSERT_NE(load.find("20674"), nullptr);
    // The station exists from its good history line alone, as the inventory is empty.
    ASSERT_EQ(load.find("20674")->events.size(), 1u);  // only the good line
    EXPECT_EQ(load.find("20674")->events[0].year, 1940);
  }
  // 29 February of a leap year is a date.
  EXPECT_TRUE(parseMetadata("", "20674 MOVE 1956 02 29").messages.empty());
}

TEST(MetadataHistoryTest, KeepsOneRainGaugeEventAStation) {
  const MetadataLoad load =
      parseMetadata("", "20674 RAIN 1966 09 15\n20891 RAIN 1968\n20674 RAIN 1970 01 01\n");
  ASSERT_EQ(load.messages.size(), 1u);
  EXPECT_EQ(load.messages[0].text(),
            "station_history.txt:3:7: a second RAIN event of station 20674 (the first on line 1); "
            "this one is left out");
  EXPECT_EQ(load.find("20674")->rainGaugeYear(), 1966);
  EXPECT_EQ(load.find("20891")->rainGaugeYear(), 1968);
}

TEST(MetadataLookupTest, FindsAStationOfTheTableByItsIndex) {
  const MetadataLoad load = parseMetadata(kDikson + "\n" + kWest, "");
  // forFileCode reads the five digits of a code like F20674V4; a code too short or without digits
  // gives null.
  ASSERT_NE(load.forFileCode("F20674V4"), nullptr);
  EXPECT_EQ(load.forFileCode("F20674V4")->name, "OSTROV DIKSON");
  // Station numbers run 1..223: 0 and 224 give null, and so does 2, whose station has no inventory
  // line here.
  EXPECT_EQ(load.forStation(1), load.forFileCode("F20674V4"));
  EXPECT_EQ(load.forStation(223), load.find("38987"));  // F38987V4
  EXPECT_EQ(load.forStation(2), nullptr);               // F20891V4: no line
  EXPECT_EQ(load.forStation(0), nullptr);
  EXPECT_EQ(load.forStation(224), nullptr);
  EXPECT_EQ(load.forFileCode("F2067"), nullptr);
  EXPECT_EQ(load.forFileCode("Fabcdev4"), nullptr);
  EXPECT_EQ(load.find("2067"), nullptr);
}

TEST(MetadataFilesTest, ReadsBothFilesOfAFolder) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "station_inventory.txt",
                     kDikson + "\r\n" + overwrite(kWest, 33, "91.00") + "\r\n");
  testing::writeFile(dir.path() / "station_history.txt", kHistory);
  const MetadataLoad load = loadMetadata(dir.folder());
  EXPECT_TRUE(load.inventoryRead);
  EXPECT_TRUE(load.historyRead);
  ASSERT_EQ(load.messages.size(), 1u);
  // The message's file is the folder followed by the file name.
  EXPECT_EQ(load.messages[0].file, dir.folder() + "station_inventory.txt");
  EXPECT_EQ(load.messages[0].line, 2);
  ASSERT_NE(load.forStation(1), nullptr);
  // All four history events of 20674 join the inventory's station 1.
  EXPECT_EQ(load.forStation(1)->events.size(), 4u);
}

TEST(MetadataFilesTest, AFolderWithoutTheFilesHasNoMetadataAndNoMessage) {
  testing::TempDir dir;
  const MetadataLoad load = loadMetadata(dir.folder());
  // Absent files are no error: no stations, no message and inventoryRead false, even for a folder
  // that does not exist.
  EXPECT_TRUE(load.empty());
  EXPECT_TRUE(load.messages.empty());
  EXPECT_FALSE(load.inventoryRead);
  EXPECT_FALSE(loadMetadata(dir.folder() + "no_such_folder/").inventoryRead);
}

TEST(MetadataFilesTest, AFileThatCannotBeReadGivesAMessageAndTheOtherIsStillRead) {
  testing::TempDir dir;
  // A directory in the inventory file's place cannot be read as a file, giving the 'File access
  // denied' message while the history is still read.
  std::filesystem::create_directory(dir.path() / "station_inventory.txt");
  testing::writeFile(dir.path() / "station_history.txt", kHistory);
  const MetadataLoad load = loadMetadata(dir.folder());
  ASSERT_EQ(load.messages.size(), 1u);
  EXPECT_EQ(load.messages[0].text(), dir.folder() + "station_inventory.txt: File access denied");
  EXPECT_FALSE(load.inventoryRead);
  EXPECT_TRUE(load.historyRead);
  EXPECT_EQ(load.find("20674")->events.size(), 4u);
}

}  // namespace
}  // namespace meteotab
