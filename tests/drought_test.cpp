// SPDX-License-Identifier: GPL-3.0-or-later
// The drought indices: potential evapotranspiration, SPI and SPEI, on small
// series whose answer follows from the definitions, and against the values of
// the reference R package (tests/data/*drought*.csv, first line: how made).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/csv.h"
#include "analysis/drought.h"
#include "analysis/report.h"
#include "analysis/station.h"
#include "bench/generator.h"
#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

using testing::CsvFixture;
using testing::fixtureNumber;
using testing::readCsvFixture;

constexpr double kInf = std::numeric_limits<double>::infinity();

const std::string& cell(const CsvFixture& f, const std::vector<std::string>& row, std::string_view column) {
  return row.at(static_cast<std::size_t>(f.column(column)));
}

// Twelve copies of each of `perMonth` values in turn: year y has value y in
// every month, so each calendar month's sample is `perMonth` itself.
std::vector<double> yearly(const std::vector<double>& perYear) {
  std::vector<double> out;
  for (double v : perYear) out.insert(out.end(), 12, v);
  return out;
}

// The records of an observation file's text, as an import leaves them.
ObservationData observationsFromText(const std::string& text) {
  ObservationData data;
  data.records.resize(kRecordCapacity, Record{});
  std::istringstream in(text);
  int count = 0, column = 0;
  double value = 0;
  while (count < kRecordCapacity && in >> value) {
    data.records[static_cast<std::size_t>(count)][static_cast<std::size_t>(column)] = value;
    if (++column == kRecordColumns) {
      column = 0;
      ++count;
    }
  }
  data.recordCount = count;
  return data;
}

TEST(PotentialEvaporationTest, HargreavesLimits) {
  struct Case {
    const char* what;
    double tn, tx, pr, latitude;
    int month;
    double want;  // NaN: kNa; -1: some positive value
  };
  const Case cases[] = {
      {"polar night: no radiation", -30, -20, 5, 80, 12, 0},
      {"rain beyond the temperature range", 10, 20, 1000, 45, 7, 0},
      {"colder than -17 degrees", -35, -25, 1, 45, 1, 0},
      {"tx below tn counts as no range", 12, 10, 0, 45, 7, 0},
      {"missing precipitation", 10, 20, kNa, 45, 7, kNa},
      {"missing tn", kNa, 20, 10, 45, 7, kNa},
      {"an ordinary summer month", 12, 25, 60, 45, 7, -1},
      {"polar day takes the widest sunset angle", 2, 8, 30, 78, 6, -1},
  };
  for (const Case& c : cases) {
    std::vector<double> tn(12, 0), tx(12, 1), pr(12, 0);
    const auto m = static_cast<std::size_t>(c.month - 1);
    tn[m] = c.tn;
    tx[m] = c.tx;
    pr[m] = c.pr;
    const double pet = hargreavesPet(tn, tx, pr, c.latitude)[m];
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(pet)) << c.what;
    } else if (c.want < 0) {
      EXPECT_GT(pet, 0) << c.what;
      EXPECT_TRUE(std::isfinite(pet)) << c.what;
    } else {
      EXPECT_EQ(pet, c.want) << c.what;
    }
  }
}

TEST(PotentialEvaporationTest, ThornthwaiteAtTheEquatorHasTwelveHourDays) {
  // Every month at 26.5 degrees: the heat index is 12 (26.5 / 5)^1.514 and
  // each month's value is 16 (10 T / I)^a scaled by days / 30 only.
  std::vector<double> t(24, 26.5);
  t[13] = kNa;
  t[14] = -3;  // below zero: no evaporation, and no change to the climatology of March
  const std::vector<double> pet = thornthwaitePet(t, 0);
  const double heat = 12 * std::pow(26.5 / 5, 1.514);
  const double a = 0.000000675 * heat * heat * heat - 0.0000771 * heat * heat + 0.01792 * heat + 0.49239;
  const double perThirtyDays = 16 * std::pow(10 * 26.5 / heat, a);
  // March's mean is (26.5 + 0) / 2 once negative means count as zero; the
  // heat index then changes, so compare months as ratios of each other.
  EXPECT_NEAR(pet[3] / pet[5], 1.0, 1e-12);      // April and June: 30 days each
  EXPECT_NEAR(pet[0] / pet[3], 31.0 / 30, 1e-12);  // January against April
  EXPECT_NEAR(pet[1] / pet[3], 28.0 / 30, 1e-12);  // February as 28 days
  EXPECT_TRUE(std::isnan(pet[13]));
  EXPECT_EQ(pet[14], 0);
  // The whole-year case without the cold month gives the closed form.
  const std::vector<double> flat = thornthwaitePet(std::vector<double>(12, 26.5), 0);
  EXPECT_NEAR(flat[3], perThirtyDays, 1e-9 * perThirtyDays);
}

