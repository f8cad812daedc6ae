// SPDX-License-Identifier: GPL-3.0-or-later
// The exports: file names, the daily, monthly and yearly tables byte for byte,
// the year text, and what failures leave on disk.
#include "export/export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::FaultyFileSystem;
using testing::FileOp;
using testing::kMaximumLabel;
using testing::kMeanLabel;
using testing::kMinimumLabel;
using testing::kMonthDayHead;
using testing::kMonthNumbers;
using testing::kPrecipitationLabel;
using testing::kYearHead;
using testing::markerDays;
using testing::messageOf;
using testing::readFile;
using testing::tableText;
using testing::TempDir;
using testing::writeFile;

constexpr double M = 9999;  // the missing marker

// A record: year, month, day and the four values in tenths.
Record rec(double year, double month, double day, double precip, double tmin = 0, double tmean = 0,
           double tmax = 0) {
  Record r{};
  r[kYearColumn] = year;
  r[kMonthColumn] = month;
  r[kDayColumn] = day;
  r[kPrecipitationColumn] = precip;
  r[kMinTemperatureColumn] = tmin;
  r[kMeanTemperatureColumn] = tmean;
  r[kMaxTemperatureColumn] = tmax;
  return r;
}

// A right-aligned field of 9, for rows whose every field is spelled out below.
std::string f(const char* text) {
  std::string s(text);
  return std::string(s.size() < 9 ? 9 - s.size() : 0, ' ') + s;
}

class ExportTest : public ::testing::Test {
 protected:
  void setRecords(std::vector<Record> records) {
    data_.recordCount = static_cast<int>(records.size());
    records.resize(std::max<std::size_t>(records.size(), 2));
    data_.records.assign(records.begin(), records.end());
    data_.fileCode = "F20674V4";
  }
  void run(int type, const std::string& flags, const std::string& year = "1990") {
    ExportRequest request;
    for (char c : flags) request.flags[std::string("onsx").find(c)] = 1;
    request.dataType = type;
    request.yearText = year;
    request.folder = dir_.folder();
    exportTables(data_, request);
  }
  std::string message(int type, const std::string& flags, const std::string& year = "1990") {
    return messageOf([&] { run(type, flags, year); });
  }
  std::string file(const std::string& name) const { return readFile(dir_.path() / name); }
  std::vector<std::string> files() const { return testing::fileNames(dir_.path()); }

  TempDir dir_;
  ObservationData data_;
};

TEST_F(ExportTest, DoesNothingWithoutADataTypeAndRefusesBeforeAnImport) {
  for (int type : {-1, 3, 99}) EXPECT_EQ(message(type, "onsx"), "no error") << type;
  EXPECT_TRUE(files().empty());
  for (int type : {0, 1, 2})
    EXPECT_EQ(message(type, "onsx"), "No observation file imported") << type;
  // A table of one row has no record at index 1 to take the first year from.
  data_.records.assign(1, rec(1990, 1, 1, 1));
  data_.recordCount = 1;
  for (int type : {0, 1, 2})
    EXPECT_EQ(message(type, "onsx"), "No observation file imported") << type;
  EXPECT_TRUE(files().empty());
}

TEST_F(ExportTest, NamesFilesByConcatenation) {
  setRecords({rec(1990, 1, 1, 0), rec(1990, 1, 2, 0)});
  run(kDaily, "xo");
  run(kMonthly, "ox");
  run(kYearly, "ox");
  run(kDaily, "");
  run(kMonthly, "");  // no variable, no monthly file
  run(kYearly, "");
  EXPECT_EQ(files(),
            (std::vector<std::string>{"F20674V4.yar", "F20674V4_1990.day", "F20674V4_1990ox.day",
                                      "F20674V4_o.mon", "F20674V4_x.mon", "F20674V4ox.yar"}));
  // A folder text without a closing separator runs into the file code.
  ExportRequest request;
  request.dataType = kYearly;
  request.folder = dir_.folder() + "pre";
  exportTables(data_, request);
  EXPECT_FALSE(file("preF20674V4.yar").empty());
}

