// SPDX-License-Identifier: GPL-3.0-or-later
// The quality control's boxes and outliers and the normals of a real station
// (tests/data/1018935.m02) against numbers computed once by the reference
// functions in R (fivenum, boxplot.stats, mean, sum); each fixture's first
// line says how it was made.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/normals.h"
#include "analysis/qc.h"
#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

// The rows of a fixture, fields split at commas, without its note and header.
std::vector<std::vector<std::string>> fixture(const std::string& name) {
  return testing::readCsvFixture(name).rows;
}

double number(const std::string& text) { return text == "NA" ? kNa : std::stod(text); }

int variableOf(const std::string& name) {
  for (int v = 0; v < kVariableCount; ++v) {
    if (kVariableName[static_cast<std::size_t>(v)] == name) return v;
  }
  return name == "dtr" ? kDtr : -2;
}

class ReferenceStationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ObservationData data;
    data.fileCode = "1018935";  // station 0 keeps the file code in force
    importObservations(data, 0, METEOTAB_TEST_DATA);
    series_ = new DailySeries(buildDailySeries(data));
  }
  static void TearDownTestSuite() { delete series_; }
  static DailySeries* series_;
};

DailySeries* ReferenceStationTest::series_ = nullptr;

TEST_F(ReferenceStationTest, OutlierBoxesAndOutliersAsR) {
  const QcReport report = runQualityControl(*series_, QcThresholds{});
  const auto boxes = fixture("1018935_qc_boxes.csv");
  ASSERT_EQ(boxes.size(), 48u);
  for (const auto& row : boxes) {
    const OutlierBox& box = report.boxes[static_cast<std::size_t>(variableOf(row[0]))]
                                        [static_cast<std::size_t>(std::stoi(row[1]) - 1)];
    const std::string where = row[0] + " " + row[1];
    EXPECT_EQ(box.count, std::stoi(row[2])) << where;
    // Hinges are means of two order statistics: exact.
    EXPECT_EQ(box.lowerHinge, number(row[3])) << where;
    EXPECT_EQ(box.upperHinge, number(row[4])) << where;
    EXPECT_NEAR(box.low, number(row[5]), 1e-12) << where;
    EXPECT_NEAR(box.high, number(row[6]), 1e-12) << where;
  }
  std::set<std::tuple<int, int, int, int, double>> expected;
  for (const auto& row : fixture("1018935_qc_outliers.csv")) {
    expected.emplace(std::stoi(row[0]), std::stoi(row[1]), std::stoi(row[2]), variableOf(row[3]), number(row[4]));
  }
  std::set<std::tuple<int, int, int, int, double>> found;
  for (const QcFinding& f : report.findings) {
    if (f.check != QcCheck::Outlier) continue;
    found.emplace(static_cast<int>(f.year), static_cast<int>(f.month), static_cast<int>(f.day), f.variable,
                  f.value);
  }
  EXPECT_EQ(expected.size(), 99u);
  EXPECT_EQ(found, expected);
}

TEST_F(ReferenceStationTest, NormalsAsR) {
  const Completeness completeness(*series_);
  const MonthlyValues values(*series_, completeness);
  const PeriodNormals periods[] = {computeNormals(values, {1961, 1990}), computeNormals(values, {1991, 2020})};
  const auto rows = fixture("1018935_normals.csv");
  ASSERT_EQ(rows.size(), 4u * 2 * 13);
  int numbers = 0;
  for (const auto& row : rows) {
    const PeriodNormals& p = periods[row[1] == "1961" ? 0 : 1];
    const auto v = static_cast<std::size_t>(variableOf(row[0]));
    const auto m = static_cast<std::size_t>(std::stoi(row[3]) - 1);
    const std::string where = row[0] + " " + row[1] + " " + row[3];
    EXPECT_EQ(p.validYears[v][m], std::stoi(row[5])) << where;
    const double want = number(row[4]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(p.normal[v][m])) << where;
    } else {
      EXPECT_NEAR(p.normal[v][m], want, 1e-12 * std::max(1.0, std::abs(want))) << where;
      ++numbers;
    }
  }
  EXPECT_GT(numbers, 40);  // the first period has its normals
}

}  // namespace
}  // namespace meteotab::analysis
