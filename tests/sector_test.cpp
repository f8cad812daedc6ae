// SPDX-License-Identifier: GPL-3.0-or-later
// The sector indices and heatwaves against the values of the sector-index
// reference tool on the same observation files (tests/data/README.md says how
// they were made), and the few places where this code gives a sounder value.
#include "analysis/sector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "platform/error.h"
#include "tests/fixture.h"

namespace meteotab::analysis {
namespace {

using testing::CsvFixture;
using testing::fixtureNumber;
using testing::readCsvFixture;
using testing::readObservationFixture;

// Equal within 1e-9 relative, or both NA.
::testing::AssertionResult sameValue(double expected, double actual) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (!std::isnan(expected) && !std::isnan(actual) &&
      std::fabs(expected - actual) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(expected), std::fabs(actual)))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

constexpr YearPeriod kBase{1961, 1990};

struct Station {
  const char* file;
  const char* prefix;  // of the expected _sector_annual.csv, _sector_monthly.csv, _heatwaves.csv
  const char* edges;
  int firstInBase;     // the series' first year in the base (see ReplicateDivisor)
};

const Station kStations[] = {
    {"1018935.m02", "1018935", "a real station: gaps, partial first and last years", 1961},
    {"sector_edges.m02", "sector_edges",
     "a heatwave over the end of summer; a hot run broken by a missing day; a summer with no hot day; "
     "missing days inside EHF's 30 days; counts at exactly 2, -2, -20, 5, 10, 30 and 35; "
     "dual events 3 and 10 days apart; a cold wave",
     1961},
    {"sector_inside.m02", "sector_inside", "the same series starting on 15 March 1975, inside the base", 1975},
};

void PrintTo(const Station& s, std::ostream* os) { *os << s.file; }

struct Computed {
  DailySeries series;
  Completeness completeness;
  explicit Computed(const char* file)
      : series(buildDailySeries(readObservationFixture(file))), completeness(series) {}
};

double expectedAt(const CsvFixture& f, std::size_t row, std::string_view column) {
  return fixtureNumber(f.rows[row][static_cast<std::size_t>(f.column(column))]);
}

// The reference divides an in-base day's count of replicates by the series'
// years in the base less one; this code by the base's replicates (29), as the
// core percentile indices do. The two differ by a constant factor in the base.
double replicateScale(const Station& s, int year) {
  if (year < kBase.first || year > kBase.last || s.firstInBase <= kBase.first) return 1.0;
  return static_cast<double>(kBase.last - s.firstInBase) / (kBase.last - kBase.first);
}

class SectorTest : public ::testing::TestWithParam<Station> {};

TEST_P(SectorTest, AnnualAndMonthlyEqualTheReference) {
  const Station& s = GetParam();
  const Computed c(s.file);
  const SectorIndices indices = computeSectorIndices(c.series, c.completeness, {}, kBase);
  const CsvFixture annual = readCsvFixture(std::string(s.prefix) + "_sector_annual.csv");
  ASSERT_EQ(annual.rows.size(), static_cast<std::size_t>(indices.years()));
  for (int i = 0; i < kSectorAnnualCount; ++i) {
    std::string name(kSectorAnnualName[static_cast<std::size_t>(i)]);
    // The reference counts events of more than d days for its d; ours are
    // those of at least d days, its value for d - 1.
    if (i == kTxdtnd || i == kTxbdtnbd) name += "4";
    for (std::size_t r = 0; r < annual.rows.size(); ++r) {
      const int year = indices.firstYear + static_cast<int>(r);
      ASSERT_EQ(std::stoi(annual.rows[r][0]), year);
      const double scale = i == kTxgt50p ? replicateScale(s, year) : 1.0;
      EXPECT_TRUE(sameValue(expectedAt(annual, r, name) * scale, indices.annual[static_cast<std::size_t>(i)][r]))
          << name << " " << year;
    }
  }
  const CsvFixture monthly = readCsvFixture(std::string(s.prefix) + "_sector_monthly.csv");
  ASSERT_EQ(monthly.rows.size(), static_cast<std::size_t>(indices.years() * 12));
  for (int i = 0; i < kSectorMonthlyCount; ++i) {
    const std::string_view name = kSectorMonthlyName[static_cast<std::size_t>(i)];
    for (std::size_t r = 0; r < monthly.rows.size(); ++r) {
      const int year = std::stoi(monthly.rows[r][0]);
      const double scale = name == "txgt50p" ? replicateScale(s, year) : 1.0;
      EXPECT_TRUE(sameValue(expectedAt(monthly, r, name) * scale, indices.monthly[static_cast<std::size_t>(i)][r]))
          << name << " " << year << "-" << monthly.rows[r][1];
    }
  }
}

// Each option against the reference's value with the same setting.
TEST_P(SectorTest, OptionsEqualTheReference) {
  const Station& s = GetParam();
  const Computed c(s.file);
  struct OptionCase {
    SectorOptions options;
    SectorAnnualIndex index;
    const char* column;
  };
  SectorOptions hdd, rx, spell, dual;
  hdd.hddBase = 15.5;
  rx.rxddayDays = 4;  // even: the later of the two middle days is the centre
  spell.spellDays = 3;
  dual.dualDays = 6;  // the reference's default 5 (events of more than 5 days)
  const OptionCase cases[] = {
      {hdd, kHddheatn, "hddheatn15"}, {rx, kRxdday, "rxdday4"},   {spell, kWsdid, "wsdid3"},
      {dual, kTxdtnd, "txdtnd"},      {dual, kTxbdtnbd, "txbdtnbd"},
  };
  const CsvFixture annual = readCsvFixture(std::string(s.prefix) + "_sector_annual.csv");
  for (const OptionCase& oc : cases) {
    const SectorIndices indices = computeSectorIndices(c.series, c.completeness, oc.options, kBase);
    for (std::size_t r = 0; r < annual.rows.size(); ++r) {
      EXPECT_TRUE(sameValue(expectedAt(annual, r, oc.column), indices.annual[static_cast<std::size_t>(oc.index)][r]))
          << oc.column << " " << annual.rows[r][0];
    }
  }
}

// With the reference's mean of the 30 days before, every aspect is the
// reference's; with the mean of the days that have a value, tx90 and tn90
// still are.
TEST_P(SectorTest, HeatwavesEqualTheReference) {
  const Station& s = GetParam();
  const Computed c(s.file);
  const Heatwaves stock = computeHeatwaves(c.series, c.completeness, kBase, kNa, PrecedingMean::ThirtyDays);
  const Heatwaves sound = computeHeatwaves(c.series, c.completeness, kBase);
  const CsvFixture expected = readCsvFixture(std::string(s.prefix) + "_heatwaves.csv");
  ASSERT_EQ(expected.rows.size(), static_cast<std::size_t>(stock.years() * kHeatwaveDefinitionCount));
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    const auto y = r / kHeatwaveDefinitionCount;
    const auto d = r % kHeatwaveDefinitionCount;
    ASSERT_EQ(expected.rows[r][1], kHeatwaveDefinitionName[d]);
    for (std::size_t a = 0; a < kHeatwaveAspectCount; ++a) {
      const double value = expectedAt(expected, r, kHeatwaveAspectName[a]);
      const std::string where = expected.rows[r][0] + " " + expected.rows[r][1] + " " +
                                std::string(kHeatwaveAspectName[a]);
      EXPECT_TRUE(sameValue(value, stock.values[d][a][y])) << where;
      if (d == kHwTx90 || d == kHwTn90) {
        EXPECT_TRUE(sameValue(value, sound.values[d][a][y])) << where;
      }
    }
  }
}

