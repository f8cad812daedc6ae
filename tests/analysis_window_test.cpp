// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis window, opened from the main window's menu after an import and
// driven headless: what it shows of the imported station, and the files it saves.
#include <cmath>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "analysis/report.h"
#include "analysis/series.h"
#include "observations/import.h"
#include "plots/station.h"
#include "tests/private_settings.h"
#include "tests/test_util.h"
#include "window/analysiswindow.h"
#include "window/columntitles.h"
#include "window/errorbox.h"
#include "window/form1.h"
#include "window/plotview.h"
#include "window/reporttable.h"

namespace {

using meteotab::AnalysisWindow;
using meteotab::PlotView;
using meteotab::analysis::dayNumber;
using meteotab::testing::TempDir;
using meteotab::testing::writeFile;
namespace plots = meteotab::plots;

// Station 2's records of every day of years first to last but 10 to 14 March
// 1990; tn of day i of a year is -20 + i / 10, raised by `warming` degrees a
// year from the first; tx ten degrees above.
std::string stationYears(int first, int last, int warming) {
  std::string text;
  for (int year = first; year <= last; ++year) {
    for (int i = 0; i < meteotab::analysis::daysInYear(year); ++i) {
      const auto date = meteotab::analysis::civilDate(dayNumber({year, 1, 1}) + i);
      if (date.year == 1990 && date.month == 3 && date.day >= 10 && date.day <= 14) continue;
      const int tn = -200 + i + 10 * warming * (year - first);
      text += "1 " + std::to_string(year) + ' ' + std::to_string(date.month) + ' ' + std::to_string(date.day) +
              " 0 " + std::to_string(tn) + " 0 " + std::to_string(tn + 50) + " 0 " + std::to_string(tn + 100) +
              " 0 " + std::to_string(i % 7 == 0 ? 35 : 0) + " 0 0\n";
    }
  }
  return text;
}

std::string threeYears() { return stationYears(1989, 1991, 0); }

class AnalysisWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.move(0, 0);  // keep the menu clear of the offscreen screen's edges
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  void importStation2(const std::string& records = threeYears()) {
    writeFile(dir_.path() / "F20891V4.m02", records);
    QListWidget* list = form_.control<QListWidget>("ListBox1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(dir_.folder()));
    QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(boxes_.empty()) << boxes_.front().toStdString();
  }

  // What a user does: right button on the bare surface, then "Анализ…".
  void chooseAnalysis() {
    QTest::mouseClick(form_.clientArea(), Qt::RightButton, {}, QPoint(250, 20));
    QMenu* menu = form_.control<QMenu>("PopupMenu1");
    ASSERT_TRUE(menu->isVisible());
    const QPoint item = menu->actionGeometry(form_.control<QAction>("N2")).center();
    QTest::mouseMove(menu, item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    QApplication::processEvents();
  }

  // "Анализ…", then the wait for the worker's result.
  AnalysisWindow* openAnalysis() {
    chooseAnalysis();
    AnalysisWindow* window = form_.analysisWindow();
    if (window) {
      // Its save commands ask the test instead of a dialog.
      window->setSaveNameChooser(
          [this](QWidget*, const QString&, const QString& suggested, const QString&) {
            suggested_ = suggested;
            return answer_;
          });
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
      EXPECT_TRUE(waitForAnalysis(window));
    }
    return window;
  }

  static bool waitForAnalysis(AnalysisWindow* window) {
    return QTest::qWaitFor([window] { return !window->busy(); }, 20000);
  }

  TempDir dir_;
  meteotab::ObservationData data_;
  std::vector<QString> boxes_;
  // Failures of both windows are recorded instead of shown.
  meteotab::TForm1 form_{data_, [this](QWidget*, const QString&, const QString& text) {
                           boxes_.push_back(text);
                         }};
  QString suggested_;
  QString answer_;
};

TEST_F(AnalysisWindowTest, MenuKeepsExitFirstAndAnalysisBelowASeparator) {
  QMenu* menu = form_.control<QMenu>("PopupMenu1");
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0], form_.control<QAction>("N1"));
  EXPECT_EQ(actions[0]->text(), "Выход");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2], form_.control<QAction>("N2"));
  EXPECT_EQ(actions[2]->text(), "Анализ…");
  // Opened at the pointer, the first item is still "Выход".
  const QPoint point(250, 20);
  QTest::mouseClick(form_.clientArea(), Qt::RightButton, {}, point);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->actionAt(menu->mapFromGlobal(form_.clientArea()->mapToGlobal(point) + QPoint(4, 4))),
            form_.control<QAction>("N1"));
  menu->close();
}

