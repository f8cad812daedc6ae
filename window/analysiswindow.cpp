// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis window: tabs of plots over one station's analysis, redrawn
// when a choice changes.
#include "window/analysiswindow.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "observations/import.h"
#include "platform/error.h"
#include "platform/files.h"
#include "stations/metadata.h"
#include "stations/stations.h"
#include "plots/draw.h"
#include "plots/drought_figure.h"
#include "plots/figures.h"
#include "plots/network.h"
#include "plots/homogeneity_figure.h"
#include "plots/station.h"
#include "window/columntitles.h"
#include "window/errorbox.h"
#include "window/plotview.h"
#include "window/reporttable.h"

namespace meteotab {
namespace {

// The station's drought indices, or nullptr when they cannot be computed (the
// drought table says why).
const analysis::DroughtReport* droughtOf(analysis::StationAnalysis& station) {
  // Only ReportError is caught, so any other exception still reaches the caller. The returned
  // pointer refers into the station object and stays valid only as long as that station does.
  try {
    return &station.drought();
  } catch (const analysis::ReportError&) {
    return nullptr;
  }
}

// Shows the standard save dialog and returns the chosen path, or an empty string when cancelled.
// It is the default chooser, and setSaveNameChooser returns to it when given an empty chooser.
QString askSaveName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
  QString chosenFilter;
  QString name = QFileDialog::getSaveFileName(parent, caption, suggested, filter, &chosenFilter);
  // A name typed without a known ending takes the ending of the chosen filter.
  if (!name.isEmpty() && !name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
      !name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) &&
      !name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    // Example: with the filter "Рисунок SVG (*.svg)" chosen, star points at '*' and mid(star + 1,
    // 4) yields ".svg", so "plot" becomes "plot.svg". Only four characters are taken, which fits
    // these three-letter endings.
    const qsizetype star = chosenFilter.indexOf(QStringLiteral("*."));
    if (star >= 0) name += chosenFilter.mid(star + 1, 4);
  }
  return name;
}

// The whole text of `name`; empty when it cannot be read (the network map
// then simply has no values of other stations).
std::string readText(const std::string& name) {
  // The file is read in 16 KiB blocks until read returns zero.
  std::string text;
  try {
    std::unique_ptr<InputFile> file = systemFileSystem().openRead(name);
    char block[1 << 14];
    while (std::size_t n = file->read(block, sizeof block)) text.append(block, n);
    file->close();
  } catch (const Error&) {
    // An Error from opening, reading or closing discards anything already read, so the caller gets
    // empty text rather than part of the file.
    return {};
  }
  return text;
}

// The size the window first opens at, where the screen has room for it.
constexpr QSize kFirstSize(1000, 700);

// The program's settings, in the user's configuration folder.
QSettings settings() { return QSettings(QStringLiteral("meteotab"), QStringLiteral("meteotab")); }

// A box of long items keeps a width of `characters` whatever it shows, so
// that the window keeps its size when the box appears; its text is elided and
// whole in the tooltip, its list as wide as its longest item.
void elideLongItems(QComboBox* box, int characters) {
  // The box's width follows the minimum contents length, not its longest item.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(characters);
  QObject::connect(box, &QComboBox::currentTextChanged, box, &QComboBox::setToolTip);
  box->setToolTip(box->currentText());
  QAbstractItemView* list = box->view();
  // The popup is measured from the items present at this moment, so every item must be added
  // before the call, as createControls does.
  list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width());
}

// A fixed pixel size keeps the text the same height on every screen scale; the style hint chooses
// a sans serif font when that family is missing.
QFont analysisFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  return font;
}

}  // namespace

// The frame is first shrunk to at most the available size, so both sides of each axis can be met
// at once. Example: a 1000×700 frame at (1500, 100) within (0, 0, 1920×1080) keeps its size; its
// right edge, 2499, passes 1919, so it moves left to x = 920.
QRect fitWithin(const QRect& frame, const QRect& available) {
  QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
  if (fitted.right() > available.right()) fitted.moveRight(available.right());
  if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
  if (fitted.left() < available.left()) fitted.moveLeft(available.left());
  if (fitted.top() < available.top()) fitted.moveTop(available.top());
  return fitted;
}

