// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-plots: meteotab-cli with the plots. meteotab-cli links no GUI
// library; a run with --plots is handed over to this program, which takes the
// same arguments, runs the same import, export and reports, and draws each
// station's plots with Qt on the offscreen platform, so that no display is
// needed.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>

#include "cli/cli.h"
#include "plots/draw.h"
#include "plots/network.h"
#include "plots/station.h"
#include "platform/error.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  // Nothing is shown, whatever display the environment names; and Qt gets
  // none of the run's arguments to read its own options from.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own remarks (a runtime folder it would like, a font it substitutes)
  // are not the run's messages: only its critical ones reach standard error.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  const QGuiApplication application(qtArgc, qtArgv);

  // Each call paints into its own image or SVG document, which Qt allows on
  // any thread, text included.
  const meteotab::PlotWriter writer = [](meteotab::analysis::StationAnalysis& station,
                                          const meteotab::PlotRequest& request, meteotab::FileSystem& fs) {
    namespace plots = meteotab::plots;
    std::vector<std::string_view> reports;
    for (const meteotab::analysis::ReportKind* kind : request.reports) reports.push_back(kind->name);
    const meteotab::StationMetadata* metadata =
        request.metadata != nullptr ? request.metadata->forFileCode(station.fileCode()) : nullptr;
    const plots::PlotOptions options{
        request.english ? plots::Language::English : plots::Language::Russian, request.smooth, metadata};
    std::vector<plots::Figure> figures = plots::stationFigures(station, reports, options);
    if (metadata != nullptr) {
      for (plots::Figure& figure : figures) plots::markEvents(figure, metadata->events, options.language);
    }
    // The files are flushed to the disk a few at a time, as a station's
    // tables are, rather than one wait for the disk a plot; a few, so that a
    // worker keeps few files open, whatever the count of plots and workers.
    constexpr std::size_t kFilesTogether = 8;
    meteotab::FileBatch batch(fs);
    const auto commit = [&batch, &request] {
      try {
        batch.commit();
      } catch (const meteotab::Error& e) {
        if (batch.failedTarget().empty()) throw;  // a folder's flush, after every file was in place
        throw meteotab::atPlace(batch.failedName(request.folder.size()), e);
      }
    };
    for (std::size_t i = 0; i < figures.size(); ++i) {
      const plots::Figure& figure = figures[i];
      const std::string file = station.fileCode() + '_' + figure.name + (request.svg ? ".svg" : ".png");
      const QByteArray bytes =
          plots::encodeFigure(figure, request.svg ? plots::FileFormat::Svg : plots::FileFormat::Png);
      try {
        if (bytes.isEmpty()) throw meteotab::Error(meteotab::ErrorKind::OutOfMemory);
        batch.add(request.folder + file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      } catch (const meteotab::Error& e) {
        batch.commitFinished();
        throw meteotab::atPlace(file, e);  // named as the tables are, without the folder text
      }
      if ((i + 1) % kFilesTogether == 0) commit();
    }
    commit();
    return static_cast<int>(figures.size());
  };
  const meteotab::MapWriter map = [](const std::vector<meteotab::analysis::MapPoint>& points,
                                     const std::string& valueName, const meteotab::analysis::ReportOptions& options,
                                     const meteotab::PlotRequest& request, meteotab::FileSystem& fs) {
    namespace plots = meteotab::plots;
    const plots::Language language = request.english ? plots::Language::English : plots::Language::Russian;
    const plots::Figure figure =
        plots::networkMapFigure(points, plots::mapValueTitle(valueName, options.indices.rnnmm, language), language);
    const std::string file = figure.name + (request.svg ? ".svg" : ".png");
    try {
      plots::saveFigure(fs, figure, request.folder + file,
                        request.svg ? plots::FileFormat::Svg : plots::FileFormat::Png);
    } catch (const meteotab::Error& e) {
      throw meteotab::atPlace(file, e);
    }
  };
  return meteotab::runCliProgram(argc, argv, writer, map).exitStatus;
}
