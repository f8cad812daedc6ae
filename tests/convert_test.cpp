// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of station files from the archive's current layout: the
// value syntax, the line checks and their messages, whole files with what they
// write or refuse, the folder search, injected file failures, and the tables
// of converted files against those of the same data written in tenths.
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/export.h"
#include "observations/import.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::FaultyFileSystem;
using testing::FileOp;
using testing::fileOpName;
using testing::folderContents;
using testing::messageOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

namespace fs = std::filesystem;

TEST(TenthsFromDecimalTest, ConvertsTheDigitsExactly) {
  static const struct {
    const char* text;
    std::int64_t tenths;
  } cases[] = {
      {"0", 0},         {"7", 70},         {"7.", 70},       {".5", 5},
      {"-.5", -5},      {"+3.4", 34},      {"-12.3", -123},  {"-0.0", 0},
      {"0.1", 1},       {"2.3", 23},       {"-45.7", -457},  {"999.9", 9999},
      {"-999.9", -9999}, {"9999", 99990},  {"000012.5", 125},
      // 14 digits before the point: the most a line may hold, exact in the
      // double the import reads it into.
      {"12345678901234.5", 123456789012345},
      {"-99999999999999.9", -999999999999999},
      {"00000000000000000001.0", 10},  // leading zeros do not count
  };
  for (const auto& c : cases) {
    std::int64_t tenths = -77;
    EXPECT_EQ(tenthsFromDecimal(c.text, tenths), DecimalStatus::Ok) << c.text;
    EXPECT_EQ(tenths, c.tenths) << c.text;
  }
}

TEST(TenthsFromDecimalTest, RefusesWhatIsNoDecimalWithOneDecimal) {
  static const struct {
    const char* text;
    DecimalStatus status;
  } cases[] = {
      {"", DecimalStatus::NotANumber},       {"-", DecimalStatus::NotANumber},
      {".", DecimalStatus::NotANumber},      {"-.", DecimalStatus::NotANumber},
      {"1.2.3", DecimalStatus::NotANumber},  {"1e5", DecimalStatus::NotANumber},
      {"1,5", DecimalStatus::NotANumber},    {"--1", DecimalStatus::NotANumber},
      {"+-1", DecimalStatus::NotANumber},    {"0x1", DecimalStatus::NotANumber},
      {"1 ", DecimalStatus::NotANumber},     {"1-", DecimalStatus::NotANumber},
      {"NaN", DecimalStatus::NotANumber},    {"1.2a", DecimalStatus::NotANumber},
      {"12.34", DecimalStatus::TooManyDecimals}, {"-0.05", DecimalStatus::TooManyDecimals},
      {"1.20", DecimalStatus::TooManyDecimals},  {"5.000", DecimalStatus::TooManyDecimals},
      {"123456789012345", DecimalStatus::TooLong},
      {"123456789012345x", DecimalStatus::NotANumber},
      {"123456789012345.67", DecimalStatus::TooManyDecimals},
      {"-123456789012345.6", DecimalStatus::TooLong},
  };
  for (const auto& c : cases) {
    std::int64_t tenths = -77;
    EXPECT_EQ(tenthsFromDecimal(c.text, tenths), c.status) << c.text;
    EXPECT_EQ(tenths, -77) << c.text;
  }
}

// A record as the archive writes it: 53 characters and the LF, 54 bytes.
constexpr std::string_view kDatLine = " 20674 1990  1  1 0 -25.3 0 -20.1 0 -15.2 0   0.3 0 0";
// The same record in tenths, 74 bytes.
constexpr std::string_view kM02Line =
    " 20674  1990   1   1   0   -253   0   -201   0   -152   0      3   0   0\r\n";

