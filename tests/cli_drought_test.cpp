// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-cli's drought report: its options and files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/generator.h"
#include "tests/fixture.h"
#include "tests/program.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::folderContents;
using testing::ProgramRun;
using testing::TempDir;

// Each call starts the built program afresh, so a later run in the same folder overwrites the
// report file an earlier run wrote.
ProgramRun runCli(const std::vector<std::string>& args) { return testing::runProgram(METEOTAB_CLI_PATH, args); }

// Station 1 with 33 generated years from 1900.
void writeStation(const TempDir& dir) {
  testing::writeFile(dir.path() / "F20674V4.m02", bench::generateObservations(12000, 3));
}

TEST(CliDroughtTest, WritesTheReportForTheGivenLatitudeMethodAndScale) {
  TempDir dir;
  writeStation(dir);
  const std::vector<std::string> common = {"--folder", dir.folder(), "--station", "1", "--report", "drought",
                                           "--latitude", "61.5", "--base", "1901-1930"};
  // The first run leaves --pet and --scale at their defaults; its row count shows that these give
  // three scales for each month.
  ProgramRun run = runCli(common);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::CsvFixture hargreaves = testing::parseCsv(folderContents(dir.path())["F20674V4_drought.csv"]);
  EXPECT_EQ(hargreaves.header, (std::vector<std::string>{"year", "month", "scale", "pet", "spi", "spei"}));
  // 33 years of 12 months, each month with one row per scale.
  ASSERT_EQ(hargreaves.rows.size(), 33u * 12 * 3);

  std::vector<std::string> more = common;
  // --scale 24 is added to the default scales rather than replacing them, so each month then has
  // four rows.
  more.insert(more.end(), {"--pet", "thornthwaite", "--scale", "24"});
  run = runCli(more);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::CsvFixture thornthwaite = testing::parseCsv(folderContents(dir.path())["F20674V4_drought.csv"]);
  ASSERT_EQ(thornthwaite.rows.size(), 33u * 12 * 4);
  int differentPet = 0, equalSpi = 0, spei = 0;
  for (std::size_t r = 0; r < hargreaves.rows.size(); ++r) {
    const auto& h = hargreaves.rows[r];
    // In each month's block the first three rows are the default scales in the same order, and the
    // 24-month scale is fourth; hargreaves row 5 (second month, third scale) pairs with
    // thornthwaite row 1 * 4 + 2 = 6.
    const auto& t = thornthwaite.rows[r / 3 * 4 + r % 3];
    ASSERT_EQ(h[2], t[2]);
    differentPet += h[3] != t[3];
    equalSpi += h[4] == t[4] && h[4] != "NA";  // SPI needs no PET
    spei += t[5] != "NA";
  }
  // These are loose lower bounds on counts out of 1188 compared rows.
  EXPECT_GT(differentPet, 300);
  EXPECT_GT(equalSpi, 1000);
  EXPECT_GT(spei, 1000);
  // Row 3 is the fourth row of the first month, so the added scale is written after the default
  // ones.
  EXPECT_EQ(thornthwaite.rows[3][2], "24");
}

