// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of meteotab-cli: they run the built program on small data
// folders and check its output, its exit code and the files it writes.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/ordered.h"
#include "export/export.h"
#include "observations/import.h"
#include "stations/stations.h"
#include "tests/faulty_fs.h"
#include "tests/program.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::folderContents;
using testing::kMaximumLabel;
using testing::kMonthDayHead;
using testing::kMonthNumbers;
using testing::kPrecipitationLabel;
using testing::kYearHead;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// Runs the built meteotab-cli with `args`.
ProgramRun runProgram(const std::vector<std::string>& args, const ProgramOptions& options = {}) {
  return testing::runProgram(METEOTAB_CLI_PATH, args, options);
}

// One observation line; the values are in tenths.
std::string record(int year, int month, int day, int precipitation, int minimum, int mean,
                   int maximum) {
  return "0 " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) +
         " 0 " + std::to_string(minimum) + " 0 " + std::to_string(mean) + " 0 " +
         std::to_string(maximum) + " 0 " + std::to_string(precipitation) + " 0 0\n";
}

// Station 1: 31 December 1989, then all of January 1990 with 0.5 of
// precipitation and a maximum of -9.5 every day. Its period is 1990 to 1990,
// as the first year comes from the second record.
std::string station1File() {
  std::string text = record(1989, 12, 31, 7, -200, -180, -160);
  for (int day = 1; day <= 31; ++day) text += record(1990, 1, day, 5, -150, -120, -95);
  return text;
}

// Station 2: one record a year, 1966 to 1968.
std::string station2File() {
  return record(1966, 1, 1, 0, 0, 0, 0) + record(1967, 1, 1, 0, 0, 0, 0) +
         record(1968, 1, 1, 0, 0, 0, 0);
}

// Station 3: a heading line, which is not a number.
std::string station3File() { return "year month day\n"; }

void writeStation1(const fs::path& folder) { writeFile(folder / "F20674V4.m02", station1File()); }

// Stations 1 and 2 good, 3 bad, every other station without a file.
void writeNetwork(const fs::path& folder) {
  writeStation1(folder);
  writeFile(folder / "F20891V4.m02", station2File());
  writeFile(folder / "F21946V4.m02", station3File());
}

// `text` with every `from` replaced by `to`.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (std::size_t at; (at = text.find(from)) != std::string_view::npos;) {
    result.append(text.substr(0, at));
    result.append(to);
    text.remove_prefix(at + from.size());
  }
  result.append(text);
  return result;
}

std::string repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}


TEST(CliTest, SingleStationPrintsTheImportOrTheErrorBoxText) {
  TempDir dir;
  writeNetwork(dir.path());
  const std::string folder = dir.folder();
  static const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--station", "1"}, 0, "1990 1990 F20674V4\n", ""},
      {{"--station", "2"}, 0, "1967 1968 F20891V4\n", ""},
      {{"--station", "4"}, 1, "", folder + "F21982V4.m02: File not found.\n"},
      {{"--station", "3"}, 1, "", folder + "F21946V4.m02, line 1, field 1: 'year': Invalid numeric input.\n"},
      // The import is printed before the export fails on the year text.
      {{"--station", "1", "--type", "daily", "--vars", "o", "--year", "abc"},
       1,
       "1990 1990 F20674V4\n",
       "'abc' is not a valid integer value.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--folder", folder};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << joined(c.args);
    EXPECT_EQ(run.out, c.out) << joined(c.args);
    EXPECT_EQ(run.err, c.err) << joined(c.args);
  }
  // Neither failed export wrote a file.
  EXPECT_EQ(folderContents(dir.path()).size(), 3u);
}

