// SPDX-License-Identifier: GPL-3.0-or-later
// Large and hostile observation files: each ends with a clear result, and the
// process stays well below 100 MB of memory. A binary of its own, so that the
// peak memory it checks is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/export.h"
#include "observations/import.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define METEOTAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define METEOTAB_ASAN 1
#endif
#endif

namespace meteotab {
namespace {

using testing::FaultyFileSystem;
using testing::messageOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr const char* kFile = "F20891V4.m02";  // station 2

// One observation line with its line end.
std::string line(int k, int year) { return testing::observationLine(k, year) + "\n"; }

// Writes `size` bytes of `fill`, a block at a time, so that the test itself
// never holds the file in memory.
void writeRepeated(const std::filesystem::path& path, const std::string& head, std::size_t size,
                   char fill) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string block(1 << 20, fill);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  ASSERT_TRUE(out.good());
}

std::string padded(const std::string& text) {
  return std::string(text.size() < 9 ? 9 - text.size() : 0, ' ') + text;
}

// The daily table of all four variables of `year`, every value cell the marker.
std::string markerTable(int year) {
  return testing::tableText(testing::kMonthDayHead + testing::kPrecipitationLabel +
                                testing::kMinimumLabel + testing::kMeanLabel +
                                testing::kMaximumLabel,
                            testing::markerDays(year, 4));
}

class HostileTest : public ::testing::Test {
 protected:
  // Every hostile case must end within a modest memory budget: the import
  // reads in blocks and allocates its table once, whatever the file.
  void TearDown() override {
#ifdef METEOTAB_ASAN
    // The sanitizer's shadow memory and quarantine dwarf what is measured here.
#else
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100L * 1024) << "peak resident memory in KiB";
#endif
  }

  std::string importMessage(ObservationData& data, int station = 2) {
    return messageOf([&] { importObservations(data, station, dir_.folder()); });
  }
  std::string exportMessage(const ObservationData& data, int dataType,
                            const std::string& year = "1990") {
    ExportRequest request;
    request.flags = {1, 1, 1, 1};
    request.dataType = dataType;
    request.yearText = year;
    request.folder = dir_.folder();
    return messageOf([&] { exportTables(data, request); });
  }
  std::string file(const std::string& name) const { return readFile(dir_.path() / name); }
  // The rows of a table file: what follows its header line and empty line.
  std::string rows(const std::string& name) const {
    const std::string text = file(name);
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? "no table: " + text : text.substr(at + 4);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

  TempDir dir_;
  ObservationData data_;
};

TEST_F(HostileTest, EndlessTokenGivesOneRecordOfItsFirst64ByteTokens) {
  // 100 MB without a blank: one line, so one record, whose 14 numbers are the
  // first 14 runs of 64 digits.
  writeRepeated(dir_.path() / kFile, "", 100u << 20, '1');
  const ImportResult result = importObservations(data_, 2, dir_.folder());
  ASSERT_EQ(data_.recordCount, 1);
  const double sixtyFourOnes = std::strtod(std::string(64, '1').c_str(), nullptr);
  for (double value : data_.records[0]) EXPECT_EQ(value, sixtyFourOnes);
  EXPECT_EQ(result.lastYear, "1111111111111111175397733269696633141548198543527822709080719360");
  EXPECT_EQ(result.firstYear, "0");  // row 1, which no import has filled

  // The same of a byte that is no digit stops at its first token.
  writeRepeated(dir_.path() / kFile, "", 100u << 20, 'x');
  EXPECT_EQ(importMessage(data_), "Invalid numeric input");
  EXPECT_EQ(data_.recordCount, 1);
}

TEST_F(HostileTest, BlanksAndNulBytesAcrossManyBlocks) {
  std::string blanks;
  for (int c = 0; c <= 32; ++c)
    if (c != 26) blanks += static_cast<char>(c);
  std::string filler;
  while (filler.size() < (3u << 20)) filler += blanks;
  const std::string nuls(3u << 20, '\0');

  writeFile(dir_.path() / kFile, filler);
  EXPECT_EQ(importMessage(data_), "No observation records in file");
  writeFile(dir_.path() / kFile, nuls);
  EXPECT_EQ(importMessage(data_), "No observation records in file");
  EXPECT_EQ(data_.recordCount, 0);

  // Behind megabytes of them, two lines are found; the blanks after the last
  // line end make one more record of zeros.
  writeFile(dir_.path() / kFile, nuls + line(0, 1966) + filler + line(1, 1967) + nuls);
  const ImportResult result = importObservations(data_, 2, dir_.folder());
  EXPECT_EQ(data_.recordCount, 3);
  EXPECT_EQ(result.firstYear, "1967");
  EXPECT_EQ(result.lastYear, "0");
}

TEST_F(HostileTest, YearsOf1e300ImportAndExportWithAClearResult) {
  // 365 days of the year 1e300: a period of one year, written in exponent form.
  std::string text;
  for (int d = 0; d < 365; ++d) text += "0 1e300 1 1 0 5 0 5 0 5 0 5 0 0\n";
  writeFile(dir_.path() / kFile, text);
  const ImportResult result = importObservations(data_, 2, dir_.folder());
  const std::string exact =
      "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375"
      "0804478640437044438328838781769425232353604305756447921847867069828483872009265758037378302"
      "3379478809005936895323497079994508111903896764088007465274278014249457925878882005684283811"
      "5669472196386865459400540160";
  EXPECT_EQ(result.firstYear, exact);
  EXPECT_EQ(result.lastYear, exact);

  EXPECT_EQ(exportMessage(data_, kYearly), "no error");
  EXPECT_EQ(rows("F20891V4onsx.yar"),
            " 1.0E+0300" + padded("182.5") + padded("0.5") + padded("0.5") + padded("0.5") +
                "\r\n");
  EXPECT_EQ(exportMessage(data_, kMonthly), "no error");
  // All 365 records fall in January, more than its 31 days: a complete month.
  std::string row = " 1.0E+0300" + padded("182.5");
  for (int m = 2; m <= 12; ++m) row += padded("9999.0");
  EXPECT_EQ(rows("F20891V4_o.mon"), row + "\r\n");
  // The daily table of 1990 finds no record: 365 days of markers.
  EXPECT_EQ(exportMessage(data_, kDaily), "no error");
  EXPECT_EQ(file("F20891V4_1990onsx.day"), markerTable(1990));

  // A period from 1966 to 1e300, or back from 1e300 to 1966, has no table.
  const std::vector<std::vector<std::string>> periods = {
      {"1966", "1966", "1e300"}, {"1966", "1e300", "1966"}, {"1966", "1966", "-1e300"}};
  for (const auto& years : periods) {
    SCOPED_TRACE(years[1] + " to " + years[2]);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove(entry.path());
    text.clear();
    for (const auto& year : years) text += "0 " + year + " 1 1 0 5 0 5 0 5 0 5 0 0\n";
    writeFile(dir_.path() / kFile, text);
    ASSERT_EQ(importMessage(data_), "no error");
    EXPECT_EQ(exportMessage(data_, kMonthly), "Range check error");
    EXPECT_EQ(exportMessage(data_, kYearly), "Range check error");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);  // the observation file alone
  }
}