TEST_P(SectorTest, ThresholdsEqualTheReference) {
  const Station& s = GetParam();
  const Computed c(s.file);
  const CalendarThresholdTable table = computeCalendarThresholdTable(c.series, c.completeness, kBase);
  const CsvFixture expected = readCsvFixture(std::string(s.prefix) + "_calendar_thresholds.csv");
  ASSERT_EQ(expected.rows.size(), 365u);
  for (std::size_t d = 0; d < expected.rows.size(); ++d) {
    for (std::size_t k = 0; k < kThresholdColumnCount; ++k) {
      EXPECT_TRUE(sameValue(expectedAt(expected, d, kThresholdColumnName[k]), table.daily[k].at(d)))
          << kThresholdColumnName[k] << " day " << d + 1;
    }
    EXPECT_TRUE(sameValue(expectedAt(expected, d, "tavg95"), table.tavg95));
    EXPECT_TRUE(sameValue(expectedAt(expected, d, "tavg05"), table.tavg05));
    EXPECT_TRUE(sameValue(expectedAt(expected, d, "r95"), table.r95));
    EXPECT_TRUE(sameValue(expectedAt(expected, d, "r99"), table.r99));
  }
}

INSTANTIATE_TEST_SUITE_P(Stations, SectorTest, ::testing::ValuesIn(kStations),
                         [](const ::testing::TestParamInfo<Station>& info) {
                           std::string name = info.param.prefix;
                           std::erase(name, '_');
                           return name;
                         });