TEST(StandardisedIndexTest, SymmetricSampleMapsItsMedianToZero) {
  // 1..9 has no skew: the log-logistic is the logistic about the mean 5.
  const auto monthly = yearly({3, 1, 4, 9, 5, 2, 6, 8, 7});
  const auto spei = standardisedIndex(monthly, 1, IndexDistribution::LogLogistic, 0, monthly.size());
  EXPECT_NEAR(spei[4 * 12], 0, 1e-12);  // the year of 5
  EXPECT_NEAR(spei[0] + spei[8 * 12], 0, 1e-12);  // 3 and 7 mirror each other
  EXPECT_LT(spei[12], spei[5 * 12]);  // 1 below 2
}

TEST(StandardisedIndexTest, ZeroPrecipitationTakesTheProbabilityOfZero) {
  // Half of the base years dry: a dry month sits at the median, SPI 0.
  const auto monthly = yearly({0, 4, 0, 9, 0, 7, 0, 12, 0, 5, 0, 20});
  const auto spi = standardisedIndex(monthly, 1, IndexDistribution::Gamma, 0, monthly.size());
  EXPECT_EQ(spi[0], 0);
  EXPECT_GT(spi[12 * 3], 0);
  // Without a dry year in the fit, no precipitation is beyond the fitted range.
  const auto wet = yearly({0, 4, 3, 9, 6, 7, 8, 12, 11, 5, 10, 20});
  const auto fromWet = standardisedIndex(wet, 1, IndexDistribution::Gamma, 12, wet.size());
  EXPECT_EQ(fromWet[0], -kInf);
}

TEST(StandardisedIndexTest, MonthsWithoutAFitAreNa) {
  struct Case {
    const char* what;
    std::vector<double> years;
    IndexDistribution distribution;
  };
  const Case cases[] = {
      {"four values", {1, 2, 3, 4}, IndexDistribution::LogLogistic},
      {"no spread", {2, 2, 2, 2, 2, 2}, IndexDistribution::LogLogistic},
      {"four non-zero values", {0, 0, 1, 2, 3, 4}, IndexDistribution::Gamma},
      {"equal non-zero values", {0, 3, 3, 3, 3, 3, 3}, IndexDistribution::Gamma},
  };
  for (const Case& c : cases) {
    const auto monthly = yearly(c.years);
    for (double v : standardisedIndex(monthly, 1, c.distribution, 0, monthly.size()))
      EXPECT_TRUE(std::isnan(v)) << c.what;
  }
  const auto five = yearly({1, 2, 3, 4, 5});
  EXPECT_FALSE(std::isnan(standardisedIndex(five, 1, IndexDistribution::LogLogistic, 0, 60)[0]));
}

TEST(StandardisedIndexTest, WindowsAndTheBasePeriod) {
  std::vector<double> monthly;
  for (int i = 0; i < 12 * 20; ++i) monthly.push_back(20 + 15 * std::sin(i * 0.7) + (i * 37 % 11));
  monthly[100] = kNa;
  const std::size_t fitFirst = 5 * 12, fitEnd = 15 * 12;
  const auto base = standardisedIndex(monthly, 3, IndexDistribution::Gamma, fitFirst, fitEnd);
  // The first two months have no window, nor the three windows holding month 100.
  EXPECT_TRUE(std::isnan(base[0]) && std::isnan(base[1]));
  EXPECT_FALSE(std::isnan(base[2]));
  for (std::size_t t = 100; t < 103; ++t) EXPECT_TRUE(std::isnan(base[t])) << t;
  EXPECT_FALSE(std::isnan(base[103]));
  // A month outside the base period changes its own windows only.
  auto changed = monthly;
  changed[200] *= 3;
  const auto after = standardisedIndex(changed, 3, IndexDistribution::Gamma, fitFirst, fitEnd);
  for (std::size_t t = 0; t < monthly.size(); ++t) {
    if (t >= 200 && t < 203) {
      EXPECT_GT(after[t], base[t]) << t;
    } else if (!std::isnan(base[t])) {
      EXPECT_EQ(after[t], base[t]) << t;
    }
  }
  // Windows reaching back before the base period are not fitted: changing the
  // month before it leaves every value but its own windows' unchanged.
  auto before = monthly;
  before[fitFirst - 1] += 40;
  const auto shifted = standardisedIndex(before, 3, IndexDistribution::Gamma, fitFirst, fitEnd);
  for (std::size_t t = 0; t < monthly.size(); ++t) {
    if (t >= fitFirst - 1 && t < fitFirst + 2) continue;
    if (!std::isnan(base[t])) {
      EXPECT_EQ(shifted[t], base[t]) << t;
    }
  }
}