TEST(CliTest, FolderTextIsAPrefixDefaultingToTheWindowText) {
  TempDir dir;
  // On this system the window's "c:\mdata\" is part of a file name in the
  // working folder.
  writeFile(dir.path() / "c:\\mdata\\F20891V4.m02", station2File());
  ProgramOptions inDir;
  inDir.cwd = dir.path();
  ProgramRun run = runProgram({"--station", "2", "--type", "yearly"}, inDir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1967 1968 F20891V4\n");
  EXPECT_TRUE(fs::exists(dir.path() / "c:\\mdata\\F20891V4.yar"));

  // No separator is added between the folder text and the file code.
  writeFile(dir.path() / "dataF20891V4.m02", station2File());
  run = runProgram({"--folder", (dir.path() / "data").string(), "--station", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1967 1968 F20891V4\n");
}

TEST(CliTest, StationZeroReadsTheFolderTextWithoutAFileCode) {
  TempDir dir;
  writeFile(dir.path() / ".m02", station2File());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1967 1968 \n");
}

TEST(CliTest, UsageErrorsExitWithTwoBeforeAnyImport) {
  TempDir dir;
  writeStation1(dir.path());
  static const std::vector<std::string> cases[] = {
      {},
      {"--bogus", "--station", "1"},
      {"--station"},
      {"--station", "224"},
      {"--station", "-1"},
      {"--station", "one"},
      {"--station", "1,0"},
      {"--station", "1,,2"},
      {"--station", "1,"},
      {"--station", "1", "--vars", "oq"},
      {"--station", "1", "--vars", "O"},
      {"--station", "1", "--type", "weekly"},
      {"--station", "1", "--type"},
      {"--station", "1", "extra"},
      {"--list", "--station", "1"},
      {"--station", "1", "--report", "bogus"},
      {"--station", "1", "--report", "missing,"},
      {"--station", "1", "--report", ""},
      {"--station", "1", "--normals", "1961-1990,"},
      {"--station", "1", "--normals", "1990-1961"},
      {"--station", "1", "--normals", "1961"},
      {"--station", "1", "--normals", "0-1990"},
      {"--station", "1", "--normals", "1961-10000"},
      {"--station", "1", "--base", "1961-1990,1991-2020"},
      {"--station", "1", "--base", "-1990"},
      {"--station", "1", "--qc-jump", "0"},
      {"--station", "1", "--qc-jump", "-1"},
      {"--station", "1", "--qc-jump", "nan"},
      {"--station", "1", "--qc-pr-large", "200mm"},
      {"--station", "1", "--qc-flatline", "1"},
      {"--station", "1", "--qc-flatline", "2.5"},
      {"--station", "1", "--rnnmm", "0"},
      {"--station", "1", "--rnnmm", "inf"},
      {"--station", "1", "--dual-d", "1"},
      {"--station", "1", "--dual-d", "11"},
      {"--station", "1", "--spell-d", "0"},
      {"--station", "1", "--rxdday-d", "2.5"},
      {"--station", "1", "--hdd-base", "warm"},
      {"--station", "1", "--gdd-base", "inf"},
      {"--station", "all", "--jobs", "0"},
      {"--station", "all", "--jobs", "65"},
      {"--station", "all", "--jobs", "-2"},
      {"--station", "all", "--jobs", "two"},
      {"--station", "all", "--jobs"},
      {"--convert"},
      {"--convert", ".", "--station", "1"},
      {"--convert", ".", "--list"},
      {"--convert", ".", "--type", "yearly"},
      {"--convert", ".", "--vars", "o"},
      {"--convert", ".", "--year", "1990"},
      {"--convert", ".", "--report", "missing"},
      {"--convert", ".", "--qc-jump", "5"},
      {"--convert", ".", "--jobs", "2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--folder", dir.folder()};
    args.insert(args.end(), c.begin(), c.end());
    ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, 2) << joined(c);
    EXPECT_EQ(run.out, "") << joined(c);
    EXPECT_NE(run.err.find("Usage: meteotab-cli"), std::string::npos) << joined(c) << run.err;
  }
}

// The options of the analysis without --report would do nothing, and a
// repeated option is named: each a usage error that says which option.
TEST(CliTest, UsageErrorsNameTheOption) {
  TempDir dir;
  writeStation1(dir.path());
  static const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--station", "1", "--base", "1961-1990"}, "--base requires --report"},
      {{"--station", "1", "--normals", "1961-1990"}, "--normals requires --report"},
      {{"--station", "1", "--rnnmm", "20"}, "--rnnmm requires --report"},
      {{"--station", "1", "--qc-jump", "5"}, "--qc-jump requires --report"},
      {{"--station", "1", "--qc-flatline", "3", "--plots"}, "--qc-flatline requires --report"},
      {{"--station", "1", "--station", "2"}, "--station is given more than once"},
      {{"--station", "1", "--report", "qc", "--report", "missing"}, "--report is given more than once"},
      // The window's initial year text is no year.
      {{"--station", "1", "--type", "daily"}, "--type daily requires --year"},
      {{"--station", "1", "--type", "daily", "--vars", "o"}, "--type daily requires --year"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--folder", dir.folder()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, 2) << joined(c.args);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("meteotab-cli: ") + c.message) << joined(c.args);
  }
}

// The window's initial folder text is a Windows folder: taken as typed here,
// it would name files such as "c:\mdata\F20674V4.m02" in the working folder.
TEST(CliTest, ConvertRequiresTheFolder) {
  TempDir dir;
  ProgramOptions inDir;
  inDir.cwd = dir.path();
  ProgramRun run = runProgram({"--convert", "."}, inDir);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "meteotab-cli: --convert requires --folder");
  EXPECT_TRUE(folderContents(dir.path()).empty());
}

// What a new user meets first: a folder text without its closing "/", a
// folder that does not exist, a folder without any observation file.
TEST(CliTest, FolderMistakesAreSaidOnce) {
  TempDir dir;
  writeStation1(dir.path());
  const std::string data = dir.folder() + "data";
  static const std::string kNoFile = "no station's observation file was found";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--folder", data, "--station", "1"},
       data + "F20674V4.m02: File not found. The folder text '" + data +
           "' is used as typed, as the start of the file's name: end it with '/' to name a folder.\n"},
      {{"--folder", data + "/", "--station", "all"}, "meteotab-cli: folder '" + data + "/' does not exist\n"},
      {{"--folder", data + "/x", "--station", "1,2", "--type", "yearly"},
       "meteotab-cli: folder '" + data + "/' does not exist\n"},
      {{"--folder", data, "--station", "all"},
       "0 done, 0 failed, 223 without a file\nmeteotab-cli: " + kNoFile + ": the files are named by the folder text '" +
           data + "' as typed, followed by the file code and \".m02\", such as '" + data + "F20674V4.m02'\n"},
  };
  for (const auto& c : cases) {
    ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.exitCode, 1) << joined(c.args);
    EXPECT_EQ(run.out, "") << joined(c.args);
    EXPECT_EQ(run.err, c.err) << joined(c.args);
  }
  EXPECT_EQ(folderContents(dir.path()).size(), 1u);
}

TEST(CliTest, HelpDocumentsEveryOption) {
  ProgramRun run = runProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  for (const char* option :
       {"--folder", "--station", "--type", "--vars", "--year", "--list", "all", "--report",
        "--normals", "--base", "--qc-pr-large", "--qc-t-bound", "--qc-jump", "--qc-flatline",
        "--qc-outlier-t", "--qc-outlier-pr", "--rnnmm", "network_", "--convert", "FROM_FOLDER",
        ".dat", "WMO index", "--jobs", "--metadata", "--map-value", "network_stations.csv",
        "network_map", "--hdd-base", "--cdd-base", "--gdd-base", "--rxdday-d", "--spell-d",
        "--dual-d", "--thresholds"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

// The thresholds the sector report writes are read back by --thresholds; a
// file that cannot be read fails the run before any station.
TEST(CliTest, ThresholdsFileIsReadOrRefused) {
  TempDir dir;
  writeStation1(dir.path());
  writeFile(dir.path() / "F20891V4.m02", station2File());
  // Station 2 has two years in the base period: a table of 365 days.
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1,2", "--report", "sector", "--dual-d", "3"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string thresholds = (dir.path() / "F20891V4_thresholds.csv").string();
  ASSERT_EQ(folderContents(dir.path()).count("F20891V4_thresholds.csv"), 1u);
  run = runProgram({"--folder", dir.folder(), "--station", "1", "--report", "indices", "--thresholds", thresholds});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folderContents(dir.path()).count("F20674V4_indices_annual.csv"), 1u);
  // Station 1 has too few days in the base: its file is a header alone.
  for (const std::string& bad : {thresholds + ".none", (dir.path() / "F20674V4_thresholds.csv").string()}) {
    run = runProgram({"--folder", dir.folder(), "--station", "1", "--report", "indices", "--thresholds", bad});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--thresholds " + bad + ": "), std::string::npos) << run.err;
  }
  EXPECT_NE(run.err.find("expected 365 days, found 0"), std::string::npos) << run.err;
}

TEST(CliTest, ListPrintsTheStationListInUtf8) {
  ProgramRun run = runProgram({"--list"});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.out.substr(start, end - start));
  }
  EXPECT_EQ(start, run.out.size()) << "the last line has no line end";
  ASSERT_EQ(lines.size(), 223u);
  // The list text, a tab and the WMO index.
  EXPECT_EQ(lines[0], "1     Oстров Диксон\t20674");  // Latin capital O
  EXPECT_EQ(lines[1], "2     Хатанга\t20891");
  EXPECT_EQ(lines[49], "50     Kaменское\t25744");  // Latin K and a
  EXPECT_EQ(lines[70], "71     Москва\t27612");
  EXPECT_EQ(lines[222], "223     Кушка\t38987");
}