// Controls must exist before placeOnScreen, which resizes the window.
AnalysisWindow::AnalysisWindow(QWidget* parent, ErrorBoxPresenter errorBox)
    : QWidget(parent, Qt::Window), errorBox_(std::move(errorBox)), chooseSaveName_(askSaveName) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  // The program ends with its main window, whether this one is open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(analysisFont());
  createControls();
  placeOnScreen(parent);
}

// hideEvent saves the geometry whenever the window is hidden. A window still visible when it is
// destroyed never got that call, so the geometry is saved here instead.
AnalysisWindow::~AnalysisWindow() {
  // Closed with the program rather than by the user: hidden no more.
  if (isVisible()) saveGeometrySetting();
}

// With no anchor, the window opens on the primary screen with zero frame margins, so saved and
// first sizes are used as they stand.
void AnalysisWindow::placeOnScreen(const QWidget* anchor) {
  const QWidget* main = anchor ? anchor->window() : nullptr;
  QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
  // The frame of a window not yet shown is unknown: the main window's, drawn
  // by the same window manager, stands in for it.
  QMargins frame;
  // Each margin is the gap between the main window's outer frame and its client area on that side.
  if (main && main->isVisible()) {
    const QRect inner = main->geometry();
    const QRect outer = main->frameGeometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  QRect wanted;  // the frame
  // The saved rect pairs the frame's top-left corner with the client size (see
  // saveGeometrySetting). A missing or unreadable setting yields an invalid rect and takes the
  // first-size branch.
  const QRect saved = settings().value(QLatin1String(kGeometryKey)).toRect();
  if (saved.isValid()) {
    // Example: a saved 1000×700 with margins (1, 30, 1, 1) becomes a 1002×731 frame. After
    // fitting, it is shrunk back to the client size for resize.
    wanted = QRect(saved.topLeft(), saved.size().grownBy(frame));
    // Restored on the screen it was on, if that is still there.
    if (QScreen* there = QGuiApplication::screenAt(wanted.center())) screen = there;
  } else {
    wanted = QRect(QPoint(), kFirstSize.grownBy(frame));
    wanted.moveCenter(screen->availableGeometry().center());
  }
  const QRect fitted = fitWithin(wanted, screen->availableGeometry());
  // resize takes the client size, while move on a top-level widget places the frame's corner. That
  // is why the margins are removed from one and not the other.
  resize(fitted.size().shrunkBy(frame));
  move(fitted.topLeft());
}

void AnalysisWindow::saveGeometrySetting() const {
  // pos() of a top-level window is its frame's corner and size() its client size, the pair
  // placeOnScreen reads back.
  settings().setValue(QLatin1String(kGeometryKey), QRect(pos(), size()));
}

void AnalysisWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Spontaneous hide events come from the window system, as when minimising. Hiding or closing
  // from the program is not spontaneous.
  if (!event->spontaneous()) saveGeometrySetting();  // not when minimised
}

void AnalysisWindow::setSaveNameChooser(SaveNameChooser chooser) {
  chooseSaveName_ = chooser ? std::move(chooser) : SaveNameChooser(askSaveName);
}

