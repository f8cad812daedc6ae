// SPDX-License-Identifier: GPL-3.0-or-later
// Where the analysis window opens and how big, on a screen of 1600 x 1000
// device pixels at 200 % (800 x 500 in Qt's pixels): within the screen, its
// size kept when a tab shows other choices, and its last size and position
// restored but never off the screen. The offscreen platform is given that
// screen by the configuration file main() writes.
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include "observations/import.h"
#include "tests/private_settings.h"
#include "tests/test_util.h"
#include "window/analysiswindow.h"
#include "window/form1.h"
#include "window/plotview.h"

namespace {

using meteotab::AnalysisWindow;

QSettings programSettings() { return QSettings(QStringLiteral("meteotab"), QStringLiteral("meteotab")); }

class AnalysisWindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programSettings().clear();
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  QRect available() const { return form_.screen()->availableGeometry(); }

  // Every button of `window` wholly on the screen.
  void expectOnScreen(const AnalysisWindow& window) const {
    EXPECT_TRUE(available().contains(window.frameGeometry())) << window.frameGeometry().x() << ','
                                                               << window.frameGeometry().y() << ' '
                                                               << window.frameGeometry().width() << 'x'
                                                               << window.frameGeometry().height();
    for (const QPushButton* button : {window.saveFigureButton(), window.saveCsvButton()}) {
      const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
      EXPECT_TRUE(available().contains(global)) << button->text().toStdString();
    }
  }

  meteotab::ObservationData data_;
  meteotab::TForm1 form_{data_, [](QWidget*, const QString&, const QString&) {}};
};

TEST_F(AnalysisWindowScreenTest, TheScreenIsTheOneOfTheSetting) {
  EXPECT_EQ(form_.screen()->geometry(), QRect(0, 0, 800, 500));
  EXPECT_EQ(form_.screen()->devicePixelRatio(), 2.0);
  EXPECT_EQ(form_.screen()->geometry().size() * form_.screen()->devicePixelRatio(), QSize(1600, 1000));
  // The tests' settings are their own.
  EXPECT_TRUE(programSettings().fileName().startsWith(meteotab::testing::privateSettingsFolder()))
      << programSettings().fileName().toStdString();
}

TEST_F(AnalysisWindowScreenTest, OpensWithinTheScreenAndKeepsItsSizeOnEveryTab) {
  AnalysisWindow window(&form_);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  expectOnScreen(window);
  // As large as the screen allows, up to 1000 x 700.
  EXPECT_EQ(window.frameGeometry().size(), QSize(800, 500));
  const QRect first = window.frameGeometry();
  for (int tab = 0; tab < window.tabs()->count(); ++tab) {
    window.tabs()->setCurrentIndex(tab);
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), first) << window.tabs()->tabText(tab).toStdString();
    expectOnScreen(window);
  }
  // The index box's long names are elided, the whole name in its tooltip.
  window.tabs()->setCurrentWidget(window.indexView());
  QComboBox* box = window.indexBox();
  int longest = 0;
  for (int i = 1; i < box->count(); ++i) {
    if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > box->fontMetrics().horizontalAdvance(box->itemText(longest)))
      longest = i;
  }
  box->setCurrentIndex(longest);
  QApplication::processEvents();
  EXPECT_EQ(window.frameGeometry(), first);
  EXPECT_EQ(box->toolTip(), box->currentText());
  EXPECT_LT(box->width(), box->fontMetrics().horizontalAdvance(box->currentText()));
}

TEST_F(AnalysisWindowScreenTest, RestoresItsLastGeometryWithinTheScreen) {
  {
    AnalysisWindow window(&form_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(600, 420);
    window.move(120, 60);
    window.close();
  }
  EXPECT_EQ(programSettings().value(AnalysisWindow::kGeometryKey).toRect(), QRect(120, 60, 600, 420));
  {
    AnalysisWindow window(&form_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.pos(), QPoint(120, 60));
    EXPECT_EQ(window.size(), QSize(600, 420));
  }  // closed with the program: kept too
  EXPECT_EQ(programSettings().value(AnalysisWindow::kGeometryKey).toRect(), QRect(120, 60, 600, 420));

  // Saved on a bigger screen, or where no screen is now: moved and shrunk onto
  // this one. Its frame, 2 pixels wide on this platform, fits too.
  const struct {
    QRect saved;
    QRect opened;
  } cases[] = {
      {{1700, 900, 1800, 1200}, {0, 0, 796, 496}},
      {{500, 300, 600, 420}, {196, 76, 600, 420}},
      {{-300, -50, 650, 420}, {0, 0, 650, 420}},
  };
  for (const auto& c : cases) {
    programSettings().setValue(AnalysisWindow::kGeometryKey, c.saved);
    AnalysisWindow window(&form_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QRect(window.pos(), window.size()), c.opened) << c.saved.x() << ',' << c.saved.y();
    expectOnScreen(window);
  }
}

TEST(FitWithinTest, ShrinksThenMovesTheLeastOntoTheArea) {
  const QRect area(100, 50, 800, 500);
  const struct {
    QRect frame;
    QRect fitted;
  } cases[] = {
      {{200, 100, 300, 200}, {200, 100, 300, 200}},  // inside already
      {{0, 0, 300, 200}, {100, 50, 300, 200}},
      {{800, 500, 300, 200}, {600, 350, 300, 200}},
      {{0, 0, 2000, 1400}, {100, 50, 800, 500}},
      {{500, 60, 2000, 100}, {100, 60, 800, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(meteotab::fitWithin(c.frame, area), c.fitted) << c.frame.x() << ',' << c.frame.y();
}

}  // namespace

int main(int argc, char** argv) {
  // One screen of 1600 x 1000 device pixels at a ratio of 2, without frames;
  // the platform takes its size in Qt's pixels.
  const meteotab::testing::TempDir folder;
  const std::string config = folder.folder() + "screen.json";
  meteotab::testing::writeFile(config,
                               R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 800, "height": 500,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config));
  meteotab::testing::usePrivateSettings();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