TEST(CliTest, DailyExportWritesTheTableOfTheYear) {
  TempDir dir;
  writeStation1(dir.path());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1", "--type", "daily",
                               "--vars", "xo", "--year", "1990"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1990 1990 F20674V4\n");
  auto files = folderContents(dir.path());
  ASSERT_EQ(files.size(), 2u);
  ASSERT_TRUE(files.count("F20674V4_1990ox.day"));
  const std::string& table = files["F20674V4_1990ox.day"];
  const std::string head = kMonthDayHead + kPrecipitationLabel + kMaximumLabel + "\r\n\r\n" +
                           "        1        1      0.5     -9.5\r\n"
                           "        1        2      0.5     -9.5\r\n";
  EXPECT_EQ(table.substr(0, head.size()), head);
  EXPECT_NE(table.find("        1       31      0.5     -9.5\r\n"
                       "        2        1   9999.0   9999.0\r\n"),
            std::string::npos);
  const std::string tail = "       12       31   9999.0   9999.0\r\n";
  ASSERT_GE(table.size(), tail.size());
  EXPECT_EQ(table.substr(table.size() - tail.size()), tail);
  // A header of 4 fields of 9, the empty line and 365 rows of 4 fields of 9.
  EXPECT_EQ(table.size(), 38u + 2u + 365u * 38u);
}