TEST(CurrentLineTest, ReadsFourteenFieldsWhateverTheBlanks) {
  static const struct {
    std::string_view line;
    TenthsRecord record;
  } cases[] = {
      {kDatLine, {20674, 1990, 1, 1, 0, -253, 0, -201, 0, -152, 0, 3, 0, 0}},
      {"20674\t1990 01 01 1 -1.0 2 -0.5 3 0. 4 12.7 5 6\r",
       {20674, 1990, 1, 1, 1, -10, 2, -5, 3, 0, 4, 127, 5, 6}},
      // Each way of writing a missing value, in each value field.
      {"20674 1990 1 2 9 999.9 9 -999.9 9 9999 9 999.9 9 9",
       {20674, 1990, 1, 2, 9, 9999, 9, 9999, 9, 9999, 9, 9999, 9, 9}},
      {"20674 1990 1 3 9 -999.9 9 9999 9 999.9 9 -999.9 9 9",
       {20674, 1990, 1, 3, 9, 9999, 9, 9999, 9, 9999, 9, 9999, 9, 9}},
      {"20674 1990 1 4 9 9999 9 999.9 9 -999.9 9 9999.0 9 9",
       {20674, 1990, 1, 4, 9, 9999, 9, 9999, 9, 9999, 9, 9999, 9, 9}},
      // Close to a missing value but data.
      {"20674 1990 1 5 0 999.8 0 -999.8 0 -9999 0 9999.1 0 0",
       {20674, 1990, 1, 5, 0, 9998, 0, -9998, 0, -99990, 0, 99991, 0, 0}},
  };
  for (const auto& c : cases) {
    TenthsRecord record{};
    LineCheck check = parseCurrentLine(c.line, record);
    EXPECT_EQ(check.fault, LineFault::None) << c.line;
    EXPECT_EQ(record, c.record) << c.line;
  }
}

TEST(CurrentLineTest, NamesTheFirstFaultInItsMessage) {
  static const struct {
    std::string_view line;
    const char* message;  // for line 7
  } cases[] = {
      {"", "Line 7: 0 fields instead of 14"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0", "Line 7: 13 fields instead of 14"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0 0", "Line 7: 15 fields instead of 14"},
      // The field count comes before the fields.
      {"x 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0", "Line 7: 13 fields instead of 14"},
      {"20674 1990 1 1 0 -25.34 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 6 (minimum temperature): '-25.34' has more than one decimal"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.30 0 0",
       "Line 7, field 12 (precipitation): '0.30' has more than one decimal"},
      {"20674 19x0 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 2 (year): '19x0' is not a whole number"},
      {"20674 1990.0 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 2 (year): '1990.0' is not a whole number"},
      {"20674 1990 -1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 3 (month): '-1' is not a whole number"},
      {"20674 1990 1 I 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 4 (day): 'I' is not a whole number"},
      {"2O674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 1 (WMO index): '2O674' is not a whole number"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 A -15.2 0 0.3 0 0",
       "Line 7, field 9 (mean temperature flag): 'A' is not a whole number"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 *",
       "Line 7, field 14 (precipitation quality flag): '*' is not a whole number"},
      {"20674 1990 1 1 0 -25.3 0 -20,1 0 -15.2 0 0.3 0 0",
       "Line 7, field 8 (mean temperature): '-20,1' is not a number"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 n/a 0 0.3 0 0",
       "Line 7, field 10 (maximum temperature): 'n/a' is not a number"},
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 123456789012345 0 0",
       "Line 7, field 12 (precipitation): '123456789012345' has too many digits"},
      {"20674 1234567890 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 2 (year): '1234567890' has too many digits"},
      {"20674 1234567890x 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 7, field 2 (year): '1234567890x' is not a whole number"},
      // Long fields are cut short, unprintable bytes shown as '?'.
      {"20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0123456789abcdefghijklmnopqrstuvwxyz",
       "Line 7, field 14 (precipitation quality flag): '0123456789abcdefghijklmn...' is not a "
       "whole number"},
      {std::string_view("20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 \x01\xD0\x9F\0 0", 51),
       "Line 7, field 13 (precipitation flag): '\?\?\?\?' is not a whole number"},
  };
  for (const auto& c : cases) {
    TenthsRecord record{};
    LineCheck check = parseCurrentLine(c.line, record);
    ASSERT_NE(check.fault, LineFault::None) << c.line;
    EXPECT_EQ(lineMessage(7, check), c.message) << c.line;
  }
}

// Writes `dat` as the station file of station 1 in `from`, converts it into
// `to` and returns the error message, or "no error".
std::string convertStation1(const TempDir& from, const TempDir& to, std::string_view dat,
                            int* records = nullptr) {
  writeFile(from.path() / "20674.dat", dat);
  return messageOf([&] {
    int n = convertFile(from.folder() + "20674.dat", to.folder() + "F20674V4.m02");
    if (records) *records = n;
  });
}

