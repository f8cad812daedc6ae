// The analysis window: tabs of plots over one station's analysis, redrawn
// when a choice changes.
#include "window/analysiswindow.h"

#include <cmath>
#include <exception>
#include <utility>

#include <QComboBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "observations/import.h"
#include "platform/error.h"
#include "platform/files.h"
#include "plots/draw.h"
#include "plots/figures.h"
#include "plots/station.h"
#include "window/errorbox.h"
#include "window/plotview.h"
#include "window/reporttable.h"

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

// The error box's text for the exception being handled: a failure of the
// program's own as every command's edge translates it, any other exception
// (a fault of a library) with its own text. Call it only inside a catch block.
std::string failureText() {
  try {
    return currentError().what();
  } catch (const std::exception& other) {
    return other.what();
  }
}

// Runs a command of the window; a failure is shown in the error box.
template <typename Command>
void runCommand(const ErrorBoxPresenter& errorBox, QWidget* window, Command&& command) {
  try {
    command();
  } catch (const std::exception&) {
    showErrorBox(errorBox, window, failureText());
  }
}

QFont analysisFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  return font;
}

}  // namespace

AnalysisWindow::AnalysisWindow(QWidget* parent, ErrorBoxPresenter errorBox)
    : QWidget(parent, Qt::Window), errorBox_(std::move(errorBox)), chooseSaveName_(askSaveName) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  // The program ends with its main window, whether this one is open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(analysisFont());
  createControls();
  resize(1000, 700);
}

AnalysisWindow::~AnalysisWindow() = default;