// A series from 1986, inside the base, whose tx of June to August is there in
// 1986 only: 1987-1989 have 3 and 1990 2 of any 5 days. A 5-day window of
// those months then holds 16 base values, enough for a threshold, but those
// of 1986's replicate bases (1986's 5 left out, at most 3 put in) too few.
// Such a 1986 day is unknown for txgt50p, which makes June to August 1986 and
// the year NA as in the reference; the core tx90p keeps counting it 0.
TEST(SectorGapsTest, InBaseDayWithoutReplicateThresholdsIsUnknown) {
  const Station s{"sector_gaps.m02", "sector_gaps", "gaps in the base", 1986};
  const Computed c(s.file);
  const SectorIndices sector = computeSectorIndices(c.series, c.completeness, {}, kBase);
  const ThresholdIndices core = computeThresholdIndices(c.series, c.completeness, kBase);
  const CsvFixture annual = readCsvFixture("sector_gaps_annual.csv");
  const CsvFixture monthly = readCsvFixture("sector_gaps_monthly.csv");
  ASSERT_EQ(annual.rows.size(), static_cast<std::size_t>(sector.years()));
  ASSERT_EQ(monthly.rows.size(), annual.rows.size() * 12);
  for (std::size_t r = 0; r < annual.rows.size(); ++r) {
    const double scale = replicateScale(s, std::stoi(annual.rows[r][0]));
    EXPECT_TRUE(sameValue(expectedAt(annual, r, "txgt50p") * scale, sector.annual[kTxgt50p][r])) << annual.rows[r][0];
    EXPECT_TRUE(sameValue(expectedAt(annual, r, "tx90p") * scale, core.tx90p[r])) << annual.rows[r][0];
  }
  for (std::size_t r = 0; r < monthly.rows.size(); ++r) {
    const double scale = replicateScale(s, std::stoi(monthly.rows[r][0]));
    const std::string when = monthly.rows[r][0] + "-" + monthly.rows[r][1];
    EXPECT_TRUE(sameValue(expectedAt(monthly, r, "txgt50p") * scale, sector.monthly[kTxgt50p][r])) << when;
    EXPECT_TRUE(sameValue(expectedAt(monthly, r, "tx90p") * scale, core.tx90pMonthly[r])) << when;
  }
  // The case is there: July 1986 is NA for one and 0 for the other.
  EXPECT_TRUE(std::isnan(expectedAt(monthly, 6, "txgt50p")));
  EXPECT_EQ(expectedAt(monthly, 6, "tx90p"), 0);
}

// South of the equator the tx90 and tn90 season runs from November to March
// of the next year, whose last year has no whole season; ehf and ecf are
// unchanged.
TEST(HeatwavesTest, SouthernSeasonEqualsTheReference) {
  const Computed c("sector_edges.m02");
  const Heatwaves south = computeHeatwaves(c.series, c.completeness, kBase, -33.9, PrecedingMean::ThirtyDays);
  const CsvFixture expected = readCsvFixture("sector_edges_heatwaves_south.csv");
  ASSERT_EQ(expected.rows.size(), static_cast<std::size_t>(south.years() * kHeatwaveDefinitionCount));
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    for (std::size_t a = 0; a < kHeatwaveAspectCount; ++a) {
      EXPECT_TRUE(sameValue(expectedAt(expected, r, kHeatwaveAspectName[a]),
                            south.values[r % kHeatwaveDefinitionCount][a][r / kHeatwaveDefinitionCount]))
          << expected.rows[r][0] << " " << expected.rows[r][1] << " " << kHeatwaveAspectName[a];
    }
  }
}