TEST(CliTest, MonthlyExportWritesOneFilePerVariable) {
  TempDir dir;
  writeStation1(dir.path());
  ProgramRun run =
      runProgram({"--folder", dir.folder(), "--station", "1", "--type", "monthly", "--vars", "xo"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::map<std::string, std::string> expected = {
      {"F20674V4.m02", station1File()},
      {"F20674V4_o.mon", kPrecipitationLabel + kMonthNumbers +
                             "\r\n\r\n     1990     15.5" + repeated("   9999.0", 11) + "\r\n"},
      {"F20674V4_x.mon", "     t max" + kMonthNumbers + "\r\n\r\n     1990     -9.5" +
                             repeated("   9999.0", 11) + "\r\n"},
  };
  EXPECT_EQ(folderContents(dir.path()), expected);
}

TEST(CliTest, YearlyExportWritesOneFileForAllVariables) {
  TempDir dir;
  writeStation1(dir.path());
  ProgramRun run =
      runProgram({"--folder", dir.folder(), "--station", "1", "--type", "yearly", "--vars", "xo"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::map<std::string, std::string> expected = {
      {"F20674V4.m02", station1File()},
      {"F20674V4ox.yar",
       kYearHead + kPrecipitationLabel + kMaximumLabel + "\r\n\r\n     1990   9999.0   9999.0\r\n"},
  };
  EXPECT_EQ(folderContents(dir.path()), expected);
}

// Where anonymous temporary files cannot be linked in (no /proc), a table is
// written into a named temporary file, which must take the permissions of the
// table it replaces as the anonymous one does. The program runs in a mount
// namespace of its own with an empty /proc: root only.
TEST(CliTest, NamedTemporaryFileKeepsThePermissionsOfTheReplacedTable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime reads the program's options from /proc, and its
  // leak check at exit stops the program's threads through /proc: without it
  // the run fails whatever the program did. The plain build runs this test.
  GTEST_SKIP() << "a sanitizer build cannot run without /proc";
#endif
  constexpr int kNoNamespace = 125;
  TempDir dir;
  writeStation1(dir.path());
  const fs::path table = dir.path() / "F20674V4ox.yar";
  writeFile(table, "older");
  ASSERT_EQ(chmod(table.c_str(), 0640), 0);
  ProgramOptions withoutProc;
  withoutProc.beforeStart = [] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || access("/proc/self/fd", F_OK) == 0)
      return kNoNamespace;
    // Without the permissions taken over, the file would get 0666.
    umask(0);
    return 0;
  };
  const ProgramRun run =
      runProgram({"--folder", dir.folder(), "--station", "1", "--type", "yearly", "--vars", "xo"},
                 withoutProc);
  if (run.exitCode == kNoNamespace) GTEST_SKIP() << "a mount namespace without /proc was refused";
  EXPECT_EQ(run.exitCode, 0) << run.err;

  struct stat st;
  ASSERT_EQ(stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(readFile(table),
            kYearHead + kPrecipitationLabel + kMaximumLabel + "\r\n\r\n     1990   9999.0   9999.0\r\n");
  EXPECT_EQ(folderContents(dir.path()).size(), 2u) << "a temporary file was left behind";
}

// The program and the core called as the window calls it write the same bytes.
TEST(CliTest, WritesTheSameFilesAsTheCore) {
  static const struct {
    const char* type;
    int dataType;
  } cases[] = {{"daily", kDaily}, {"monthly", kMonthly}, {"yearly", kYearly}};
  for (const auto& c : cases) {
    TempDir direct;
    TempDir program;
    writeStation1(direct.path());
    writeStation1(program.path());

    ObservationData data;
    importObservations(data, 1, direct.folder());
    ExportRequest request;
    request.flags = {1, 0, 1, 1};
    request.dataType = c.dataType;
    request.yearText = "1990";
    request.folder = direct.folder();
    exportTables(data, request);

    ProgramRun run = runProgram({"--folder", program.folder(), "--station", "1", "--type", c.type,
                                 "--vars", "sxo", "--year", "1990"});
    EXPECT_EQ(run.exitCode, 0) << c.type << run.err;
    const auto written = folderContents(program.path());
    EXPECT_GT(written.size(), 1u) << c.type;
    EXPECT_EQ(written, folderContents(direct.path())) << c.type;
  }
}

TEST(CliTest, SeveralStationsGetOneLineEachAndASummary) {
  static const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
    std::vector<std::string> written;  // table files expected in the folder
  } cases[] = {
      {{"--station", "all", "--type", "yearly", "--vars", "o"},
       1,
       "1     Oстров Диксон: 1990 1990 F20674V4\n"
       "2     Хатанга: 1967 1968 F20891V4\n"
       "3     Чокурдах: import: @F21946V4.m02, line 1, field 1: 'year': Invalid numeric input.\n",
       "2 done, 1 failed, 220 without a file\n",
       {"F20674V4o.yar", "F20891V4o.yar"}},
      // Named stations without a file fail; the order is the one given.
      {{"--station", "2,5,1"},
       1,
       "2     Хатанга: 1967 1968 F20891V4\n"
       "5     Мурманск: import: @F22113V4.m02: File not found.\n"
       "1     Oстров Диксон: 1990 1990 F20674V4\n",
       "2 done, 1 failed, 0 without a file\n",
       {}},
      {{"--station", "1,2"},
       0,
       "1     Oстров Диксон: 1990 1990 F20674V4\n"
       "2     Хатанга: 1967 1968 F20891V4\n",
       "2 done, 0 failed, 0 without a file\n",
       {}},
      // An export that fails takes the place of the import's result.
      {{"--station", "1,2", "--type", "daily", "--year", "abc"},
       1,
       "1     Oстров Диксон: export: 'abc' is not a valid integer value.\n"
       "2     Хатанга: export: 'abc' is not a valid integer value.\n",
       "0 done, 2 failed, 0 without a file\n",
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeNetwork(dir.path());
    std::vector<std::string> args = {"--folder", dir.folder()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << joined(c.args);
    // "@" stands for the folder text.
    EXPECT_EQ(run.out, replacedAll(c.out, "@", dir.folder())) << joined(c.args);
    EXPECT_EQ(run.err, c.err) << joined(c.args);
    auto files = folderContents(dir.path());
    EXPECT_EQ(files.size(), 3 + c.written.size()) << joined(c.args);
    for (const std::string& name : c.written) EXPECT_TRUE(files.count(name)) << name;
  }
}

// Every failure in a station's line is led by its step; a file that cannot be
// written is named without the folder text.
TEST(CliTest, StationLinesNameTheStepOfEachFailure) {
  TempDir dir;
  writeNetwork(dir.path());
  // A folder where a file should go refuses the file.
  fs::create_directory(dir.path() / "F20674V4o.yar");
  fs::create_directory(dir.path() / "F20891V4_missing.csv");
  ProgramRun run = runProgram(
      {"--folder", dir.folder(), "--station", "1,2", "--type", "yearly", "--vars", "o", "--report", "missing"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: export: F20674V4o.yar: File access denied.\n"
            "2     Хатанга: 1967 1968 F20891V4; missing 99.6%; report missing: F20891V4_missing.csv: File access "
            "denied.\n");
  EXPECT_EQ(run.err, "network_missing.csv: not replaced: no station's rows to write\n0 done, 2 failed, 0 without a file\n");

  // One station: the failure as it is, on standard error.
  run = runProgram({"--folder", dir.folder(), "--station", "1", "--type", "yearly", "--vars", "o"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "1990 1990 F20674V4\n");
  EXPECT_EQ(run.err, "F20674V4o.yar: File access denied.\n");
}

// Station 1 holds 32 whole days (31 December 1989 to 31 January 1990), station
// 2 three days of 731 (1 January 1966 to 1 January 1968).
TEST(CliTest, ReportsGoBesideTheTablesAndIntoNetworkFiles) {
  TempDir dir;
  writeNetwork(dir.path());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1,2,3", "--report",
                               "missing", "--type", "yearly", "--vars", "o"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: 1990 1990 F20674V4; missing 0.0%\n"
            "2     Хатанга: 1967 1968 F20891V4; missing 99.6%\n"
            "3     Чокурдах: import: " + dir.folder() + "F21946V4.m02, line 1, field 1: 'year': Invalid numeric input.\n");
  EXPECT_EQ(run.err, "2 done, 1 failed, 0 without a file\n");
  auto files = folderContents(dir.path());
  EXPECT_EQ(files.size(), 3u + 2 + 2 + 1);
  const std::string one = files["F20674V4_missing.csv"];
  const std::string two = files["F20891V4_missing.csv"];
  const std::string network = files["network_missing.csv"];
  const std::string header = "year,month,variable,days,valid,missing,longest_gap,climdex,wmo\n";
  ASSERT_EQ(one.substr(0, header.size()), header);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1 + 2 * 12 * 4);
  EXPECT_NE(one.find("\n1989,12,tn,31,1,30,30,0,0\n1989,12,tg,"), std::string::npos);
  EXPECT_NE(one.find("\n1990,1,pr,31,31,0,0,1,1\n"), std::string::npos);
  EXPECT_NE(two.find("\n1967,1,tx,31,1,30,30,0,0\n"), std::string::npos);
  // The network file: the station files' rows in station order, each led by
  // the station's number and file code.
  std::string expected = "station,code," + header;
  for (const auto& [station, text] : {std::pair{"1,F20674V4,", one}, std::pair{"2,F20891V4,", two}}) {
    for (std::size_t at = header.size(); at < text.size();) {
      const std::size_t end = text.find('\n', at) + 1;
      expected += station + text.substr(at, end - at);
      at = end;
    }
  }
  EXPECT_EQ(network, expected);

  // One station: the summary on the import's line; no network file.
  TempDir single;
  writeStation1(single.path());
  run = runProgram({"--folder", single.folder(), "--station", "1", "--report", "all"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 30), "1990 1990 F20674V4; missing 0.");
  EXPECT_EQ(folderContents(single.path()).count("network_missing.csv"), 0u);
  EXPECT_EQ(folderContents(single.path())["F20674V4_missing.csv"], one);
}

// Hand-made lines of the archive's metadata files: stations 1 and 71 with
// coordinates (71 without an elevation), a bad line for station 2, and the
// history of station 1.
void writeMetadata(const fs::path& folder) {
  writeFile(folder / "station_inventory.txt",
            "20674 OSTROV DIKSON             73.50   80.40   47.0 1936  0.5 1936  1.2 1937  0.7 1966  3.4 2020\n"
            "20891 KHATANGA                  71.98  1O2.47   33.0\n"
            "27612 MOSKVA                    55.75   37.58  999.9\n");
  writeFile(folder / "station_history.txt", "20674 MOVE 1957 08 01 12 NE\n20674 RAIN 1966\n");
}

TEST(CliTest, ListAddsTheCoordinatesOfTheMetadata) {
  TempDir dir;
  writeMetadata(dir.path());
  const std::string badLine = "station_inventory.txt:2:40: the longitude '1O2.47' is not a number\n";
  for (const auto& args : {std::vector<std::string>{"--list", "--folder", dir.folder()},
                           std::vector<std::string>{"--list", "--metadata", dir.path().string()}}) {
    ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, 0) << joined(args);
    const std::string prefix = args[1] == "--folder" ? dir.folder() : dir.path().string() + "/";
    EXPECT_EQ(run.err, prefix + badLine) << joined(args);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
              "1     Oстров Диксон\t20674\t73.5\t80.4\t47\n"
              "2     Хатанга\t20891\n");
    EXPECT_NE(run.out.find("\n71     Москва\t27612\t55.75\t37.58\tNA\n"), std::string::npos);
  }
  // A folder named by --metadata must hold one of the files.
  TempDir empty;
  ProgramRun run = runProgram({"--list", "--metadata", empty.folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("holds no station_inventory.txt or station_history.txt"), std::string::npos) << run.err;
}

TEST(CliTest, ANetworkRunWithReportsWritesTheStationsMetadata) {
  TempDir dir;
  writeNetwork(dir.path());
  writeMetadata(dir.path());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1,2,3,71", "--report", "missing"});
  EXPECT_EQ(run.exitCode, 1);  // station 3's file is bad, 71 has none
  // Station 2's line is bad, 3 failed, 71 has no file: station 1 alone.
  EXPECT_EQ(readFile(dir.path() / "network_stations.csv"),
            "station,code,wmo,lat,lon,elev,name,mint_first_year,mint_missing,midt_first_year,midt_missing,"
            "maxt_first_year,maxt_missing,prcp_first_year,prcp_missing,last_year,moves,rain_gauge_year\n"
            "1,F20674V4,20674,73.5,80.4,47,OSTROV DIKSON,1936,0.5,1936,1.2,1937,0.7,1966,3.4,2020,1,1966\n");
  // The other network files keep their layout.
  EXPECT_EQ(readFile(dir.path() / "network_missing.csv").substr(0, 13), "station,code,");

  // Without metadata files, no such file.
  TempDir plain;
  writeNetwork(plain.path());
  run = runProgram({"--folder", plain.folder(), "--station", "1,2", "--report", "missing"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folderContents(plain.path()).count("network_stations.csv"), 0u);
}

TEST(CliTest, AReportThatCannotBeMadeSaysWhyAndWritesNothing) {
  TempDir dir;
  // Two records, neither with a real date.
  writeFile(dir.path() / "F20674V4.m02", record(1990, 2, 30, 0, 0, 0, 0) + record(1990, 13, 1, 0, 0, 0, 0));
  writeFile(dir.path() / "F20891V4.m02", station2File());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1", "--report", "missing"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "1990 1990 F20674V4\n");
  EXPECT_EQ(run.err, "missing: no valid date in the records\n");
  EXPECT_EQ(folderContents(dir.path()).size(), 2u);

  run = runProgram({"--folder", dir.folder(), "--station", "all", "--report", "missing"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: 1990 1990 F20674V4; missing: no valid date in the records\n"
            "2     Хатанга: 1967 1968 F20891V4; missing 99.6%\n");
  auto files = folderContents(dir.path());
  EXPECT_EQ(files.count("F20674V4_missing.csv"), 0u);
  EXPECT_EQ(files["network_missing.csv"].find("1,F20674V4"), std::string::npos);
  EXPECT_NE(files["network_missing.csv"].find("\n2,F20891V4,1966,1,tn,31,1,30,30,0,0\n"),
            std::string::npos);
}

// A record that starts after the base period: the reports that need the base
// give their rows with NA and say why on the station's line; the station is
// done, not failed, and the summary counts such stations apart.
TEST(CliTest, AReportTheDataLeaveNaIsANoteNotAFailure) {
  TempDir dir;
  std::string text;
  for (int year = 2001; year <= 2002; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 28; ++day) text += record(year, month, day, 0, -50, 0, 50);
    }
  }
  writeFile(dir.path() / "F20674V4.m02", text);
  writeFile(dir.path() / "F20891V4.m02", station2File());
  const std::string anomaliesNote = "anomalies: NA, the base period 1961-1990 lies outside the series (2001-2002)";
  const std::string indicesNote =
      "indices: tn10p, tx10p, tn90p, tx90p, wsdi, csdi, r95ptot, r99ptot NA, the base period 1961-1990 holds 0 "
      "days of the series, fewer than the 360 its thresholds need";
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1", "--report", "anomalies,indices"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2001 2002 F20674V4; " + anomaliesNote + "; " + indicesNote + "\n");
  EXPECT_EQ(run.err, "");
  auto files = folderContents(dir.path());
  const std::string anomalies = files["F20674V4_anomalies.csv"];
  EXPECT_EQ(std::count(anomalies.begin(), anomalies.end(), '\n'), 1 + 2 * 13 * 4);
  EXPECT_NE(anomalies.find("\n2001,1,tg,0,NA,NA\n"), std::string::npos);
  EXPECT_NE(files["F20674V4_indices_annual.csv"].find("\n2001,"), std::string::npos);

  run = runProgram({"--folder", dir.folder(), "--station", "1,2", "--report", "anomalies"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: 2001 2002 F20674V4; " + anomaliesNote + "\n"
            "2     Хатанга: 1967 1968 F20891V4\n");
  EXPECT_EQ(run.err, "2 done, 0 failed, 0 without a file, 1 done with NA notes\n");
  EXPECT_NE(folderContents(dir.path())["network_anomalies.csv"].find("\n1,F20674V4,2001,1,tg,0,NA,NA\n"),
            std::string::npos);
}

// The first year comes from the second record, which a one-record file leaves
// to whatever the record table held: a station never sees its predecessor's.
TEST(CliTest, EachStationStartsFromAnEmptyRecordTable) {
  TempDir dir;
  writeFile(dir.path() / "F20891V4.m02", station2File());
  writeFile(dir.path() / "F21982V4.m02", record(1990, 1, 1, 0, 0, 0, 0));
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "2,4"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "2     Хатанга: 1967 1968 F20891V4\n"
            "4     Oстров Врангеля: 0 1990 F21982V4\n");
}

// A network of stations of different lengths, so that a long one keeps a
// worker busy while others finish: 1 from 1955 to 1995, the others a few
// years each; 3 unreadable, 5 and 8 without a file, 6 with no valid date.
void writeUnevenNetwork(const fs::path& folder) {
  struct Station {
    int number;
    int firstYear;
    int lastYear;
  };
  for (const Station& s : {Station{1, 1955, 1995}, Station{2, 1966, 1968}, Station{4, 1980, 1983},
                           Station{7, 1990, 1991}, Station{9, 1959, 1962}, Station{10, 2000, 2001}}) {
    std::string text;
    for (int year = s.firstYear; year <= s.lastYear; ++year) {
      for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 28; ++day) {
          const int wobble = (year * 7 + month * 31 + day * s.number) % 23;
          text += record(year, month, day, wobble % 5 == 0 ? 0 : wobble * 3, -150 + 20 * month - wobble,
                         -100 + 20 * month, -60 + 20 * month + wobble);
        }
      }
    }
    writeFile(folder / (std::string(*lookupFileCode(s.number)) + ".m02"), text);
  }
  writeFile(folder / (std::string(*lookupFileCode(3)) + ".m02"), station3File());
  writeFile(folder / (std::string(*lookupFileCode(6)) + ".m02"), record(1990, 2, 30, 0, 0, 0, 0) + record(1990, 13, 1, 0, 0, 0, 0));
}