TEST_F(AnalysisWindowTest, BeforeAnyImportItSaysSoAndOpensNothing) {
  chooseAnalysis();
  EXPECT_EQ(form_.analysisWindow(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "No observation file imported.");
  // A failed import opens nothing either.
  form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(dir_.folder()));
  QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);
  chooseAnalysis();
  EXPECT_EQ(form_.analysisWindow(), nullptr);
  EXPECT_EQ(boxes_.size(), 3u);
}

TEST_F(AnalysisWindowTest, ShowsTheImportedStationsSeries) {
  importStation2();
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Анализ: 2 Хатанга, F20891V4");
  EXPECT_EQ(window->currentPlot(), window->dailyView());

  // The daily plot starts on the last year: 365 days of 1991, all valid.
  const plots::Figure* daily = &window->dailyView()->figure();
  ASSERT_EQ(daily->panels.size(), 2u);
  const plots::Series& tn = daily->panels[0].series[0];
  EXPECT_EQ(tn.x.size(), 365u);
  EXPECT_EQ(tn.validCount(), 365);
  EXPECT_EQ(tn.y.front(), -20.0);
  EXPECT_EQ(daily->panels[0].x.min, dayNumber({1991, 1, 1}));
  EXPECT_EQ(daily->panels[0].x.max, dayNumber({1991, 12, 31}));
  // tn runs from -20 to 16.4, tx from -10 to 26.4.
  EXPECT_EQ(daily->panels[0].y.min, -20);
  EXPECT_EQ(daily->panels[0].y.max, 30);

  // A period of three years: 1095 days, 5 of them without values.
  window->fromYearBox()->setValue(1989);
  daily = &window->dailyView()->figure();
  EXPECT_EQ(daily->panels[0].series[0].x.size(), 1095u);
  EXPECT_EQ(daily->panels[0].series[0].validCount(), 1090);
  EXPECT_EQ(daily->panels[0].x.min, dayNumber({1989, 1, 1}));
  // The end year cannot go below the start year.
  window->toYearBox()->setValue(1988);
  EXPECT_EQ(window->fromYearBox()->value(), 1989);
  EXPECT_EQ(window->toYearBox()->value(), 1989);

  // The heat map of the chosen variable: 3 years, 5 days missing in March 1990.
  window->tabs()->setCurrentWidget(window->missingView());
  EXPECT_TRUE(window->variableBox()->isEnabled());
  EXPECT_FALSE(window->fromYearBox()->isEnabled());
  window->variableBox()->setCurrentIndex(meteotab::kPr);
  const plots::Figure& missing = window->missingView()->figure();
  EXPECT_EQ(missing.name, "missing_pr");
  ASSERT_TRUE(missing.panels[0].heatMap);
  EXPECT_EQ(missing.panels[0].heatMap->rows, 3);
  EXPECT_EQ(missing.panels[0].heatMap->cell(2, 1), 5);
  EXPECT_EQ(missing.panels[0].y.min, 1988.5);
  EXPECT_EQ(missing.panels[0].y.max, 1991.5);
}

