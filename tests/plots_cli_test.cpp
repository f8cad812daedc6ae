// SPDX-License-Identifier: GPL-3.0-or-later
// The plots from the command line: meteotab-cli --plots hands the run over to
// meteotab-plots, which writes each station's plots as PNG or SVG files. The
// tests run the built programs on a generated station, load the files back,
// and check that meteotab-cli itself stays free of Qt.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <span>
#include <cmath>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "bench/generator.h"
#include "cli/cli.h"
#include "observations/import.h"
#include "plots/draw.h"
#include "plots/internal/png.h"
#include "plots/internal/stroke.h"
#include "plots/station.h"
#include "plots/ticks.h"
#include "tests/faulty_fs.h"
#include "tests/program.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::fileNames;
using testing::dynamicSection;
using testing::ProgramRun;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

ProgramRun runCliProcess(const std::vector<std::string>& args) {
  return testing::runProgram(METEOTAB_CLI_PATH, args);
}

// Station 1's file: the twelve generated years 1900 to 1911, a little of
// everything (missing runs, dry and wet days, findings of the quality control).
std::string generatedStation() { return bench::generateObservations(4382, 11); }

// The figures the model gives for station 1's file and these reports: their
// names and natural sizes are what the files must have.
std::vector<plots::Figure> expectedFigures(const std::string& file, const std::vector<std::string_view>& reports) {
  TempDir dir;
  writeFile(dir.path() / "F20674V4.m02", file);
  ObservationData data;
  importObservations(data, 1, dir.folder());
  analysis::StationAnalysis station(data, {});
  return plots::stationFigures(station, reports);
}

TEST(PlotsCliTest, WritesThePlotsOfTheChosenReportsAsSvg) {
  TempDir dir;
  const std::string file = generatedStation();
  writeFile(dir.path() / "F20674V4.m02", file);
  const ProgramRun run = runCliProcess({"--folder", dir.folder(), "--station", "1", "--report", "missing,qc,trends",
                                        "--plots", "--plot-format", "svg"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  // The daily series, 4 heat maps, the findings and 27 indices.
  EXPECT_EQ(run.out.substr(run.out.find(", plots")), ", plots 33\n") << run.out;

  const std::vector<plots::Figure> figures = expectedFigures(file, {"missing", "qc", "trends"});
  ASSERT_EQ(figures.size(), 33u);
  std::set<std::string> expected{"F20674V4.m02", "F20674V4_missing.csv", "F20674V4_qc.csv", "F20674V4_trends.csv"};
  for (const plots::Figure& figure : figures) {
    const std::string name = "F20674V4_" + figure.name + ".svg";
    expected.insert(name);
    QSvgRenderer svg(QString::fromStdString((dir.path() / name).string()));
    ASSERT_TRUE(svg.isValid()) << name;
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, figure.width, figure.height)) << name;
  }
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>(expected.begin(), expected.end()));
  for (const char* name : {"F20674V4_daily.svg", "F20674V4_missing_pr.svg", "F20674V4_qc.svg",
                           "F20674V4_indices_fd.svg", "F20674V4_indices_rnnmm.svg"}) {
    EXPECT_TRUE(expected.count(name)) << name;
  }
  // The texts are the window's, in UTF-8, the station's name leading the
  // title, which is escaped in the document's title ("tn < 0 °C").
  const std::string daily = readFile(dir.path() / "F20674V4_daily.svg");
  // Twelve years: the monthly means.
  EXPECT_NE(daily.find("<title>1 Oстров Диксон (ВМО 20674). Среднемесячные значения"), std::string::npos);
  EXPECT_NE(daily.find(">Температура"), std::string::npos);
  EXPECT_NE(daily.find(">Осадки"), std::string::npos);
  EXPECT_NE(readFile(dir.path() / "F20674V4_indices_fd.svg").find("(tn &lt; 0 °C)"), std::string::npos);
}