TEST_F(ExportTest, DailyTableHoldsTheLastValueOfEachDay) {
  setRecords({
      rec(1990, 1, 1, 3, -124),       // 1 January
      rec(1990, 1, 2, 0, M),          // 2 January: no minimum
      rec(1990, 1, 3, 5, 10),         // 3 January twice: a later value wins,
      rec(1990, 1, 3, M, 20),         // a later marker does not wipe one
      rec(1990, 2, 30, 7, 7),         // no such day
      rec(1990, 4, 31, 7, 7),         // nor this one
      rec(1990, 3, 0, 7, 7),          // nor this one
      rec(1990.5, 3, 1, 7, 7),        // a fraction matches no year,
      rec(1990, 3.5, 1, 7, 7),        // no month
      rec(1990, 3, 1.5, 7, 7),        // and no day
      rec(1991, 3, 1, 7, 7),          // another year
      rec(1990, 6, 1, 10000, 12345),  // values above the marker are values
      rec(1990, 12, 31, 9998, -0.0),  // one below the marker; negative zero
  });
  run(kDaily, "on");
  std::vector<std::string> rows = markerDays(1990, 2);
  rows[151] = f("6") + f("1") + f("1000.0") + f("1234.5");
  rows[0] = f("1") + f("1") + f("0.3") + f("-12.4");
  rows[1] = f("1") + f("2") + f("0.0") + f("9999.0");
  rows[2] = f("1") + f("3") + f("0.5") + f("2.0");
  rows[364] = f("12") + f("31") + f("999.8") + f("-0.0");
  EXPECT_EQ(file("F20674V4_1990on.day"),
            tableText(kMonthDayHead + kPrecipitationLabel + kMinimumLabel, rows));
  EXPECT_EQ(rows[0], "        1        1      0.3    -12.4");
}

TEST_F(ExportTest, DailyTableWritesOnlyTheSwitchedOnColumns) {
  setRecords({rec(1990, 1, 1, 1, 2, 3, 4), rec(1990, 1, 1, 1, 2, 3, 4)});
  run(kDaily, "onsx");
  std::string all = file("F20674V4_1990onsx.day");
  std::string header =
      kMonthDayHead + kPrecipitationLabel + kMinimumLabel + kMeanLabel + kMaximumLabel;
  EXPECT_EQ(
      all.substr(0, header.size() + 4 + 56),
      header + "\r\n\r\n" + f("1") + f("1") + f("0.1") + f("0.2") + f("0.3") + f("0.4") + "\r\n");
  EXPECT_EQ(header.size(), 54u);
  run(kDaily, "x");
  EXPECT_EQ(file("F20674V4_1990x.day").substr(0, 27 + 4 + 27),
            kMonthDayHead + kMaximumLabel + "\r\n\r\n" + f("1") + f("1") + f("0.4"));
  run(kDaily, "");
  EXPECT_EQ(file("F20674V4_1990.day"), tableText(kMonthDayHead, markerDays(1990, 0)));
}

// Every fourth year from 1800 to 2096 is a leap year, 1800 and 1900 included.
TEST_F(ExportTest, DailyTableFollowsTheLeapYearTable) {
  std::vector<Record> records;
  for (int year : {1796, 1800, 1900, 1904, 2000, 2001, 2004, 2096, 2100})
    records.push_back(rec(year, 2, 29, 12));
  setRecords(records);
  for (int year : {1800, 1900, 1904, 2000, 2004, 2096}) {
    run(kDaily, "o", std::to_string(year));
    std::vector<std::string> rows = markerDays(year, 1);
    ASSERT_EQ(rows.size(), 366u) << year;
    rows[59] = f("2") + f("29") + f("1.2");
    EXPECT_EQ(file("F20674V4_" + std::to_string(year) + "o.day"),
              tableText(kMonthDayHead + kPrecipitationLabel, rows))
        << year;
  }
  for (int year : {1796, 2001, 2100}) {
    run(kDaily, "o", std::to_string(year));
    ASSERT_EQ(markerDays(year, 1).size(), 365u) << year;
    EXPECT_EQ(file("F20674V4_" + std::to_string(year) + "o.day"),
              tableText(kMonthDayHead + kPrecipitationLabel, markerDays(year, 1)))
        << year;
  }
}

