// SPDX-License-Identifier: GPL-3.0-or-later
// The station metadata in the reports and the plots: network_stations.csv,
// the map values, the events on the time axes and the network map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/indices.h"
#include "analysis/network_map.h"
#include "analysis/series.h"
#include "plots/figures.h"
#include "plots/network.h"
#include "stations/metadata.h"

namespace meteotab {
namespace {

using analysis::dayNumber;
using analysis::kNa;

const std::string kInventory =
    "20674 OSTROV DIKSON             73.50   80.40   47.0 1936  0.5 1936  1.2 1937  0.7 1966  3.4 "
    "2020\n"
    "20891 KHATANGA, PORT            72.00  102.47  999.9\n";
const std::string kHistory =
    "20674 MOVE 1957 08 01 12 NE\n"
    "20674 RAIN 1966 09 15\n"
    "20674 MOVE 1985\n"
    "24125 MOVE 1972 06\n";

// Station 1 has full inventory and history, station 2 has an inventory line only, and station 32
// has history only; every field a file does not give is expected as NA. The comma in the second
// name comes out as a space, so the row keeps its column count.
TEST(NetworkStationsCsvTest, OneRowAStationWithNaForWhatTheFilesDoNotGive) {
  const MetadataLoad load = parseMetadata(kInventory, kHistory);
  ASSERT_TRUE(load.messages.empty());
  // Each entry pairs the station number with its code and the metadata forStation returns for that
  // number; the number, not the WMO code, selects the row.
  const std::string csv = analysis::networkStationsCsv({{1, "F20674V4", load.forStation(1)},
                                                        {2, "F20891V4", load.forStation(2)},
                                                        {32, "F24125V4", load.forStation(32)}});
  // The closing pair follows the history lines. 20674, with two MOVE lines and a RAIN in 1966,
  // ends in 2,1966. 20891, with no history, ends in 0,NA. 24125, with one MOVE, ends in 1,NA.
  EXPECT_EQ(csv,
            std::string(analysis::kNetworkStationsHeader) + "\n" +
                "1,F20674V4,20674,73.5,80.4,47,OSTROV "
                "DIKSON,1936,0.5,1936,1.2,1937,0.7,1966,3.4,2020,2,1966\n"
                "2,F20891V4,20891,72,102.47,NA,KHATANGA  PORT,NA,NA,NA,NA,NA,NA,NA,NA,NA,0,NA\n"
                "32,F24125V4,24125,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,1,NA\n");
}

// Every day from 1961 to `lastYear`: tg follows a seasonal cycle plus
// 0.03 °C a year, tn and tx 5 °C around it; tx is 30 °C on the first
// (year - 1961) days of July, so su grows by one day a year.
analysis::DailySeries trendSeries(int lastYear) {
  analysis::DailySeries s;
  s.firstDay = dayNumber({1961, 1, 1});
  // The count includes both ends; for 1961-1990 that is 10957 days.
  const int days = dayNumber({lastYear, 12, 31}) - s.firstDay + 1;
  // values holds one vector per variable, and each is sized to the same day count, so index k is
  // the same day in all of them.
  for (auto& v : s.values) v.resize(static_cast<std::size_t>(days));
  for (int i = 0; i < days; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const analysis::CivilDate date = analysis::civilDate(s.firstDay + i);
    // The 0.03 term is the only change from year to year, so the annual mean rises by 0.3 per
    // decade.
    const double tg = -10 + 15 * std::sin((date.month - 4) * 0.5) + 0.03 * (date.year - 1961);
    s.values[kTg][k] = tg;
    s.values[kTn][k] = tg - 5;
    // In 1961 no July day qualifies and in 1990 the first 29 do; capping the other days at 20
    // keeps them below the July value of 30.
    s.values[kTx][k] =
        date.month == 7 && date.day <= date.year - 1961 ? 30 : std::min(tg + 5, 20.0);
    // A constant precipitation keeps pr defined on every day, so no year is incomplete for lack of
    // it.
    s.values[kPr][k] = 1;
  }
  return s;
}

void dropMonth(analysis::DailySeries& s, int year, int month) {
  // Days 1 to 28 exist in every month, so the loop never indexes past the month's end; blanking
  // them leaves the month incomplete.
  for (int d = 1; d <= 28; ++d) {
    for (auto& v : s.values) v[static_cast<std::size_t>(s.indexOf({year, month, d}))] = kNa;
  }
}

TEST(MapValueTest, SenSlopePerDecadeOfTheAnnualMeanOrOfAnIndex) {
  analysis::StationAnalysis station(trendSeries(1990), {});
  // 0.03 °C a year gives 0.3 per decade, and one more su day a year gives 10.
  EXPECT_NEAR(analysis::mapValue(station, "tg"), 0.3, 1e-9);
  EXPECT_NEAR(analysis::mapValue(station, "su"), 10, 1e-9);
  EXPECT_TRUE(analysis::isMapValue("tg"));
  EXPECT_TRUE(analysis::isMapValue("rx5day"));
  EXPECT_FALSE(analysis::isMapValue("tn"));
  EXPECT_FALSE(analysis::isMapValue(""));
}

TEST(MapValueTest, AYearMissingAMonthHasNoAnnualMean) {
  // Twelve years, three of them missing a month: nine years with a mean are
  // too few for a trend.
  analysis::DailySeries s = trendSeries(1972);
  // Years 1961-1972 are twelve; blanking June in three of them leaves the nine too few for a
  // trend.
  for (int year : {1962, 1966, 1970}) dropMonth(s, year, 6);
  analysis::StationAnalysis gaps(std::move(s), {});
  EXPECT_TRUE(std::isnan(analysis::mapValue(gaps, "tg")));
  // Twelve full years give one.
  analysis::StationAnalysis full(trendSeries(1972), {});
  EXPECT_NEAR(analysis::mapValue(full, "tg"), 0.3, 1e-9);
  // An empty series gives NaN for an annual mean and for an index alike.
  analysis::StationAnalysis none(analysis::DailySeries{}, {});
  EXPECT_TRUE(std::isnan(analysis::mapValue(none, "tg")));
  EXPECT_TRUE(std::isnan(analysis::mapValue(none, "su")));
}

TEST(EventMarksTest, EachEventStandsAtItsDateOnEveryTimeAxis) {
  using plots::TimeAxis;
  StationEvent day;
  day.year = 1957, day.month = 8, day.day = 1;
  StationEvent month;
  month.year = 1957, month.month = 8;
  StationEvent year;
  year.year = 1966;
  // A day at its day number; a month at its 16th day (the middle of 31).
  EXPECT_NEAR(plots::eventPosition(day, TimeAxis::Days), dayNumber({1957, 8, 1}), 1e-6);
  // August has 31 days, so a month-only event sits on the 16th.
  EXPECT_NEAR(plots::eventPosition(month, TimeAxis::Days), dayNumber({1957, 8, 16}), 1e-6);
  EXPECT_NEAR(plots::eventPosition(year, TimeAxis::Years), 1966, 1e-9);
  // On a year axis, year Y spans Y-0.5 to Y+0.5. Before 1 August 1957 there are 212 days; adding
  // half a day for its middle gives 212.5 of 365.
  EXPECT_NEAR(plots::eventPosition(day, TimeAxis::Years), 1956.5 + 212.5 / 365, 1e-9);
}

TEST(EventMarksTest, MarksThePanelsWithATimeAxisWithinTheirRange) {
  const MetadataLoad load = parseMetadata(kInventory, kHistory);
  // Station 1 maps to 20674, whose history gives a day-precise MOVE, a RAIN and a year-only MOVE.
  const std::vector<StationEvent>& events = load.forStation(1)->events;  // 1957, 1966, 1985

  analysis::DailySeries s = trendSeries(1970);
  plots::Figure daily = plots::dailyFigure(s, s.firstDate(), s.lastDate());
  plots::markEvents(daily, events);
  ASSERT_EQ(daily.panels.size(), 2u);
  for (const plots::Panel& panel : daily.panels) {
    ASSERT_EQ(panel.events.size(), 1u);  // 1957 and 1985 lie outside 1961-1970
    EXPECT_NEAR(panel.events[0].x, dayNumber({1966, 9, 15}), 1e-6);
    EXPECT_EQ(panel.events[0].label, "1966: осадкомер Третьякова");
  }

  analysis::Indices indices;
  indices.firstYear = 1950;
  indices.lastYear = 1990;
  // Index 0 gets one value for each year from 1950 to 1990, which is 41.
  indices.annual[0].assign(41, 1.0);
  plots::Figure index = plots::indexFigure(indices, 0, {});
  plots::markEvents(index, events);
  const std::vector<plots::EventLine>& lines = index.panels[0].events;
  // All three events lie within 1950-1990, and they keep their date order.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].label, "1957: перенос на 12 км к СВ");
  EXPECT_EQ(lines[2].x, 1985);
  EXPECT_EQ(lines[2].label, "1985: перенос");
  EXPECT_NE(lines[0].colour, lines[1].colour);  // MOVE and RAIN differ
  EXPECT_EQ(lines[0].colour, lines[2].colour);

  // The completeness figure for 1961-1970 is expected to carry no event lines, although 1966 falls
  // in its range.
  plots::Figure missing = plots::missingFigure(analysis::Completeness(s), s, 0);
  plots::markEvents(missing, events);
  for (const plots::Panel& panel : missing.panels) EXPECT_TRUE(panel.events.empty());
}

TEST(NetworkTrendValuesTest, TheSlopesPerDecadeOfOneIndex) {
  const std::string csv =
      "station,code,index,first_year,last_year,n,sen_slope,sen_lower,sen_upper,mk_p\r\n"
      "1,F20674V4,fd,1961,1990,30,-0.25,-0.4,-0.1,0.01\r\n"
      "1,F20674V4,su,1961,1990,30,0.5,0.1,0.9,0.02\r\n"
      "2,F20891V4,fd,NA,NA,0,NA,NA,NA,NA\r\n"
      "x,F21946V4,fd,1961,1990,30,1,0,2,0.5\r\n"
      "4,F21982V4,fd,1961,1990,30,1e-1,0,2,0.5\r\n";
  // Each slope is multiplied by ten for a per-decade value: -0.25 gives -2.5 and 1e-1 gives 1.0.
  // su rows are skipped, and CRLF endings are accepted.
  const auto values = analysis::networkTrendValues(csv, "fd");
  ASSERT_EQ(values.size(), 3u);  // the row of station "x" is left out
  EXPECT_EQ(values[0], (std::pair<int, double>{1, -2.5}));
  EXPECT_EQ(values[1].first, 2);
  // A row whose slope is NA is kept, with NaN as its value.
  EXPECT_TRUE(std::isnan(values[1].second));
  EXPECT_EQ(values[2], (std::pair<int, double>{4, 1.0}));
  EXPECT_TRUE(
      analysis::networkTrendValues("index,sen_slope\nfd,1\n", "fd").empty());  // no station column
  EXPECT_TRUE(analysis::networkTrendValues("", "fd").empty());
}

TEST(MetadataLineTest, CoordinatesElevationAndTheEventsByDate) {
  // The extra history line reaches station 223 with no inventory line behind it.
  const MetadataLoad load = parseMetadata(kInventory, kHistory + "38987 MOVE 1930 02\n");
  // Coordinates use a decimal comma and hemisphere letters, and events follow in date order at the
  // precision each was given.
  EXPECT_EQ(plots::metadataLine(*load.forStation(1)),
            "73,50° с.ш., 80,40° в.д., 47 м; 1957-08-01: перенос на 12 км к СВ; "
            "1966-09-15: осадкомер Третьякова; 1985: перенос");
  // An elevation of 999.9 in the inventory is left out of the line.
  EXPECT_EQ(plots::metadataLine(*load.forStation(2)), "72,00° с.ш., 102,47° в.д.");  // no elevation
  EXPECT_EQ(plots::metadataLine(*load.forStation(223)), "1930-02: перенос");  // no inventory line
  StationMetadata west;
  west.latitude = -33.9;
  west.longitude = -18.25;
  // Negative latitude and longitude are written as their absolute values with the south and west
  // letters.
  EXPECT_EQ(plots::metadataLine(west), "33,90° ю.ш., 18,25° з.д.");
  EXPECT_EQ(plots::metadataLine(StationMetadata{}), "");
}

// The series of `figure`'s panel holding the point at (lon, lat).
std::string seriesAt(const plots::Figure& figure, double lon, double lat) {
  for (const plots::Series& s : figure.panels[0].series) {
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      // Exact comparison works here because the points were built from these same literals.
      if (s.x[i] == lon && s.y[i] == lat) return s.name;
    }
  }
  return "none";
}

TEST(NetworkMapTest, EachStationAtItsCoordinatesInTheStepOfItsValue) {
  const std::vector<analysis::MapPoint> points{{1, "a", 73.5, 80.4, 0.25},
                                               {2, "b", 55.0, 37.6, -0.1},
                                               {3, "c", 62.0, 129.7, kNa},
                                               {4, "d", 35.5, 170.2, 0.8}};
  const plots::Figure map = plots::networkMapFigure(points, "Тренд");
  ASSERT_EQ(map.panels.size(), 1u);
  const plots::Panel& panel = map.panels[0];
  // 0.8 at most: steps of 0.25 from -1 to 1.
  EXPECT_EQ(seriesAt(map, 80.4, 73.5), "0,25…0,50");
  EXPECT_EQ(seriesAt(map, 37.6, 55.0), "−0,25…0,00");
  EXPECT_EQ(seriesAt(map, 170.2, 35.5), "0,75…1,00");
  EXPECT_EQ(seriesAt(map, 129.7, 62.0), "нет значения");
  // Eight steps of 0.25 from -1 to 1, plus one series for stations without a value.
  ASSERT_EQ(panel.series.size(), 9u);
  EXPECT_EQ(panel.series.front().name, "−1,00…−0,75");
  EXPECT_EQ(panel.series.back().mark, plots::Mark::Markers);  // hollow
  // 40-80° N widened to the southernmost station, whole 10° around the rest.
  EXPECT_EQ(panel.y.min, 30);
  EXPECT_EQ(panel.y.max, 80);
  EXPECT_EQ(panel.x.min, 30);
  EXPECT_EQ(panel.x.max, 180);
  EXPECT_EQ(panel.y.ticks.front().label, "30° с.ш.");
  EXPECT_EQ(panel.x.ticks.back().label, "170° в.д.");
  EXPECT_EQ(map.subtitle, "Тренд; станций: 4, без значения: 1");

  // With no points, the map keeps the default 40-80° N and carries a note instead of markers.
  const plots::Figure empty = plots::networkMapFigure({}, "Тренд");
  EXPECT_EQ(empty.panels[0].y.min, 40);
  EXPECT_EQ(empty.panels[0].y.max, 80);
  EXPECT_FALSE(empty.panels[0].note.empty());
}

}  // namespace
}  // namespace meteotab
