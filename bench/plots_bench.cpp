// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of what the analysis window and meteotab-plots spend their time
// on, for a synthetic 50000-record station: the analysis the window's worker
// makes, the copy of the records the window makes before it, and the drawing
// of a plot into an image, for one year (the window's first view) and for the
// whole record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/generator.h"
#include "analysis/report.h"
#include "observations/import.h"
#include "plots/draw.h"
#include "plots/figures.h"
#include "plots/internal/png.h"
#include "plots/station.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 50000;

// The station imported once, and its analysis.
struct Station {
  static const Station& instance() {
    static const Station station;
    return station;
  }
  ObservationData data;
  plots::AnalysisData analysis;

 private:
  Station() {
    std::string folder = (std::filesystem::temp_directory_path() / "meteotab-plots-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    std::ofstream(folder + "/F20674V4.m02", std::ios::binary) << generateObservations(kRecords, 7);
    importObservations(data, 1, folder + "/");
    std::filesystem::remove_all(folder);
    analysis = plots::analyseStation(data);
  }
};

void BM_AnalyseStation(benchmark::State& state) {
  const Station& station = Station::instance();
  for (auto _ : state) benchmark::DoNotOptimize(plots::analyseStation(station.data));
}
BENCHMARK(BM_AnalyseStation)->Unit(benchmark::kMillisecond);

// What the window does on its own thread before the worker starts.
void BM_CopyRecords(benchmark::State& state) {
  const Station& station = Station::instance();
  for (auto _ : state) {
    ObservationData copy;
    copy.records.assign(station.data.records.begin(), station.data.records.begin() + station.data.recordCount);
    benchmark::DoNotOptimize(copy.records.data());
  }
}
BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond);

// The daily plot of the last `state.range(0)` years drawn at 1000 x 600,
// at a pixel ratio of state.range(1).
void BM_DrawDaily(benchmark::State& state) {
  const Station& station = Station::instance();
  const analysis::DailySeries& series = station.analysis.station->series();
  const analysis::CivilDate last = series.lastDate();
  const plots::Figure figure = plots::dailyFigure(
      series, {last.year - static_cast<int>(state.range(0)) + 1, 1, 1}, last);
  const auto ratio = static_cast<int>(state.range(1));
  QImage image(1000 * ratio, 600 * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  for (auto _ : state) {
    QPainter painter(&image);
    plots::drawFigure(painter, figure, QRectF(0, 0, 1000, 600));
  }
}
BENCHMARK(BM_DrawDaily)->Args({1, 1})->Args({137, 1})->Args({1, 2})->Args({137, 2})->Unit(benchmark::kMillisecond);

// Every plot of `--report all` for the station, as meteotab-plots makes them.
const std::vector<plots::Figure>& reportPlots() {
  static const std::vector<plots::Figure> figures = [] {
    std::vector<std::string_view> reports;
    for (const analysis::ReportKind& kind : analysis::reportKinds()) reports.push_back(kind.name);
    return plots::stationFigures(*Station::instance().analysis.station, reports);
  }();
  return figures;
}

// The drawing of every plot of the station, without the encoding.
void BM_DrawReportPlots(benchmark::State& state) {
  const std::vector<plots::Figure>& figures = reportPlots();
  for (auto _ : state) {
    for (const plots::Figure& figure : figures) {
      QImage image(figure.width, figure.height, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      plots::drawFigure(painter, figure, QRectF(0, 0, figure.width, figure.height));
    }
  }
  state.counters["plots"] = static_cast<double>(figures.size());
}
BENCHMARK(BM_DrawReportPlots)->Unit(benchmark::kMillisecond);

// Every plot of the station drawn and written as PNG, as saveFigure does
// without the file.
void BM_EncodeReportPlotsPng(benchmark::State& state) {
  const std::vector<plots::Figure>& figures = reportPlots();
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const plots::Figure& figure : figures)
      bytes += static_cast<double>(plots::encodeFigure(figure, plots::FileFormat::Png).size());
  }
  state.counters["plots"] = static_cast<double>(figures.size());
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_EncodeReportPlotsPng)->Unit(benchmark::kMillisecond);

// The PNG encoding alone: every plot of the station drawn once, then only
// written, as encodeFigure writes them.
void BM_WriteReportPlotsPng(benchmark::State& state) {
  std::vector<QImage> images;
  for (const plots::Figure& figure : reportPlots()) {
    QImage& image = images.emplace_back(figure.width, figure.height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    plots::drawFigure(painter, figure, QRectF(0, 0, figure.width, figure.height));
  }
  plots::PngWriter writer;
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const QImage& image : images) {
      bytes += static_cast<double>(
          writer
              .write({reinterpret_cast<const std::uint32_t*>(image.constBits()),
                      static_cast<std::size_t>(image.bytesPerLine()) / 4, image.width(), image.height(), 0, 0})
              .size());
    }
  }
  state.counters["plots"] = static_cast<double>(images.size());
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_WriteReportPlotsPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench

int main(int argc, char** argv) {
  // The fonts need an application; nothing is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