// The language and the smoother reach meteotab-plots through the hand-over.
TEST(PlotsCliTest, EnglishAndTheSmootherPassToThePlotProgram) {
  TempDir dir;
  writeFile(dir.path() / "F20674V4.m02", generatedStation());
  const ProgramRun run = runCliProcess({"--folder", dir.folder(), "--station", "1", "--report", "missing,trends",
                                        "--plots", "--plot-format", "svg", "--plot-language", "en", "--plot-smooth"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  const std::string daily = readFile(dir.path() / "F20674V4_daily.svg");
  EXPECT_NE(daily.find("<title>Ostrov Dikson (WMO 20674). Monthly means and daily extremes"), std::string::npos);
  EXPECT_NE(daily.find(">Temperature, °C"), std::string::npos);
  EXPECT_NE(readFile(dir.path() / "F20674V4_indices_fd.svg").find(">11-year running mean"), std::string::npos);
  for (const std::string& name : fileNames(dir.path())) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".svg") continue;
    const std::string text = readFile(dir.path() / name);
    // No byte of a Cyrillic letter (0xD0 to 0xD3 leading a UTF-8 pair).
    const bool cyrillic = std::any_of(text.begin(), text.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b >= 0xD0 && b <= 0xD3;
    });
    EXPECT_FALSE(cyrillic) << name;
  }
}

TEST(PlotsCliTest, PngIsTheDefaultAndLoadsBackAtItsSize) {
  TempDir dir;
  const std::string file = generatedStation();
  writeFile(dir.path() / "F20674V4.m02", file);
  const ProgramRun run = runCliProcess({"--folder", dir.folder(), "--station", "1", "--report", "anomalies",
                                        "--base", "1901-1910", "--plots"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1900 1911 F20674V4; plots 5\n");
  const std::vector<plots::Figure> figures = expectedFigures(file, {"anomalies"});
  ASSERT_EQ(figures.size(), 5u);
  EXPECT_EQ(figures[4].name, "normals_pr");
  for (const plots::Figure& figure : figures) {
    const fs::path name = dir.path() / ("F20674V4_" + figure.name + ".png");
    const QImage image(QString::fromStdString(name.string()));
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), QSize(figure.width, figure.height)) << name;
    // Not a blank page: a good share of the pixels is not white.
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) drawn += image.pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_GT(drawn, image.width() * image.height() / 4 / 50) << name;
  }
  // Only the plots: no table, no report file without --type and --report.
  const ProgramRun bare = runCliProcess({"--folder", dir.folder(), "--station", "1", "--plots"});
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_EQ(bare.out, "1900 1911 F20674V4; plots 1\n");
}

TEST(PlotsCliTest, EachStationFailsOnItsOwn) {
  TempDir dir;
  const std::string file = generatedStation();
  writeFile(dir.path() / "F20674V4.m02", file);
  writeFile(dir.path() / "F20891V4.m02", bench::generateObservations(800, 3, 20891));
  // Station 2's daily plot cannot be written: a folder has its name.
  fs::create_directory(dir.path() / "F20891V4_daily.png");
  // Two stations drawn at once, the lines in the list's order all the same.
  const ProgramRun run = runCliProcess({"--folder", dir.folder(), "--station", "2,1,3", "--plots", "--jobs", "2"});
  EXPECT_EQ(run.exitCode, 1);
  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << run.out;
  EXPECT_EQ(got[0], "2     Хатанга: 1900 1902 F20891V4; plots: F20891V4_daily.png: File access denied.");
  EXPECT_EQ(got[1], "1     Oстров Диксон: 1900 1911 F20674V4; plots 1");
  EXPECT_EQ(got[2], "3     Чокурдах: import: " + dir.folder() + "F21946V4.m02: File not found.");
  EXPECT_EQ(run.err, "1 done, 2 failed, 0 without a file\n");
  EXPECT_TRUE(fs::exists(dir.path() / "F20674V4_daily.png"));

  // One station: the error on standard error, after the station's line.
  const ProgramRun one = runCliProcess({"--folder", dir.folder(), "--station", "2", "--plots"});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(one.out, "1900 1902 F20891V4\n");
  EXPECT_FALSE(one.err.empty());
  EXPECT_EQ(one.err.find('\n'), one.err.size() - 1) << one.err;
}