TEST(DroughtReportTest, NeedsALatitudeAndIsNaOutsideTheBasePeriod) {
  DroughtInputs in;
  in.firstYear = 2000;
  in.pr.assign(24, 10);
  in.tn.assign(24, 0);
  in.tx.assign(24, 10);
  for (double latitude : {kNa, 91.0, -90.5}) {
    DroughtOptions options;
    options.latitude = latitude;
    EXPECT_THROW(computeDrought(in, {1961, 1990}, options), ReportError) << latitude;
  }
  EXPECT_THROW(computeDrought(DroughtInputs{}, {1961, 1990}, DroughtOptions{.latitude = 50}), ReportError);
  EXPECT_TRUE(computeDrought(in, {1990, 2000}, DroughtOptions{.latitude = 50}).note.empty());
  // A base period outside the series is a fact of the data: NA, with its reason.
  const DroughtReport outside = computeDrought(in, {1961, 1990}, DroughtOptions{.latitude = 50});
  EXPECT_EQ(outside.note, "the base period 1961-1990 lies outside the series (2000-2001)");
  ASSERT_EQ(outside.spi.size(), 3u);
  ASSERT_EQ(outside.spei.size(), 3u);
  for (const auto& values : {outside.spi[2], outside.spei[0]}) {
    ASSERT_EQ(values.size(), 24u);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }));
  }
  EXPECT_FALSE(std::isnan(outside.pet[6]));
}

TEST(DroughtReportTest, CsvRowsByMonthThenScale) {
  DroughtInputs in;
  in.firstYear = 1990;
  in.pr = yearly({1, 2, 3, 4, 5, 6, 7});
  in.tn.assign(in.pr.size(), 5);
  in.tx.assign(in.pr.size(), 15);
  in.pr[5] = kNa;
  const DroughtReport report = computeDrought(in, {1990, 1999}, {.userScale = 2, .latitude = 50});
  const CsvFixture csv = testing::parseCsv(droughtCsv(report));
  ASSERT_EQ(csv.header, (std::vector<std::string>{"year", "month", "scale", "pet", "spi", "spei"}));
  ASSERT_EQ(csv.rows.size(), 7u * 12 * 4);
  EXPECT_EQ(csv.rows[0], (std::vector<std::string>{"1990", "1", "3", csv.rows[0][3], "NA", "NA"}));
  EXPECT_EQ(csv.rows[3][2], "2");
  EXPECT_EQ(csv.rows[4][1], "2");
  EXPECT_EQ(csv.rows[5 * 4][3], "NA");  // June 1990: no precipitation, no Hargreaves value
  EXPECT_EQ(csv.rows[6 * 4 + 3][3], numberText(report.pet[6]));
  EXPECT_EQ(csv.rows.back()[4], numberText(report.spi[3].back()));
}

// The reference's values against ours: PET to 1e-9 relative, the indices to
// 1e-6. Where the reference has a value and we have none, the window must
// hold a month without a value (the reference sums what is there); the
// reverse must not happen.
// The largest differences seen, printed for the record.
double largestIndexDifference = 0;
double largestPetRatio = 0;

void expectIndexAsReference(double ours, double theirs, bool windowComplete, const std::string& where) {
  if (std::isfinite(ours) && std::isfinite(theirs))
    largestIndexDifference = std::max(largestIndexDifference, std::abs(ours - theirs));
  if (std::isnan(ours)) {
    EXPECT_TRUE(std::isnan(theirs) || !windowComplete) << where << " reference " << theirs;
  } else if (std::isinf(ours) || std::isinf(theirs)) {
    EXPECT_EQ(ours, theirs) << where;
  } else {
    EXPECT_NEAR(ours, theirs, 1e-6) << where;
  }
}

void expectPetAsReference(double ours, double theirs, const std::string& where) {
  if (std::isnan(theirs)) {
    EXPECT_TRUE(std::isnan(ours)) << where;
  } else {
    if (theirs != 0) largestPetRatio = std::max(largestPetRatio, std::abs(ours / theirs - 1));
    EXPECT_NEAR(ours, theirs, 1e-9 * std::max(1.0, std::abs(theirs))) << where;
  }
}

