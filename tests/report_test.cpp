// SPDX-License-Identifier: GPL-3.0-or-later
// The report text and the runner: the number text, the CSV writer, the
// network files, the completeness report, and reports that cannot be made.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/csv.h"
#include "analysis/indices.h"
#include "analysis/missing.h"
#include "analysis/report.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab::analysis {
namespace {

using testing::FaultyFileSystem;
using testing::FileOp;
using testing::messageOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(CsvTest, NumbersDropTheNoiseOfComputedDecimals) {
  static const struct {
    double value;
    const char* text;
  } cases[] = {
      // Sums and differences of tenths, as the indices compute them.
      {803.6999999999999, "803.7"},
      {23.700000000000003, "23.7"},
      {-0.025000000000000022, "-0.025"},
      {0.1 + 0.2, "0.3"},
      {1200.0000000000002, "1200"},
      {0.99999999999999, "1"},  // rounding carries into a new digit
      // Short values stay as std::to_chars writes them.
      {12.3, "12.3"},
      {-0.5, "-0.5"},
      {100, "100"},
      {2.5e-7, "2.5e-07"},
      {1e-300, "1e-300"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {0, "0"},
      {-0.0, "0"},
      // Twelve digits come within 1e-12, just.
      {1.0 / 3, "0.333333333333"},
      {-1.0 / 7, "-0.142857142857"},
      // No 12 digits come within 1e-12: 13 do.
      {123456789012.5, "123456789012.5"},
      {10.033333333333333, "10.03333333333"},
      // Shortest texts ending in a half, the doubles a little above and below.
      {-5.392552494745e-142, "-5.39255249475e-142"},
      {7.515926030555e-204, "7.51592603055e-204"},
      {1.7976931348623157e308, "1.797693134862e+308"},
      // std::to_chars writes this one with all 22 digits of its whole value.
      {1234567890123456774144.0, "1.234567890123e+21"},
      {2e21 + 262144, "2e+21"},
      {398661738408511808.0, "398661738408500000"},
      {std::numeric_limits<double>::quiet_NaN(), "NA"},
      // An overflowed sum has no value to give.
      {std::numeric_limits<double>::infinity(), "NA"},
      {-std::numeric_limits<double>::infinity(), "NA"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

// Reads a whole text as a double; NaN when it is not one.
double readBack(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : std::numeric_limits<double>::quiet_NaN();
}

std::string toChars(double value, int precision = -1) {
  char buffer[64];
  const char* const end = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value).ptr
                                  : std::to_chars(buffer, buffer + sizeof buffer, value,
                                                  std::chars_format::scientific, precision).ptr;
  return std::string(static_cast<const char*>(buffer), end);
}

// The significant digits of a number's text: its mantissa's digits without
// the leading and trailing zeros.
int significantDigits(std::string_view text) {
  text = text.substr(0, text.find('e'));
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// The contract on doubles from every part of the range: within 1e-12 of
// the value, relative; one digit fewer would not be; 13 digits at most, and
// 13 only where 12 would not do; the value correctly rounded to that many;
// written as std::to_chars writes the double it reads back as (but for the
// digits of a large whole number in the plain form: those rounded). The
// tolerance is measured on doubles here and on the decimal digits in the
// code: a slack of 1e-3 of it keeps values on its edge from deciding. A
// subnormal's reading back adds its coarse spacing: no bound on the error.
TEST(CsvTest, NumbersAreTheFewestDigitsWithinTheTolerance) {
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> uniform(-1000, 1000);
  std::uniform_int_distribution<int> exponent(-320, 308);
  std::vector<double> values;
  for (int i = 0; i < 50000; ++i) {
    values.push_back(std::bit_cast<double>(random()));  // all exponents, subnormals included
    values.push_back(uniform(random));
    values.push_back(uniform(random) * std::pow(10.0, exponent(random)));
  }
  int rounded = 0, thirteen = 0;
  for (double x : values) {
    if (!std::isfinite(x) || x == 0) continue;
    const std::string text = numberText(x);
    const double y = readBack(text);
    ASSERT_FALSE(std::isnan(y)) << text;
    const int n = significantDigits(text);
    ASSERT_GE(n, 1) << text;
    ASSERT_LE(n, 13) << toChars(x) << " -> " << text;
    if (std::abs(y) < 0x1p53) {
      EXPECT_EQ(text, toChars(y)) << toChars(x);
    } else {  // to_chars's plain form of a whole number has all its digits
      EXPECT_EQ(text.size(), toChars(y).size()) << toChars(x) << " -> " << text;
    }
    EXPECT_EQ(y, readBack(toChars(x, n - 1))) << toChars(x) << " -> " << text;
    rounded += y != x ? 1 : 0;
    thirteen += n == 13 ? 1 : 0;
    if (std::abs(x) < std::numeric_limits<double>::min()) continue;
    EXPECT_LE(std::abs(y - x) / std::abs(x), 1.001e-12) << toChars(x) << " -> " << text;
    if (n > 1) {
      const double shorter = readBack(toChars(x, n - 2));
      EXPECT_GT(std::abs(shorter - x) / std::abs(x), 0.999e-12) << toChars(x) << " -> " << text;
    }
  }
  // The draws reach both the rounding and the thirteenth digit.
  EXPECT_GT(rounded, 10000);
  EXPECT_GT(thirteen, 1000);
}

// Whole numbers and whole tenths, and their neighbours a unit in the last
// place either side, print as std::to_chars prints them.
TEST(CsvTest, WholeTenthsPrintAsTheShortestText) {
  std::vector<double> values;
  for (long k = -1000000; k <= 1000000; k += 7) values.push_back(static_cast<double>(k) / 10);
  for (const double edge : {0.1, 0.9, 1.0, 9999.9, 10000.0, 99999.9, 100000.0, 100000.1, 1e6}) {
    values.push_back(edge);
    values.push_back(-edge);
  }
  for (const double v : std::vector<double>(values)) {
    values.push_back(std::nextafter(v, 1e300));
    values.push_back(std::nextafter(v, -1e300));
  }
  for (const double v : values) {
    const std::string text = toChars(v);
    if (text.size() > 12) continue;  // longer texts are rounded, as tested above
    ASSERT_EQ(numberText(v), v == 0 ? "0" : text);
    ASSERT_EQ(exactNumberText(v), v == 0 ? "0" : text);
  }
}

// Sums of tenths (a year's precipitation) print as the exact sum in tenths.
TEST(CsvTest, SumsOfTenthsPrintAsTheirDecimal) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> tenths(0, 600);
  for (int year = 0; year < 2000; ++year) {
    double sum = 0;
    long long exact = 0;
    for (int day = 0; day < 365; ++day) {
      const int t = tenths(random);
      sum += t / 10.0;
      exact += t;
    }
    EXPECT_EQ(numberText(sum), toChars(static_cast<double>(exact) / 10)) << toChars(sum);
  }
}

TEST(CsvTest, WriterSeparatesFieldsAndEndsRowsWithLf) {
  CsvWriter csv("a,b,c,d");
  csv.integer(-7).number(kNa).text("tn").number(0.25);
  csv.endRow();
  csv.text("").integer(0).number(1).text("x");
  csv.endRow();
  EXPECT_EQ(csv.take(), "a,b,c,d\n-7,NA,tn,0.25\n,0,1,x\n");
}

TEST(CsvTest, NetworkFileLeadsEveryRowWithStationAndCode) {
  TempDir dir;
  const std::string target = (dir.path() / "network_x.csv").string();
  const std::string other = (dir.path() / "network_y.csv").string();
  FaultyFileSystem fs;
  {
    NetworkCsv file(fs, target, "year,value");
    NetworkCsv second(fs, other, "y");
    file.append(1, "F20674V4", "year,value\n1990,1.5\n1991,NA\n");
    file.append(12, "F20891V4", "year,value\n");  // a station without rows
    file.append(223, "F38987V4", "year,value\n2000,-3\n");
    second.append(1, "F20674V4", "y\n7\n");
    FileBatch files(fs);
    file.finish(files);
    second.finish(files);
    // Nothing is in place before the batch commits.
    EXPECT_FALSE(std::filesystem::exists(target));
    files.commit();
  }
  EXPECT_EQ(readFile(target),
            "station,code,year,value\n"
            "1,F20674V4,1990,1.5\n"
            "1,F20674V4,1991,NA\n"
            "223,F38987V4,2000,-3\n");
  EXPECT_EQ(readFile(other), "station,code,y\n1,F20674V4,7\n");
  EXPECT_EQ(fs.count(FileOp::SyncFolder), 1);  // both files, one folder
  EXPECT_EQ(fs.openFiles(), 0);
  std::filesystem::remove(other);
  // One not committed leaves the older file and no temporary file.
  {
    NetworkCsv file(systemFileSystem(), target, "year,value");
    file.append(2, "F20891V4", "year,value\n1,2\n");
  }
  EXPECT_EQ(readFile(target).substr(0, 24), "station,code,year,value\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A network file is replaced only by one that holds every row appended and
// at least one station's: after a failed write (a full disk, space coming
// back later in the run) or with no station at all the older file stays,
// and no temporary file is left.
TEST(CsvTest, NetworkFileKeepsTheOlderFileAfterAFailedWriteOrWithoutStations) {
  const std::string big = "year,value\n" + std::string(1 << 20, '7') + "\n";  // written at once
  static const struct {
    const char* what;
    int stations;
    int failingWrite;  // 0: none
    NetworkCsv::Outcome outcome;
  } cases[] = {
      {"every write done", 3, 0, NetworkCsv::Outcome::Handed},
      {"the first block's write failed", 3, 1, NetworkCsv::Outcome::Failed},
      {"a later block's write failed", 2, 2, NetworkCsv::Outcome::Failed},
      {"no station", 0, 0, NetworkCsv::Outcome::NoRows},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string target = (dir.path() / "network_x.csv").string();
    writeFile(target, "older");
    FaultyFileSystem fs(FileOp::Write, c.failingWrite, ENOSPC);
    NetworkCsv::Outcome outcome{};
    {
      NetworkCsv file(fs, target, "year,value");
      for (int station = 1; station <= c.stations; ++station) file.append(station, "F20674V4", big);
      FileBatch files(fs);
      outcome = file.finish(files);
      files.commit();
      EXPECT_EQ(file.failure() ? std::string(file.failure()->what()) : "", c.failingWrite ? "I/O error 28" : "")
          << c.what;
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
    const std::string text = readFile(target);
    if (c.outcome == NetworkCsv::Outcome::Handed) {
      EXPECT_EQ(text.size(), 24 + 3 * (11 + (1u << 20) + 1)) << c.what;
    } else {
      EXPECT_EQ(text, "older") << c.what;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    EXPECT_EQ(fs.openFiles(), 0) << c.what;
  }
}

// A series of the given days from `first`, the same value in every variable.
DailySeries series(CivilDate first, std::initializer_list<double> values) {
  DailySeries s;
  s.firstDay = dayNumber(first);
  for (auto& v : s.values) v.assign(values);
  return s;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    result.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  return result;
}

TEST(MissingReportTest, RowsByYearMonthVariableOverWholeYears) {
  // 30 December 1999 to 2 January 2000, 31 December missing.
  DailySeries s = series({1999, 12, 30}, {1, kNa, 2, 3});
  s.values[kPr][0] = kNa;
  const Completeness completeness(s);
  const std::vector<std::string> rows = lines(missingCsv(completeness));
  ASSERT_EQ(rows.size(), 1u + 2 * 12 * 4);
  EXPECT_EQ(rows[0], "year,month,variable,days,valid,missing,longest_gap,climdex,wmo");
  EXPECT_EQ(rows[1], "1999,1,tn,31,0,31,31,0,0");
  EXPECT_EQ(rows[2], "1999,1,tg,31,0,31,31,0,0");
  EXPECT_EQ(rows[4], "1999,1,pr,31,0,31,31,0,0");
  EXPECT_EQ(rows[5], "1999,2,tn,28,0,28,28,0,0");
  EXPECT_EQ(rows[45], "1999,12,tn,31,1,30,29,0,0");
  EXPECT_EQ(rows[48], "1999,12,pr,31,0,31,31,0,0");
  EXPECT_EQ(rows[49], "2000,1,tn,31,2,29,29,0,0");
  EXPECT_EQ(rows[53], "2000,2,tn,29,0,29,29,0,0");
  EXPECT_EQ(missingPercent(s, completeness), 100.0 * 5 / 16);
}

TEST(ReportRunnerTest, ReportsShareOneSeriesAndFailAlone) {
  ObservationData data;
  Record r{};
  r[kYearColumn] = 2001;
  r[kMonthColumn] = 1;
  r[kDayColumn] = 1;
  data.records = {r};
  data.recordCount = 1;
  const ReportKind* missing = findReport("missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(findReport("bogus"), nullptr);
  const ReportKind* kinds[] = {missing};
  StationAnalysis station(data, ReportOptions{});
  StationReports reports = runReports(station, kinds);
  ASSERT_EQ(reports.results.size(), 1u);
  ASSERT_EQ(reports.results[0].csv.size(), 1u);
  EXPECT_EQ(lines(reports.results[0].csv[0]).size(), 1u + 12 * 4);
  EXPECT_EQ(reports.summary, "missing 0.0%");
  EXPECT_TRUE(reports.errors.empty());

  // No valid date: a message, no text, and nothing written.
  data.records[0][kMonthColumn] = 13;
  StationAnalysis undated(data, ReportOptions{});
  reports = runReports(undated, kinds);
  EXPECT_TRUE(reports.results[0].csv.empty());
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0], "missing: no valid date in the records");
  TempDir dir;
  writeReports(systemFileSystem(), dir.folder(), "F20674V4", kinds, reports);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A station's report files go to the disk together, the folder flushed once;
// a failed file leaves the files before it complete and no part of itself or
// of those after it.
TEST(ReportWriterTest, StationFilesAreWrittenTogetherAndNeverInPart) {
  const ReportKind* kinds[] = {findReport("missing"), findReport("indices"), findReport("qc")};
  StationReports reports;
  reports.results = {{{"m\n1\n"}, "", ""}, {{"a\n", std::string(3 << 20, 'x')}, "", ""}, {{"q\n"}, "", ""}};
  const char* names[] = {"F20674V4_missing.csv", "F20674V4_indices_annual.csv", "F20674V4_indices_monthly.csv",
                         "F20674V4_qc.csv"};
  {
    TempDir dir;
    FaultyFileSystem fs;
    writeReports(fs, dir.folder(), "F20674V4", kinds, reports);
    EXPECT_EQ(readFile(dir.path() / names[0]), "m\n1\n");
    EXPECT_EQ(readFile(dir.path() / names[2]).size(), 3u << 20);
    EXPECT_EQ(readFile(dir.path() / names[3]), "q\n");
    EXPECT_EQ(fs.count(FileOp::Sync), 4);
    EXPECT_EQ(fs.count(FileOp::SyncFolder), 1);
  }
  // Each case fails the third file, the large one, on its way.
  static const struct {
    FileOp op;
    int occurrence;
    int err;
    const char* message;
  } cases[] = {{FileOp::Create, 3, EACCES, "F20674V4_indices_monthly.csv: File access denied"},
               {FileOp::Write, 4, ENOSPC, "F20674V4_indices_monthly.csv: I/O error 28"},  // its second block
               {FileOp::Sync, 3, EIO, "F20674V4_indices_monthly.csv: I/O error 5"},
               {FileOp::Rename, 3, EACCES, "F20674V4_indices_monthly.csv: File access denied"}};
  for (const auto& c : cases) {
    TempDir dir;
    for (const char* name : names) writeFile(dir.path() / name, "older");
    FaultyFileSystem fs(c.op, c.occurrence, c.err);
    EXPECT_EQ(messageOf([&] { writeReports(fs, dir.folder(), "F20674V4", kinds, reports); }), c.message)
        << c.message;
    EXPECT_EQ(readFile(dir.path() / names[0]), "m\n1\n") << c.message;
    EXPECT_EQ(readFile(dir.path() / names[1]), "a\n") << c.message;
    EXPECT_EQ(readFile(dir.path() / names[2]), "older") << c.message;
    EXPECT_EQ(readFile(dir.path() / names[3]), "older") << c.message;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4) << c.message;
    EXPECT_EQ(fs.openFiles(), 0) << c.message;
  }
}

// Every report of a station reads one analysis: each result is computed at
// most once however many reports need it, and a report run after another
// gives the text it gives alone.
TEST(ReportRunnerTest, AllReportsComputeEachResultOnce) {
  DailySeries s;
  s.firstDay = dayNumber({1990, 1, 1});
  for (auto& v : s.values) v.assign(3 * 365, 1.5);
  std::vector<std::string> alone;
  for (const ReportKind& kind : reportKinds()) {
    StationAnalysis station(DailySeries(s), ReportOptions{});
    ReportResult result;
    try {
      result = kind.run(station);
    } catch (const ReportError&) {
    }
    for (std::string& csv : result.csv) alone.push_back(std::move(csv));
  }

  StationAnalysis station(DailySeries(s), ReportOptions{});
  std::vector<const ReportKind*> kinds;
  for (const ReportKind& kind : reportKinds()) kinds.push_back(&kind);
  const StationReports reports = runReports(station, kinds);
  std::vector<std::string> together;
  for (const ReportResult& result : reports.results)
    for (const std::string& csv : result.csv) together.push_back(csv);
  EXPECT_EQ(together, alone);
  const ComputeCounts& counts = station.computeCounts();
  EXPECT_EQ(counts.qc, 1);
  EXPECT_EQ(counts.monthlyValues, 1);
  EXPECT_EQ(counts.normals, 1);
  EXPECT_EQ(counts.anomalies, 1);
  EXPECT_EQ(counts.indices, 1);
  EXPECT_EQ(counts.trends, 1);
  EXPECT_EQ(counts.sector, 1);
  EXPECT_EQ(counts.homogeneity, 1);
  EXPECT_EQ(counts.drought, 1);  // tried once: no latitude, so no report
}

}  // namespace
}  // namespace meteotab::analysis
