// The analysis window: tabs of plots over one station's analysis, redrawn
// when a choice changes.
#include "window/analysiswindow.h"

#include <exception>
#include <new>
#include <utility>

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "plots/draw.h"
#include "plots/figures.h"
#include "plots/station.h"
#include "window/errorbox.h"
#include "window/plotview.h"

namespace meteotab {
namespace {

QString askSaveName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
  QString chosenFilter;
  QString name = QFileDialog::getSaveFileName(parent, caption, suggested, filter, &chosenFilter);
  // A name typed without a known ending takes the ending of the chosen filter.
  if (!name.isEmpty() && !name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
      !name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) &&
      !name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    const qsizetype star = chosenFilter.indexOf(QStringLiteral("*."));
    if (star >= 0) name += chosenFilter.mid(star + 1, 4);
  }
  return name;
}

SaveNameChooser& chooser() {
  static SaveNameChooser current = askSaveName;
  return current;
}

QString chooseSaveName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
  return chooser()(parent, caption, suggested, filter);
}

// Runs a command of the window; a failure is shown in the error box.
template <typename Command>
void runCommand(QWidget* window, Command&& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    showErrorBox(window, "Out of memory");
  } catch (const std::exception& error) {
    showErrorBox(window, error.what());
  }
}

QFont analysisFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  return font;
}

}  // namespace

SaveNameChooser setSaveNameChooser(SaveNameChooser next) {
  SaveNameChooser previous = std::move(chooser());
  chooser() = next ? std::move(next) : SaveNameChooser(askSaveName);
  return previous;
}

AnalysisWindow::AnalysisWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  // The program ends with its main window, whether this one is open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(analysisFont());
  createControls();
  resize(1000, 700);
}

AnalysisWindow::~AnalysisWindow() = default;

void AnalysisWindow::createControls() {
  variableLabel_ = new QLabel(QStringLiteral("Переменная:"), this);
  variableBox_ = new QComboBox(this);
  for (int v = 0; v < analysis::kSeriesVariableCount; ++v)
    variableBox_->addItem(QString::fromStdString(plots::variableTitle(v)));
  variableLabel_->setBuddy(variableBox_);
  periodLabel_ = new QLabel(QStringLiteral("Период с"), this);
  fromYear_ = new QSpinBox(this);
  toLabel_ = new QLabel(QStringLiteral("по"), this);
  toYear_ = new QSpinBox(this);
  for (QSpinBox* box : {fromYear_, toYear_}) {
    box->setSuffix(QStringLiteral(" г."));
    box->setKeyboardTracking(false);  // redraw when a year is complete, not at each digit
  }
  saveFigure_ = new QPushButton(QStringLiteral("Сохранить рисунок…"), this);

  auto* choices = new QHBoxLayout;
  choices->addWidget(periodLabel_);
  choices->addWidget(fromYear_);
  choices->addWidget(toLabel_);
  choices->addWidget(toYear_);
  choices->addSpacing(16);
  choices->addWidget(variableLabel_);
  choices->addWidget(variableBox_);
  choices->addStretch(1);
  choices->addWidget(saveFigure_);

  tabs_ = new QTabWidget(this);
  dailyView_ = new PlotView;
  missingView_ = new PlotView;
  tabs_->addTab(dailyView_, QStringLiteral("Суточный ряд"));
  tabs_->addTab(missingView_, QStringLiteral("Пропуски"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(tabs_, 1);

  connect(fromYear_, &QSpinBox::valueChanged, this, [this](int year) {
    if (toYear_->value() < year) toYear_->setValue(year);
    showPlots();
  });
  connect(toYear_, &QSpinBox::valueChanged, this, [this](int year) {
    if (fromYear_->value() > year) fromYear_->setValue(year);
    showPlots();
  });
  connect(variableBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(tabs_, &QTabWidget::currentChanged, this, &AnalysisWindow::followTab);
  connect(saveFigure_, &QPushButton::clicked, this, &AnalysisWindow::saveFigureClick);
  followTab();
}

void AnalysisWindow::setAnalysis(std::shared_ptr<const plots::AnalysisData> analysis, const QString& folder) {
  analysis_ = std::move(analysis);
  folder_ = folder;
  setWindowTitle(QStringLiteral("Анализ: ") + QString::fromStdString(analysis_->stationText) +
                 QStringLiteral(", ") + QString::fromStdString(analysis_->fileCode));
  // The period starts as the last year of the series, the most a daily plot
  // shows day by day.
  const bool empty = analysis_->series.empty();
  const int first = empty ? 0 : analysis_->series.firstDate().year;
  const int last = empty ? 0 : analysis_->series.lastDate().year;
  for (QSpinBox* box : {fromYear_, toYear_}) {
    const QSignalBlocker quiet(box);
    box->setRange(first, last);
    box->setValue(last);
  }
  showPlots();
}

void AnalysisWindow::showPlots() {
  if (!analysis_) return;
  const std::string station = analysis_->stationText + ". ";
  plots::Figure daily = plots::dailyFigure(analysis_->series, {fromYear_->value(), 1, 1}, {toYear_->value(), 12, 31});
  daily.title = station + daily.title;
  dailyView_->setFigure(std::move(daily));
  plots::Figure missing = plots::missingFigure(analysis_->completeness, variableBox_->currentIndex());
  missing.title = station + missing.title;
  missingView_->setFigure(std::move(missing));
}

PlotView* AnalysisWindow::currentPlot() const { return qobject_cast<PlotView*>(tabs_->currentWidget()); }

void AnalysisWindow::followTab() {
  QWidget* tab = tabs_->currentWidget();
  const bool period = tab == dailyView_;
  const bool variable = tab == missingView_;
  for (QWidget* w : std::initializer_list<QWidget*>{periodLabel_, fromYear_, toLabel_, toYear_}) w->setEnabled(period);
  variableLabel_->setEnabled(variable);
  variableBox_->setEnabled(variable);
  saveFigure_->setEnabled(currentPlot() != nullptr);
}

void AnalysisWindow::saveFigureClick() {
  PlotView* view = currentPlot();
  if (!view || !analysis_) return;
  const QString suggested = folder_ + QString::fromStdString(analysis_->fileCode + '_' + view->figure().name) +
                            QStringLiteral(".png");
  const QString name = chooseSaveName(this, QStringLiteral("Сохранить рисунок"), suggested,
                                      QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)"));
  if (name.isEmpty()) return;
  runCommand(this, [&] {
    const std::string file = name.toStdString();
    plots::saveFigure(view->figure(), file, plots::formatOfName(file));
  });
}

}  // namespace meteotab