void AnalysisWindow::createControls() {
  variableLabel_ = new QLabel(QStringLiteral("Переменная:"), this);
  variableBox_ = new QComboBox(this);
  // Row v holds variable v, so variableBox_->currentIndex() is passed straight on as a variable
  // number.
  for (int v = 0; v < kVariableCount; ++v)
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
  // The index box holds the annual indices first, then the sector indices, then the heatwave
  // definitions. showPlots finds which kind a row is by subtracting the counts in this same order.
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
    // heatwaveFigure is called with empty heatwaves only to obtain each definition's title.
    indexBox_->addItem(QStringLiteral("heatwaves ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(": ") + QString::fromStdString(plots::heatwaveFigure({}, d).title));
  }
  indexBox_->setMaxVisibleItems(analysis::kAnnualIndexCount);
  elideLongItems(indexBox_, 32);
  indexLabel_->setBuddy(indexBox_);
  homogeneityLabel_ = new QLabel(QStringLiteral("Ряд:"), this);
  homogeneityBox_ = new QComboBox(this);
  for (int v = 0; v < analysis::kHomogeneityVariableCount; ++v) {
    const std::string_view name = analysis::kHomogeneityVariableName[static_cast<std::size_t>(v)];
    homogeneityBox_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                             QStringLiteral(": ") + QString::fromStdString(plots::homogeneityVariableTitle(v)));
  }
  // The series box starts on kHomTg rather than on the first row.
  homogeneityBox_->setCurrentIndex(analysis::kHomTg);
  elideLongItems(homogeneityBox_, 32);
  homogeneityLabel_->setBuddy(homogeneityBox_);
  scaleLabel_ = new QLabel(QStringLiteral("Окно:"), this);
  // The scale box stays empty here; setAnalysis fills it with the drought report's scales.
  scaleBox_ = new QComboBox(this);
  scaleLabel_->setBuddy(scaleBox_);
  yearLabel_ = new QLabel(QStringLiteral("Год:"), this);
  year_ = new QSpinBox(this);
  // Like the period boxes, the year redraws only once the number is complete.
  year_->setKeyboardTracking(false);
  yearLabel_->setBuddy(year_);
  // The plots' language holds for every tab: it sits beside the tabs, not
  // among the tab's own choices, which must fit 800 pixels.
  languageLabel_ = new QLabel(QStringLiteral("Язык:"), this);
  languageLabel_->setToolTip(QStringLiteral("Язык рисунков"));
  languageBox_ = new QComboBox(this);
  languageBox_->addItem(QStringLiteral("русский"));
  languageBox_->addItem(QStringLiteral("English"));
  languageLabel_->setBuddy(languageBox_);
  languageLabel_->setContentsMargins(12, 0, 0, 0);
  smoothBox_ = new QCheckBox(QStringLiteral("Сглаживание"), this);
  smoothBox_->setToolTip(QStringLiteral("Скользящее среднее за 11 лет на рисунках годовых индексов"));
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
  choices->addWidget(homogeneityLabel_);
  choices->addWidget(homogeneityBox_);
  choices->addWidget(scaleLabel_);
  choices->addWidget(scaleBox_);
  // Set apart from the variable on the tab that offers both.
  yearLabel_->setContentsMargins(12, 0, 0, 0);
  choices->addWidget(yearLabel_);
  choices->addWidget(year_);
  choices->addWidget(smoothBox_);
  choices->addStretch(1);
  choices->addWidget(saveFigure_);
  choices->addWidget(saveCsv_);

  tabs_ = new QTabWidget(this);
  // The language choice sits in the tab bar's corner, so it stays visible whichever tab is
  // current.
  auto* language = new QWidget(this);
  auto* languageRow = new QHBoxLayout(language);
  languageRow->setContentsMargins(0, 0, 0, 0);
  languageRow->addWidget(languageLabel_);
  languageRow->addWidget(languageBox_);
  tabs_->setCornerWidget(language, Qt::TopRightCorner);
  // The plot views are created without a parent; adding them as tabs gives them one. Tab order is
  // daily, missing, indices, normals, QC, map, homogeneity, drought, tables, whatever the order of
  // creation.
  dailyView_ = new PlotView;
  missingView_ = new PlotView;
  tabs_->addTab(dailyView_, QStringLiteral("Суточный ряд"));
  normalsView_ = new PlotView;
  indexView_ = new PlotView;
  qcView_ = new PlotView;
  homogeneityView_ = new PlotView;
  droughtView_ = new PlotView;
  // One inner tab per report table; its index equals the table's index in analysis_->tables.
  tables_ = new QTabWidget;
  tables_->setDocumentMode(true);
  tabs_->addTab(missingView_, QStringLiteral("Пропуски"));
  tabs_->addTab(indexView_, QStringLiteral("Индексы"));
  tabs_->addTab(normalsView_, QStringLiteral("Нормы и аномалии"));
  tabs_->addTab(qcView_, QStringLiteral("Контроль качества"));
  mapView_ = new PlotView;
  tabs_->addTab(mapView_, QStringLiteral("Карта"));
  tabs_->addTab(homogeneityView_, QStringLiteral("Однородность"));
  tabs_->addTab(droughtView_, QStringLiteral("Засуха"));
  tabs_->addTab(tables_, QStringLiteral("Таблицы"));
  metadataLine_ = new QLabel(this);
  metadataLine_->setObjectName(QStringLiteral("metadataLine"));
  metadataLine_->setWordWrap(true);
  metadataLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  metadataLine_->hide();
  notesLine_ = new QLabel(this);
  notesLine_->setObjectName(QStringLiteral("notesLine"));
  notesLine_->setWordWrap(true);
  notesLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notesLine_->hide();

  // busyNote_ gets its parent when added to pages_.
  busyNote_ = new QLabel(QStringLiteral("Идёт расчёт…"));
  busyNote_->setAlignment(Qt::AlignCenter);
  // pages_ switches between the tabs and the busy note; busy() tells which one is current.
  pages_ = new QStackedWidget(this);
  pages_->addWidget(tabs_);
  pages_->addWidget(busyNote_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(metadataLine_);
  layout->addWidget(notesLine_);
  layout->addLayout(choices);
  layout->addWidget(pages_, 1);

  // The two boxes keep from ≤ to. Example: from raised to 2010 while to is 2005 pushes to up to
  // 2010. That setValue fires the other lambda, so showPlots runs twice for one change.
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
  connect(homogeneityBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(scaleBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(languageBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::showPlots);
  connect(smoothBox_, &QCheckBox::toggled, this, &AnalysisWindow::showPlots);
  // Both the outer and inner tabs drive followTab, which also fills a table the first time it is
  // shown.
  connect(tabs_, &QTabWidget::currentChanged, this, &AnalysisWindow::followTab);
  connect(tables_, &QTabWidget::currentChanged, this, &AnalysisWindow::followTab);
  connect(saveFigure_, &QPushButton::clicked, this, &AnalysisWindow::saveFigureClick);
  connect(saveCsv_, &QPushButton::clicked, this, &AnalysisWindow::saveCsvClick);
  // finished arrives in the window's thread, so takeOutcome may touch widgets.
  connect(&worker_, &QFutureWatcher<Outcome>::finished, this, &AnalysisWindow::takeOutcome);
  // The first call hides every choice not offered on the first tab and sets the save buttons.
  followTab();
}

void AnalysisWindow::analyse(const ObservationData& data, const QString& folder) {
  // The records of the import alone, about 5 MB at most: copied in a few
  // milliseconds, and the worker shares nothing with the window.
  auto records = std::make_shared<ObservationData>();
  // Only the first recordCount records are copied, so records must hold at least that many. An
  // empty vector gives zero whatever recordCount says.
  const auto count = static_cast<std::ptrdiff_t>(data.records.empty() ? 0 : data.recordCount);
  records->records.assign(data.records.begin(), data.records.begin() + count);
  records->recordCount = static_cast<int>(count);
  records->fileCode = data.fileCode;
  // The folder waits in pendingFolder_ until the result comes; folder_ changes only on success, so
  // a failed run keeps the previous one.
  pendingFolder_ = folder;
  setBusy(true);
  // A future replaced here no longer reports to the window.
  worker_.setFuture(QtConcurrent::run([records, folder = folder.toStdString()]() -> Outcome {
    try {
      // The metadata's messages are not shown here: the command line reports them.
      auto metadata = std::make_shared<const MetadataLoad>(loadMetadata(folder));
      auto analysis = std::make_shared<const plots::AnalysisData>(
          plots::analyseStation(*records, {}, metadata->forFileCode(records->fileCode)));
      // The folder is joined to the file name as it stands, so it must end with a separator; the
      // save dialogs' suggested names rely on the same.
      return {std::move(analysis), {}, std::move(metadata), readText(folder + "network_trends.csv")};
    } catch (const std::exception&) {
      return {nullptr, currentFailureMessage(), nullptr, {}};
    }
  }));
}

bool AnalysisWindow::busy() const { return pages_->currentWidget() == busyNote_; }

// While busy, every direct child except pages_ is disabled and only the busy note is seen. Leaving
// it enables every child, so followTab must then disable and hide again the choices the current
// tab does not offer.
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
  // The result is taken before setBusy(false); the failure branch below can still close the
  // window.
  const Outcome outcome = worker_.result();
  setBusy(false);
  if (outcome.analysis) {
    // Metadata is stored first because setAnalysis and showPlots read metadata_.
    setMetadata(outcome.metadata, outcome.networkTrendsCsv);
    setAnalysis(outcome.analysis, pendingFolder_);
  } else {
    showErrorBox(errorBox_, this, outcome.error);
    // When an earlier analysis is present it stays shown, and only the error is reported.
    // analysisFinished is emitted on success and failure alike.
    if (!analysis_) close();  // nothing to show
  }
  emit analysisFinished();
}

void AnalysisWindow::setMetadata(std::shared_ptr<const MetadataLoad> metadata, std::string networkTrendsCsv) {
  metadata_ = std::move(metadata);
  networkTrendsCsv_ = std::move(networkTrendsCsv);
}

void AnalysisWindow::setAnalysis(std::shared_ptr<const plots::AnalysisData> analysis, const QString& folder) {
  analysis_ = std::move(analysis);
  folder_ = folder;
  setWindowTitle(QStringLiteral("Анализ: ") + QString::fromStdString(analysis_->stationText) +
                 QStringLiteral(", ") + QString::fromStdString(analysis_->station->fileCode()));
  // The period starts as the last year of the series, the most a daily plot
  // shows day by day.
  const bool empty = analysis_->station->series().empty();
  // An empty series gives the range 0 to 0 for every year box.
  const int first = empty ? 0 : analysis_->station->series().firstDate().year;
  const int last = empty ? 0 : analysis_->station->series().lastDate().year;
  for (QSpinBox* box : {fromYear_, toYear_}) {
    // The blockers keep range and value changes from each redrawing; showPlots runs once at the
    // end. Example: a series from 1961 to 2020 opens with both period boxes at 2020.
    const QSignalBlocker quiet(box);
    box->setRange(first, last);
    box->setValue(last);
  }
  {
    const QSignalBlocker quiet(year_);
    year_->setRange(first, last);
    year_->setValue(plots::anomalyYear(*analysis_->station));
  }
  const StationMetadata* station = metadata_ ? metadata_->forFileCode(analysis_->station->fileCode()) : nullptr;
  const std::string line = station ? plots::metadataLine(*station) : std::string();
  metadataLine_->setText(QString::fromStdString(line));
  // The line is hidden when there is no metadata for the station or its text is empty.
  metadataLine_->setHidden(line.empty());
  QStringList notes;
  for (const std::string& note : analysis_->notes) notes.push_back(QString::fromStdString(note));
  notesLine_->setText(notes.join(QLatin1Char('\n')));
  notesLine_->setHidden(notes.isEmpty());
  {
    const QSignalBlocker quiet(scaleBox_);
    // When drought indices cannot be computed, the box stays empty, and followTab then hides it on
    // the drought tab.
    scaleBox_->clear();
    if (const analysis::DroughtReport* drought = droughtOf(*analysis_->station)) {
      for (int scale : drought->scales) scaleBox_->addItem(QString::number(scale) + QStringLiteral(" мес."));
    }
  }
  // Tables come before followTab, which fills the current table and reads the tables to enable the
  // save buttons.
  showTables();
  showPlots();
  followTab();
}

void AnalysisWindow::showTables() {
  while (tables_->count() > 0) {
    QWidget* page = tables_->widget(0);
    // removeTab does not delete the page, so it is deleted here. Index 0 is taken each time
    // because the rest move up.
    tables_->removeTab(0);
    delete page;
  }
  // The views get their tables when first shown (fillTable): a station's
  // tables hold tens of thousands of rows, too many to lay out at once.
  // Each under its Russian title, the CSV file's name in the tooltip.
  for (const plots::ReportTable& table : analysis_->tables) {
    const QString name = QString::fromStdString(table.name);
    const QString title = reportTitle(table.name);
    // Tab index equals table index; fillTable and currentTable both depend on that.
    const int tab = tables_->addTab(new QTableView, title.isEmpty() ? name : title);
    tables_->setTabToolTip(tab, QStringLiteral("Файл CSV: ") + name);
  }
}

void AnalysisWindow::fillTable(int index) {
  auto* view = qobject_cast<QTableView*>(tables_->widget(index));
  // A view that already has a model was filled before, so each table's model is built at most once
  // per analysis. An empty tables_ gives index -1 and a null widget.
  if (!view || view->model() || !analysis_) return;
  auto* proxy = new QSortFilterProxyModel(view);
  // The proxy owns the source model and the view owns the proxy, so deleting the page in
  // showTables frees both.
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
  // Every figure is rebuilt on any change, not only the visible tab's, so switching tabs needs no
  // redraw.
  if (!analysis_) return;
  const plots::Language language = languageBox_->currentIndex() == 1 ? plots::Language::English
                                                                     : plots::Language::Russian;
  const bool smooth = smoothBox_->isChecked();
  const StationMetadata* m = metadata_ ? metadata_->forFileCode(analysis_->station->fileCode()) : nullptr;
  const std::string station = plots::figureStationText(analysis_->station->fileCode(), language, m) + ". ";
  plots::Figure daily = plots::dailyFigure(analysis_->station->series(), {fromYear_->value(), 1, 1},
                                           {toYear_->value(), 12, 31}, language);
  daily.title = station + daily.title;
  plots::Figure missing = plots::missingFigure(analysis_->station->completeness(), analysis_->station->series(),
                                               variableBox_->currentIndex(), language);
  missing.title = station + missing.title;
  missingView_->setFigure(std::move(missing));
  analysis::StationAnalysis& a = *analysis_->station;  // every result computed by analyseStation
  plots::Figure normals =
      plots::normalsFigure(a.normals(), a.anomalies(), variableBox_->currentIndex(), year_->value(), language);
  normals.title = station + normals.title;
  normalsView_->setFigure(std::move(normals));
  // Row decoding example: row kAnnualIndexCount + kSectorAnnualCount + 2 gives sector
  // kSectorAnnualCount + 2 and definition 2, a heatwave figure. An annual row makes both negative
  // and takes indexFigure.
  const int index = indexBox_->currentIndex();
  const int sector = index - analysis::kAnnualIndexCount;
  const int definition = sector - analysis::kSectorAnnualCount;
  // With an empty series, sector and heatwave rows fall to indexFigure, which min clamps to the
  // last annual index.
  const bool noSeries = a.series().empty();  // no sector index without a series
  plots::Figure indexPlot =
      definition >= 0 && !noSeries ? plots::heatwaveFigure(a.heatwaves(), definition, language)
      : sector >= 0 && !noSeries   ? plots::sectorIndexFigure(a.sector(), sector, a.sectorTrends()[static_cast<std::size_t>(sector)],
                                                 a.options().sector, language, smooth)
                      : plots::indexFigure(a.indices(), std::min(index, analysis::kAnnualIndexCount - 1),
                                           a.trends()[static_cast<std::size_t>(std::min(index, analysis::kAnnualIndexCount - 1))],
                                           a.options().indices.rnnmm, language, smooth);
  indexPlot.title = station + indexPlot.title;
  plots::Figure qc = plots::qcFigure(analysis_->station->series(), a.qc(), {fromYear_->value(), 1, 1},
                                     {toYear_->value(), 12, 31}, language);
  qc.title = station + qc.title;
  // Documented station events are marked only on the daily, index and QC plots.
  if (m != nullptr) {
    for (plots::Figure* figure : {&daily, &indexPlot, &qc}) plots::markEvents(*figure, m->events, language);
  }
  dailyView_->setFigure(std::move(daily));
  indexView_->setFigure(std::move(indexPlot));
  qcView_->setFigure(std::move(qc));
  const int variable = homogeneityBox_->currentIndex();
  const auto& history = a.documentedHistory();
  plots::Figure homogeneity = plots::homogeneityFigure(
      a.homogeneity().variables[static_cast<std::size_t>(variable)], variable,
      history ? std::span<const analysis::DocumentedEvent>(*history) : std::span<const analysis::DocumentedEvent>(),
      language);
  homogeneity.title = station + homogeneity.title;
  homogeneityView_->setFigure(std::move(homogeneity));
  plots::Figure drought;
  const analysis::DroughtReport* droughtReport = droughtOf(a);
  // currentIndex is -1 when the scale box is empty. The fallback figure keeps the name "drought"
  // so that save names stay the same.
  if (droughtReport && scaleBox_->currentIndex() >= 0) {
    drought = plots::droughtFigure(*droughtReport, static_cast<std::size_t>(scaleBox_->currentIndex()), language);
  } else {
    drought.name = "drought";
    drought.title = plots::pick(language, "Индексы засухи SPI и SPEI", "Drought indices SPI and SPEI");
    drought.panels.emplace_back().note =
        plots::pick(language, "Не рассчитаны: широта станции неизвестна", "Not computed: the station's latitude is unknown");
  }
  drought.title = station + drought.title;
  droughtView_->setFigure(std::move(drought));
  // The map is drawn in the same language as the other plots.
  showMap(language);
}

void AnalysisWindow::showMap(plots::Language language) {
  // The map shows the annual indices' trends; a sector choice shows the last.
  const int index = std::min(indexBox_->currentIndex(), analysis::kAnnualIndexCount - 1);
  const std::string_view name = analysis::kAnnualIndexName[static_cast<std::size_t>(index)];
  std::vector<std::pair<int, double>> others = analysis::networkTrendValues(networkTrendsCsv_, name);
  std::vector<analysis::MapPoint> points;
  // Stations are numbered from 1 to kStationCount, and kStations is indexed from 0. Without
  // metadata no station is placed.
  for (int n = 1; metadata_ && n <= kStationCount; ++n) {
    const StationMetadata* m = metadata_->forStation(n);
    // Stations without coordinates cannot be drawn and are left off the map.
    if (m == nullptr || !m->hasCoordinates()) continue;
    double value = analysis::kNa;
    if (kStations[static_cast<std::size_t>(n - 1)].fileCode == analysis_->station->fileCode()) {
      // The station on show takes its value from its own trend, its Sen slope times ten, rather
      // than from the network file.
      value = analysis_->station->trends()[static_cast<std::size_t>(index)].senSlope * 10;
    } else {
      const auto found = std::find_if(others.begin(), others.end(), [n](const auto& v) { return v.first == n; });
      // A station absent from the network values keeps kNa.
      if (found != others.end()) value = found->second;
    }
    points.push_back({n, listText(n), *m->latitude, *m->longitude, value});
  }
  mapView_->setFigure(plots::networkMapFigure(
      points, plots::mapValueTitle(name, analysis_->station->options().indices.rnnmm, language), language));
}

PlotView* AnalysisWindow::currentPlot() const { return qobject_cast<PlotView*>(tabs_->currentWidget()); }

void AnalysisWindow::followTab() {
  QWidget* tab = tabs_->currentWidget();
  // The table is filled before the buttons are set, so the CSV button sees the current table.
  if (tab == tables_) fillTable(tables_->currentIndex());
  const bool period = tab == dailyView_ || tab == qcView_;
  const bool variable = tab == missingView_ || tab == normalsView_;
  const bool year = tab == normalsView_;
  // Only the choices of the current tab are shown: all of them side by side
  // would make the window wider than a screen at 200 %.
  // The choices of the tab left are hidden before those of the new one are
  // shown: showing a widget lays the window out at once, and both sets side
  // by side would widen it for good.
  const struct {
    std::initializer_list<QWidget*> widgets;
    bool offered;
  } choices[] = {
      {{indexLabel_, indexBox_}, tab == indexView_ || tab == mapView_},
      {{smoothBox_}, tab == indexView_},
      {{homogeneityLabel_, homogeneityBox_}, tab == homogeneityView_},
      {{scaleLabel_, scaleBox_}, tab == droughtView_ && scaleBox_->count() > 0},
      {{periodLabel_, fromYear_, toLabel_, toYear_}, period},
      {{variableLabel_, variableBox_}, variable},
      {{yearLabel_, year_}, year},
  };
  // Example: going from the indices tab to the drought tab, the first pass hides the index box and
  // the smoothing box, and the second then shows the scale box.
  for (bool showing : {false, true}) {
    for (const auto& c : choices) {
      if (c.offered != showing) continue;
      for (QWidget* w : c.widgets) {
        w->setEnabled(showing);
        w->setHidden(!showing);
      }
    }
  }
  // Only plot tabs save a figure; the tables tab is not a PlotView.
  saveFigure_->setEnabled(currentPlot() != nullptr);
  const int table = currentTable();
  // table ≥ 0 already implies analysis_ is set, since currentTable returns -1 without one.
  saveCsv_->setEnabled(table >= 0 && !analysis_->tables[static_cast<std::size_t>(table)].csv.empty());
}

int AnalysisWindow::currentTable() const {
  if (!analysis_) return -1;
  QWidget* tab = tabs_->currentWidget();
  // The inner tab index is -1 when there are no tables.
  if (tab == tables_) return tables_->currentIndex();
  // The report file each plot is drawn from.
  const char* name = tab == missingView_   ? "missing"
                     : tab == normalsView_ ? "normals"
                     : tab == qcView_      ? "qc"
                     : tab == indexView_   ? "indices_annual"
                     : tab == homogeneityView_ ? "homogeneity"
                     : tab == droughtView_ ? "drought"
                                           : nullptr;
  if (!name) return -1;
  for (std::size_t i = 0; i < analysis_->tables.size(); ++i) {
    // The first table with that name wins.
    if (analysis_->tables[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void AnalysisWindow::saveCsvClick() {
  const int index = currentTable();
  if (index < 0 || !analysis_) return;
  const plots::ReportTable& table = analysis_->tables[static_cast<std::size_t>(index)];
  // The suggested name is the analysis folder plus the station's file code, an underscore and the
  // table name.
  const QString suggested =
      folder_ + QString::fromStdString(analysis_->station->fileCode() + '_' + table.name) + QStringLiteral(".csv");
  const QString name = chooseSaveName_(this, QStringLiteral("Сохранить CSV"), suggested,
                                       QStringLiteral("Таблица CSV (*.csv)"));
  if (name.isEmpty()) return;
  // The table's CSV text is written as it is, replacing any file of that name.
  runCommand(errorBox_, this, [&] { writeFileReplacing(systemFileSystem(), name.toStdString(), table.csv); });
}

void AnalysisWindow::saveFigureClick() {
  PlotView* view = currentPlot();
  if (!view || !analysis_) return;
  const QString suggested = folder_ + QString::fromStdString(analysis_->station->fileCode() + '_' + view->figure().name) +
                            QStringLiteral(".png");
  const QString name = chooseSaveName_(this, QStringLiteral("Сохранить рисунок"), suggested,
                                       QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)"));
  if (name.isEmpty()) return;
  runCommand(errorBox_, this, [&] {
    const std::string file = name.toStdString();
    // The format comes from the file name's ending, not from the filter chosen; askSaveName adds
    // the ending when none is typed.
    plots::saveFigure(systemFileSystem(), view->figure(), file, plots::formatOfName(file));
  });
}

}  // namespace meteotab