// Stations run in parallel print, count and write exactly what they do one
// after the other: the lines in station order, failures and stations without
// a file in their places, the same summary and the same files, network files
// included.
TEST(CliTest, ParallelRunMatchesTheSequentialOne) {
  static const struct {
    std::vector<std::string> args;
    std::vector<std::string> lineStarts;  // the stations' lines, in order
  } cases[] = {
      {{"--station", "all", "--type", "monthly", "--vars", "onsx", "--report", "all"},
       {"1 ", "2 ", "3 ", "4 ", "6 ", "7 ", "9 ", "10 "}},
      {{"--station", "9,1,3,5,2,6,10,7", "--type", "yearly", "--vars", "ox", "--report",
        "missing,qc,trends"},
       {"9 ", "1 ", "3 ", "5 ", "2 ", "6 ", "10 ", "7 "}},
      {{"--station", "10,8,1,4", "--type", "daily", "--vars", "n", "--year", "1960"},
       {"10 ", "8 ", "1 ", "4 "}},
  };
  for (const auto& c : cases) {
    std::vector<ProgramRun> runs;
    std::vector<std::map<std::string, std::string>> folders;
    for (const char* jobs : {"1", "3"}) {
      TempDir dir;
      writeUnevenNetwork(dir.path());
      std::vector<std::string> args = {"--folder", dir.folder(), "--jobs", jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      runs.push_back(runProgram(args));
      // The lines name the import's file in its own folder.
      runs.back().out = replacedAll(runs.back().out, dir.folder(), "@");
      folders.push_back(folderContents(dir.path()));
    }
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode) << joined(c.args);
    EXPECT_EQ(runs[1].out, runs[0].out) << joined(c.args);
    EXPECT_EQ(runs[1].err, runs[0].err) << joined(c.args);
    EXPECT_EQ(folders[1], folders[0]) << joined(c.args);
    // What is compared is a real run: every station has its line, in order.
    std::istringstream lines(runs[0].out);
    std::string line;
    for (const std::string& start : c.lineStarts) {
      ASSERT_TRUE(std::getline(lines, line)) << joined(c.args);
      EXPECT_EQ(line.substr(0, start.size()), start) << joined(c.args);
    }
    EXPECT_FALSE(std::getline(lines, line)) << joined(c.args);
  }
}