TEST_F(AnalysisWindowTest, IndicesWithTheirSenLine) {
  // 1979 to 1991, a degree warmer each year: 10 frost days fewer a year; 1990
  // has no value, as five days of its March are missing.
  importStation2(stationYears(1979, 1991, 1));
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  window->tabs()->setCurrentWidget(window->indexView());
  EXPECT_TRUE(window->indexBox()->isEnabled());
  window->indexBox()->setCurrentIndex(meteotab::analysis::kFd);
  const plots::Figure& f = window->indexView()->figure();
  EXPECT_EQ(f.name, "indices_fd");
  ASSERT_EQ(f.panels.size(), 1u);
  const plots::Panel& p = f.panels[0];
  ASSERT_EQ(p.series.size(), 2u);
  EXPECT_EQ(p.series[0].x.size(), 13u);
  EXPECT_EQ(p.series[0].validCount(), 12);
  EXPECT_TRUE(std::isnan(p.series[0].y[11]));  // 1990 misses 5 days of March
  EXPECT_EQ(p.series[0].y[0], 200);
  EXPECT_EQ(p.x.min, 1978.5);
  EXPECT_EQ(p.x.max, 1991.5);
  // The line from the first to the last year with a value, through them all.
  EXPECT_EQ(p.series[1].x, (std::vector<double>{1979, 1991}));
  ASSERT_EQ(p.series[1].y.size(), 2u);
  EXPECT_NEAR(p.series[1].y[0], 200, 1e-9);
  EXPECT_NEAR(p.series[1].y[1], 80, 1e-9);
  EXPECT_EQ(f.subtitle.substr(0, f.subtitle.find(" (")), "Наклон Сена −100,00 дни за 10 лет");
  // The smoother, offered on this tab only, and the plots' language.
  ASSERT_TRUE(window->smoothBox()->isEnabled());
  window->smoothBox()->setChecked(true);
  ASSERT_EQ(window->indexView()->figure().panels[0].series.size(), 3u);
  EXPECT_EQ(window->indexView()->figure().panels[0].series[1].name, "Скользящее среднее за 11 лет");
  window->languageBox()->setCurrentIndex(1);
  EXPECT_EQ(window->indexView()->figure().title, "Khatanga (WMO 20891). Frost days (tn < 0 °C) (fd)");
  EXPECT_EQ(window->dailyView()->figure().title, "Khatanga (WMO 20891). Daily values");
  window->languageBox()->setCurrentIndex(0);
  window->smoothBox()->setChecked(false);
  window->tabs()->setCurrentWidget(window->dailyView());
  EXPECT_FALSE(window->smoothBox()->isEnabled());
  window->tabs()->setCurrentWidget(window->indexView());
  EXPECT_EQ(window->indexView()->figure().title, "2 Хатанга (ВМО 20891). Морозные дни (tn < 0 °C) (fd)");
  // The annual indices are what "Сохранить CSV…" saves from here.
  answer_ = QString::fromStdString((dir_.path() / "i.csv").string());
  QTest::mouseClick(window->saveCsvButton(), Qt::LeftButton);
  EXPECT_EQ(suggested_, QString::fromStdString(dir_.folder()) + "F20891V4_indices_annual.csv");
  EXPECT_EQ(meteotab::testing::readFile(dir_.path() / "i.csv").substr(0, 12), "year,fd,su,i");
}

// A record after the base period: the window names the reports the data
// leave NA, above its tabs; a record that meets the base shows no such line.
TEST_F(AnalysisWindowTest, NotesOfReportsTheDataLeaveNa) {
  importStation2(stationYears(2001, 2002, 1));
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->notesLine()->isVisible());
  const std::string notes = window->notesLine()->text().toStdString();
  EXPECT_EQ(notes.substr(0, notes.find('\n')),
            "anomalies: NA, the base period 1961-1990 lies outside the series (2001-2002)");
  EXPECT_NE(notes.find("\nindices: tn10p, "), std::string::npos);

  importStation2(stationYears(1979, 1991, 1));
  window = openAnalysis();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->notesLine()->isHidden());
}

TEST_F(AnalysisWindowTest, MetadataLineEventsAndTheNetworkMap) {
  // Station 2 (20891) and station 1 (20674) with coordinates; station 1's
  // trend of fd from a network_trends.csv of an earlier run.
  writeFile(dir_.path() / "station_inventory.txt",
            "20674 OSTROV DIKSON             73.50   80.40   47.0\n"
            "20891 KHATANGA                  71.98  102.47   33.0\n");
  writeFile(dir_.path() / "station_history.txt", "20891 MOVE 1985 06 01 12 NE\n20891 RAIN 1966\n");
  writeFile(dir_.path() / "network_trends.csv",
            "station,code,index,first_year,last_year,n,sen_slope,sen_lower,sen_upper,mk_p\n"
            "1,F20674V4,fd,1979,1991,13,-2.5,-3,-2,0.01\n");
  importStation2(stationYears(1979, 1991, 1));
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->metadataLine()->isVisible());
  EXPECT_EQ(window->metadataLine()->text().toStdString(),
            "71,98° с.ш., 102,47° в.д., 33 м; 1966: осадкомер Третьякова; 1985-06-01: перенос на 12 км к СВ");

  // The 1985 move on the time axes of the period shown.
  window->fromYearBox()->setValue(1979);
  ASSERT_EQ(window->dailyView()->figure().panels[0].events.size(), 1u);
  EXPECT_NEAR(window->dailyView()->figure().panels[0].events[0].x, dayNumber({1985, 6, 1}), 1e-6);

  window->tabs()->setCurrentWidget(window->mapView());
  EXPECT_TRUE(window->indexBox()->isVisible());
  window->indexBox()->setCurrentIndex(meteotab::analysis::kFd);
  const plots::Figure& map = window->mapView()->figure();
  EXPECT_EQ(map.name, "network_map");
  // Station 2's own trend, -100 days a decade, and station 1's -25 from the file.
  std::map<double, std::string> steps;
  for (const plots::Series& s : map.panels[0].series) {
    for (double x : s.x) steps[x] = s.name;
  }
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[102.47], "−100…−75");
  EXPECT_EQ(steps[80.4], "−25…0");
}

