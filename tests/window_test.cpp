// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the main window, driven through its real controls on the offscreen platform.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "observations/import.h"
#include "stations/stations.h"
#include "tests/private_settings.h"
#include "tests/test_util.h"
#include "version.h"
#include "window/errorbox.h"
#include "window/form1.h"
#include "window/icon.h"
#include "window/translations.h"

namespace {

using meteotab::testing::kMonthDayHead;
using meteotab::testing::kPrecipitationLabel;
using meteotab::testing::kYearHead;
using meteotab::testing::readFile;
using meteotab::testing::tableText;
using meteotab::testing::TempDir;
using meteotab::testing::writeFile;

// The title and text the window hands to its presenter; the fixture collects one per message in
// boxes_, so tests read what would have been shown without a modal box stopping them.
struct BoxShown {
  QString title;
  QString text;
};

// Three days of station 2: the first year is taken from the second record.
constexpr char kObservations[] =
    "1 1989 12 31 0 -50 0 -40 0 -30 0 12 0 0\n"
    "1 1990 1 1 0 -51 0 -41 0 -31 0 0 0 0\n"
    "1 1991 1 1 0 -52 0 -42 0 -32 0 5 0 0\n";

// Each test gets a fresh temporary folder, observation store and main window. data_ and boxes_ are
// declared before form_, so by the language's rules they are constructed before it and destroyed
// after it; the presenter lambda appends to boxes_, which therefore outlives every call the window
// can make.
class WindowTest : public ::testing::Test {
 protected:
  // Showing the window and waiting until it is exposed lets sizes, positions, focus and scroll
  // bars settle before any test reads them. The ASSERT ends the test here if the window never
  // appears.
  void SetUp() override {
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  // Gives a row's centre in the viewport's coordinates, which is what clickList sends to. Rows
  // count from 0, and the rectangle depends on the current scroll position, so it has to be taken
  // just before the click.
  QPoint lineCentre(int row) const {
    return form_.control<QListWidget>("ListBox1")->visualItemRect(form_.control<QListWidget>("ListBox1")->item(row)).center();
  }
  // A full click over the list's client area, as the pointer would give it.
  void clickList(Qt::MouseButton button, QPoint point) {
    // Press and release both go to the viewport, not the list itself, because the list receives
    // its mouse events through the viewport. The modifiers are empty.
    QTest::mouseClick(form_.control<QListWidget>("ListBox1")->viewport(), button, {}, point);
  }
  // Station numbers count from 1 and rows from 0: station 2 is row 1.
  void chooseStation(int listNumber) { clickList(Qt::LeftButton, lineCentre(listNumber - 1)); }

  // Index follows findChildren's order inside the group; WindowStartsAsDesigned checks that 0, 1
  // and 2 are the daily, monthly and yearly items, which the export tests rely on.
  QRadioButton* dataTypeItem(int index) const {
    return form_.control<QGroupBox>("RadioGroup1")->findChildren<QRadioButton*>().at(index);
  }

  // Imports station 2 from a folder that holds its observation file.
  void importFixture() {
    // The file name is station 2's file code plus ".m02". The order matters: the file must exist,
    // the station must be chosen and the folder typed before Button1 is clicked. The tests join
    // folder() directly to a file name in the expected messages, so it ends with a separator.
    writeFile(dir_.path() / "F20891V4.m02", kObservations);
    chooseStation(2);
    form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(dir_.folder()));
    QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);
  }

  // A new folder for each test, so files written by one export never reach another test.
  TempDir dir_;
  meteotab::ObservationData data_;
  std::vector<BoxShown> boxes_;
  // The presenter replaces the message box: every failure the window reports lands in boxes_ as a
  // title and text.
  meteotab::TForm1 form_{data_, [this](QWidget*, const QString& title, const QString& text) {
                           boxes_.push_back({title, text});
                         }};
};

