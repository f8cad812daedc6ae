// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-cli --netcdf as a program: meteotab-cli does not link libnetcdf
// and hands the run over to meteotab-netcdf beside it. The run through the
// built programs must give what the same run gives in this process, which has
// the NetCDF output linked: the same lines, messages, exit status and file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "cli/cli.h"
#include "tests/program.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::dynamicSection;
using testing::ProgramRun;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// Three stations: 1 and 2 generated (a few years each), 3 a file that
// cannot be imported.
void writeStations(const TempDir& dir) {
  writeFile(dir.path() / "F20674V4.m02", bench::generateObservations(4382, 11));
  writeFile(dir.path() / "F20891V4.m02", bench::generateObservations(2922, 5));
  writeFile(dir.path() / "F21946V4.m02", "year month day\n");
}

ProgramRun runInProcess(const std::vector<std::string>& args) {
  std::vector<std::string> strings{"meteotab-cli"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  std::ostringstream out, err;
  const CliOutcome outcome = runCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
  EXPECT_FALSE(outcome.handOverToNetcdf);
  return {outcome.exitStatus, out.str(), err.str()};
}

// Whether `bytes` begin as a netCDF-4 (HDF5) or a netCDF-3 file.
bool isNetcdf(const std::string& bytes) {
  return bytes.rfind("\x89HDF\r\n\x1a\n", 0) == 0 || bytes.rfind("CDF\x02", 0) == 0;
}

TEST(NetcdfProgramTest, MeteotabCliWritesTheFileThroughTheHandOver) {
  struct Case {
    std::vector<std::string> args;  // besides --folder and --netcdf
    int exitCode;
  };
  const Case cases[] = {
      {{"--station", "1", "--report", "indices"}, kExitSuccess},
      {{"--station", "2,3,1", "--netcdf-classic", "--jobs", "2"}, kExitFailure},  // station 3 fails
      {{"--station", "3"}, kExitFailure},                                         // nothing imported
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeStations(dir);
    const fs::path file = dir.path() / "run.nc";
    std::vector<std::string> args{"--folder", dir.folder(), "--netcdf", file.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun want = runInProcess(args);
    ASSERT_EQ(want.exitCode, c.exitCode) << c.args[1] << want.err;
    const std::string wantFile = readFile(file);
    fs::remove(file);

    const ProgramRun run = testing::runProgram(METEOTAB_CLI_PATH, args);
    EXPECT_EQ(run.exitCode, want.exitCode) << c.args[1];
    EXPECT_EQ(run.out, want.out) << c.args[1];
    EXPECT_EQ(run.err, want.err) << c.args[1];
    EXPECT_EQ(fs::exists(file), !wantFile.empty()) << c.args[1];
    if (!wantFile.empty()) {
      EXPECT_TRUE(isNetcdf(wantFile)) << c.args[1];
      EXPECT_TRUE(readFile(file) == wantFile) << c.args[1] << ": the files differ";
    }
  }
}

// Options are checked before the hand-over; a meteotab-netcdf that is
// missing or ends abnormally is told, and the run exits with 1.
TEST(NetcdfProgramTest, WithoutAWorkingMeteotabNetcdfTheRunFailsWithAMessage) {
  struct Case {
    const char* script;  // meteotab-netcdf beside the copy of meteotab-cli; none when null
    const char* how;     // after "meteotab-cli: FOLDER/meteotab-netcdf"
  };
  const Case cases[] = {
      {nullptr, ""},
      {"#!/bin/sh\nkill -ABRT $$\n", " ended by signal 6 (Aborted) before its NetCDF file was written; the files "
                                      "written before stay\n"},
      {"#!/bin/sh\nexit 127\n", " ended with status 127 before its NetCDF file was written; the files written "
                                 "before stay\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeStations(dir);
    const fs::path cli = dir.path() / "meteotab-cli";
    const fs::path netcdf = dir.path() / "meteotab-netcdf";
    fs::copy_file(METEOTAB_CLI_PATH, cli);
    if (c.script != nullptr) {
      writeFile(netcdf, c.script);
      fs::permissions(netcdf, fs::perms::owner_all);
    }
    const fs::path file = dir.path() / "run.nc";
    const ProgramRun run =
        testing::runProgram(cli.string(), {"--folder", dir.folder(), "--station", "1", "--netcdf", file.string()});
    EXPECT_EQ(run.exitCode, kExitFailure) << c.how;
    EXPECT_EQ(run.out, "");
    const std::string want = c.script == nullptr
                                 ? "meteotab-cli: cannot run " + netcdf.string() + " for --netcdf: No such file or directory\n"
                                 : "meteotab-cli: " + netcdf.string() + c.how;
    EXPECT_EQ(run.err, want);
    EXPECT_FALSE(fs::exists(file));

    const ProgramRun usage = testing::runProgram(
        cli.string(), {"--folder", dir.folder(), "--station", "1", "--netcdf", file.string(), "--type", "weekly"});
    EXPECT_EQ(usage.exitCode, kExitUsage) << c.how;
    EXPECT_EQ(usage.err.rfind("meteotab-cli: --type: ", 0), 0u) << usage.err;
  }
}

#ifdef METEOTAB_PLOTS_PATH
// With --plots as well, meteotab-plots writes the file: the same as without.
TEST(NetcdfProgramTest, PlotsAndNetcdfGoThroughMeteotabPlots) {
  TempDir dir;
  writeStations(dir);
  const fs::path file = dir.path() / "run.nc";
  const std::vector<std::string> args{"--folder", dir.folder(), "--station", "1",
                                      "--report", "indices",    "--netcdf",  file.string()};
  ASSERT_EQ(runInProcess(args).exitCode, kExitSuccess);
  const std::string wantFile = readFile(file);
  fs::remove(file);
  std::vector<std::string> withPlots = args;
  withPlots.push_back("--plots");
  const ProgramRun run = testing::runProgram(METEOTAB_CLI_PATH, withPlots);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.err;
  EXPECT_NE(run.out.find("; plots "), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(dir.path() / "F20674V4_daily.png"));
  EXPECT_TRUE(isNetcdf(wantFile));
  EXPECT_TRUE(readFile(file) == wantFile) << "the files differ";
}
#endif

TEST(NetcdfProgramTest, OnlyMeteotabNetcdfLinksLibnetcdf) {
  const std::string netcdf = dynamicSection(METEOTAB_NETCDF_PATH);
  EXPECT_NE(netcdf.find("libnetcdf"), std::string::npos) << netcdf;
  EXPECT_EQ(dynamicSection(METEOTAB_CLI_PATH).find("libnetcdf"), std::string::npos);
  // Nor is libnetcdf's code in it.
  EXPECT_EQ(readFile(METEOTAB_CLI_PATH).find("nc_def_var"), std::string::npos);
}

}  // namespace
}  // namespace meteotab
