// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the documentation pictures: the main window with station 2 imported
// from a data folder, and, given a second folder and a picture folder, the
// analysis window over station 2's file in that folder and each of its plots.
// Usage: meteotab_screenshot DATA_FOLDER OUTPUT.png [ANALYSIS_FOLDER DOCS_FOLDER]
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "analysis/indices.h"
#include "observations/import.h"
#include "plots/draw.h"
#include "window/analysiswindow.h"
#include "window/form1.h"
#include "window/plotview.h"

namespace {

// The window with its frame where a window manager gives one.
bool shoot(QWidget& window, const QString& output) {
  const QRect frame = window.frameGeometry();
  QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull()) shot = window.grab();  // a platform without a screen to grab
  return shot.save(output);
}

bool savePlot(meteotab::PlotView* view, const QString& file) {
  const QByteArray png = meteotab::plots::encodeFigure(view->figure(), meteotab::plots::FileFormat::Png);
  QFile out(file);
  return !png.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(png) == png.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: meteotab_screenshot DATA_FOLDER OUTPUT.png [ANALYSIS_FOLDER DOCS_FOLDER]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);

  meteotab::ObservationData data;
  meteotab::TForm1 form(data);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  // What a user does: type the folder, click "2     Хатанга", press "Импорт".
  QLineEdit* folderBox = form.control<QLineEdit>("Edit1");
  QPushButton* importButton = form.control<QPushButton>("Button1");
  folderBox->setText(folder);
  QListWidget* list = form.control<QListWidget>("ListBox1");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  importButton->click();
  list->setFocus();

  // Give a window manager time to frame the window, then take the frame with it.
  int status = 1;
  QTimer::singleShot(1500, &form, [&] {
    status = shoot(form, output) ? 0 : 1;
    if (argc == 3 || status != 0) {
      application.quit();
      return;
    }
    // Station 2 again, from the analysis folder; then "Анализ…".
    folderBox->setText(QString::fromLocal8Bit(argv[3]));
    importButton->click();
    form.control<QAction>("N2")->trigger();
    meteotab::AnalysisWindow* analysis = form.analysisWindow();
    if (!analysis || !QTest::qWaitFor([analysis] { return !analysis->busy(); }, 30000)) {
      status = 1;
      application.quit();
      return;
    }
    analysis->move(20, 20);
    analysis->resize(1060, 700);
    analysis->fromYearBox()->setValue(analysis->toYearBox()->value() - 1);
    QTimer::singleShot(1500, analysis, [&, analysis] {
      const QString docs = QString::fromLocal8Bit(argv[4]) + QLatin1Char('/');
      status = shoot(*analysis, docs + QStringLiteral("analysis.png")) ? 0 : 1;
      analysis->fromYearBox()->setValue(analysis->fromYearBox()->minimum());
      // tn90p, warm nights: a clear trend on this station.
      analysis->indexBox()->setCurrentIndex(meteotab::analysis::kTn90p);
      const struct {
        meteotab::PlotView* view;
        const char* file;
      } plots[] = {
          {analysis->dailyView(), "plot-daily.png"},
          {analysis->missingView(), "plot-missing.png"},
          {analysis->normalsView(), "plot-normals.png"},
          {analysis->indexView(), "plot-index.png"},
          {analysis->qcView(), "plot-qc.png"},
      };
      for (const auto& plot : plots) {
        if (!savePlot(plot.view, docs + QLatin1String(plot.file))) status = 1;
      }
      application.quit();
    });
  });
  application.exec();
  return status;
}