// tx = 15, tn = 5 (tm 10) every day of 1961-1963, but for three missing days
// from 10 June 1963 and three days of tx 35, tn 25 (tm 30) from 1 July. On
// 3 July the 3-day mean is 30 and the base's 95th percentile 10: EHI sig is
// 20. The 30 days before (1 to 30 June) have 27 values of 10, so EHI accl is
// 20 and EHF 400; the reference's sum over 30 makes their mean 9, accl 21 and
// EHF 420, as if the missing days had been 0 degrees.
TEST(HeatwavesTest, MissingDaysDoNotCoolThePrecedingMonth) {
  DailySeries series;
  series.firstDay = dayNumber({1961, 1, 1});
  const auto days = static_cast<std::size_t>(dayNumber({1963, 12, 31}) - series.firstDay + 1);
  series.values[kTx].assign(days, 15.0);
  series.values[kTn].assign(days, 5.0);
  series.values[kTg].assign(days, 10.0);
  series.values[kPr].assign(days, 0.0);
  const auto at = [&](CivilDate d) { return static_cast<std::size_t>(series.indexOf(d)); };
  for (int day = 10; day <= 12; ++day) {
    for (auto& v : series.values) v[at({1963, 6, day})] = kNa;
  }
  for (int day = 1; day <= 3; ++day) {
    series.values[kTx][at({1963, 7, day})] = 35;
    series.values[kTn][at({1963, 7, day})] = 25;
  }
  const Completeness completeness(series);
  const Heatwaves sound = computeHeatwaves(series, completeness, kBase);
  const Heatwaves stock = computeHeatwaves(series, completeness, kBase, kNa, PrecedingMean::ThirtyDays);
  EXPECT_EQ(sound.tavg95, 10);
  // 1 to 5 July have EHF > 0: one wave of 5 days either way.
  EXPECT_EQ(sound.values[kHwEhf][kHwn][2], 1);
  EXPECT_EQ(sound.values[kHwEhf][kHwd][2], 5);
  EXPECT_EQ(stock.values[kHwEhf][kHwd][2], 5);
  EXPECT_DOUBLE_EQ(sound.values[kHwEhf][kHwa][2], 400);
  EXPECT_DOUBLE_EQ(stock.values[kHwEhf][kHwa][2], 420);
}

// The report writes the four files, each the CSV of its computation.
TEST(SectorReportTest, WritesItsFourFiles) {
  const ObservationData data = readObservationFixture("sector_edges.m02");
  const ReportKind* kind = findReport("sector");
  ASSERT_NE(kind, nullptr);
  ReportOptions options;
  options.sector.dualDays = 4;
  StationAnalysis station(data, options);
  const StationReports reports = runReports(station, std::span(&kind, 1));
  ASSERT_TRUE(reports.errors.empty());
  const std::vector<std::string>& csv = reports.results.at(0).csv;
  ASSERT_EQ(csv.size(), 4u);
  const Computed c("sector_edges.m02");
  SectorOptions sector;
  sector.dualDays = 4;
  const SectorIndices indices = computeSectorIndices(c.series, c.completeness, sector, kBase);
  EXPECT_EQ(csv[0], sectorAnnualCsv(indices));
  EXPECT_EQ(csv[1], sectorMonthlyCsv(indices));
  EXPECT_EQ(csv[2], heatwavesCsv(computeHeatwaves(c.series, c.completeness, kBase)));
  const CsvFixture thresholds = testing::parseCsv(csv[3]);
  ASSERT_EQ(thresholds.rows.size(), 365u);
  // 29 February has no row: 1 March follows 28 February.
  EXPECT_EQ(thresholds.rows[58][0] + "-" + thresholds.rows[58][1], "2-28");
  EXPECT_EQ(thresholds.rows[59][0] + "-" + thresholds.rows[59][1], "3-1");
  const CsvFixture expected = readCsvFixture("sector_edges_calendar_thresholds.csv");
  EXPECT_TRUE(sameValue(expectedAt(expected, 59, "tx50"), fixtureNumber(thresholds.rows[59][5])));
}

}  // namespace
}  // namespace meteotab::analysis

namespace meteotab::analysis {
namespace {

TEST(ThresholdsFileTest, ReadsBackWhatItWrites) {
  const Computed c("sector_edges.m02");
  const CalendarThresholdTable table = computeCalendarThresholdTable(c.series, c.completeness, kBase);
  std::string text = thresholdsCsv(table);
  for (const bool crlf : {false, true}) {
    if (crlf) {
      std::string withCr;
      for (char ch : text) withCr += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      text = withCr;
    }
    const CalendarThresholdTable back = parseThresholdsCsv(text);
    for (std::size_t k = 0; k < kThresholdColumnCount; ++k) {
      for (std::size_t d = 0; d < 365; ++d) EXPECT_TRUE(sameValue(table.daily[k][d], back.daily[k][d]));
    }
    EXPECT_EQ(back.tavg95, table.tavg95);
    EXPECT_EQ(back.tavg05, table.tavg05);
    EXPECT_EQ(back.r95, table.r95);
    EXPECT_EQ(back.r99, table.r99);
  }
}

TEST(ThresholdsFileTest, RefusesWhatItCannotRead) {
  const Computed c("sector_edges.m02");
  const std::string good = thresholdsCsv(computeCalendarThresholdTable(c.series, c.completeness, kBase));
  const std::size_t secondRow = good.find('\n', good.find('\n') + 1) + 1;
  const std::size_t lastRow = good.rfind('\n', good.size() - 2) + 1;
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "line 0"},
      {"month,day,tn10\n", "line 1: expected the header"},
      {good.substr(0, lastRow), "expected 365 days, found 364"},
      {good + good.substr(secondRow), "line 367: more than 365 days"},
      {good.substr(0, secondRow) + good.substr(good.find('\n', secondRow) + 1), "line 3: expected the day 1,2"},
      {good.substr(0, secondRow) + "1,2,x" + good.substr(good.find(',', secondRow + 4)), "line 3"},
      {good.substr(0, secondRow) + "1,2,1.5" + good.substr(good.find('\n', secondRow)), "expected 18 fields"},
  };
  for (const auto& k : cases) {
    try {
      parseThresholdsCsv(k.text);
      ADD_FAILURE() << "accepted: " << k.says;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << e.what();
    }
  }
}

