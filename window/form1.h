// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the station list, the data folder, the variable and data-type
// choices, and the import and export commands.
#pragma once

#include <array>

#include <QMainWindow>

#include "window/errorbox.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace meteotab {

class AnalysisWindow;
struct ObservationData;

// The one window of the program. Its handlers read the controls, call the import or
// the export of the core and show what comes back; a failure ends the command and is
// shown in the error box, leaving the window as it was. The only state it keeps
// itself is the chosen station and the four variable flags.
//
// The controls carry the names of the window's design as object names ("ListBox1",
// "Edit1", "Button1", "PopupMenu1", "N1", ...); control() finds them by these.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // `data` is the program-wide record table the import fills and the export reads;
  // it must outlive the window. Failures are handed to `errorBox` (and so are those
  // of the analysis window opened from here); an empty one opens the real box.
  explicit TForm1(ObservationData& data, ErrorBoxPresenter errorBox = {},
                  QWidget* parent = nullptr);

  // The list number under the last mouse release over the station list; 0 for none.
  int chosenStation() const { return chosenStation_; }
  // Precipitation, minimum, mean and maximum temperature: 1 on, 0 off.
  const std::array<int, 4>& flags() const { return flags_; }
  // The teal surface that holds the controls, in a scroll area filling the window.
  QWidget* clientArea() const { return clientArea_; }
  // The analysis window once "Анализ…" has opened it; nullptr before.
  AnalysisWindow* analysisWindow() const { return analysisWindow_; }

  // The control or menu item of the design called `name`; nullptr when there is none
  // of that name and type.
  template <typename Control>
  Control* control(const char* name) const {
    return findChild<Control*>(QLatin1String(name));
  }

 protected:
  // Routes mouse releases over the list's client area and over the bare surface to
  // ListBox1MouseUp and FormMouseUp.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void N1Click();
  void N2Click();
  void Button1Click();
  void Button2Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();

 private:
  // `point` is in the list's client (viewport) coordinates.
  void ListBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& point);
  // `point` is in the surface's coordinates.
  void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& point);

  void createClientArea();
  void createControls();
  void createStationColumn();
  void createPeriodLine();
  void createVariableBoxes();
  void createDataTypeGroup();
  void createFileLine();
  void createContextMenu();
  void setFocusOrder();

  ObservationData& data_;
  ErrorBoxPresenter errorBox_;
  QWidget* clientArea_ = nullptr;
  QButtonGroup* dataTypes_ = nullptr;  // ids 0 daily, 1 monthly, 2 yearly; -1 while none is chosen
  AnalysisWindow* analysisWindow_ = nullptr;
  int chosenStation_ = 0;
  std::array<int, 4> flags_{};

  // The controls, in the order of the window's design.
  QLabel* Label1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;  // "Анализ…", below a separator after "Выход"
  QPushButton* Button1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label8 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLabel* Label9 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
};

}  // namespace meteotab
