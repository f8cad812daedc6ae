// SPDX-License-Identifier: GPL-3.0-or-later
// The plots in English: no text of any plot kind left in Russian, and the
// station's Latin name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/station.h"
#include "bench/generator.h"
#include "observations/import.h"
#include "plots/figures.h"
#include "plots/language.h"
#include "plots/network.h"
#include "plots/station.h"
#include "plots/ticks.h"
#include "stations/metadata.h"
#include "tests/test_util.h"

namespace meteotab::plots {
namespace {

// The first Cyrillic letter (U+0400 to U+04FF, two bytes from 0xD0 to 0xD3)
// of `text` with what follows; empty when there is none.
std::string cyrillicIn(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return std::string(text.substr(i));
  }
  return {};
}

// Every text a figure shows, each with where it stands.
std::vector<std::pair<std::string, std::string>> textsOf(const Figure& figure) {
  std::vector<std::pair<std::string, std::string>> texts{{"title", figure.title}, {"subtitle", figure.subtitle}};
  for (const Panel& panel : figure.panels) {
    for (const Axis* axis : {&panel.x, &panel.y}) {
      texts.emplace_back("axis", axis->title);
      for (const Tick& tick : axis->ticks) texts.emplace_back("tick", tick.label);
    }
    for (const Series& series : panel.series) texts.emplace_back("legend", series.name);
    texts.emplace_back("note", panel.note);
    if (panel.heatMap) {
      texts.emplace_back("heat map legend", panel.heatMap->legendTitle);
      for (const Tick& tick : panel.heatMap->legendTicks) texts.emplace_back("heat map tick", tick.label);
    }
    for (const EventLine& event : panel.events) texts.emplace_back("event", event.label);
  }
  return texts;
}

// The station's metadata: coordinates (so that the drought plots are drawn),
// a relocation and the new rain gauge inside the record.
StationMetadata dikson(std::string name) {
  StationMetadata m;
  m.wmo = "20674";
  m.inInventory = true;
  m.name = std::move(name);
  m.latitude = 73.5;
  m.longitude = 80.4;
  m.elevation = 47;
  StationEvent move;
  move.year = 1920;
  move.month = 8;
  move.day = 1;
  move.distanceKm = 12;
  move.direction = "NE";
  StationEvent rain;
  rain.type = StationEventType::Rain;
  rain.year = 1931;
  m.events = {move, rain};
  return m;
}

// Every figure of every report of station 1 with `records` generated days
// (0: an empty file), with the events marked, in `language`.
std::vector<Figure> allFigures(int records, Language language, const StationMetadata& metadata) {
  ObservationData data;
  data.fileCode = "F20674V4";  // no record at all when `records` is 0
  if (records > 0) {
    testing::TempDir dir;
    testing::writeFile(dir.path() / "F20674V4.m02", bench::generateObservations(records, 5));
    importObservations(data, 1, dir.folder());
  }
  AnalysisData analysis = analyseStation(data, {}, &metadata);
  std::vector<std::string_view> reports;
  for (const analysis::ReportKind& kind : analysis::reportKinds()) reports.push_back(kind.name);
  std::vector<Figure> figures = stationFigures(*analysis.station, reports, {language, true, &metadata});
  for (Figure& figure : figures) markEvents(figure, metadata.events, language);
  // The shorter daily plot, day by day, and the network map.
  figures.push_back(dailyFigure(analysis.station->series(), {1925, 1, 1}, {1926, 3, 1}, language));
  std::vector<analysis::MapPoint> points{{1, "1 Oстров Диксон", 73.5, 80.4, 0.3}, {2, "2 Хатанга", 72, 102.5, analysis::kNa}};
  for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
    const std::string_view name = analysis::kAnnualIndexName[static_cast<std::size_t>(i)];
    figures.push_back(networkMapFigure(points, mapValueTitle(name, 25, language), language));
  }
  figures.push_back(networkMapFigure({}, mapValueTitle("tg", 25, language), language));
  return figures;
}