// A plot that cannot be replaced stops its station: the plots before it are
// complete, those after it are not written, and no temporary file is left,
// wherever it falls among the files flushed together.
TEST(PlotsCliTest, APlotThatFailsKeepsThoseBeforeIt) {
  const std::string file = generatedStation();
  const std::vector<plots::Figure> figures = expectedFigures(file, {"missing", "qc", "trends"});
  ASSERT_GT(figures.size(), 20u);
  for (const std::size_t failing : {std::size_t{7}, std::size_t{8}, std::size_t{12}, figures.size() - 1}) {
    SCOPED_TRACE(failing);
    TempDir dir;
    writeFile(dir.path() / "F20674V4.m02", file);
    const auto name = [&figures](std::size_t i) { return "F20674V4_" + figures[i].name + ".png"; };
    fs::create_directory(dir.path() / name(failing));
    const ProgramRun run = runCliProcess(
        {"--folder", dir.folder(), "--station", "1", "--report", "missing,qc,trends", "--plots"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "plots: " + name(failing) + ": File access denied.\n");
    for (std::size_t i = 0; i < figures.size(); ++i) {
      if (i == failing) continue;
      EXPECT_EQ(fs::is_regular_file(dir.path() / name(i)), i < failing) << name(i);
    }
    for (const std::string& left : fileNames(dir.path())) EXPECT_FALSE(left.starts_with(".meteotab-")) << left;
  }
}

TEST(PlotsCliTest, MetadataMarksTheEventsAndDrawsTheNetworkMap) {
  TempDir dir;
  writeFile(dir.path() / "F20674V4.m02", generatedStation());
  writeFile(dir.path() / "F20891V4.m02", bench::generateObservations(800, 3, 20891));
  writeFile(dir.path() / "station_inventory.txt",
            "20674 OSTROV DIKSON             73.50   80.40   47.0\n"
            "20891 KHATANGA                  71.98  102.47   33.0\n");
  writeFile(dir.path() / "station_history.txt", "20674 MOVE 1905 06 01 12 NE\n20674 RAIN 1930\n");
  const ProgramRun run = runCliProcess(
      {"--folder", dir.folder(), "--station", "1,2", "--plots", "--plot-format", "svg", "--map-value", "fd"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string daily = readFile(dir.path() / "F20674V4_daily.svg");
  EXPECT_NE(daily.find("1905: перенос на 12 км к СВ"), std::string::npos);
  EXPECT_EQ(daily.find("1930:"), std::string::npos);  // after the series
  EXPECT_EQ(readFile(dir.path() / "F20891V4_daily.svg").find("перенос"), std::string::npos);
  const std::string map = readFile(dir.path() / "network_map.svg");
  EXPECT_NE(map.find("Морозные дни"), std::string::npos);
  EXPECT_NE(map.find("станций: 2"), std::string::npos);

  // Without coordinates there is no map.
  TempDir plain;
  writeFile(plain.path() / "F20674V4.m02", generatedStation());
  writeFile(plain.path() / "F20891V4.m02", bench::generateObservations(800, 3, 20891));
  EXPECT_EQ(runCliProcess({"--folder", plain.folder(), "--station", "1,2", "--plots"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(plain.path() / "network_map.png"));
}

TEST(PlotsCliTest, OptionsAreCheckedBeforeTheHandOver) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;  // -1: handed over to meteotab-plots
  };
  const Case cases[] = {
      {{"--station", "1", "--plots", "--plot-format", "gif"}, kExitUsage},
      {{"--station", "1", "--plot-format", "svg"}, kExitUsage},  // without --plots
      {{"--convert", "x", "--plots"}, kExitUsage},
      {{"--plots"}, kExitUsage},  // no station
      {{"--station", "1,2", "--map-value", "tg"}, kExitUsage},  // without --plots
      {{"--station", "1,2", "--plots", "--map-value", "tn"}, kExitUsage},
      {{"--list", "--metadata", "x", "--convert", "y"}, kExitUsage},
      {{"--station", "1", "--plots", "--plot-language", "de"}, kExitUsage},
      {{"--station", "1", "--plot-language", "en"}, kExitUsage},  // without --plots
      {{"--station", "1", "--plot-smooth"}, kExitUsage},          // without --plots
      {{"--station", "1", "--plots", "--plot-language", "en", "--plot-smooth"}, -1},
      {{"--station", "1", "--plots"}, -1},
      {{"--station", "all", "--type", "daily", "--year", "1990", "--plots", "--plot-format", "svg"}, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings{"meteotab-cli"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    std::ostringstream out;
    std::ostringstream err;
    const CliOutcome outcome = runCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    EXPECT_EQ(outcome.handOverToPlots, c.exitCode == -1) << strings[1];
    if (c.exitCode != -1) {
      EXPECT_EQ(outcome.exitStatus, c.exitCode) << strings[1];
    }
    EXPECT_EQ(out.str(), "");
    // A hand-over has done nothing and said nothing.
    if (c.exitCode == -1) {
      EXPECT_EQ(err.str(), "");
    }
  }
}

TEST(PlotsCliTest, WithoutMeteotabPlotsBesideItTheRunFailsWithAMessage) {
  TempDir dir;
  writeFile(dir.path() / "F20674V4.m02", generatedStation());
  const fs::path alone = dir.path() / "meteotab-cli";
  fs::copy_file(METEOTAB_CLI_PATH, alone);
  const ProgramRun run =
      testing::runProgram(alone.string(), {"--folder", dir.folder(), "--station", "1", "--plots"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "meteotab-cli: cannot run " + (dir.path() / "meteotab-plots").string() +
                         " for --plots: No such file or directory\n");
}

// Limits that keep the plot program from starting are found before the
// hand-over: the run is made all the same, the station's plots fail with the
// limit, its report file is written, and the exit status is 1.
TEST(PlotsCliTest, LimitsThatKeepThePlotsFromDrawingFailEachStationWithTheLimit) {
  static const struct {
    int resource;
    rlim_t value;
    const char* reason;
  } cases[] = {
      {RLIMIT_NOFILE, 20, "plots: cannot draw: drawing needs at least 64 open files, the limit is 20 (ulimit -n)\n"},
      {RLIMIT_AS, rlim_t{400} << 20,
       "plots: cannot draw: drawing needs at least 1024 MB of address space, the limit is 400 MB (ulimit -v)\n"},
  };
  for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.resource == RLIMIT_AS) continue;  // the sanitizer's shadow memory needs far more
#endif
    TempDir dir;
    writeFile(dir.path() / "F20674V4.m02", generatedStation());
    testing::ProgramOptions options;
    options.beforeStart = [&c] {
      const struct rlimit limit = {c.value, c.value};
      return ::setrlimit(c.resource, &limit);
    };
    const ProgramRun run = testing::runProgram(
        METEOTAB_CLI_PATH, {"--folder", dir.folder(), "--station", "1", "--report", "missing", "--plots"}, options);
    EXPECT_EQ(run.exitCode, 1) << c.reason;
    // One station: its line on standard output, the failure on standard error.
    EXPECT_EQ(run.out, "1900 1911 F20674V4; missing 2.0%\n") << c.reason;
    EXPECT_EQ(run.err, c.reason);
    EXPECT_TRUE(fs::exists(dir.path() / "F20674V4_missing.csv")) << c.reason;
  }
}

// A plot program that ends by a signal (as Qt aborts without a platform
// plugin) or with a status of its own (a library that cannot be loaded) is
// told, and the run exits with 1.
TEST(PlotsCliTest, AnAbnormalEndOfThePlotProgramIsTold) {
  static const struct {
    const char* script;
    const char* how;
  } cases[] = {
      {"#!/bin/sh\nkill -ABRT $$\n", "ended by signal 6 (Aborted)"},
      {"#!/bin/sh\nexit 127\n", "ended with status 127"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.path() / "F20674V4.m02", generatedStation());
    const fs::path cli = dir.path() / "meteotab-cli";
    const fs::path plots = dir.path() / "meteotab-plots";
    fs::copy_file(METEOTAB_CLI_PATH, cli);
    writeFile(plots, c.script);
    fs::permissions(plots, fs::perms::owner_all);
    const ProgramRun run = testing::runProgram(cli.string(), {"--folder", dir.folder(), "--station", "1", "--plots"});
    EXPECT_EQ(run.exitCode, 1) << c.how;
    EXPECT_EQ(run.err, "meteotab-cli: " + plots.string() + " " + c.how +
                           " before its plots were drawn; the files written before stay\n");
  }
}

// Values beyond what a plot can place (infinities from overflowed sums, the
// largest doubles) never become a coordinate of the SVG: no "inf" or "nan"
// in its text, for every kind of mark.
TEST(PlotsCliTest, SvgHoldsOnlyFiniteCoordinates) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  plots::Figure figure;
  figure.name = "hostile";
  plots::Panel panel;
  panel.x.min = 0;
  panel.x.max = 7;
  plots::fitNumberAxis(panel.y, -1.7e308, 1.7e308);
  for (plots::Mark mark : {plots::Mark::Line, plots::Mark::LineAndPoints, plots::Mark::Bars, plots::Mark::Markers,
                            plots::Mark::Band}) {
    plots::Series series;
    series.mark = mark;
    series.x = {1, 2, 3, 4, 5, 6};
    series.y = {1, kInf, -kInf, std::nan(""), 1.7e308, -1.7e308};
    series.low = {0, -kInf, 1, 0, -1.7e308, 1.7e308};
    panel.series.push_back(series);
  }
  figure.panels.push_back(panel);
  const QByteArray svg = plots::encodeFigure(figure, plots::FileFormat::Svg);
  ASSERT_FALSE(svg.isEmpty());
  const QByteArray lower = svg.toLower();
  EXPECT_FALSE(lower.contains("inf")) << svg.toStdString();
  EXPECT_FALSE(lower.contains("nan")) << svg.toStdString();
}

// A bar series without a value (a normals period the record misses) keeps
// its legend entry, but its swatch is drawn hollow: an outline, not a block.
TEST(PlotsCliTest, BarsWithoutAValueGetAHollowLegendSwatch) {
  constexpr plots::Colour kColour{10, 200, 30};
  const auto swatchPixels = [&](double value) {
    plots::Figure figure;
    plots::Panel panel;
    panel.x.min = 0;
    panel.x.max = 2;
    panel.y.min = -1;
    panel.y.max = 1;
    plots::Series bars;
    bars.name = "Normal 1991–2020";
    bars.mark = plots::Mark::Bars;
    bars.colour = kColour;
    bars.x = {1};
    bars.y = {value};  // 0: a bar of no height, nothing drawn but the swatch
    panel.series.push_back(bars);
    figure.panels.push_back(panel);
    QImage image;
    image.loadFromData(plots::encodeFigure(figure, plots::FileFormat::Png), "PNG");
    // Pixels of the colour inside a block of it: an outline has none.
    const auto ours = [&image](int x, int y) { return image.pixel(x, y) == qRgb(10, 200, 30); };
    int inner = 0;
    int all = 0;
    for (int y = 1; y + 1 < image.height(); ++y) {
      for (int x = 1; x + 1 < image.width(); ++x) {
        if (!ours(x, y)) continue;
        ++all;
        if (ours(x - 1, y) && ours(x + 1, y) && ours(x, y - 1) && ours(x, y + 1)) ++inner;
      }
    }
    return std::pair{all, inner};
  };
  const auto [filledAll, filledInner] = swatchPixels(0);
  const auto [hollowAll, hollowInner] = swatchPixels(std::nan(""));
  EXPECT_GE(filledInner, 50);  // a block of about 12 x 10 pixels
  EXPECT_GT(hollowAll, 0);     // the outline is there
  EXPECT_EQ(hollowInner, 0);
}

// The PNG writer keeps every pixel the painter drew, in its channels' order,
// and the image's resolution, at 100 %, 150 % (an odd width: half a pixel
// left at the edge) and 200 %.
TEST(PlotsCliTest, PngHoldsThePixelsDrawn) {
  plots::Figure figure;
  figure.title = "Title ÿ";
  figure.width = 321;
  figure.height = 200;
  plots::Panel panel;
  panel.x.max = 30;
  panel.y.min = -2;
  panel.y.max = 2;
  plots::Series line;
  line.name = "line";
  line.colour = {200, 30, 10};
  plots::Series bars = line;
  bars.mark = plots::Mark::Bars;
  bars.colour = {10, 60, 220};
  for (int i = 0; i < 30; ++i) {
    line.x.push_back(i);
    line.y.push_back(i % 2 == 0 ? 1.5 : -1.5);
    bars.x.push_back(i);
    bars.y.push_back(0.1 * (i % 7));
  }
  panel.series = {bars, line};
  figure.panels.push_back(panel);
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    QImage drawn(static_cast<int>(std::lround(figure.width * scale)), static_cast<int>(std::lround(figure.height * scale)),
                 QImage::Format_RGB32);
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::white);
    {
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      plots::drawFigure(painter, figure, QRectF(0, 0, figure.width, figure.height));
    }
    QImage written;
    ASSERT_TRUE(written.loadFromData(plots::encodeFigure(figure, plots::FileFormat::Png, scale), "PNG"));
    EXPECT_EQ(written.size(), drawn.size());
    EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(written.dotsPerMeterX(), drawn.dotsPerMeterX());
    EXPECT_EQ(written.dotsPerMeterY(), drawn.dotsPerMeterY());
  }
}

// The PNG writer on images unlike plots as well: each file loads back to
// the pixels given, whatever their repeats, at any width (one pixel; rows
// farther apart than deflate reaches; lines with padding after the pixels).
TEST(PlotsCliTest, PngWriterKeepsEveryPixel) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::size_t padding;  // pixels after each line's last
    std::function<QRgb(int x, int y)> pixel;
  };
  std::uint32_t seed = 12345;
  const auto noise = [&seed](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return 0xff000000u | (seed >> 8);
  };
  const std::vector<Case> cases = {
      {"white", 1000, 650, 0, [](int, int) { return qRgb(255, 255, 255); }},
      {"noise: no repeats at all", 259, 129, 0, noise},
      {"one pixel", 1, 1, 0, [](int, int) { return qRgb(1, 2, 3); }},
      {"one column", 1, 300, 3, [](int, int y) { return qRgb(y % 7 * 30, 0, 255); }},
      {"stripes, every row but the first repeated", 334, 40, 0,
       [](int x, int) { return qRgb(x % 5 * 50, x % 3 * 80, 255 - x % 11); }},
      {"rows above 32 KB, some repeated, alpha ignored", 11000, 5, 1,
       [](int x, int y) { return x > 5000 && x < 5100 ? 0x12345678u : qRgba(0, 0, std::min(y, 2) * 60, 0); }},
      {"each row the one above moved a pixel", 97, 60, 0,
       [](int x, int y) { return qRgb((x + y) % 7 * 40, 128, (x + y) % 7 * 40); }},
      {"runs that end one byte short of a repeat", 101, 9, 0,
       [](int x, int y) { return x % 4 == 3 ? qRgb(255, 255, 254) : qRgb(255, 255, 255 - y); }},
  };
  plots::PngWriter writer;  // one writer for all, as a run uses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t line = static_cast<std::size_t>(c.width) + c.padding;
    std::vector<std::uint32_t> pixels(line * static_cast<std::size_t>(c.height), 0xdeadbeef);
    QImage expected(c.width, c.height, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const QRgb value = c.pixel(x, y);
        pixels[static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x)] = value;
        expected.setPixel(x, y, value | 0xff000000u);
      }
    }
    const std::span<const unsigned char> file = writer.write({pixels.data(), line, c.width, c.height, 3780, 2835});
    QImage written;
    ASSERT_TRUE(written.loadFromData(file.data(), static_cast<int>(file.size()), "PNG"));
    EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32) == expected);
    EXPECT_EQ(written.dotsPerMeterX(), 3780);
    EXPECT_EQ(written.dotsPerMeterY(), 2835);
  }
  // Flat areas are runs of the longest matches: a white plot's 1.95 MB of
  // RGB take under 1 % of that (deflate's floor is about 0.6 %).
  const std::vector<std::uint32_t> white(1000 * 650, 0xffffffff);
  EXPECT_LT(writer.write({white.data(), 1000, 1000, 650, 0, 0}).size(), 19500u);
}