TEST_F(AnalysisWindowTest, HomogeneityOfTheChosenSeries) {
  // 1971 to 1991 warming a degree a year, 1990 incomplete: 20 complete years,
  // a steady rise that every test takes for a break.
  importStation2(stationYears(1971, 1991, 1));
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  window->tabs()->setCurrentWidget(window->homogeneityView());
  EXPECT_TRUE(window->homogeneityBox()->isEnabled());
  EXPECT_FALSE(window->indexBox()->isEnabled());
  EXPECT_EQ(window->homogeneityView()->figure().name, "homogeneity_tg");
  window->homogeneityBox()->setCurrentIndex(meteotab::analysis::kHomTx);
  const plots::Figure& f = window->homogeneityView()->figure();
  EXPECT_EQ(f.name, "homogeneity_tx");
  ASSERT_EQ(f.panels.size(), 2u);
  EXPECT_EQ(f.panels[0].series[0].x.size(), 21u);
  EXPECT_EQ(f.panels[0].series[0].validCount(), 20);
  EXPECT_EQ(f.panels[1].series[0].y.size(), 19u);  // T_k, k = 1..19
  EXPECT_NE(f.subtitle.find("подозрительный"), std::string::npos) << f.subtitle;
  answer_ = QString::fromStdString((dir_.path() / "h.csv").string());
  QTest::mouseClick(window->saveCsvButton(), Qt::LeftButton);
  EXPECT_EQ(suggested_, QString::fromStdString(dir_.folder()) + "F20891V4_homogeneity.csv");
  EXPECT_EQ(meteotab::testing::readFile(dir_.path() / "h.csv").substr(0, 15), "variable,test,n");
}

TEST_F(AnalysisWindowTest, OneWindowFollowsTheLastImport) {
  importStation2();
  AnalysisWindow* first = openAnalysis();
  ASSERT_NE(first, nullptr);
  // A shorter file of station 2: one year.
  std::string oneYear = threeYears();
  oneYear.resize(oneYear.find("1 1990 1 1 "));
  writeFile(dir_.path() / "F20891V4.m02", oneYear);
  QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);
  // The open window keeps what it shows until it is asked again.
  EXPECT_EQ(first->analysis()->station->series().dayCount(), 1095);
  EXPECT_EQ(openAnalysis(), first);
  EXPECT_EQ(first->analysis()->station->series().dayCount(), 365);
  EXPECT_EQ(first->dailyView()->figure().panels[0].x.min, dayNumber({1989, 1, 1}));
}