TEST_F(HostileTest, EveryValue9999GivesTablesOfMarkers) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    for (int c = 0; c < 14; ++c) text += c ? " 9999" : "9999";
    text += "\r\n";
  }
  writeFile(dir_.path() / kFile, text);
  const ImportResult result = importObservations(data_, 2, dir_.folder());
  EXPECT_EQ(data_.recordCount, 400);
  EXPECT_EQ(result.firstYear, "9999");
  EXPECT_EQ(result.lastYear, "9999");

  const std::string marker = padded("9999.0");
  ASSERT_EQ(exportMessage(data_, kYearly), "no error");
  EXPECT_EQ(rows("F20891V4onsx.yar"), padded("9999") + marker + marker + marker + marker + "\r\n");

  ASSERT_EQ(exportMessage(data_, kMonthly), "no error");
  for (const char* name :
       {"F20891V4_o.mon", "F20891V4_n.mon", "F20891V4_s.mon", "F20891V4_x.mon"}) {
    std::string row = padded("9999");
    for (int m = 0; m < 12; ++m) row += marker;
    EXPECT_EQ(rows(name), row + "\r\n") << name;
  }

  // Month 9999 and day 9999 match no day of the year 9999, which is no leap year.
  ASSERT_EQ(exportMessage(data_, kDaily, "9999"), "no error");
  EXPECT_EQ(file("F20891V4_9999onsx.day"), markerTable(9999));
}

TEST_F(HostileTest, ExportAfterAFailedImportWritesTheTablesOfTheLastGoodOne) {
  std::string good;
  for (int i = 0; i < 800; ++i) good += line(i, 1990 + i / 365);
  writeFile(dir_.path() / kFile, good);
  // Station 3's file fails in its value pass, after it has read good records.
  writeFile(dir_.path() / "F21946V4.m02", line(0, 2000) + line(1, 2001) + "5 2002 1 1 x\n");

  // Before any good import, an export refuses and writes nothing.
  ObservationData fresh;
  EXPECT_EQ(importMessage(fresh, 3), "Invalid numeric input");
  for (int type : {kDaily, kMonthly, kYearly})
    EXPECT_EQ(exportMessage(fresh, type), "No observation file imported") << type;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);

  ASSERT_EQ(importMessage(data_), "no error");
  const char* names[] = {"F20891V4_1990onsx.day", "F20891V4_o.mon", "F20891V4_n.mon",
                         "F20891V4_s.mon",        "F20891V4_x.mon", "F20891V4onsx.yar"};
  auto exportAll = [&] {
    for (int type : {kDaily, kMonthly, kYearly}) ASSERT_EQ(exportMessage(data_, type), "no error");
  };
  exportAll();
  std::vector<std::string> before;
  for (const char* name : names) {
    before.push_back(file(name));
    std::filesystem::remove(dir_.path() / name);
  }

  EXPECT_EQ(importMessage(data_, 3), "Invalid numeric input");
  exportAll();
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(file(names[i]), before[i]) << names[i];
  EXPECT_FALSE(exists("F21946V4_1990onsx.day"));
  EXPECT_FALSE(exists("F21946V4onsx.yar"));
}

}  // namespace
}  // namespace meteotab