// The parallel loop itself: results in task order, a worker never more than
// the window ahead of the consumer, and a task's exception thrown in its turn
// after the results before it.
TEST(OrderedRunTest, ResultsComeInOrderWithinTheWindow) {
  for (std::size_t workers : {1u, 2u, 5u}) {
    constexpr std::size_t kCount = 200;
    constexpr std::size_t kWindow = 3;
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> farthest{0};
    std::vector<std::size_t> before, consumed;
    runOrdered<std::size_t>(
        kCount, workers, kWindow,
        [&](std::size_t i) {
          const std::size_t ahead = i + 1 - taken.load();
          std::size_t seen = farthest.load();
          while (ahead > seen && !farthest.compare_exchange_weak(seen, ahead)) {
          }
          return i * i;
        },
        [&](std::size_t i) { before.push_back(i); },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i * i);
          consumed.push_back(i);
          taken.store(i + 1);
        });
    std::vector<std::size_t> expected(kCount);
    for (std::size_t i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(before, expected) << workers;
    EXPECT_EQ(consumed, expected) << workers;
    EXPECT_LE(farthest.load(), kWindow + 1) << workers;

    consumed.clear();
    EXPECT_THROW(runOrdered<int>(
                     50, workers, kWindow,
                     [](std::size_t i) {
                       if (i == 7) throw std::runtime_error("task 7");
                       return static_cast<int>(i);
                     },
                     [](std::size_t) {}, [&](std::size_t i, int&) { consumed.push_back(i); }),
                 std::runtime_error)
        << workers;
    EXPECT_EQ(consumed, std::vector<std::size_t>({0, 1, 2, 3, 4, 5, 6})) << workers;
  }
}

TEST(CliTest, AllStationsWithoutAFileIsNoFailure) {
  TempDir dir;
  writeFile(dir.path() / "F20891V4.m02", station2File());
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "all"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "2     Хатанга: 1967 1968 F20891V4\n");
  EXPECT_EQ(run.err, "1 done, 0 failed, 222 without a file\n");
}

TEST(CliTest, ProgressIsShownOnlyOnATerminal) {
  TempDir dir;
  writeNetwork(dir.path());
  ProgramOptions onTerminal;
  onTerminal.terminalErr = true;
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "all"}, onTerminal);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("[223/223] 223     Кушка"), std::string::npos);
  // The terminal turns the summary's line end into CR LF.
  const std::string summary = "2 done, 1 failed, 220 without a file\r\n";
  ASSERT_GE(run.err.size(), summary.size());
  EXPECT_EQ(run.err.substr(run.err.size() - summary.size()), summary);
  // Standard output, a file here, holds the station lines alone.
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: 1990 1990 F20674V4\n"
            "2     Хатанга: 1967 1968 F20891V4\n"
            "3     Чокурдах: import: " + dir.folder() + "F21946V4.m02, line 1, field 1: 'year': Invalid numeric input.\n");
}

// Year texts and arguments holding line breaks and terminal escapes: every
// message stays one line, its control characters escaped, the rest kept.
TEST(CliTest, MessagesShowControlCharactersEscapedOnOneLine) {
  TempDir dir;
  writeNetwork(dir.path());
  const std::string year = "19\n90\x1b[2J\r\t\x7f\xc2\x9b\x01год";
  const std::string shown =
      "'19\\n90\\x1b[2J\\r\\t\\x7f\\xc2\\x9b\\x01год' is not a valid integer value.";

  ProgramRun one = runProgram(
      {"--folder", dir.folder(), "--station", "1", "--type", "daily", "--year", year});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(one.out, "1990 1990 F20674V4\n");
  EXPECT_EQ(one.err, shown + "\n");

  ProgramRun many = runProgram(
      {"--folder", dir.folder(), "--station", "1,2", "--type", "daily", "--year", year});
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_EQ(many.out, "1     Oстров Диксон: export: " + shown + "\n2     Хатанга: export: " + shown + "\n");

  ProgramRun usage = runProgram({"--station", "1", "--type", "da\nily\x1b[31m"});
  EXPECT_EQ(usage.exitCode, 2);
  const std::string firstLine = usage.err.substr(0, usage.err.find('\n'));
  EXPECT_NE(firstLine.find("da\\nily\\x1b[31m"), std::string::npos) << usage.err;
  EXPECT_EQ(usage.err.find('\x1b'), std::string::npos) << usage.err;
}

// A full disk under standard output: the lost output is a failure, said on
// standard error, whatever else the run did.
TEST(CliTest, FailedStandardOutputIsReportedAndExitsWithOne) {
  TempDir dir;
  writeNetwork(dir.path());
  static const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // before the closing line
  } cases[] = {
      {{"--station", "1"}, 1, ""},
      {{"--station", "1,2", "--type", "yearly", "--vars", "o"}, 1,
       "2 done, 0 failed, 0 without a file\n"},
      {{"--station", "all"}, 1, "2 done, 1 failed, 220 without a file\n"},
      {{"--list"}, 1, ""},
      {{"--help"}, 1, ""},
      {{"--station", "1", "--type", "weekly"}, 2, ""},  // a usage error writes nothing there
  };
  ProgramOptions toFullDisk;
  toFullDisk.outPath = "/dev/full";
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--folder", dir.folder()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(args, toFullDisk);
    EXPECT_EQ(run.exitCode, c.exitCode) << joined(c.args);
    if (c.exitCode == 2) {
      EXPECT_EQ(run.err.find("standard output"), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.err, c.err + "meteotab-cli: cannot write standard output: No space left on device\n")
        << joined(c.args);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "F20891V4o.yar"));  // the tables are written all the same
}