bool windowComplete(const std::vector<double>& a, const std::vector<double>& b, std::size_t t, int scale) {
  if (t + 1 < static_cast<std::size_t>(scale)) return false;
  for (std::size_t k = 0; k < static_cast<std::size_t>(scale); ++k)
    if (std::isnan(a[t - k]) || std::isnan(b[t - k])) return false;
  return true;
}

// The package's own example series: monthly inputs given, fitted over the
// whole series and over a base period.
TEST(DroughtReferenceTest, PackageExampleSeries) {
  const CsvFixture f = readCsvFixture("wichita_drought.csv");
  ASSERT_FALSE(f.rows.empty());
  std::vector<double> pr, tn, tx, tmed;
  for (const auto& row : f.rows) {
    if (cell(f, row, "scale") != "1") continue;
    pr.push_back(fixtureNumber(cell(f, row, "prcp")));
    tn.push_back(fixtureNumber(cell(f, row, "tmin")));
    tx.push_back(fixtureNumber(cell(f, row, "tmax")));
    tmed.push_back(fixtureNumber(cell(f, row, "tmed")));
  }
  const double latitude = 37.6475;
  const std::vector<double> thornthwaite = thornthwaitePet(tmed, latitude);
  const std::vector<double> hargreaves = hargreavesPet(tn, tx, pr, latitude);
  std::vector<double> balanceT(pr.size()), balanceH(pr.size());
  for (std::size_t i = 0; i < pr.size(); ++i) {
    balanceT[i] = pr[i] - thornthwaite[i];
    balanceH[i] = pr[i] - hargreaves[i];
  }
  const std::size_t baseFirst = (1985 - 1980) * 12, baseEnd = (2005 - 1980) * 12;
  struct Index {
    const char* column;
    const std::vector<double>& input;
    IndexDistribution distribution;
    std::size_t fitFirst, fitEnd;
    std::map<int, std::vector<double>> byScale;
  };
  Index indices[] = {
      {"spi", pr, IndexDistribution::Gamma, 0, pr.size(), {}},
      {"spei_har", balanceH, IndexDistribution::LogLogistic, 0, pr.size(), {}},
      {"spei_tho", balanceT, IndexDistribution::LogLogistic, 0, pr.size(), {}},
      {"spi_base", pr, IndexDistribution::Gamma, baseFirst, baseEnd, {}},
      {"spei_har_base", balanceH, IndexDistribution::LogLogistic, baseFirst, baseEnd, {}},
  };
  int compared = 0;
  for (const auto& row : f.rows) {
    const auto t = static_cast<std::size_t>((std::stoi(row[0]) - 1980) * 12 + std::stoi(row[1]) - 1);
    const int scale = std::stoi(cell(f, row, "scale"));
    const std::string where = row[0] + "-" + row[1] + " scale " + row[2];
    expectPetAsReference(thornthwaite[t], fixtureNumber(cell(f, row, "pet_tho")), where + " thornthwaite");
    expectPetAsReference(hargreaves[t], fixtureNumber(cell(f, row, "pet_har")), where + " hargreaves");
    for (Index& index : indices) {
      auto [it, added] = index.byScale.try_emplace(scale);
      if (added) it->second = standardisedIndex(index.input, scale, index.distribution, index.fitFirst, index.fitEnd);
      expectIndexAsReference(it->second[t], fixtureNumber(cell(f, row, index.column)), true,
                             where + " " + index.column);
      compared += std::isfinite(it->second[t]);
    }
  }
  EXPECT_GT(compared, 5000);
}

// Whole stations, from the daily file through the monthly inputs, as the
// report computes them.
struct StationCase {
  const char* fixture;
  double latitude;
  YearPeriod base;
  int userScale;
};

