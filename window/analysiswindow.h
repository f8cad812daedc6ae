// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis window: the plots and the report tables of the station of an
// import, with the choices they depend on and the commands that save them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QFutureWatcher>
#include <QRect>
#include <QString>
#include <QWidget>

#include "window/errorbox.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace meteotab {

namespace plots {
struct AnalysisData;
enum class Language;
}
struct MetadataLoad;
struct ObservationData;
class PlotView;

// Asks for the name of a file to save, starting from `suggested`; an empty
// answer cancels.
using SaveNameChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& suggested, const QString& filter)>;

// `frame` (a window's outer rectangle) shrunk to at most the size of
// `available` and then moved the least that puts it wholly inside it.
// REQUIRES: available is not empty.
QRect fitWithin(const QRect& frame, const QRect& available);

class AnalysisWindow : public QWidget {
  Q_OBJECT

 public:
  // The key of the window's last size and position in the program's
  // settings (QSettings "meteotab", "meteotab"): its frame's top-left corner
  // and its inner size, as a QRect.
  static constexpr char kGeometryKey[] = "analysisWindow/geometry";

  // Failures of its commands are handed to `errorBox`; an empty one opens the
  // real box. The window takes the size and position it had when last
  // closed, else 1000 x 700 centred on the screen of `parent` (the primary
  // screen without one), always within the available geometry of that screen.
  explicit AnalysisWindow(QWidget* parent = nullptr, ErrorBoxPresenter errorBox = {});
  ~AnalysisWindow() override;

  // Analyses records 0 to recordCount - 1 of `data` on a worker thread and
  // shows the result once it is there, through setAnalysis; the window is
  // busy meanwhile. The worker reads a copy: an import may change `data` at
  // once. A later call supersedes one still running, whose result is
  // dropped. A failure of the analysis is shown in the error box.
  void analyse(const ObservationData& data, const QString& folder);
  // Between analyse() and the result: its choices and tabs are disabled and
  // a note says that the analysis is being made.
  bool busy() const;

  // Replaces what asks for the names the save commands write to: the system's
  // save dialog at first, and again after an empty `chooser`. A test puts in
  // one that answers at once.
  void setSaveNameChooser(SaveNameChooser chooser);

  // Shows `analysis`, replacing what was shown. `folder` is the data folder
  // text that suggested file names start with.
  void setAnalysis(std::shared_ptr<const plots::AnalysisData> analysis, const QString& folder);
  const plots::AnalysisData* analysis() const { return analysis_.get(); }

  // The station metadata of the data folder (stations/metadata.h) and the
  // text of its network_trends.csv (empty when there is none), which
  // analyse() reads with the records: the line under the title, the events
  // on the time axes and the network map come from them. Takes effect at the
  // next setAnalysis.
  void setMetadata(std::shared_ptr<const MetadataLoad> metadata, std::string networkTrendsCsv);

  QTabWidget* tabs() const { return tabs_; }
  // The plot shown by the current tab; nullptr on a tab without one.
  PlotView* currentPlot() const;
  PlotView* dailyView() const { return dailyView_; }
  PlotView* missingView() const { return missingView_; }
  PlotView* normalsView() const { return normalsView_; }
  PlotView* indexView() const { return indexView_; }
  QComboBox* indexBox() const { return indexBox_; }
  PlotView* qcView() const { return qcView_; }
  // The stations of the metadata at their coordinates, coloured by the trend
  // of the chosen index: this station's own, the others' from the folder's
  // network_trends.csv.
  PlotView* mapView() const { return mapView_; }
  // The coordinates and history of the station, under the choices; hidden
  // when the metadata knows nothing of it.
  QLabel* metadataLine() const { return metadataLine_; }
  // The reports' notes of values the station's data left NA, one a line;
  // hidden when there is none.
  QLabel* notesLine() const { return notesLine_; }
  PlotView* homogeneityView() const { return homogeneityView_; }
  QComboBox* homogeneityBox() const { return homogeneityBox_; }
  // The drought indices at the window length chosen in scaleBox().
  PlotView* droughtView() const { return droughtView_; }
  QComboBox* scaleBox() const { return scaleBox_; }
  // One sortable table a report file, in the tab "Таблицы".
  QTabWidget* tablesTabs() const { return tables_; }
  QSpinBox* yearBox() const { return year_; }
  QComboBox* variableBox() const { return variableBox_; }
  QSpinBox* fromYearBox() const { return fromYear_; }
  QSpinBox* toYearBox() const { return toYear_; }
  QPushButton* saveFigureButton() const { return saveFigure_; }
  // The language of the plots' texts: item 0 Russian, item 1 English.
  QComboBox* languageBox() const { return languageBox_; }
  // The 11-year running mean on the plots of the annual indices.
  QCheckBox* smoothBox() const { return smoothBox_; }
  QPushButton* saveCsvButton() const { return saveCsv_; }

 signals:
  // A result of analyse() is shown, or its failure reported.
  void analysisFinished();

 protected:
  // Both keep the window's size and position for its next opening.
  void hideEvent(QHideEvent* event) override;

 private slots:
  void showPlots();
  void followTab();
  void saveFigureClick();
  void saveCsvClick();

 private:
  // The outcome of a worker: the analysis, or the error box's text.
  struct Outcome {
    std::shared_ptr<const plots::AnalysisData> analysis;
    std::string error;
    std::shared_ptr<const MetadataLoad> metadata;
    std::string networkTrendsCsv;
  };

  void createControls();
  // The first size and position: see the constructor.
  void placeOnScreen(const QWidget* anchor);
  void saveGeometrySetting() const;
  // The network map of the chosen index.
  void showMap(plots::Language language);
  void setBusy(bool busy);
  void takeOutcome();
  void showTables();
  void fillTable(int index);
  // The report file behind the current tab: its index in the analysis' tables, or -1.
  int currentTable() const;

  ErrorBoxPresenter errorBox_;
  SaveNameChooser chooseSaveName_;
  std::shared_ptr<const plots::AnalysisData> analysis_;
  std::shared_ptr<const MetadataLoad> metadata_;
  std::string networkTrendsCsv_;
  QString folder_;
  QString pendingFolder_;  // the folder text of the analysis under way
  QFutureWatcher<Outcome> worker_;
  QStackedWidget* pages_;  // the tabs, or the busy note in their place
  QLabel* busyNote_;
  QTabWidget* tabs_;
  PlotView* dailyView_;
  PlotView* missingView_;
  PlotView* normalsView_;
  PlotView* indexView_;
  QLabel* indexLabel_;
  QComboBox* indexBox_;
  PlotView* qcView_;
  PlotView* mapView_;
  QLabel* metadataLine_;
  QLabel* notesLine_;
  PlotView* homogeneityView_;
  QLabel* homogeneityLabel_;
  QComboBox* homogeneityBox_;
  PlotView* droughtView_;
  QLabel* scaleLabel_;
  QComboBox* scaleBox_;
  QTabWidget* tables_;
  QLabel* yearLabel_;
  QSpinBox* year_;
  QLabel* variableLabel_;
  QComboBox* variableBox_;
  QLabel* periodLabel_;
  QSpinBox* fromYear_;
  QLabel* toLabel_;
  QSpinBox* toYear_;
  QPushButton* saveFigure_;
  QPushButton* saveCsv_;
  QLabel* languageLabel_;
  QComboBox* languageBox_;
  QCheckBox* smoothBox_;
};

}  // namespace meteotab