// Beyond the file-size limit a write fails with a message instead of the
// signal ending the program, and the older table stays.
TEST(CliTest, FileSizeLimitFailsTheWriteWithAMessage) {
  TempDir dir;
  writeNetwork(dir.path());
  writeFile(dir.path() / "F20674V4_o.mon", "older");
  ProgramOptions limited;
  limited.fileSizeLimit = 100;
  ProgramRun run = runProgram(
      {"--folder", dir.folder(), "--station", "1", "--type", "monthly", "--vars", "o"}, limited);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "1990 1990 F20674V4\n");
  EXPECT_EQ(run.err, "F20674V4_o.mon: File too large.\n");
  EXPECT_EQ(readFile(dir.path() / "F20674V4_o.mon"), "older");
  EXPECT_EQ(folderContents(dir.path()).size(), 4u) << "a temporary file was left behind";
}

// Reading one station's file throws `thrown`, an exception that is not the
// program's own error; everything else goes to the real file system.
class ThrowingFileSystem final : public FileSystem {
 public:
  ThrowingFileSystem(std::string station, std::function<void()> thrown)
      : station_(std::move(station)), thrown_(std::move(thrown)) {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    if (name.ends_with(station_)) thrown_();
    return systemFileSystem().openRead(name);
  }
  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override {
    return systemFileSystem().createBeside(target, tempName);
  }
  void rename(const std::string& from, const std::string& to) override {
    systemFileSystem().rename(from, to);
  }
  void syncFolder(const std::string& name) override { systemFileSystem().syncFolder(name); }
  void remove(const std::string& name) noexcept override { systemFileSystem().remove(name); }
  std::vector<std::string> listFolder(const std::string& folder) override {
    return systemFileSystem().listFolder(folder);
  }
  bool folderOfFileExists(const std::string& name) noexcept override {
    return systemFileSystem().folderOfFileExists(name);
  }

 private:
  std::string station_;
  std::function<void()> thrown_;
};

int runInProcess(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                 FileSystem& fs) {
  args.insert(args.begin(), "meteotab-cli");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return runCli(static_cast<int>(args.size()), argv.data(), out, err, false, fs).exitStatus;
}

TEST(CliTest, AnyFailureOfAStationEndsThatStationAlone) {
  static const struct {
    const char* name;
    std::function<void()> thrown;
    const char* shown;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"a library's error", [] { throw std::out_of_range("vector::_M_range_check"); },
       "vector::_M_range_check."},
      {"no exception class", [] { throw 7; }, "Unknown error."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeNetwork(dir.path());
    ThrowingFileSystem fs("F20891V4.m02", c.thrown);
    std::ostringstream out, err;
    EXPECT_EQ(runInProcess({"--folder", dir.folder(), "--station", "all", "--type", "yearly",
                            "--vars", "o"},
                           out, err, fs),
              1)
        << c.name;
    EXPECT_EQ(out.str(),
              "1     Oстров Диксон: 1990 1990 F20674V4\n"
              "2     Хатанга: import: " + std::string(c.shown) + "\n"
              "3     Чокурдах: import: " + dir.folder() + "F21946V4.m02, line 1, field 1: 'year': Invalid numeric input.\n")
        << c.name;
    EXPECT_EQ(err.str(), "1 done, 2 failed, 220 without a file\n") << c.name;
    EXPECT_TRUE(fs::exists(dir.path() / "F20674V4o.yar")) << c.name;

    std::ostringstream oneOut, oneErr;
    EXPECT_EQ(runInProcess({"--folder", dir.folder(), "--station", "2"}, oneOut, oneErr, fs), 1)
        << c.name;
    EXPECT_EQ(oneErr.str(), std::string(c.shown) + "\n") << c.name;
  }
}