TEST_F(ExportTest, DailyExportReadsTheYearText) {
  setRecords({rec(1990, 1, 1, 0), rec(1990, 1, 2, 0)});
  static const struct {
    const char* text;
    const char* namePart;  // nullptr: not a valid integer
  } cases[] = {
      {"1990", "_1990"},
      {" 1990", "_1990"},
      {"+1990", "_1990"},
      {"01990", "_1990"},
      {"$7C6", "_1990"},
      {"0x7c6", "_1990"},
      {"X7C6", "_1990"},
      {"-5", "_-5"},
      {"0", "_0"},
      {"-2147483648", "_-2147483648"},
      {"2147483647", "_2147483647"},
      {"$FFFFFFFF", "_-1"},
      {"-$1", "_-1"},
      {"$000000010", "_16"},
      {"1990 ", nullptr},
      {"1990.0", nullptr},
      {"год", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"--5", nullptr},
      {"+-5", nullptr},
      {"- 5", nullptr},
      {"\t1990", nullptr},
      {"2147483648", nullptr},
      {"-2147483649", nullptr},
      {"$100000000", nullptr},
      {"$", nullptr},
      {"0x", nullptr},
      {"$G", nullptr},
      {"1e3", nullptr},
      {"00x10", nullptr},
  };
  for (const auto& c : cases) {
    std::string result = message(kDaily, "o", c.text);
    if (c.namePart) {
      EXPECT_EQ(result, "no error") << c.text;
      EXPECT_FALSE(file(std::string("F20674V4") + c.namePart + "o.day").empty()) << c.text;
    } else {
      std::string expected = "'";
      expected += c.text;
      expected += "' is not a valid integer value";
      EXPECT_EQ(result, expected) << c.text;
    }
  }
  EXPECT_EQ(files().size(), 7u);  // the seven names above; nothing for a bad text
}

// A full month of records: `values[d - 1]` is day d's value in every variable.
void addMonth(std::vector<Record>& records, int year, int month,
              const std::vector<double>& values) {
  for (std::size_t d = 0; d < values.size(); ++d) {
    double v = values[d];
    records.push_back(rec(year, month, static_cast<double>(d + 1), v, v, v, v));
  }
}

// Twelve month cells of a monthly row, given as (month, text); the rest markers.
std::string months(std::initializer_list<std::pair<int, const char*>> values) {
  std::vector<std::string> cells(12, "9999.0");
  for (const auto& [month, text] : values) cells[static_cast<std::size_t>(month - 1)] = text;
  std::string row;
  for (const auto& cell : cells) row += f(cell.c_str());
  return row;
}

TEST_F(ExportTest, MonthlyTablesTotalPrecipitationAndAverageTemperatureOverMonthLength) {
  std::vector<Record> records = {rec(1901, 1, 1, 0), rec(1902, 1, 1, 0)};  // first year: index 1
  addMonth(records, 1903, 1, std::vector<double>(31, 1));                  // complete
  records.push_back(rec(1903, 1.5, 1, 100, 100, 100, 100));  // a fraction matches no month
  records.push_back(rec(1903.5, 1, 1, 100, 100, 100, 100));  // nor any year
  addMonth(records, 1903, 3, std::vector<double>(30, 10));   // a day short
  std::vector<double> april(30, 2);
  april[5] = M;  // a marker, offset by the surplus record below; it adds 999.9
  addMonth(records, 1903, 4, april);
  records.push_back(rec(1903, 4, 31, 2, 2, 2, 2));
  std::vector<double> may(31, -4);
  may[0] = 9999.2;  // only 9999 itself is the marker
  addMonth(records, 1903, 5, may);
  addMonth(records, 1904, 2, std::vector<double>(29, 5));  // 1904 is a leap year
  records.push_back(rec(1904, 12, 99, 0));  // the last year; the day is not looked at
  setRecords(records);

  run(kMonthly, "on");
  EXPECT_EQ(file("F20674V4_o.mon"),
            tableText(kPrecipitationLabel + kMonthNumbers,
                      {f("1902") + months({}),
                       f("1903") + months({{1, "3.1"}, {4, "1005.9"}, {5, "987.9"}}),
                       f("1904") + months({{2, "14.5"}})}));
  EXPECT_EQ(
      file("F20674V4_n.mon"),
      tableText("    t min" + kMonthNumbers,
                {f("1902") + months({}), f("1903") + months({{1, "0.1"}, {4, "33.5"}, {5, "31.9"}}),
                 f("1904") + months({{2, "0.5"}})}));
  EXPECT_EQ(files(), (std::vector<std::string>{"F20674V4_n.mon", "F20674V4_o.mon"}));

  // Each variable's file is the same whichever others are on.
  const std::string minimum = file("F20674V4_n.mon");
  run(kMonthly, "nx");
  EXPECT_EQ(file("F20674V4_n.mon"), minimum);
  const std::string maxHeader = "     t max" + kMonthNumbers;
  EXPECT_EQ(maxHeader.size(), 118u);
  EXPECT_EQ(file("F20674V4_x.mon").substr(0, 122), maxHeader + "\r\n\r\n");
}

