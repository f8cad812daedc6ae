// The main window: the station list, the data folder, the variable and data-type
// choices, and the import and export commands.
#pragma once

#include <array>

#include <QMainWindow>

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
}

// The one window of the program. Its handlers read the controls, call the import or
// the export of the core and show what comes back; a failure ends the command and is
// shown in the error box (errorbox.h), leaving the window as it was. The only state
// it keeps itself is the chosen station and the four variable flags.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // `data` is the program-wide record table the import fills and the export reads;
  // it must outlive the window.
  explicit TForm1(meteotab::ObservationData& data, QWidget* parent = nullptr);

  // The list number under the last mouse release over the station list; 0 for none.
  int chosenStation() const { return chosenStation_; }
  // Precipitation, minimum, mean and maximum temperature: 1 on, 0 off.
  const std::array<int, 4>& flags() const { return flags_; }
  // The teal surface that holds the controls, in a scroll area filling the window.
  QWidget* clientArea() const { return clientArea_; }
  // The analysis window once "Анализ…" has opened it; nullptr before.
  meteotab::AnalysisWindow* analysisWindow() const { return analysisWindow_; }

  // The controls, in the order of the window's design.
  QLabel* Label1;
  QListWidget* ListBox1;
  QMenu* PopupMenu1;
  QAction* N1;
  QAction* N2;  // "Анализ…", below a separator after "Выход"
  QPushButton* Button1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLineEdit* Edit1;
  QLabel* Label8;
  QCheckBox* CheckBox1;
  QLabel* Label9;
  QGroupBox* RadioGroup1;
  QPushButton* Button2;
  QLineEdit* Edit2;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;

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

  void createControls();
  void createDataTypeGroup();
  void createContextMenu();
  void setFocusOrder();

  meteotab::ObservationData& data_;
  QWidget* clientArea_;
  QButtonGroup* dataTypes_;  // ids 0 daily, 1 monthly, 2 yearly; -1 while none is chosen
  meteotab::AnalysisWindow* analysisWindow_ = nullptr;
  int chosenStation_ = 0;
  std::array<int, 4> flags_{};
};