TEST(CliDroughtTest, NeedsALatitude) {
  TempDir dir;
  writeStation(dir);
  ProgramRun run = runCli({"--folder", dir.folder(), "--station", "1", "--report", "drought"});
  // A missing latitude is a run failure (exit 1), not a usage error (exit 2), and no report file
  // is left behind.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "drought: the station's latitude is not known (give --latitude)\n");
  EXPECT_EQ(folderContents(dir.path()).count("F20674V4_drought.csv"), 0u);
  // "all" leaves it out without a latitude, with a note, and takes it with one.
  // (The station's 33 years hold no default normal period.)
  run = runCli({"--folder", dir.folder(), "--station", "1", "--report", "all", "--normals", "1901-1930", "--base",
                "1901-1930"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("; drought: left out, the station's latitude is unknown\n"), std::string::npos) << run.out;
  EXPECT_EQ(folderContents(dir.path()).count("F20674V4_drought.csv"), 0u);
  run = runCli({"--folder", dir.folder(), "--station", "1", "--report", "all", "--normals", "1901-1930", "--base",
                "1901-1930", "--latitude", "-12.25"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folderContents(dir.path()).count("F20674V4_drought.csv"), 1u);

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--latitude", "90.5"}, {"--latitude", "north"}, {"--pet", "penman"}, {"--scale", "0"},
           {"--scale", "121"}, {"--latitude", "50", "--station", "1,2"}}) {
    std::vector<std::string> args = {"--folder", dir.folder(), "--station", "1", "--report", "drought"};
    // Only the last case has more than two words; args[2] and args[3] are "--station" and "1", and
    // keeping them would make the run fail on a repeated --station, a usage error whatever drought
    // does with two stations.
    if (bad.size() > 2) args.erase(args.begin() + 2, args.begin() + 4);  // its own --station
    args.insert(args.end(), bad.begin(), bad.end());
    run = runCli(args);
    // Exit 2 is the usage error; on failure, each case's first two words name it.
    EXPECT_EQ(run.exitCode, 2) << bad[0] << " " << bad[1];
    EXPECT_NE(run.err.find("Usage: meteotab-cli"), std::string::npos) << run.err;
  }
  run = runCli({"--help"});
  for (const char* option : {"--latitude", "--pet", "thornthwaite|hargreaves", "--scale", "drought"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// The line of `text` holding `part`; empty when none does.
std::string lineOf(const std::string& text, std::string_view part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return {};
  // start is just past the last newline before the match, or 0 when the match is on the first
  // line.
  const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  // When no newline follows, find gives npos and the length runs past the end, so substr keeps the
  // rest of the text; for "a\nbc: x\n" and "bc", start is 2 and the result is "bc: x".
  return text.substr(start, text.find('\n', at) - start);
}

// Stations 1 and 2, the inventory giving station 1's latitude only: "all"
// makes station 1's drought report from it and leaves station 2's out, the
// station done with a note; asked for by name, station 2's report fails.
TEST(CliDroughtTest, AllTakesTheLatitudeOfTheMetadata) {
  TempDir dir;
  writeStation(dir);
  testing::writeFile(dir.path() / "F20891V4.m02", bench::generateObservations(12000, 5, 20891));
  // The inventory has a line for WMO index 20674 only, so station 2 (20891) has no latitude.
  testing::writeFile(dir.path() / "station_inventory.txt",
                     "20674 OSTROV DIKSON             73.50   80.40   47.0\n");
  const std::vector<std::string> common = {"--folder", dir.folder(), "--station", "1,2", "--normals",
                                           "1901-1930", "--base", "1901-1930", "--report"};
  std::vector<std::string> args = common;
  args.push_back("all");
  ProgramRun run = runCli(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string note = "; drought: left out, the station's latitude is unknown";
  // Each station's line is found by the station's name, which leads the line after its list
  // number.
  EXPECT_EQ(lineOf(run.out, "Диксон: ").find(note), std::string::npos) << run.out;
  EXPECT_TRUE(lineOf(run.out, "Хатанга: ").ends_with(note)) << run.out;
  EXPECT_NE(run.err.find("2 done, 0 failed, 0 without a file, 1 done with NA notes"), std::string::npos) << run.err;
  std::map<std::string, std::string> files = folderContents(dir.path());
  EXPECT_EQ(files.count("F20674V4_drought.csv"), 1u);
  EXPECT_EQ(files.count("F20891V4_drought.csv"), 0u);
  // Station 2 is still done: only its drought report is left out, and the other reports of "all"
  // are written.
  EXPECT_EQ(files.count("F20891V4_sector_annual.csv"), 1u);
  const testing::CsvFixture network = testing::parseCsv(files["network_drought.csv"]);
  // The network file holds only station 1's rows: 33 years × 12 months × 3 scales, each led by
  // station number 1.
  ASSERT_EQ(network.rows.size(), 33u * 12 * 3);
  EXPECT_EQ(network.rows.front()[0], "1");
  EXPECT_EQ(network.rows.back()[0], "1");
  // The latitude taken is the inventory's: the file equals that of --latitude 73.5.
  run = runCli({"--folder", dir.folder(), "--station", "1", "--base", "1901-1930", "--report", "drought",
                "--latitude", "73.5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // files is the snapshot taken after the "all" run, so this compares the rerun's file with the
  // one made from the inventory's latitude.
  EXPECT_EQ(folderContents(dir.path())["F20674V4_drought.csv"], files["F20674V4_drought.csv"]);

  args = common;
  args.push_back("drought");
  run = runCli(args);
  // Asked for by name, the missing latitude fails station 2 and makes the run's exit code 1, while
  // station 1 still counts as done.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(lineOf(run.out, "Хатанга: ").find("drought: the station's latitude is not known"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("1 done, 1 failed"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace meteotab