TEST_F(AnalysisWindowTest, AnalysesOnAWorkerWhileTheWindowsStayResponsive) {
  importStation2();
  form_.control<QAction>("N2")->trigger();
  AnalysisWindow* window = form_.analysisWindow();
  ASSERT_NE(window, nullptr);
  // Until the event loop delivers the worker's result the window is busy:
  // the note in place of the tabs, every choice disabled.
  EXPECT_TRUE(window->busy());
  EXPECT_FALSE(window->tabs()->isVisibleTo(window));
  EXPECT_FALSE(window->saveFigureButton()->isEnabled());
  EXPECT_FALSE(window->fromYearBox()->isEnabled());
  EXPECT_EQ(window->analysis(), nullptr);
  // The main window goes on meanwhile: an import of one year of station 2
  // changes the record table while the worker reads its own copy.
  std::string oneYear = threeYears();
  oneYear.resize(oneYear.find("1 1990 1 1 "));
  writeFile(dir_.path() / "F20891V4.m02", oneYear);
  form_.control<QPushButton>("Button1")->click();
  EXPECT_EQ(data_.recordCount, 365);
  ASSERT_TRUE(waitForAnalysis(window));
  ASSERT_NE(window->analysis(), nullptr);
  EXPECT_EQ(window->analysis()->station->series().dayCount(), 1095);
  EXPECT_TRUE(window->tabs()->isVisibleTo(window));
  EXPECT_TRUE(window->saveFigureButton()->isEnabled());
  EXPECT_TRUE(window->fromYearBox()->isEnabled());
  EXPECT_FALSE(window->variableBox()->isEnabled());  // not on the daily tab

  // Asked twice in a row, the window ends on the second analysis: the first
  // one's, slower, is dropped even when it ends last.
  QSignalSpy finished(window, &AnalysisWindow::analysisFinished);
  writeFile(dir_.path() / "F20891V4.m02", threeYears());
  form_.control<QPushButton>("Button1")->click();
  form_.control<QAction>("N2")->trigger();
  writeFile(dir_.path() / "F20891V4.m02", oneYear);
  form_.control<QPushButton>("Button1")->click();
  form_.control<QAction>("N2")->trigger();
  ASSERT_TRUE(waitForAnalysis(window));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->analysis()->station->series().dayCount(), 365);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(window->busy());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AnalysisWindowTest, SavesThePlotAsPngAndSvgThatLoadBack) {
  importStation2();
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  for (const char* name : {"daily.png", "daily.svg", "missing.SVG"}) {
    if (std::string(name) == "missing.SVG") window->tabs()->setCurrentWidget(window->missingView());
    answer_ = QString::fromStdString((dir_.path() / name).string());
    QTest::mouseClick(window->saveFigureButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes_.empty()) << name;
    const QString file = answer_;
    if (file.endsWith(".png")) {
      QImage image(file);
      ASSERT_FALSE(image.isNull()) << name;
      EXPECT_EQ(image.size(), QSize(window->currentPlot()->figure().width, window->currentPlot()->figure().height));
      // Not a blank page: the red line of tx is there.
      int red = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);
          red += qRed(pixel) > 180 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
        }
      }
      EXPECT_GT(red, 300) << name;
    } else {
      QSvgRenderer svg(file);
      ASSERT_TRUE(svg.isValid()) << name;
      EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, window->currentPlot()->figure().width, window->currentPlot()->figure().height));
    }
  }
  // The suggestion: data folder text + file code + "_" + plot name.
  EXPECT_EQ(suggested_, QString::fromStdString(dir_.folder()) + "F20891V4_missing_tn.png");
  // Cancelling saves nothing; a folder that does not exist is an error box.
  answer_.clear();
  QTest::mouseClick(window->saveFigureButton(), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  answer_ = QString::fromStdString((dir_.path() / "none" / "x.png").string());
  QTest::mouseClick(window->saveFigureButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Invalid filename.");
}

TEST_F(AnalysisWindowTest, ReportTablesAreSortableAndSavedAsTheirCsv) {
  importStation2();
  AnalysisWindow* window = openAnalysis();
  ASSERT_NE(window, nullptr);
  window->tabs()->setCurrentWidget(window->tablesTabs());
  QTabWidget* tables = window->tablesTabs();
  const auto& expected = window->analysis()->tables;
  ASSERT_EQ(tables->count(), static_cast<int>(expected.size()));
  // Russian titles; the tooltip names the file.
  for (int i = 0; i < tables->count(); ++i) {
    const std::string& name = expected[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(tables->tabText(i), meteotab::reportTitle(name)) << name;
    EXPECT_EQ(tables->tabToolTip(i), "Файл CSV: " + QString::fromStdString(name));
  }
  EXPECT_EQ(tables->tabText(0), "Пропуски");

  // The completeness table: a row per year, month and variable, 3 * 12 * 4.
  int missing = 0;
  while (expected[static_cast<std::size_t>(missing)].name != "missing") ++missing;
  tables->setCurrentIndex(missing);
  auto* view = qobject_cast<QTableView*>(tables->currentWidget());
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(), 144);
  EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), "Пропущено, дн.");
  EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString(), "В файле CSV: missing");
  // Sorted by the missing days, most first: March 1990's 5 days lead.
  view->sortByColumn(5, Qt::DescendingOrder);
  EXPECT_EQ(model->index(0, 5).data().toString(), "5");
  EXPECT_EQ(model->index(0, 0).data().toString(), "1990");
  EXPECT_EQ(model->index(0, 1).data().toString(), "3");

  ASSERT_TRUE(window->saveCsvButton()->isEnabled());
  answer_ = QString::fromStdString((dir_.path() / "m.csv").string());
  QTest::mouseClick(window->saveCsvButton(), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(suggested_, QString::fromStdString(dir_.folder()) + "F20891V4_missing.csv");
  EXPECT_EQ(meteotab::testing::readFile(dir_.path() / "m.csv"), expected[static_cast<std::size_t>(missing)].csv);

}