TEST(ConvertFileTest, WritesOneTenthsLinePerRecord) {
  static const struct {
    const char* what;
    std::string dat;
    int records;
    std::string m02;
  } cases[] = {
      {"the archive's layout", std::string(kDatLine) + "\n" +
           " 20674 1990  1  2 0  -0.4 0   0.0 0   1.5 0  12.0 1 0\n",
       2,
       std::string(kM02Line) +
           " 20674  1990   1   2   0     -4   0      0   0     15   0    120   1   0\r\n"},
      {"CR LF, tabs, blank lines, no last line end",
       "\r\n\t20674 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0\r\n   \r\n"
       "20674 1990 1 2 0 -0.4 0 0 0 1.5 0 12. 1 0",
       2,
       std::string(kM02Line) +
           " 20674  1990   1   2   0     -4   0      0   0     15   0    120   1   0\r\n"},
      {"a UTF-8 byte-order mark in front",
       "\xEF\xBB\xBF" + std::string(kDatLine) + "\n",
       1,
       std::string(kM02Line)},
      {"missing values and flags",
       "20674 1990 1 1 9 999.9 9 -999.9 1 9999 2 -999.9 3 4\n",
       1,
       " 20674  1990   1   1   9   9999   9   9999   1   9999   2   9999   3   4\r\n"},
      {"wide numbers keep a blank between them",
       "20674 1990 1 1 0 -123456.7 0 12345678.9 0 0 0 0 0 0\n",
       1,
       " 20674  1990   1   1   0 -1234567   0 123456789   0      0   0      0   0   0\r\n"},
  };
  for (const auto& c : cases) {
    TempDir from;
    TempDir to;
    int records = 0;
    EXPECT_EQ(convertStation1(from, to, c.dat, &records), "no error") << c.what;
    EXPECT_EQ(records, c.records) << c.what;
    EXPECT_EQ(folderContents(to.path()),
              (std::map<std::string, std::string>{{"F20674V4.m02", c.m02}}))
        << c.what;
  }
}

TEST(ConvertFileTest, RefusesTheWholeFileForOneBadLine) {
  const std::string good = std::string(kDatLine) + "\n";
  static const struct {
    std::string dat;
    const char* message;
  } cases[] = {
      {good + "\n" + good + "20674 1990 1 3 0 -25.3 0 -20.1 0 -15.2 0 0.3 0\n" + good,
       "Line 4: 13 fields instead of 14"},
      {good + "20674 1990 1 2 0 -25.37 0 -20.1 0 -15.2 0 0.3 0 0",
       "Line 2, field 6 (minimum temperature): '-25.37' has more than one decimal"},
      {good + "20674 1990 1 2x 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0\n",
       "Line 2, field 4 (day): '2x' is not a whole number"},
      {good + std::string(2000, ' ') + "\n", "Line 2: longer than 1024 bytes"},
      {good + std::string(1025, '1'), "Line 2: longer than 1024 bytes"},
      {"", "No observation records in file"},
      {" \r\n\n\t\n", "No observation records in file"},
  };
  for (const auto& c : cases) {
    TempDir from;
    TempDir to;
    writeFile(to.path() / "F20674V4.m02", "older content");
    EXPECT_EQ(convertStation1(from, to, c.dat), c.message) << c.dat;
    // Nothing partial: the older file stays as it was, and no other file appears.
    EXPECT_EQ(folderContents(to.path()),
              (std::map<std::string, std::string>{{"F20674V4.m02", "older content"}}))
        << c.dat;
  }
}

TEST(ConvertFileTest, ConvertsAsManyRecordsAsTheImportReads) {
  // Past the import's first table size, up to its bound; one record more
  // fails the file.
  TempDir from;
  TempDir to;
  for (const int count : {kRecordCapacity + 2, kMaxRecords}) {
    std::string dat;
    dat.reserve(static_cast<std::size_t>(count + 2) * (kDatLine.size() + 1));
    for (int i = 0; i < count; ++i) dat += std::string(kDatLine) + "\n";
    int records = 0;
    EXPECT_EQ(convertStation1(from, to, dat, &records), "no error") << count;
    EXPECT_EQ(records, count);
    EXPECT_EQ(readFile(to.path() / "F20674V4.m02").size(), 74u * static_cast<std::size_t>(count));
    if (count == kMaxRecords) {
      dat += "\n" + std::string(kDatLine);
      EXPECT_EQ(convertStation1(from, to, dat), "Line 1000002: more than 1000000 records");
    }
  }
}

TEST(ConvertFileTest, ReportsTheFileErrorsOfBothSides) {
  TempDir from;
  TempDir to;
  EXPECT_EQ(messageOf([&] { convertFile(from.folder() + "20674.dat", to.folder() + "x.m02"); }),
            "File not found");
  writeFile(from.path() / "20674.dat", kDatLine);
  EXPECT_EQ(messageOf([&] {
              convertFile(from.folder() + "20674.dat", to.folder() + "missing/F20674V4.m02");
            }),
            "Invalid filename");
  EXPECT_TRUE(folderContents(to.path()).empty());
}