// A short series computed against a long one's thresholds gives the long
// series' values in the years they share outside the base (where no
// bootstrap is made either way); the core percentile indices too.
TEST(ThresholdsFileTest, AShortSeriesGetsTheLongSeriesValues) {
  const Computed full("sector_edges.m02");
  const CalendarThresholdTable table = computeCalendarThresholdTable(full.series, full.completeness, kBase);
  DailySeries tail;
  tail.firstDay = dayNumber({1992, 1, 1});
  const auto skip = static_cast<std::ptrdiff_t>(tail.firstDay - full.series.firstDay);
  for (std::size_t v = 0; v < tail.values.size(); ++v) {
    tail.values[v].assign(full.series.values[v].begin() + skip, full.series.values[v].end());
  }
  const Completeness tailCompleteness(tail);
  // The tail alone has no base period: nothing to compare with of its own.
  EXPECT_TRUE(computeCalendarThresholdTable(tail, tailCompleteness, kBase).daily[0].empty());

  const SectorIndices expected = computeSectorIndices(full.series, full.completeness, {}, kBase);
  const SectorIndices actual = computeSectorIndices(tail, tailCompleteness, {}, table, nullptr);
  const Heatwaves expectedWaves = computeHeatwaves(full.series, full.completeness, table);
  const Heatwaves actualWaves = computeHeatwaves(tail, tailCompleteness, table);
  const ThresholdIndices expectedCore = computeThresholdIndices(full.series, full.completeness, kBase);
  const ThresholdIndices actualCore = computeThresholdIndicesAgainst(tail, tailCompleteness, givenThresholds(table));
  // From 1993: EHF of early 1992 lacks its 32 days before.
  for (int year = 1993; year <= actual.lastYear; ++year) {
    const auto e = static_cast<std::size_t>(year - expected.firstYear);
    const auto a = static_cast<std::size_t>(year - actual.firstYear);
    for (std::size_t i = 0; i < kSectorAnnualCount; ++i) {
      EXPECT_TRUE(sameValue(expected.annual[i][e], actual.annual[i][a])) << kSectorAnnualName[i] << " " << year;
    }
    for (std::size_t d = 0; d < kHeatwaveDefinitionCount; ++d) {
      for (std::size_t k = 0; k < kHeatwaveAspectCount; ++k) {
        EXPECT_TRUE(sameValue(expectedWaves.values[d][k][e], actualWaves.values[d][k][a]))
            << kHeatwaveDefinitionName[d] << " " << kHeatwaveAspectName[k] << " " << year;
      }
    }
    for (auto member : {&ThresholdIndices::tn10p, &ThresholdIndices::tx10p, &ThresholdIndices::tn90p,
                        &ThresholdIndices::tx90p, &ThresholdIndices::wsdi, &ThresholdIndices::csdi,
                        &ThresholdIndices::r95ptot, &ThresholdIndices::r99ptot}) {
      EXPECT_TRUE(sameValue((expectedCore.*member)[e], (actualCore.*member)[a])) << year;
    }
  }
  // Some of the compared values are numbers.
  EXPECT_FALSE(std::isnan(actual.annual[kTxgt50p][static_cast<std::size_t>(1995 - actual.firstYear)]));
  EXPECT_FALSE(std::isnan(actualCore.tx90p[static_cast<std::size_t>(1995 - actual.firstYear)]));
}

}  // namespace
}  // namespace meteotab::analysis