// A plot that cannot be written is an error of the file layer's, and the
// file it was to replace stays as it was.
TEST(PlotsCliTest, SavingAPlotReportsAFailedWrite) {
  plots::Figure figure;
  figure.title = "Title";
  figure.width = 300;
  figure.height = 200;
  TempDir dir;
  const std::string name = (dir.path() / "plot.png").string();
  writeFile(name, "old");
  testing::FaultyFileSystem full(testing::FileOp::Write, 1, ENOSPC);
  try {
    plots::saveFigure(full, figure, name, plots::FileFormat::Png);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::IoError);
    EXPECT_EQ(e.systemErrorNumber(), ENOSPC);
  }
  EXPECT_EQ(readFile(name), "old");
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"plot.png"});
  plots::saveFigure(systemFileSystem(), figure, name, plots::FileFormat::Png);
  QImage written;
  EXPECT_TRUE(written.load(QString::fromStdString(name), "PNG"));
  EXPECT_EQ(written.size(), QSize(300, 200));
}

// A line stroked in pieces covers what the whole stroke covers and nothing
// else: no segment is lost or added at the pieces' ends or across a break,
// whatever the count of segments left for the last piece.
TEST(PlotsCliTest, LinesStrokedInPiecesCoverTheWholeLine) {
  // Zigzags of these many points, each a subpath; two of them in one path.
  const std::vector<std::vector<int>> cases = {{2}, {5}, {6}, {7}, {9}, {10}, {31}, {6, 11}, {3, 2, 8}};
  for (const std::vector<int>& subpaths : cases) {
    SCOPED_TRACE(::testing::PrintToString(subpaths));
    QPainterPath path;
    double x = 10;
    for (const int points : subpaths) {
      for (int i = 0; i < points; ++i) {
        const QPointF point(x, i % 2 == 0 ? 20.0 + 3 * i : 180.0 - 2 * i);
        if (i == 0) {
          path.moveTo(point);
        } else {
          path.lineTo(point);
        }
        x += 7;
      }
      x += 15;  // the gap of a break
    }
    QPen pen(QColor(31, 119, 180), 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    const auto draw = [&](bool pieces) {
      QImage image(static_cast<int>(x) + 20, 200, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      if (pieces) {
        plots::strokeInPieces(painter, path, pen);
      } else {
        painter.setPen(pen);
        painter.drawPath(path);
      }
      return image;
    };
    const QImage whole = draw(false);
    const QImage pieces = draw(true);
    // Pixels clearly inked in one image and left white in the other.
    int inkedInOneOnly = 0;
    int inked = 0;
    for (int py = 0; py < whole.height(); ++py) {
      for (int px = 0; px < whole.width(); ++px) {
        const int a = qRed(whole.pixel(px, py));
        const int b = qRed(pieces.pixel(px, py));
        if (a < 128) ++inked;
        if ((a < 128 && b == 255) || (b < 128 && a == 255)) ++inkedInOneOnly;
      }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(inkedInOneOnly, 0);
  }
}

TEST(PlotsCliTest, OnlyMeteotabPlotsNeedsQt) {
  const std::string cli = dynamicSection(METEOTAB_CLI_PATH);
  const std::string plots = dynamicSection(METEOTAB_PLOTS_PATH);
  // readelf read them: meteotab-plots needs Qt's libraries, meteotab-cli none
  // (statically linked, its dynamic section, if any, names no library).
  EXPECT_NE(plots.find("libQt6Gui"), std::string::npos) << plots;
  EXPECT_NE(plots.find("libQt6Svg"), std::string::npos) << plots;
  EXPECT_EQ(cli.find("Qt"), std::string::npos) << cli;
  EXPECT_EQ(readFile(METEOTAB_CLI_PATH).find("libQt6"), std::string::npos);
}

}  // namespace
}  // namespace meteotab

int main(int argc, char** argv) {
  // QSvgRenderer and the fonts need an application, on no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