// Line `k` (from 0) of a table file, without its line end.
std::string lineOf(const std::string& text, int k) {
  std::size_t at = 0;
  for (int i = 0; i < k; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(at, text.find("\r\n", at) - at);
}

TEST_F(ExportTest, MonthlyFebruaryFollowsTheLeapYearTable) {
  std::vector<Record> records = {rec(1899, 1, 1, 0), rec(1899, 1, 1, 0)};
  addMonth(records, 1900, 2, std::vector<double>(28, 10));  // 1900 has 29 days here
  addMonth(records, 2004, 2, std::vector<double>(29, 10));  // 29 days: a mean over 29
  std::vector<double> markerOn29(29, 10);
  markerOn29[28] = M;                                       // 2008 has 29 days too: the
  addMonth(records, 2008, 2, markerOn29);                   // marker leaves one day short
  addMonth(records, 2100, 2, std::vector<double>(29, 10));  // 2100 has 28: a surplus
  records.push_back(rec(2100, 12, 1, 0));
  setRecords(records);
  run(kMonthly, "os");
  const std::string precip = file("F20674V4_o.mon"), mean = file("F20674V4_s.mon");
  EXPECT_EQ(lineOf(precip, 2 + 1), f("1900") + months({}));
  EXPECT_EQ(lineOf(precip, 2 + 105), f("2004") + months({{2, "29.0"}}));
  EXPECT_EQ(lineOf(mean, 2 + 105), f("2004") + months({{2, "1.0"}}));
  EXPECT_EQ(lineOf(precip, 2 + 109), f("2008") + months({}));
  EXPECT_EQ(lineOf(mean, 2 + 109), f("2008") + months({}));
  EXPECT_EQ(lineOf(precip, 2 + 201), f("2100") + months({{2, "29.0"}}));
  EXPECT_EQ(lineOf(mean, 2 + 201), f("2100") + months({{2, "1.0"}}));  // 29 / 28 days
  EXPECT_EQ(lineOf(mean, 2 + 202), "");                                // 1899 to 2100: 202 rows
}

// A fractional first year, which no real file has: each row is matched against
// its year rounded half to even, and that year decides February's length.
TEST_F(ExportTest, MonthlyRowsMatchTheRoundedYear) {
  std::vector<Record> records = {rec(2003.5, 1, 1, 0), rec(2003.5, 1, 1, 0)};
  addMonth(records, 2004, 1, std::vector<double>(31, 1));
  addMonth(records, 2004, 2, std::vector<double>(28, 10));  // a day short of 2004's 29
  setRecords(records);
  run(kMonthly, "o");
  // 2003.5 to 2004 is 1.5 years, two rows: 2003.5 and 2004.5, written rounded
  // half up, both matched against 2004.
  EXPECT_EQ(file("F20674V4_o.mon"),
            tableText(kPrecipitationLabel + kMonthNumbers,
                      {f("2004") + months({{1, "3.1"}}), f("2005") + months({{1, "3.1"}})}));
}

TEST_F(ExportTest, YearlyTableNeedsEveryDayOfTheYear) {
  std::vector<Record> records = {rec(2002, 1, 1, 0)};
  for (int d = 0; d < 365; ++d) records.push_back(rec(2003, 1, d, 2, 10, 20, d == 100 ? M : 30));
  for (int d = 0; d < 366; ++d) records.push_back(rec(2004, 7, 1, 1, 5, -5, 0));  // a leap year
  records.push_back(rec(2005, 1, 1, 0));
  setRecords(records);
  run(kYearly, "onsx");
  const std::string header =
      kYearHead + kPrecipitationLabel + kMinimumLabel + kMeanLabel + kMaximumLabel;
  EXPECT_EQ(file("F20674V4onsx.yar"),
            tableText(header, {f("2003") + f("73.0") + f("1.0") + f("2.0") + f("9999.0"),
                               f("2004") + f("36.6") + f("0.5") + f("-0.5") + f("0.0"),
                               f("2005") + f("9999.0") + f("9999.0") + f("9999.0") + f("9999.0")}));
  run(kYearly, "sx");  // columns in variable order
  EXPECT_EQ(lineOf(file("F20674V4sx.yar"), 3), f("2004") + f("-0.5") + f("0.0"));
  run(kYearly, "");
  EXPECT_EQ(file("F20674V4.yar"), tableText(kYearHead, {f("2003"), f("2004"), f("2005")}));
}

// A day given twice counts twice: the mean is over the records found, where a
// monthly mean is over the days of the month.
TEST_F(ExportTest, YearlyMeansAreOverTheRecordsFound) {
  setRecords(std::vector<Record>(730, rec(2005, 1, 1, 1, 10, 20, 30)));
  run(kYearly, "onsx");
  EXPECT_EQ(lineOf(file("F20674V4onsx.yar"), 2),
            f("2005") + f("73.0") + f("1.0") + f("2.0") + f("3.0"));
}

TEST_F(ExportTest, YearlyTableFollowsTheLeapYearTable) {
  std::vector<Record> records = {rec(1899, 1, 1, 0)};
  const int yearLength[][2] = {{1899, 365}, {1900, 365}, {1901, 365}, {2004, 365}, {2100, 365}};
  for (const auto& [year, days] : yearLength)
    for (int d = 0; d < days; ++d) records.push_back(rec(year, 1, 1, 1));
  setRecords(records);
  run(kYearly, "o");
  // 1899 counts the record at index 0 as well; 1900 and 2004 need 366 records.
  std::vector<std::string> rows;
  for (int year = 1899; year <= 2100; ++year) {
    const bool full = year == 1899 || year == 1901 || year == 2100;
    const char* value = full ? "36.5" : "9999.0";
    rows.push_back(f(std::to_string(year).c_str()) + f(value));
  }
  EXPECT_EQ(file("F20674V4o.yar"), tableText(kYearHead + kPrecipitationLabel, rows));
}

// Years with a fraction, which no real file has, still follow the rules: the
// year count is rounded half to even, and the yearly table asks whether the
// unrounded year is a leap year.
TEST_F(ExportTest, YearlyTableOfFractionalYears) {
  // 1990 to 1991.5: 2.5 years, so two rows; 1991.5 matches neither.
  setRecords({rec(1990, 1, 1, 1), rec(1990, 1, 1, 1), rec(1991.5, 1, 1, 1)});
  run(kYearly, "o");
  EXPECT_EQ(file("F20674V4o.yar"), tableText(kYearHead + kPrecipitationLabel,
                                             {f("1990") + f("9999.0"), f("1991") + f("9999.0")}));
  // 1992.5 is no leap year: 365 records make it complete. Its row is written
  // rounded half up.
  setRecords(std::vector<Record>(365, rec(1992.5, 1, 1, 1)));
  run(kYearly, "o");
  EXPECT_EQ(file("F20674V4o.yar"),
            tableText(kYearHead + kPrecipitationLabel, {f("1993") + f("36.5")}));
}

TEST_F(ExportTest, NonFiniteCellsAreWrittenAsText) {
  std::vector<Record> records;
  for (int d = 0; d < 365; ++d) records.push_back(rec(2003, 1, 1, 1e308, -1e308));
  setRecords(records);
  run(kYearly, "on");
  EXPECT_EQ(lineOf(file("F20674V4on.yar"), 2), f("2003") + f("+Inf") + f("-Inf"));
}

TEST_F(ExportTest, PeriodsOutsideTheTableRangeFailBeforeAnyFile) {
  static const struct {
    double lastYear;
    const char* message;
  } cases[] = {{1988, "Range check error"},  // year count -1
               {1e300, "Range check error"},
               {-1e300, "Range check error"},
               {1990.0 + 100000, "Out of memory"}};
  for (const auto& c : cases) {
    setRecords({rec(1980, 1, 1, 0), rec(1990, 1, 1, 0), rec(c.lastYear, 1, 1, 0)});
    EXPECT_EQ(message(kMonthly, "onsx"), c.message) << c.lastYear;
    EXPECT_EQ(message(kYearly, "onsx"), c.message) << c.lastYear;
    EXPECT_TRUE(files().empty()) << c.lastYear;
    EXPECT_EQ(message(kDaily, "o"), "no error") << c.lastYear;  // the daily export has no period
    std::filesystem::remove(dir_.path() / "F20674V4_1990o.day");
  }
  // A year count of 0 gives the header and the empty line alone.
  setRecords({rec(1980, 1, 1, 0), rec(1990, 1, 1, 0), rec(1989, 1, 1, 0)});
  run(kYearly, "o");
  EXPECT_EQ(file("F20674V4o.yar"), kYearHead + kPrecipitationLabel + "\r\n\r\n");
}

TEST_F(ExportTest, MissingFolderAndReadOnlyTargetsAreRefused) {
  setRecords({rec(1990, 1, 1, 0), rec(1990, 1, 2, 0)});
  ExportRequest request;
  request.flags = {1, 1, 1, 1};
  request.dataType = kMonthly;
  request.folder = dir_.folder() + "missing/";
  EXPECT_EQ(messageOf([&] { exportTables(data_, request); }), "Invalid filename");
  EXPECT_TRUE(files().empty());

  writeFile(dir_.path() / "F20674V4_n.mon", "old");
  std::filesystem::permissions(dir_.path() / "F20674V4_n.mon", std::filesystem::perms::owner_read);
  EXPECT_EQ(message(kMonthly, "onsx"), "File access denied");
  EXPECT_EQ(file("F20674V4_n.mon"), "old");
  EXPECT_EQ(files(), (std::vector<std::string>{"F20674V4_n.mon", "F20674V4_o.mon"}));
}

TEST_F(ExportTest, FailedFileOperationsLeaveFinishedFilesAndOlderTargets) {
  std::vector<Record> records = {rec(1990, 1, 1, 0)};
  addMonth(records, 1990, 1, std::vector<double>(31, 1));
  setRecords(records);
  run(kMonthly, "onsx");
  const std::string fresh[] = {file("F20674V4_o.mon"), file("F20674V4_n.mon"),
                               file("F20674V4_s.mon"), file("F20674V4_x.mon")};
  const char* names[] = {"F20674V4_o.mon", "F20674V4_n.mon", "F20674V4_s.mon", "F20674V4_x.mon"};
  // Each case fails the file of the third variable.
  const struct {
    FileOp op;
    int err;
    const char* message;
  } cases[] = {{FileOp::Create, EACCES, "File access denied"},
               {FileOp::Create, EMFILE, "Too many open files"},
               {FileOp::Write, ENOSPC, "I/O error 28"},
               {FileOp::CloseWrite, EIO, "I/O error 5"},
               {FileOp::Rename, EACCES, "File access denied"}};
  for (const auto& c : cases) {
    for (const char* name : names) writeFile(dir_.path() / name, "older");
    FaultyFileSystem fs(c.op, 3, c.err);
    ExportRequest request;
    request.flags = {1, 1, 1, 1};
    request.dataType = kMonthly;
    request.folder = dir_.folder();
    // The failed file is named, without the folder text.
    try {
      exportTables(data_, request, fs);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.place(), names[2]) << c.message;
    }
    EXPECT_EQ(file(names[0]), fresh[0]) << c.message;
    EXPECT_EQ(file(names[1]), fresh[1]) << c.message;
    EXPECT_EQ(file(names[2]), "older") << c.message;
    EXPECT_EQ(file(names[3]), "older") << c.message;
    EXPECT_EQ(files().size(), 4u) << c.message;  // no temporary file left
  }
}

}  // namespace
}  // namespace meteotab