// The reports and the network files go through the run's file system: a
// failed file fails its station (or the run, for a network file) with the
// error box's text led by the file's name, and leaves no temporary file and
// no open file behind. A network file that cannot be made or written keeps
// its older content and says so; the stations run all the same.
TEST(CliTest, FailedReportFilesFailTheirStationOrTheRun) {
  using testing::FaultyFileSystem;
  using testing::FileOp;
  const std::string line1 = "1     Oстров Диксон: 1990 1990 F20674V4; missing 0.0%";
  const std::string line2 = "2     Хатанга: 1967 1968 F20891V4; missing 99.6%";
  static const struct {
    const char* name;
    FileOp op;
    int occurrence;  // creates: the network file, station 1's, station 2's
    int error;
    std::string out;
    std::string err;
    bool networkFile;
  } cases[] = {
      {"the network file", FileOp::Create, 1, EACCES, line1 + "\n" + line2 + "\n",
       "network_missing.csv: File access denied.\n2 done, 0 failed, 0 without a file\n", false},
      {"station 1's file", FileOp::Create, 2, EACCES,
       line1 + "; report missing: F20674V4_missing.csv: File access denied.\n" + line2 + "\n",
       "1 done, 1 failed, 0 without a file\n", true},
      {"the network file's rename", FileOp::Rename, 3, EACCES, line1 + "\n" + line2 + "\n",
       "network_missing.csv: not replaced: File access denied.\n2 done, 0 failed, 0 without a file\n", false},
      // Writes: station 1's file, station 2's, then the network file's rows.
      {"the network file's write on a full disk", FileOp::Write, 3, ENOSPC, line1 + "\n" + line2 + "\n",
       "network_missing.csv: not replaced: I/O error 28 (No space left on device)\n"
       "2 done, 0 failed, 0 without a file\n",
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeNetwork(dir.path());
    FaultyFileSystem fs(c.op, c.occurrence, c.error);
    std::ostringstream out, err;
    EXPECT_EQ(runInProcess({"--folder", dir.folder(), "--station", "1,2", "--report", "missing",
                            "--jobs", "1"},
                           out, err, fs),
              1)
        << c.name;
    EXPECT_TRUE(fs.fired()) << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
    EXPECT_EQ(fs.openFiles(), 0) << c.name;
    const auto files = folderContents(dir.path());
    for (const auto& [name, text] : files) EXPECT_FALSE(name.starts_with(".meteotab-")) << c.name << " " << name;
    EXPECT_EQ(files.count("network_missing.csv"), c.networkFile ? 1u : 0u) << c.name;
    if (c.networkFile) {
      EXPECT_EQ(files.at("network_missing.csv").find("\n1,"), std::string::npos) << c.name;
      EXPECT_NE(files.at("network_missing.csv").find("\n2,F20891V4,"), std::string::npos) << c.name;
    }
  }
}

// A run whose every station fails to write keeps the older network files,
// and says which.
TEST(CliTest, NetworkFilesOfARunWithoutAnyStationRowsAreKept) {
  TempDir dir;
  writeNetwork(dir.path());
  writeFile(dir.path() / "network_missing.csv", "older");
  writeFile(dir.path() / "network_qc.csv", "older");
  // Every create but the network files' fails: each station's own files.
  for (const char* name : {"F20674V4_missing.csv", "F20891V4_missing.csv"}) fs::create_directory(dir.path() / name);
  ProgramRun run = runProgram({"--folder", dir.folder(), "--station", "1,2", "--report", "missing,qc"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "network_missing.csv: not replaced: no station's rows to write\n"
            "network_qc.csv: not replaced: no station's rows to write\n"
            "0 done, 2 failed, 0 without a file\n");
  EXPECT_EQ(readFile(dir.path() / "network_missing.csv"), "older");
  EXPECT_EQ(readFile(dir.path() / "network_qc.csv"), "older");
}

// A day of station 1 in the archive's current layout: 54 bytes with the LF.
std::string datRecord(int month, int day, const char* minimum, const char* precipitation,
                      const char* index = "20674") {
  char line[80];
  std::snprintf(line, sizeof line, " %s 1990 %2d %2d 0 %5s 0 -20.1 0 -15.2 0 %5s 0 0\n", index, month,
                day, minimum, precipitation);
  return line;
}

TEST(CliConvertTest, WritesOneObservationFilePerStationFile) {
  TempDir from;
  TempDir to;
  // Station 1: a normal year, 365 days; its missing values in the three ways.
  static const int kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::string year;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kMonthLength[month - 1]; ++day)
      year += datRecord(month, day, month == 2 && day == 3 ? "999.9" : "-25.3",
                        month == 1 && day == 9    ? "-999.9"
                        : month == 1 && day == 10 ? "9999"
                                                  : "0.5");
  }
  writeFile(from.path() / "20674.dat", year);
  // Station 2: a line without its last field.
  writeFile(from.path() / "20891.dat", datRecord(1, 1, "-1.0", "0.0", "20891") +
                                           " 20891 1990  1  2 0  -1.0 0 -20.1 0 -15.2 0   0.0 0\n");
  // No station has this index; other names are not station files.
  writeFile(from.path() / "99999.dat", datRecord(1, 1, "-1.0", "0.0"));
  writeFile(from.path() / "readme.txt", "not a station file");
  writeFile(from.path() / "2089.dat", "not a station file");

  ProgramRun run = runProgram({"--convert", from.path().string(), "--folder", to.folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: 365 records\n"
            "2     Хатанга: Line 2: 13 fields instead of 14.\n"
            "99999.dat: No station has the WMO index 99999.\n");
  EXPECT_EQ(run.err, "1 done, 2 failed, 221 without a file\n");
  auto files = folderContents(to.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string& m02 = files["F20674V4.m02"];
  EXPECT_EQ(m02.size(), 365u * 74u);
  EXPECT_EQ(m02.substr(0, 2 * 74),
            " 20674  1990   1   1   0   -253   0   -201   0   -152   0      5   0   0\r\n"
            " 20674  1990   1   2   0   -253   0   -201   0   -152   0      5   0   0\r\n");
  EXPECT_NE(m02.find(" 20674  1990   1   9   0   -253   0   -201   0   -152   0   9999   0   0\r\n"
                     " 20674  1990   1  10   0   -253   0   -201   0   -152   0   9999   0   0\r\n"),
            std::string::npos);
  EXPECT_NE(m02.find(" 20674  1990   2   3   0   9999   0   -201   0   -152   0      5   0   0\r\n"),
            std::string::npos);

  // The converted file imports and exports; the missing days leave January's
  // precipitation empty, while February's is 28 times 0.5.
  run = runProgram({"--folder", to.folder(), "--station", "1", "--type", "monthly", "--vars", "o"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1990 1990 F20674V4\n");
  EXPECT_EQ(readFile(to.path() / "F20674V4_o.mon"),
            kPrecipitationLabel + kMonthNumbers +
                "\r\n\r\n     1990   9999.0     14.0     15.5     15.0     15.5     15.0"
                "     15.5     15.5     15.0     15.5     15.0     15.5\r\n");
}

TEST(CliConvertTest, EmptyOrMissingFolders) {
  TempDir from;
  TempDir to;
  ProgramRun run = runProgram({"--convert", from.folder(), "--folder", to.folder()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "0 done, 0 failed, 223 without a file\n");

  run = runProgram({"--convert", from.folder() + "nothing", "--folder", to.folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Folder '" + from.folder() + "nothing' not found.\n");
  EXPECT_TRUE(folderContents(to.path()).empty());
}

// A file or a folder that cannot be read is named with the system's words.
TEST(CliConvertTest, NamesWhatCannotBeRead) {
  TempDir from;
  TempDir to;
  fs::create_symlink("20674.dat", from.path() / "20674.dat");  // a loop
  writeFile(from.path() / "20891.dat", datRecord(1, 1, "-1.0", "0.0", "20891"));
  ProgramRun run = runProgram({"--convert", from.folder(), "--folder", to.folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "1     Oстров Диксон: " + from.folder() + "20674.dat: I/O error 40 (Too many levels of symbolic links)\n"
            "2     Хатанга: 1 records\n");

  testing::FaultyFileSystem faulty(testing::FileOp::List, 1, EIO);
  std::ostringstream out, err;
  EXPECT_EQ(runInProcess({"--convert", from.folder(), "--folder", to.folder()}, out, err, faulty), 1);
  EXPECT_TRUE(faulty.fired());
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), from.folder() + ": I/O error 5 (Input/output error)\n");
}

// A file whose reading throws something other than the program's own error
// fails alone; the files after it are converted.
TEST(CliConvertTest, AnyFailureOfAFileEndsThatFileAlone) {
  TempDir from;
  TempDir to;
  writeFile(from.path() / "20674.dat", datRecord(1, 1, "-1.0", "0.0"));
  writeFile(from.path() / "20891.dat", datRecord(1, 1, "-1.0", "0.0", "20891"));
  writeFile(from.path() / "21946.dat", datRecord(1, 1, "-1.0", "0.0", "21946"));
  ThrowingFileSystem fs("20891.dat", [] { throw std::bad_alloc(); });
  std::ostringstream out, err;
  EXPECT_EQ(runInProcess({"--convert", from.folder(), "--folder", to.folder()}, out, err, fs), 1);
  EXPECT_EQ(out.str(),
            "1     Oстров Диксон: 1 records\n"
            "2     Хатанга: Out of memory.\n"
            "3     Чокурдах: 1 records\n");
  EXPECT_EQ(err.str(), "2 done, 1 failed, 220 without a file\n");
  auto files = folderContents(to.path());
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.count("F20674V4.m02"));
  EXPECT_TRUE(files.count("F21946V4.m02"));
}

}  // namespace
}  // namespace meteotab
