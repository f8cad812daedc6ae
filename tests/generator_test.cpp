// SPDX-License-Identifier: GPL-3.0-or-later
// The synthetic station files of the benchmarks: the same bytes for the same
// seed, the observation layout, and the weather the benchmarks rely on.
#include "bench/generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "observations/import.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using bench::generateObservations;
using testing::TempDir;
using testing::writeFile;

constexpr int kFull = 50000;

// The records of a generated file as the import reads them.
std::vector<Record> imported(const std::string& text, int expectedCount) {
  TempDir dir;
  writeFile(dir.path() / "F20674V4.m02", text);
  ObservationData data;
  importObservations(data, 1, dir.folder());
  EXPECT_EQ(data.recordCount, expectedCount);
  return std::vector<Record>(data.records.begin(), data.records.begin() + data.recordCount);
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return hash;
}

TEST(GeneratorTest, GivesTheSameBytesForTheSameSeed) {
  const std::string file = generateObservations(kFull, 7);
  EXPECT_EQ(file, generateObservations(kFull, 7));
  EXPECT_NE(file, generateObservations(kFull, 8));
  // A shorter file is the start of a longer one of the same seed.
  EXPECT_EQ(generateObservations(1000, 7), file.substr(0, 1000 * 74));
  EXPECT_EQ(generateObservations(0, 7), "");
  // The published measurements were made on exactly these bytes; integer
  // arithmetic keeps them the same on every machine.
  EXPECT_EQ(file.substr(0, 74),
            " 20674  1900   1   1   0   -184   0   -133   0    -93   0     17   2   0\r\n");
  EXPECT_EQ(file.size(), 3700000u);
  EXPECT_EQ(fnv1a(file), 0x27078818A95E4409u) << std::hex << fnv1a(file);
}

TEST(GeneratorTest, WritesOneRecordADayInTheObservationLayout) {
  const std::string file = generateObservations(kFull, 3, 20891);
  // Every line: 14 numbers, 74 bytes with its CR LF.
  std::istringstream lines(file);
  std::string line;
  int lineCount = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), 73u) << lineCount;
    ASSERT_EQ(line.back(), '\r') << lineCount;
    std::istringstream fields(line);
    int field, fieldCount = 0;
    while (fields >> field) ++fieldCount;
    ASSERT_EQ(fieldCount, 14) << lineCount;
    ++lineCount;
  }
  EXPECT_EQ(lineCount, kFull);

  using namespace std::chrono;
  sys_days day = year{1900} / January / 1;
  for (const Record& r : imported(file, kFull)) {
    const year_month_day date(day);
    ASSERT_EQ(r[0], 20891);
    ASSERT_EQ(r[kYearColumn], static_cast<int>(date.year()));
    ASSERT_EQ(r[kMonthColumn], static_cast<unsigned>(date.month()));
    ASSERT_EQ(r[kDayColumn], static_cast<unsigned>(date.day()));
    // Each value's flag is 9 exactly when the value is missing; the
    // temperature flag when any temperature is.
    const double tmin = r[kMinTemperatureColumn], tmean = r[kMeanTemperatureColumn],
                 tmax = r[kMaxTemperatureColumn], precip = r[kPrecipitationColumn];
    ASSERT_EQ(r[6], tmin == 9999 ? 9 : 0);
    ASSERT_EQ(r[8], tmean == 9999 ? 9 : 0);
    ASSERT_EQ(r[10], tmax == 9999 ? 9 : 0);
    ASSERT_EQ(r[4], tmin == 9999 || tmean == 9999 || tmax == 9999 ? 9 : 0);
    ASSERT_EQ(r[13], precip == 9999 ? 9 : 0);
    if (tmin != 9999 && tmean != 9999 && tmax != 9999) {
      ASSERT_LT(tmin, tmean);
      ASSERT_LT(tmean, tmax);
    }
    ASSERT_GE(precip, 0);
    ++day;
  }
  EXPECT_EQ(year_month_day(day - days{1}), year{2036} / November / 22);
}

TEST(GeneratorTest, HasSeasonsDryDaysAndMissingValues) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const std::vector<Record> records = imported(generateObservations(kFull, seed), kFull);
    int dry = 0, wet = 0, isolated = 0, runs = 0, runLength = 0;
    double january = 0, july = 0;
    int januaryDays = 0, julyDays = 0;
    for (const Record& r : records) {
      const bool allMissing = r[5] == 9999 && r[7] == 9999 && r[9] == 9999 && r[11] == 9999;
      if (allMissing) {
        ++runLength;
        continue;
      }
      if (runLength > 0) {
        EXPECT_GE(runLength, 2);
        EXPECT_LE(runLength, 40);
        ++runs;
        runLength = 0;
      }
      for (std::size_t column : {5u, 7u, 9u, 11u}) isolated += r[column] == 9999;
      if (r[11] != 9999) (r[11] == 0 ? dry : wet)++;
      if (r[7] != 9999 && r[kMonthColumn] == 1) january += r[7], ++januaryDays;
      if (r[7] != 9999 && r[kMonthColumn] == 7) july += r[7], ++julyDays;
    }
    EXPECT_NEAR(static_cast<double>(dry) / (dry + wet), 0.5, 0.05);
    EXPECT_NEAR(isolated / (4.0 * kFull), 0.01, 0.003);
    EXPECT_GE(runs, 3);
    EXPECT_LE(runs, 25);
    EXPECT_GT(july / julyDays - january / januaryDays, 100);  // tenths: 10 degrees
  }
}

}  // namespace
}  // namespace meteotab