TEST(ReportTableModelTest, NumbersSortAsNumbersAndAFailedReportShowsWhy) {
  const meteotab::ReportTableModel table({"x", "year,value,variable\n1990,10,tn\n1991,9.5,tx\n1992,NA,pr\n", ""});
  ASSERT_EQ(table.rowCount(), 3);
  ASSERT_EQ(table.columnCount(), 3);
  EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), "Значение");
  EXPECT_EQ(table.index(1, 1).data().toString(), "9.5");
  const int sort = meteotab::ReportTableModel::kSortRole;
  EXPECT_LT(table.index(1, 1).data(sort).toDouble(), table.index(0, 1).data(sort).toDouble());  // 9.5 < 10
  EXPECT_LT(table.index(2, 1).data(sort).toDouble(), table.index(1, 1).data(sort).toDouble());  // NA lowest
  EXPECT_EQ(table.index(2, 2).data(sort).toString(), "pr");

  const meteotab::ReportTableModel failed({"normals", "", "no valid date in the records"});
  ASSERT_EQ(failed.rowCount(), 1);
  EXPECT_EQ(failed.index(0, 0).data().toString(), "no valid date in the records");
}

// Every column of every report file has a header in the window, and every
// file a title: a column added to a report without one fails here. The
// indices keep their short names and say in the tooltip what they mean.
TEST(ColumnTitlesTest, EveryColumnOfEveryReportHasAHeader) {
  ASSERT_FALSE(meteotab::analysis::reportKinds().empty());
  for (const meteotab::analysis::ReportKind& kind : meteotab::analysis::reportKinds()) {
    for (const meteotab::analysis::ReportFileKind& file : kind.files) {
      EXPECT_FALSE(meteotab::reportTitle(file.name).isEmpty()) << file.name;
      std::string_view header = file.header;
      while (!header.empty()) {
        const std::string_view column = header.substr(0, header.find(','));
        header.remove_prefix(std::min(header.size(), column.size() + 1));
        const QString title = meteotab::columnHeader(column);
        const QString tip = meteotab::columnToolTip(column);
        EXPECT_FALSE(title.isEmpty()) << file.name << ": " << column;
        EXPECT_FALSE(tip.isEmpty()) << file.name << ": " << column;
        // Either a Russian header or an index's own name with its meaning.
        if (title == QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size()))) {
          EXPECT_TRUE(tip.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << column << ": " << tip.toStdString();
        } else {
          EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << column;
        }
      }
    }
  }
  EXPECT_EQ(meteotab::columnHeader("fd"), "fd");
  EXPECT_EQ(meteotab::columnToolTip("fd"), "Морозные дни (tn < 0 °C), дни");
  EXPECT_EQ(meteotab::columnHeader("no_such_column"), "");
  // A column the window does not know keeps its CSV name.
  const meteotab::ReportTableModel table({"x", "year,no_such_column\n1990,1\n", ""});
  EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), "Год");
  EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), "no_such_column");
  EXPECT_FALSE(table.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(AnalysisWindowTest, ExitStillEndsTheProgramWithTheAnalysisOpen) {
  importStation2();
  ASSERT_NE(openAnalysis(), nullptr);
  QTimer::singleShot(0, &form_, [this] { form_.control<QAction>("N1")->trigger(); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10000);
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  meteotab::testing::usePrivateSettings();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