// Picks whichever text a widget shows: a label's text, a button's caption, an edit's contents or a
// group's title. Any other widget, such as the list, gives an empty string, which is what the
// table expects for it.
QString textOf(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

// The colour of a widget's text comes from a different palette role per kind: ButtonText for push
// buttons, Text for line edits, WindowText for the rest. Check boxes and radio buttons are not
// push buttons, so they fall through to WindowText.
QColor textColour(const QWidget* widget) {
  QPalette::ColorRole role = QPalette::WindowText;
  if (qobject_cast<const QPushButton*>(widget)) role = QPalette::ButtonText;
  if (qobject_cast<const QLineEdit*>(widget)) role = QPalette::Text;
  return widget->palette().color(role);
}

// Checks every control's parent, text, colour, boldness, pixel size and position against the
// designed form.
TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
  const QColor yellow(255, 255, 0), white(255, 255, 255), black(0, 0, 0);
  const QColor windowText = QApplication::palette().color(QPalette::WindowText);
  // A width and height of 0: a label, sized by its text.
  const struct {
    const char* name;
    QRect geometry;
    const char* text;
    QColor colour;
    bool bold;
  } cases[] = {
      {"Label1", {16, 16, 0, 0}, "СПИСОК СТАНЦИЙ", yellow, true},
      {"Label2", {16, 344, 0, 0}, "Период измерений с ", yellow, false},
      {"Label3", {137, 344, 0, 0}, "", black, false},
      {"Label4", {168, 344, 0, 0}, "по", yellow, false},
      {"Label5", {193, 344, 0, 0}, "", black, false},
      {"Label6", {224, 344, 0, 0}, "год", yellow, false},
      {"Label7", {16, 256, 0, 0}, "Введите путь к файлам данных", yellow, false},
      {"Label8", {272, 16, 0, 0}, "ИСХОДНЫЕ ДАННЫЕ", yellow, true},
      {"Label9", {288, 64, 0, 0}, "Температура", yellow, true},
      {"Label10", {272, 344, 0, 0}, "Файл: ", yellow, false},
      {"Label11", {312, 344, 0, 0}, "", windowText, false},
      {"ListBox1", {16, 40, 225, 209}, "", windowText, false},
      {"Button1", {16, 304, 225, 33}, "Импорт", yellow, false},
      {"Edit1", {16, 272, 225, 21}, "c:\\mdata\\", black, false},
      {"CheckBox1", {272, 32, 137, 25}, "Осадки", yellow, false},
      {"RadioGroup1", {272, 176, 137, 113}, " Тип данных ", yellow, false},
      {"Button2", {272, 304, 137, 33}, "Экспорт", windowText, false},
      {"Edit2", {368, 192, 33, 21}, "год", windowText, false},
      {"CheckBox2", {272, 80, 105, 25}, "минимальная", yellow, false},
      {"CheckBox3", {272, 112, 81, 17}, "средняя", yellow, false},
      {"CheckBox4", {272, 144, 113, 17}, "максимальная", yellow, false},
  };
  // findChild searches the whole tree, so the parent is checked separately: each control must sit
  // directly on the client area, where the designed coordinates apply.
  for (const auto& c : cases) {
    auto* widget = form_.clientArea()->findChild<QWidget*>(QLatin1String(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->parentWidget(), form_.clientArea()) << c.name;
    EXPECT_EQ(textOf(widget), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(textColour(widget), c.colour) << c.name;
    EXPECT_EQ(widget->font().bold(), c.bold) << c.name;
    EXPECT_EQ(widget->font().pixelSize(), 11) << c.name;
    // For a label only the top-left corner is fixed; its size has to follow its text.
    if (c.geometry.width() == 0) {
      EXPECT_EQ(widget->pos(), c.geometry.topLeft()) << c.name;
      EXPECT_EQ(widget->size(), widget->sizeHint()) << c.name;
    } else {
      EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
  }
  // The program's name and version, on the file's line, ending where the
  // controls end.
  const QLabel* mark = form_.control<QLabel>("Label12");
  // The mark joins the program name with the version string from version.h.
  EXPECT_EQ(mark->text(), QStringLiteral("СИНОПТАРИЙ ") + QLatin1String(meteotab::kVersion));
  EXPECT_EQ(textColour(mark), white);
  EXPECT_EQ(mark->y(), 344);
  EXPECT_EQ(mark->size(), mark->sizeHint());
  // right() is x + width - 1, so this puts the label's last pixel on the last column of the client
  // area's minimum width.
  EXPECT_EQ(mark->geometry().right(), form_.clientArea()->minimumWidth() - 1);
  // Controls made later lie on top: the year box covers the group's frame.
  EXPECT_GT(form_.clientArea()->children().indexOf(form_.control<QLineEdit>("Edit2")),
            form_.clientArea()->children().indexOf(form_.control<QGroupBox>("RadioGroup1")));
}

// A size hint wider than the button would mean its caption is clipped.
TEST_F(WindowTest, TextsFitTheirBoxes) {
  for (QAbstractButton* button : form_.clientArea()->findChildren<QAbstractButton*>()) {
    EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
  }
  // "ежедневные" ends before the year box that lies level with it.
  QRadioButton* daily = dataTypeItem(0);
  // SE_RadioButtonContents gives the text area after the indicator. Its start, mapped into
  // client-area coordinates, plus the caption's advance must end left of the year box.
  QStyleOptionButton option;
  option.initFrom(daily);
  const QRect contents = daily->style()->subElementRect(QStyle::SE_RadioButtonContents,
                                                        &option, daily);
  const QPoint textStart = daily->mapTo(form_.clientArea(), contents.topLeft());
  EXPECT_LT(textStart.x() + daily->fontMetrics().horizontalAdvance(daily->text()),
            form_.control<QLineEdit>("Edit2")->x());
  // The radio button's vertical middle must lie within the year box's top and bottom, so the two
  // read as one line.
  const int middle = daily->mapTo(form_.clientArea(), daily->rect().center()).y();
  EXPECT_GE(middle, form_.control<QLineEdit>("Edit2")->y());
  EXPECT_LE(middle, form_.control<QLineEdit>("Edit2")->geometry().bottom());
  // The headings of the two columns stay clear of each other.
  EXPECT_LT(form_.control<QLabel>("Label1")->geometry().right(), form_.control<QLabel>("Label8")->x());
}

// Checks the window's state at start, before any click.
TEST_F(WindowTest, WindowStartsAsDesigned) {
  EXPECT_EQ(form_.objectName(), "Form1");
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("СИНОПТАРИЙ"));
  EXPECT_EQ(form_.pos(), QPoint(458, 141));
  EXPECT_EQ(form_.clientArea()->palette().color(QPalette::Window), QColor(0, 128, 128));
  EXPECT_TRUE(form_.clientArea()->autoFillBackground());
  EXPECT_EQ(form_.font().family(), "DejaVu Sans");
  // QFontInfo reports the font actually resolved, so this fails when DejaVu Sans is not installed,
  // even though the requested family matches.
  EXPECT_EQ(QFontInfo(form_.font()).family(), "DejaVu Sans") << "font not installed";

  QListWidget* list = form_.control<QListWidget>("ListBox1");
  // 223 lines, each with the text listText gives for its station number, counted from 1.
  ASSERT_EQ(list->count(), 223);
  for (int row = 0; row < list->count(); ++row)
    ASSERT_EQ(list->item(row)->text().toStdString(), meteotab::listText(row + 1)) << row;
  // With no selection and focus on the list, nothing is chosen yet: chosenStation is 0 and all
  // four flags are 0.
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 13);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(form_.focusWidget(), list);

  const QStringList items = {"ежедневные", "месячные", "годовые"};
  for (int index = 0; index < 3; ++index) {
    EXPECT_EQ(dataTypeItem(index)->text(), items[index]);
    EXPECT_FALSE(dataTypeItem(index)->isChecked()) << index;
  }
  EXPECT_EQ(form_.chosenStation(), 0);
  // One flag per check box, in the order CheckBox1 to CheckBox4, as CheckBoxesSetTheirFlags shows.
  EXPECT_EQ(form_.flags(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(form_.control<QMenu>("PopupMenu1")->isVisible());
  // "Выход" first; the items below it are the analysis window's (analysis_window_test).
  ASSERT_FALSE(form_.control<QMenu>("PopupMenu1")->actions().isEmpty());
  EXPECT_EQ(form_.control<QMenu>("PopupMenu1")->actions().first(), form_.control<QAction>("N1"));
  EXPECT_EQ(form_.control<QAction>("N1")->text(), QStringLiteral("Выход"));
}

// Walks the focus chain once round from the list back to itself, keeping only Tab-reachable
// widgets inside the client area, so the scroll area and the menu do not count.
TEST_F(WindowTest, TabVisitsTheControlsInOrder) {
  const std::vector<QWidget*> expected = {
      form_.control<QListWidget>("ListBox1"),    form_.control<QPushButton>("Button1"),    form_.control<QLineEdit>("Edit1"),   form_.control<QCheckBox>("CheckBox1"),
      dataTypeItem(0),   dataTypeItem(1),  dataTypeItem(2), form_.control<QPushButton>("Button2"),
      form_.control<QLineEdit>("Edit2"),       form_.control<QCheckBox>("CheckBox2"),  form_.control<QCheckBox>("CheckBox3"), form_.control<QCheckBox>("CheckBox4")};
  std::vector<QWidget*> visited = {form_.control<QListWidget>("ListBox1")};
  for (QWidget* w = form_.control<QListWidget>("ListBox1")->nextInFocusChain(); w != form_.control<QListWidget>("ListBox1");
       w = w->nextInFocusChain()) {
    // TabFocus is one bit of the policy; StrongFocus includes it, so a bitwise test is needed
    // rather than equality.
    if ((w->focusPolicy() & Qt::TabFocus) && form_.clientArea()->isAncestorOf(w))
      visited.push_back(w);
  }
  EXPECT_EQ(visited, expected);
}

// The controls keep their fixed coordinates; a window smaller than them scrolls instead of moving
// them.
TEST_F(WindowTest, ScrollsWhenSmallerThanTheControls) {
  auto* scroller = qobject_cast<QScrollArea*>(form_.centralWidget());
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
  form_.resize(300, 200);
  // Lets the resize and the scroll area's relayout be handled before the scroll bars are checked.
  QApplication::processEvents();
  EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
  EXPECT_EQ(form_.control<QPushButton>("Button2")->geometry(), QRect(272, 304, 137, 33));
}

// Any button released over a line chooses that line, but only the left button moves the
// highlighted current row.
TEST_F(WindowTest, MouseReleaseOverTheListChoosesTheLineUnderIt) {
  QListWidget* list = form_.control<QListWidget>("ListBox1");
  // Three pixels short of the viewport's width is still inside the line, at its blank right end.
  const int right = list->viewport()->width() - 3;
  static const struct {
    Qt::MouseButton button;
    int row;     // line under the pointer, counted from 0
    bool atRightEdge;
  } cases[] = {
      {Qt::LeftButton, 1, false},   {Qt::LeftButton, 9, true},
      {Qt::RightButton, 4, false},  {Qt::MiddleButton, 6, false},
      {Qt::RightButton, 0, true},
  };
  for (const auto& c : cases) {
    const QPoint centre = lineCentre(c.row);
    const QPoint point = c.atRightEdge ? QPoint(right, centre.y()) : centre;
    // Taken before the click, so a right or middle click can be shown to leave the highlight where
    // it was.
    const int currentBefore = list->currentRow();
    clickList(c.button, point);
    EXPECT_EQ(form_.chosenStation(), c.row + 1) << c.button << " row " << c.row;
    if (c.button == Qt::LeftButton)
      EXPECT_EQ(list->currentRow(), c.row);
    else
      EXPECT_EQ(list->currentRow(), currentBefore) << "the highlight moved";
  }
}

// A release that lands on no line clears the choice back to 0.
TEST_F(WindowTest, ReleaseBelowTheLastLineOrOutsideTheListChoosesNone) {
  QListWidget* list = form_.control<QListWidget>("ListBox1");
  const int height = list->viewport()->height();
  const struct {
    bool scrolledToBottom;
    QPoint point;
  } cases[] = {
      {true, {10, height - 2}},   // the empty space below the last line
      {false, {10, height + 1}},  // over the frame, where a hidden line goes on
      {false, {-2, 20}},          // left of the client area
  };
  for (const auto& c : cases) {
    if (c.scrolledToBottom) {
      list->scrollToBottom();
      // Row 222 is the last of 223; its bottom must lie above height - 2, so the point really
      // falls in the empty space below it.
      ASSERT_LT(list->visualItemRect(list->item(222)).bottom(), height - 2);
    } else {
      list->scrollToTop();
    }
    // A real choice first, so the drop back to 0 is visible.
    clickList(Qt::LeftButton, lineCentre(c.scrolledToBottom ? 222 : 1));
    ASSERT_NE(form_.chosenStation(), 0);
    // The release alone: the press was inside, the pointer left before the release.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, c.point);
    EXPECT_EQ(form_.chosenStation(), 0) << c.point.x() << "," << c.point.y();
  }
}

// Two Down keys move the current row from 2 to 4, but the chosen station stays 3.
TEST_F(WindowTest, ArrowKeysMoveTheHighlightButNotTheChosenStation) {
  chooseStation(3);
  QTest::keyClick(form_.control<QListWidget>("ListBox1"), Qt::Key_Down);
  QTest::keyClick(form_.control<QListWidget>("ListBox1"), Qt::Key_Down);
  EXPECT_EQ(form_.control<QListWidget>("ListBox1")->currentRow(), 4);
  EXPECT_EQ(form_.chosenStation(), 3);
}

// Each box in turn: a click turns only its own flag to 1, Space turns it back off, and two more
// clicks leave all four flags at 0.
TEST_F(WindowTest, CheckBoxesSetTheirFlags) {
  QCheckBox* const boxes[] = {form_.control<QCheckBox>("CheckBox1"), form_.control<QCheckBox>("CheckBox2"), form_.control<QCheckBox>("CheckBox3"),
                              form_.control<QCheckBox>("CheckBox4")};
  for (std::size_t variable = 0; variable < 4; ++variable) {
    QCheckBox* box = boxes[variable];
    std::array<int, 4> on{};
    on[variable] = 1;
    // Six pixels in and halfway down lands on the indicator, which keeps the click on the box
    // whatever its caption's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_EQ(form_.flags(), on) << variable;
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(form_.flags(), (std::array<int, 4>{})) << variable;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_EQ(form_.flags(), (std::array<int, 4>{})) << variable;
  }
}

// The file's first record is dated 1989, but the period shown starts at 1990, the year of the
// second record.
TEST_F(WindowTest, ImportShowsThePeriodAndTheFileCode) {
  importFixture();
  // gtest builds the streamed message only on failure, so front() is called only when boxes_ is
  // not empty.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().text.toStdString();
  EXPECT_EQ(form_.control<QLabel>("Label3")->text(), "1990");
  EXPECT_EQ(form_.control<QLabel>("Label5")->text(), "1991");
  EXPECT_EQ(form_.control<QLabel>("Label11")->text(), "F20891V4");
  // The bottom line still reads left to right without overlaps.
  const QLabel* line[] = {form_.control<QLabel>("Label2"), form_.control<QLabel>("Label3"), form_.control<QLabel>("Label4"),  form_.control<QLabel>("Label5"),
                          form_.control<QLabel>("Label6"), form_.control<QLabel>("Label10"), form_.control<QLabel>("Label11"), form_.control<QLabel>("Label12")};
  // After the new texts arrive, each label on the bottom line must have resized to its text and
  // end before the next begins.
  for (const QLabel* label : line) EXPECT_EQ(label->size(), label->sizeHint());
  for (std::size_t i = 1; i < std::size(line); ++i)
    EXPECT_LT(line[i - 1]->geometry().right(), line[i]->x()) << i;
  EXPECT_LE(form_.control<QLabel>("Label12")->geometry().right(), form_.clientArea()->minimumWidth());
}

// A second import from an empty folder fails, and everything the first import showed stays as it
// was.
TEST_F(WindowTest, FailedImportShowsTheErrorAndKeepsTheLabels) {
  importFixture();
  ASSERT_EQ(form_.control<QLabel>("Label11")->text(), "F20891V4");
  TempDir empty;
  form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(empty.folder()));
  QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);

  ASSERT_EQ(boxes_.size(), 1u);
  // The missing file's name is the typed folder joined to the chosen station's file code and
  // ".m02".
  EXPECT_EQ(boxes_[0].text.toStdString(), "File not found.\n" + empty.folder() + "F20891V4.m02");
  EXPECT_EQ(boxes_[0].title,
            meteotab::applicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(form_.control<QLabel>("Label3")->text(), "1990");
  EXPECT_EQ(form_.control<QLabel>("Label5")->text(), "1991");
  EXPECT_EQ(form_.control<QLabel>("Label11")->text(), "F20891V4");
  // The chosen station and the typed folder survive the failure, so the user can correct the
  // folder and import again.
  EXPECT_EQ(form_.chosenStation(), 2);
  EXPECT_EQ(form_.control<QLineEdit>("Edit1")->text().toStdString(), empty.folder());
}

// The box keeps the message as its first line and names the place below it.
TEST_F(WindowTest, BadNumberInTheFileShowsItsPlaceOnASecondLine) {
  writeFile(dir_.path() / "F20891V4.m02", "1 1989 12 31 0 -50 0 -40 0 -30 0 12 0 0\n1 1990 4O\n");
  chooseStation(2);
  form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(dir_.folder()));
  QTest::mouseClick(form_.control<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text.toStdString(),
            "Invalid numeric input.\n" + dir_.folder() + "F20891V4.m02, line 2, field 3: '4O'");
  EXPECT_EQ(form_.control<QLabel>("Label11")->text(), "");
}

// Edit2 still holds its initial "год", so a daily export fails converting it; the choice of data
// type and the box's text stay unchanged.
TEST_F(WindowTest, DailyExportWithTheInitialYearTextShowsTheYearError) {
  importFixture();
  QTest::mouseClick(dataTypeItem(0), Qt::LeftButton);
  QTest::mouseClick(form_.control<QPushButton>("Button2"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("'год' is not a valid integer value."));
  EXPECT_TRUE(dataTypeItem(0)->isChecked());
  EXPECT_EQ(form_.control<QLineEdit>("Edit2")->text(), QStringLiteral("год"));
}

// Precipitation ticked, yearly data: the table goes beside the observation file. Both years are
// incomplete, so each row carries 9999.0.
TEST_F(WindowTest, YearlyExportWritesTheTableOfTheTickedVariables) {
  importFixture();
  QTest::mouseClick(form_.control<QCheckBox>("CheckBox1"), Qt::LeftButton, {}, QPoint(6, 12));
  QTest::mouseClick(dataTypeItem(2), Qt::LeftButton);
  QTest::mouseClick(form_.control<QPushButton>("Button2"), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().text.toStdString();
  // Neither year is complete.
  EXPECT_EQ(readFile(dir_.path() / "F20891V4o.yar"),
            tableText(kYearHead + kPrecipitationLabel, {"     1990   9999.0", "     1991   9999.0"}));
}

// The export is written to the folder Edit1 holds at export time, not to the folder of the import,
// and the year typed in Edit2 goes into the file name.
TEST_F(WindowTest, DailyExportTakesTheYearAndFolderAsTyped) {
  importFixture();
  TempDir other;
  form_.control<QLineEdit>("Edit1")->setText(QString::fromStdString(other.folder()));
  form_.control<QLineEdit>("Edit2")->setText("1990");
  QTest::mouseClick(dataTypeItem(0), Qt::LeftButton);
  QTest::mouseClick(form_.control<QPushButton>("Button2"), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().text.toStdString();
  // Only the table's start is compared: the header, then the row for 1 January.
  const std::string table = readFile(other.path() / "F20891V4_1990.day");
  // The header, then 1 January.
  EXPECT_EQ(table.substr(0, 42), tableText(kMonthDayHead, {"        1        1"}));
}

// A ticked variable without a data type writes nothing and shows nothing: the folder still holds
// only the observation file.
TEST_F(WindowTest, ExportWithNoDataTypeWritesNothing) {
  importFixture();
  QTest::mouseClick(form_.control<QCheckBox>("CheckBox1"), Qt::LeftButton, {}, QPoint(6, 12));
  QTest::mouseClick(form_.control<QPushButton>("Button2"), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// Moving the window to the top-left keeps the menu at exactly the clicked point; near the screen's
// edge Qt would shift it.
TEST_F(WindowTest, RightReleaseOnTheBareSurfaceOpensTheMenuThere) {
  form_.move(0, 0);  // keep the menu clear of the offscreen screen's edges
  QApplication::processEvents();
  const QPoint point(250, 20);
  QTest::mouseClick(form_.clientArea(), Qt::LeftButton, {}, point);
  EXPECT_FALSE(form_.control<QMenu>("PopupMenu1")->isVisible()) << "left button";
  QTest::mouseClick(form_.clientArea(), Qt::RightButton, {}, point);
  ASSERT_TRUE(form_.control<QMenu>("PopupMenu1")->isVisible());
  // The menu's top-left is the clicked point in screen coordinates.
  EXPECT_EQ(form_.control<QMenu>("PopupMenu1")->pos(), form_.clientArea()->mapToGlobal(point));
  form_.control<QMenu>("PopupMenu1")->close();
}

// Each target is right-clicked near its own right edge; the menu is closed after each in case it
// opened, so the next target starts from a closed menu.
TEST_F(WindowTest, RightReleaseOverAControlOpensNoMenu) {
  QWidget* const targets[] = {form_.control<QLabel>("Label1"),    form_.control<QLabel>("Label12"),    form_.control<QCheckBox>("CheckBox1"),
                              form_.control<QGroupBox>("RadioGroup1"), dataTypeItem(1), form_.control<QPushButton>("Button1")};
  for (QWidget* target : targets) {
    // The blank right end of a wide control is part of it too.
    const QPoint point(target->width() - 2, target->height() / 2);
    QTest::mouseClick(target, Qt::RightButton, {}, point);
    EXPECT_FALSE(form_.control<QMenu>("PopupMenu1")->isVisible()) << target->objectName().toStdString();
    form_.control<QMenu>("PopupMenu1")->close();
  }
}

// Each way of leaving must end the application's event loop with 0: the menu's Выход chosen with
// the left or the right button, or the window closed.
TEST_F(WindowTest, ExitAndTheCloseBoxEndTheProgramWithCodeZero) {
  form_.hide();  // the window under test must be the last one open
  enum Way { kMenuLeft, kMenuRight, kCloseBox };
  for (Way way : {kMenuLeft, kMenuRight, kCloseBox}) {
    meteotab::ObservationData data;
    meteotab::TForm1 form(data);
    form.move(0, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QMenu* menu = form.control<QMenu>("PopupMenu1");
    // A zero-delay timer fires only once QApplication::exec below has started the loop, so the
    // clicks happen inside it.
    QTimer::singleShot(0, &form, [&] {
      if (way == kCloseBox) {
        form.close();
        return;
      }
      QTest::mouseClick(form.clientArea(), Qt::RightButton, {}, QPoint(250, 20));
      // The pointer is moved onto Выход first, so the menu highlights it before the click.
      const QPoint item = menu->actionGeometry(form.control<QAction>("N1")).center();
      QTest::mouseMove(menu, item);
      QTest::mouseClick(menu, way == kMenuLeft ? Qt::LeftButton : Qt::RightButton, {}, item);
    });
    // Ends a loop that the window failed to end; the test then fails on the code.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    // exec returns the code its loop was ended with: 0 when the window ends it, 1 when the guard
    // fires.
    EXPECT_EQ(QApplication::exec(), 0) << way;
    EXPECT_FALSE(form.isVisible()) << way;
  }
}

// A window made without a presenter shows the real box.
TEST_F(WindowTest, FailuresReachTheRealBoxAsAStopMessage) {
  // Without a presenter the window shows a real QMessageBox. The click below stays in the box's
  // own loop until the polling timer, every 10 ms, finds the box as the active modal widget,
  // records it and accepts it.
  form_.hide();
  meteotab::ObservationData data;
  meteotab::TForm1 form(data);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  QList<QAbstractButton*> buttons;
  // The box is modal: look at it and close it from inside its own event loop.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    icon = box->icon();
    title = box->windowTitle();
    text = box->text();
    buttons = box->buttons();
    // The box's only button must be OK; the button count is checked below.
    EXPECT_EQ(box->standardButton(buttons.value(0)), QMessageBox::Ok);
    box->accept();
  });
  closer.start(10);
  form.control<QLineEdit>("Edit1")->setText(QString::fromStdString(dir_.folder()));
  QTest::mouseClick(form.control<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(title, meteotab::applicationTitle(QCoreApplication::applicationFilePath()));
  // No station chosen and none imported: the name is the folder text and ".m02".
  EXPECT_EQ(text.toStdString(), "File not found.\n" + dir_.folder() + ".m02");
  EXPECT_EQ(buttons.size(), 1);
}

// Dots in folders are ignored, and a name that starts with a point gives an empty title. The cases
// fit keeping the first letter's case and lowering the rest: "METEO" gives "Meteo", "meteoTab"
// gives "meteotab".
TEST(ApplicationTitleTest, KeepsTheNameUpToItsFirstPoint) {
  static const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"build/meteotab", "meteotab"},
      {"/opt/bin/METEO.TAB.exe", "Meteo"},
      {"meteoTab", "meteotab"},
      {"/home/a.b/program", "program"},
      {"/usr/bin/СТАНЦИЯ.bin", "Станция"},
      {"/usr/bin/.hidden", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(meteotab::applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
        << c.path;
}

// The icon is compiled in from the PNGs of the menu entry's icon.
TEST(ProgramIconTest, CarriesEachRenderedSizeDrawnOnTeal) {
  // Each listed size must be in the icon itself, not scaled from another. For 16 the teal point is
  // (8, 14); the teal is the client area's colour.
  const QIcon icon = meteotab::programIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    const QImage image = icon.pixmap(size).toImage();
    ASSERT_EQ(image.size(), QSize(size, size)) << size;
    // Transparent outside the rounded square, the window's teal inside it,
    // below the thermometer and the drop.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    EXPECT_EQ(QColor(image.pixel(size / 2, size * 7 / 8)), QColor(0, 128, 128)) << size;
  }
}

// The English dialog is made before any translator is installed, so its text is the untranslated
// one checked below.
TEST(QtTranslationsTest, FileDialogsSpeakRussianAndMissingTranslationsAreNoFailure) {
  QFileDialog english;
  english.setOption(QFileDialog::DontUseNativeDialog);
  english.setAcceptMode(QFileDialog::AcceptSave);
  const QString englishLookIn = english.labelText(QFileDialog::LookIn);
  // A folder without them: nothing installed, the texts stay as they were.
  const TempDir empty;
  // An empty folder gives false and leaves no translator on the application.
  EXPECT_FALSE(meteotab::installQtTranslations(QString::fromStdString(empty.folder())));
  EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());

  ASSERT_TRUE(meteotab::installQtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      << "Qt's translations (qt6-translations-l10n) are not installed";
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  EXPECT_EQ(englishLookIn, "Look in:");
  EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), "Перейти к:");
  EXPECT_EQ(dialog.labelText(QFileDialog::FileType), "Типы файлов:");
  // Once Qt's own translations are installed, a dialog made afterwards has Russian labels and
  // buttons.
  EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(), "Отмена");
  // The other tests see Qt's English texts again.
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    // Every translator is removed and deleted, so the window tests that run later still see Qt's
    // English texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace

// The platform variable is read when QApplication is constructed, so it has to be set before that.
// The settings switch also comes before the application exists, and every test runs under the one
// QApplication made here.
int main(int argc, char** argv) {
  // The window tests need no display; discovery runs them without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  meteotab::testing::usePrivateSettings();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