void expectStationAsReference(const ObservationData& data, const StationCase& c) {
  const DailySeries series = buildDailySeries(data);
  const Completeness completeness(series);
  const DroughtInputs inputs = droughtInputs(series, completeness);
  DroughtOptions options{.userScale = c.userScale, .latitude = c.latitude};
  options.pet = PetMethod::Hargreaves;
  const DroughtReport hargreaves = computeDrought(inputs, c.base, options);
  options.pet = PetMethod::Thornthwaite;
  const DroughtReport thornthwaite = computeDrought(inputs, c.base, options);
  // NaN where tn or tx is missing, the months a PET needs besides pr.
  std::vector<double> temperatures(inputs.pr.size());
  for (std::size_t i = 0; i < temperatures.size(); ++i) temperatures[i] = inputs.tn[i] + inputs.tx[i];

  const CsvFixture f = readCsvFixture(c.fixture);
  ASSERT_EQ(f.rows.size(), inputs.pr.size() * hargreaves.scales.size()) << c.fixture;
  int compared = 0, referenceOnly = 0, speiReferenceOnly = 0;
  for (std::size_t r = 0; r < f.rows.size(); ++r) {
    const auto& row = f.rows[r];
    const std::size_t t = r / hargreaves.scales.size(), s = r % hargreaves.scales.size();
    const int scale = hargreaves.scales[s];
    ASSERT_EQ(std::stoi(row[2]), scale);
    ASSERT_EQ(std::stoi(row[0]), inputs.firstYear + static_cast<int>(t / 12));
    const std::string where = std::string(c.fixture) + " " + row[0] + "-" + row[1] + " scale " + row[2];
    expectPetAsReference(hargreaves.pet[t], fixtureNumber(cell(f, row, "pet_har")), where + " hargreaves");
    expectPetAsReference(thornthwaite.pet[t], fixtureNumber(cell(f, row, "pet_tho")), where + " thornthwaite");
    const bool prComplete = windowComplete(inputs.pr, inputs.pr, t, scale);
    const bool allComplete = windowComplete(inputs.pr, temperatures, t, scale);
    const double spi = fixtureNumber(cell(f, row, "spi"));
    expectIndexAsReference(hargreaves.spi[s][t], spi, prComplete, where + " spi");
    const double spei = fixtureNumber(cell(f, row, "spei_har"));
    expectIndexAsReference(hargreaves.spei[s][t], spei, allComplete, where + " spei hargreaves");
    speiReferenceOnly += std::isnan(hargreaves.spei[s][t]) && !std::isnan(spei);
    expectIndexAsReference(thornthwaite.spei[s][t], fixtureNumber(cell(f, row, "spei_tho")), allComplete,
                           where + " spei thornthwaite");
    compared += std::isfinite(hargreaves.spi[s][t]);
    referenceOnly += std::isnan(hargreaves.spi[s][t]) && !std::isnan(spi);
  }
  EXPECT_GT(compared, static_cast<int>(f.rows.size() / 2)) << c.fixture;
  // Printed for the notes on where the reference gives a value and we do not.
  std::cout << c.fixture << ": SPI values compared " << compared << ", the reference's alone " << referenceOnly
            << " (SPEI " << speiReferenceOnly << "); largest index difference so far " << largestIndexDifference << ", PET ratio - 1 "
            << largestPetRatio << "\n";
}


TEST(DroughtReportTest, ComputedOnceByTheStationsAnalysis) {
  const ObservationData data = observationsFromText(bench::generateObservations(8000, 2));
  ReportOptions options;
  options.base = {1901, 1920};
  StationAnalysis unknown(data, options);
  for (int i = 0; i < 2; ++i) EXPECT_THROW(unknown.drought(), ReportError);
  EXPECT_EQ(unknown.computeCounts().drought, 1);

  options.drought.latitude = 42;
  StationAnalysis station(data, options);
  const DroughtReport& first = station.drought();
  EXPECT_EQ(&station.drought(), &first);
  EXPECT_EQ(station.computeCounts().drought, 1);
  const DailySeries series = buildDailySeries(data);
  const DroughtReport direct =
      computeDrought(droughtInputs(series, Completeness(series)), options.base, options.drought);
  EXPECT_EQ(droughtCsv(first), droughtCsv(direct));
  const ReportKind* kind = findReport("drought");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(runReports(station, std::span(&kind, 1)).results[0].csv.at(0), droughtCsv(direct));
}

TEST(DroughtReferenceTest, RealStation) {
  expectStationAsReference(testing::readObservationFixture("1018935.m02"),
                           {"1018935_drought.csv", 48.43, {1965, 1975}, 24});
}

TEST(DroughtReferenceTest, GeneratedStations) {
  struct Generated {
    int records;
    std::uint64_t seed;
    StationCase station;
  };
  const Generated cases[] = {
      {40000, 11, {"generated11_drought.csv", 73.5, {1977, 1995}, 1}},
      {40000, 5, {"generated5_drought.csv", 55.75, {1961, 1990}, 9}},
  };
  for (const Generated& g : cases)
    expectStationAsReference(observationsFromText(bench::generateObservations(g.records, g.seed)), g.station);
}

}  // namespace
}  // namespace meteotab::analysis