// Every file operation of a conversion fails in turn: the message is the file
// layer's, every file is closed, and the target keeps its older content.
TEST(ConvertFileTest, LeavesTheTargetWholeWhenAFileOperationFails) {
  TempDir from;
  TempDir to;
  std::string dat;
  // Several read blocks long, so that a later read fails too.
  for (int i = 0; i < 4000; ++i) dat += std::string(kDatLine) + "\n";
  writeFile(from.path() / "20674.dat", dat);
  for (FileOp op : {FileOp::OpenRead, FileOp::Read, FileOp::CloseRead, FileOp::Create,
                    FileOp::Write, FileOp::CloseWrite, FileOp::Rename}) {
    SCOPED_TRACE(fileOpName(op));
    int fired = 0;
    for (int occurrence = 1; occurrence <= 3; ++occurrence) {
      SCOPED_TRACE(occurrence);
      writeFile(to.path() / "F20674V4.m02", "older content");
      FaultyFileSystem faulty(op, occurrence, EIO);
      std::string message = messageOf(
          [&] { convertFile(from.folder() + "20674.dat", to.folder() + "F20674V4.m02", faulty); });
      if (!faulty.fired()) continue;
      ++fired;
      EXPECT_EQ(message, "I/O error 5");
      EXPECT_EQ(faulty.openFiles(), 0);
      EXPECT_EQ(folderContents(to.path()),
                (std::map<std::string, std::string>{{"F20674V4.m02", "older content"}}));
    }
    EXPECT_EQ(fired, op == FileOp::Read ? 3 : 1);
  }
  FaultyFileSystem none;
  EXPECT_EQ(convertFile(from.folder() + "20674.dat", to.folder() + "F20674V4.m02", none), 4000);
  EXPECT_GT(none.count(FileOp::Read), 3);
  EXPECT_EQ(none.openFiles(), 0);
}

// A station file is converted into the file of the station its name gives:
// a line of another station's index is refused, naming the line and both
// indices, and the station's file stays as it was.
TEST(ConvertStationFileTest, RefusesALineOfAnotherIndex) {
  const std::string good = std::string(kDatLine) + "\n";
  static const struct {
    std::string dat;
    const char* message;
  } cases[] = {
      {good, "no error"},
      {good + "20891 1990 1 2 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0\n",
       "Line 2: WMO index 20891 differs from 20674 of the file's name"},
      {"\n6 1990 1 1 0 -25.3 0 -20.1 0 -15.2 0 0.3 0 0\n", "Line 2: WMO index 6 differs from 20674 of the file's name"},
  };
  for (const auto& c : cases) {
    TempDir from;
    TempDir to;
    writeFile(to.path() / "F20674V4.m02", "older content");
    writeFile(from.path() / "20674.dat", c.dat);
    const std::vector<StationFile> files = findStationFiles(from.folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(messageOf([&] { convertStationFile(files[0], to.folder()); }), c.message) << c.dat;
    EXPECT_EQ(readFile(to.path() / "F20674V4.m02") == "older content", c.dat != good) << c.dat;
  }
}

TEST(FindStationFilesTest, ListsFiveDigitDatFilesByIndex) {
  TempDir dir;
  for (const char* name : {"99999.dat", "20891.dat", "20674.dat", "2067.dat", "206740.dat",
                           "20675.DAT", "20676.dat.bak", "readme.txt", "F20674V4.m02", "2o674.dat"})
    writeFile(dir.path() / name, "");
  fs::create_directory(dir.path() / "21946.dat");  // fails when it is read, not here
  for (const std::string& folder : {dir.folder(), dir.path().string()}) {
    std::vector<StationFile> files = findStationFiles(folder);
    ASSERT_EQ(files.size(), 4u) << folder;
    const struct {
      const char* index;
      int station;
    } expected[] = {{"20674", 1}, {"20891", 2}, {"21946", 3}, {"99999", 0}};
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].index, expected[i].index) << folder;
      EXPECT_EQ(files[i].station, expected[i].station) << folder;
      EXPECT_EQ(files[i].path, dir.folder() + expected[i].index + ".dat") << folder;
    }
  }
  EXPECT_EQ(messageOf([&] { findStationFiles(dir.folder() + "nothing"); }),
            "Folder '" + dir.folder() + "nothing' not found");
  EXPECT_EQ(messageOf([&] { findStationFiles(dir.folder() + "readme.txt"); }),
            "Folder '" + dir.folder() + "readme.txt' not found");
}