TEST(PlotLanguageTest, EnglishLeavesNoRussianInAnyPlot) {
  const StationMetadata metadata = dikson("");
  // 1900 to 1991, over the base period: every plot kind; a short record
  // and an empty one, whose plots say that they have nothing to show.
  for (int records : {33300, 400, 0}) {
    const std::vector<Figure> figures = allFigures(records, Language::English, metadata);
    ASSERT_GT(figures.size(), 10u);
    std::size_t events = 0;
    for (const Figure& figure : figures) {
      for (const auto& [where, text] : textsOf(figure)) {
        EXPECT_EQ(cyrillicIn(text), "") << records << " days, " << figure.name << ", " << where << ": " << text;
      }
      for (const Panel& panel : figure.panels) events += panel.events.size();
    }
    if (records == 33300) {
      EXPECT_GT(events, 0u);  // the event labels were looked at
    }
  }
  EXPECT_EQ(cyrillicIn(metadataLine(metadata, Language::English)), "");
  EXPECT_EQ(metadataLine(metadata, Language::English),
            "73.50° N, 80.40° E, 47 m; 1920-08-01: moved 12 km NE; 1931: Tretyakov gauge");

  // The same walk finds the Russian texts.
  const std::vector<Figure> russian = allFigures(400, Language::Russian, metadata);
  EXPECT_NE(cyrillicIn(russian.front().title), "");
}

TEST(PlotLanguageTest, TitlesNameTheStationWithItsWmoIndex) {
  static const struct {
    const char* inventoryName;  // nullptr: no metadata
    Language language;
    const char* text;
  } cases[] = {
      {nullptr, Language::Russian, "1 Oстров Диксон (ВМО 20674)"},
      {nullptr, Language::English, "Ostrov Dikson (WMO 20674)"},  // the table's name romanised
      {"DIKSON ISLAND", Language::English, "DIKSON ISLAND (WMO 20674)"},
      {"Остров Диксон", Language::English, "Ostrov Dikson (WMO 20674)"},  // not Latin: romanised
  };
  for (const auto& c : cases) {
    const StationMetadata m = dikson(c.inventoryName ? c.inventoryName : "");
    EXPECT_EQ(figureStationText("F20674V4", c.language, c.inventoryName ? &m : nullptr), c.text);
  }
  EXPECT_EQ(figureStationText("F99999V4", Language::English), "F99999V4");
}

TEST(PlotLanguageTest, RussianNamesInLatinLetters) {
  static const struct {
    const char* name;
    const char* latin;
  } cases[] = {
      {"Хатанга", "Khatanga"},
      {"Якутск", "Yakutsk"},
      {"Енисейск", "Yeniseysk"},
      {"Кемь-Порт", "Kem-Port"},
      {"Щучье", "Shchuchye"},
      {"Объячево", "Obyachevo"},
      {"Оленёк", "Olenek"},
      {"Туруханск", "Turukhansk"},
      {"Цимлянск", "Tsimlyansk"},
      {"Эльтон", "Elton"},
      {"ВЫТЕГРА", "VYTEGRA"},
      {"Oстров Диксон", "Ostrov Dikson"},  // a Latin O stays
  };
  for (const auto& c : cases) EXPECT_EQ(latinName(c.name), c.latin) << c.name;
}

TEST(PlotLanguageTest, NumbersAndMonthsFollowTheLanguage) {
  Axis axis;
  fitDateAxis(axis, analysis::dayNumber({1990, 1, 1}), analysis::dayNumber({1990, 12, 31}), 10, Language::English);
  EXPECT_EQ(axis.ticks.front().label, "Jan 1990");
  fitNumberAxis(axis, 0, 0.7, 5, Language::English);
  EXPECT_EQ(axis.ticks[1].label, "0.2");
  EXPECT_EQ(numberText(-1.25, 2, Language::English), "−1.25");
  EXPECT_EQ(parseLanguage("en"), Language::English);
  EXPECT_EQ(parseLanguage("ru"), Language::Russian);
  EXPECT_EQ(parseLanguage("de"), std::nullopt);
}

}  // namespace
}  // namespace meteotab::plots