void AnalysisWindow::setSaveNameChooser(SaveNameChooser chooser) {
  chooseSaveName_ = chooser ? std::move(chooser) : SaveNameChooser(askSaveName);
}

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
  indexLabel_ = new QLabel(QStringLiteral("Индекс:"), this);
  indexBox_ = new QComboBox(this);
  for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
    indexBox_->addItem(QString::fromUtf8(analysis::kAnnualIndexName[static_cast<std::size_t>(i)].data(),
                                         static_cast<qsizetype>(analysis::kAnnualIndexName[static_cast<std::size_t>(i)].size())) +
                       QStringLiteral(": ") + QString::fromStdString(plots::indexTitle(i)));
  }
  // Then the sector indices and the heatwave definitions, in that order.
  for (int i = 0; i < analysis::kSectorAnnualCount; ++i) {
    const std::string_view name = analysis::kSectorAnnualName[static_cast<std::size_t>(i)];
    indexBox_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(": ") +
                       QString::fromStdString(plots::sectorIndexTitle(i)));
  }
  for (int d = 0; d < analysis::kHeatwaveDefinitionCount; ++d) {
    const std::string_view name = analysis::kHeatwaveDefinitionName[static_cast<std::size_t>(d)];
    indexBox_->addItem(QStringLiteral("heatwaves ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(": ") + QString::fromStdString(plots::heatwaveFigure({}, d).title));
  }
  indexBox_->setMaxVisibleItems(analysis::kAnnualIndexCount);
  indexLabel_->setBuddy(indexBox_);
  yearLabel_ = new QLabel(QStringLiteral("Год:"), this);
  year_ = new QSpinBox(this);
  year_->setKeyboardTracking(false);
  yearLabel_->setBuddy(year_);
  saveFigure_ = new QPushButton(QStringLiteral("Сохранить рисунок…"), this);
  saveCsv_ = new QPushButton(QStringLiteral("Сохранить CSV…"), this);

  auto* choices = new QHBoxLayout;
  choices->addWidget(periodLabel_);
  choices->addWidget(fromYear_);
  choices->addWidget(toLabel_);
  choices->addWidget(toYear_);
  choices->addWidget(variableLabel_);
  choices->addWidget(variableBox_);
  choices->addWidget(indexLabel_);
  choices->addWidget(indexBox_);
  // Set apart from the variable on the tab that offers both.
  yearLabel_->setContentsMargins(12, 0, 0, 0);
  choices->addWidget(yearLabel_);
  choices->addWidget(year_);
  choices->addStretch(1);
  choices->addWidget(saveFigure_);
  choices->addWidget(saveCsv_);

  tabs_ = new QTabWidget(this);
  dailyView_ = new PlotView;
  missingView_ = new PlotView;
  tabs_->addTab(dailyView_, QStringLiteral("Суточный ряд"));
  normalsView_ = new PlotView;
  indexView_ = new PlotView;
  qcView_ = new PlotView;
  tables_ = new QTabWidget;
  tables_->setDocumentMode(true);
  tabs_->addTab(missingView_, QStringLiteral("Пропуски"));
  tabs_->addTab(indexView_, QStringLiteral("Индексы"));
  tabs_->addTab(normalsView_, QStringLiteral("Нормы и аномалии"));
  tabs_->addTab(qcView_, QStringLiteral("Контроль качества"));
  tabs_->addTab(tables_, QStringLiteral("Таблицы"));

  busyNote_ = new QLabel(QStringLiteral("Идёт расчёт…"));
  busyNote_->setAlignment(Qt::AlignCenter);
  pages_ = new QStackedWidget(this);
  pages_->addWidget(tabs_);
  pages_->addWidget(busyNote_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(pages_, 1);

  connect(fromYear_, &QSpinBox::valueChanged, this, [this](int year) {
    if (toYear_->value() < year) toYear_->setValue(year);
    showPlots();
  });
  connect(toYear_, &QSpinBox::valueChanged, this, [this](int year) {
    if (fromYear_->value() > year) fromYear_->setValue(year);
    showPlots();
  });
  connect(variableBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(year_, &QSpinBox::valueChanged, this, &AnalysisWindow::showPlots);
  connect(indexBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(tabs_, &QTabWidget::currentChanged, this, &AnalysisWindow::followTab);
  connect(tables_, &QTabWidget::currentChanged, this, &AnalysisWindow::followTab);
  connect(saveFigure_, &QPushButton::clicked, this, &AnalysisWindow::saveFigureClick);
  connect(saveCsv_, &QPushButton::clicked, this, &AnalysisWindow::saveCsvClick);
  connect(&worker_, &QFutureWatcher<Outcome>::finished, this, &AnalysisWindow::takeOutcome);
  followTab();
}

void AnalysisWindow::analyse(const ObservationData& data, const QString& folder) {
  // The records of the import alone, about 5 MB at most: copied in a few
  // milliseconds, and the worker shares nothing with the window.
  auto records = std::make_shared<ObservationData>();
  const auto count = static_cast<std::ptrdiff_t>(data.records.empty() ? 0 : data.recordCount);
  records->records.assign(data.records.begin(), data.records.begin() + count);
  records->recordCount = static_cast<int>(count);
  records->fileCode = data.fileCode;
  pendingFolder_ = folder;
  setBusy(true);
  // A future replaced here no longer reports to the window.
  worker_.setFuture(QtConcurrent::run([records]() -> Outcome {
    try {
      return {std::make_shared<const plots::AnalysisData>(plots::analyseStation(*records)), {}};
    } catch (const std::exception&) {
      return {nullptr, failureText()};
    }
  }));
}

bool AnalysisWindow::busy() const { return pages_->currentWidget() == busyNote_; }

void AnalysisWindow::setBusy(bool busy) {
  pages_->setCurrentWidget(busy ? static_cast<QWidget*>(busyNote_) : tabs_);
  if (busy) {
    setCursor(Qt::BusyCursor);
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w != pages_) w->setEnabled(false);
    }
  } else {
    unsetCursor();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(true);
    followTab();
  }
}

void AnalysisWindow::takeOutcome() {
  const Outcome outcome = worker_.result();
  setBusy(false);
  if (outcome.analysis) {
    setAnalysis(outcome.analysis, pendingFolder_);
  } else {
    showErrorBox(errorBox_, this, outcome.error);
    if (!analysis_) close();  // nothing to show
  }
  emit analysisFinished();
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
  {
    const QSignalBlocker quiet(year_);
    year_->setRange(first, last);
    year_->setValue(plots::anomalyYear(*analysis_));
  }
  showTables();
  showPlots();
  followTab();
}

void AnalysisWindow::showTables() {
  while (tables_->count() > 0) {
    QWidget* page = tables_->widget(0);
    tables_->removeTab(0);
    delete page;
  }
  // The views get their tables when first shown (fillTable): a station's
  // tables hold tens of thousands of rows, too many to lay out at once.
  for (const plots::ReportTable& table : analysis_->tables) tables_->addTab(new QTableView, QString::fromStdString(table.name));
}

void AnalysisWindow::fillTable(int index) {
  auto* view = qobject_cast<QTableView*>(tables_->widget(index));
  if (!view || view->model() || !analysis_) return;
  auto* proxy = new QSortFilterProxyModel(view);
  proxy->setSourceModel(new ReportTableModel(analysis_->tables[static_cast<std::size_t>(index)], proxy));
  proxy->setSortRole(ReportTableModel::kSortRole);
  view->setModel(proxy);
  view->setSortingEnabled(true);
  view->sortByColumn(-1, Qt::AscendingOrder);  // the report's own order until a header is clicked
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  // Columns as wide as their header and the first rows, measured once; the
  // user may widen them.
  view->horizontalHeader()->setResizeContentsPrecision(100);
  view->resizeColumnsToContents();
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
  const analysis::AnomaliesReport* anomalies = analysis_->anomalies ? &*analysis_->anomalies : nullptr;
  plots::Figure normals = plots::normalsFigure(analysis_->normals, anomalies, variableBox_->currentIndex(), year_->value());
  normals.title = station + normals.title;
  normalsView_->setFigure(std::move(normals));
  const int index = indexBox_->currentIndex();
  const int sector = index - analysis::kAnnualIndexCount;
  const int definition = sector - analysis::kSectorAnnualCount;
  plots::Figure indexPlot =
      definition >= 0 ? plots::heatwaveFigure(analysis_->heatwaves, definition)
      : sector >= 0   ? plots::sectorIndexFigure(analysis_->sector, sector,
                                                 analysis_->sectorTrends[static_cast<std::size_t>(sector)],
                                                 analysis_->options.sector)
                      : plots::indexFigure(analysis_->indices, index, analysis_->trends[static_cast<std::size_t>(index)],
                                           analysis_->options.rnnmm);
  indexPlot.title = station + indexPlot.title;
  indexView_->setFigure(std::move(indexPlot));
  plots::Figure qc = plots::qcFigure(analysis_->series, analysis_->qc, {fromYear_->value(), 1, 1}, {toYear_->value(), 12, 31});
  qc.title = station + qc.title;
  qcView_->setFigure(std::move(qc));
}

PlotView* AnalysisWindow::currentPlot() const { return qobject_cast<PlotView*>(tabs_->currentWidget()); }

void AnalysisWindow::followTab() {
  QWidget* tab = tabs_->currentWidget();
  if (tab == tables_) fillTable(tables_->currentIndex());
  const bool period = tab == dailyView_ || tab == qcView_;
  const bool variable = tab == missingView_ || tab == normalsView_;
  const bool year = tab == normalsView_;
  // Only the choices of the current tab are shown: all of them side by side
  // would make the window wider than a screen at 200 %.
  auto offer = [](std::initializer_list<QWidget*> widgets, bool offered) {
    for (QWidget* w : widgets) {
      w->setEnabled(offered);
      w->setHidden(!offered);
    }
  };
  offer({indexLabel_, indexBox_}, tab == indexView_);
  offer({periodLabel_, fromYear_, toLabel_, toYear_}, period);
  offer({variableLabel_, variableBox_}, variable);
  offer({yearLabel_, year_}, year);
  saveFigure_->setEnabled(currentPlot() != nullptr);
  const int table = currentTable();
  saveCsv_->setEnabled(table >= 0 && !analysis_->tables[static_cast<std::size_t>(table)].csv.empty());
}

int AnalysisWindow::currentTable() const {
  if (!analysis_) return -1;
  QWidget* tab = tabs_->currentWidget();
  if (tab == tables_) return tables_->currentIndex();
  // The report file each plot is drawn from.
  const char* name = tab == missingView_   ? "missing"
                     : tab == normalsView_ ? "normals"
                     : tab == qcView_      ? "qc"
                     : tab == indexView_   ? "indices_annual"
                                           : nullptr;
  if (!name) return -1;
  for (std::size_t i = 0; i < analysis_->tables.size(); ++i) {
    if (analysis_->tables[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void AnalysisWindow::saveCsvClick() {
  const int index = currentTable();
  if (index < 0 || !analysis_) return;
  const plots::ReportTable& table = analysis_->tables[static_cast<std::size_t>(index)];
  const QString suggested =
      folder_ + QString::fromStdString(analysis_->fileCode + '_' + table.name) + QStringLiteral(".csv");
  const QString name = chooseSaveName_(this, QStringLiteral("Сохранить CSV"), suggested,
                                       QStringLiteral("Таблица CSV (*.csv)"));
  if (name.isEmpty()) return;
  runCommand(errorBox_, this, [&] { writeFileReplacing(systemFileSystem(), name.toStdString(), table.csv); });
}

void AnalysisWindow::saveFigureClick() {
  PlotView* view = currentPlot();
  if (!view || !analysis_) return;
  const QString suggested = folder_ + QString::fromStdString(analysis_->fileCode + '_' + view->figure().name) +
                            QStringLiteral(".png");
  const QString name = chooseSaveName_(this, QStringLiteral("Сохранить рисунок"), suggested,
                                       QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)"));
  if (name.isEmpty()) return;
  runCommand(errorBox_, this, [&] {
    const std::string file = name.toStdString();
    plots::saveFigure(view->figure(), file, plots::formatOfName(file));
  });
}

}  // namespace meteotab