// Folder and file names are UTF-8 on every system (on Windows too, where the
// system's names are UTF-16): a Cyrillic folder is found, and a Cyrillic file
// in it is passed over.
TEST(FindStationFilesTest, TakesUtf8Names) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Архив");
  fs::create_directory(folder);
  writeFile(folder / "20674.dat", "");
  writeFile(folder / fs::path(u8"заметки.txt"), "");
  const std::string text = dir.folder() + "Архив/";
  std::vector<StationFile> files = findStationFiles(text);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, text + "20674.dat");
  EXPECT_EQ(files[0].station, 1);
}

// Two years of station 2, written once in the current layout and once by hand
// in tenths, with negative values and every tenth; 1989 has missing values (a
// month of precipitation and single days of each variable, written in the
// three ways), 1990 has none. The converted file gives the same tables, byte
// for byte.
TEST(ConvertedTablesTest, EqualTheTablesOfTheSameDataInTenths) {
  std::string dat;
  std::string m02;
  int day = 0;
  static const int kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year = 1989; year <= 1990; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int d = 1; d <= kMonthLength[month - 1]; ++d, ++day) {
        // Values from the day number, in tenths; every tenth from 0 to 9 occurs.
        const int minimum = -300 + day % 97 * 3;
        const int mean = minimum + 41;
        const int maximum = mean + 37 + day % 10;
        const int precipitation = day % 3 == 0 ? 0 : day % 53;
        auto decimal = [](int tenths) {
          std::string sign = tenths < 0 ? "-" : "";
          int magnitude = tenths < 0 ? -tenths : tenths;
          return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
        };
        std::string datValues[4] = {decimal(minimum), decimal(mean), decimal(maximum),
                                    decimal(precipitation)};
        std::string m02Values[4] = {std::to_string(minimum), std::to_string(mean),
                                    std::to_string(maximum), std::to_string(precipitation)};
        static const char* const kMissing[] = {"999.9", "-999.9", "9999"};
        for (int v = 0; v < 4; ++v) {
          if (year == 1989 && ((day + 5 * v) % 61 == 0 || (v == 3 && month == 4))) {
            datValues[v] = kMissing[(day + v) % 3];
            m02Values[v] = "9999";
          }
        }
        const std::string date = std::to_string(year) + " " + std::to_string(month) + " " +
                                 std::to_string(d);
        dat += "20891 " + date + " 0 " + datValues[0] + " 0 " + datValues[1] + " 0 " +
               datValues[2] + " 0 " + datValues[3] + " 1 0\n";
        m02 += "20891 " + date + " 0 " + m02Values[0] + " 0 " + m02Values[1] + " 0 " +
               m02Values[2] + " 0 " + m02Values[3] + " 1 0\n";
      }
    }
  }
  TempDir converted;
  TempDir byHand;
  writeFile(converted.path() / "20891.dat", dat);
  ASSERT_EQ(convertFile(converted.folder() + "20891.dat", converted.folder() + "F20891V4.m02"),
            day);
  fs::remove(converted.path() / "20891.dat");
  writeFile(byHand.path() / "F20891V4.m02", m02);

  for (int type : {kDaily, kMonthly, kYearly}) {
    for (const TempDir* dir : {&converted, &byHand}) {
      ObservationData data;
      ImportResult result = importObservations(data, 2, dir->folder());
      EXPECT_EQ(result.firstYear, "1989");
      EXPECT_EQ(result.lastYear, "1990");
      ExportRequest request;
      request.flags = {1, 1, 1, 1};
      request.dataType = type;
      request.yearText = "1989";
      request.folder = dir->folder();
      exportTables(data, request);
    }
  }
  auto tables = folderContents(converted.path());
  auto expected = folderContents(byHand.path());
  tables.erase("F20891V4.m02");
  expected.erase("F20891V4.m02");
  EXPECT_EQ(tables.size(), 6u);  // one daily, four monthly and one yearly table
  EXPECT_EQ(tables, expected);
  // The complete year 1990 has values in every column.
  const std::string& yearly = expected["F20891V4onsx.yar"];
  const std::size_t row1990 = yearly.find("     1990");
  ASSERT_NE(row1990, std::string::npos);
  EXPECT_EQ(yearly.find("9999", row1990), std::string::npos) << yearly;
}

}  // namespace
}  // namespace meteotab
