// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its controls, their layout and the handlers wired to the core.
#include "window/form1.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include "export/export.h"
#include "observations/import.h"
#include "platform/error.h"
#include "plots/station.h"
#include "stations/stations.h"
#include "version.h"
#include "window/analysiswindow.h"
#include "window/errorbox.h"

namespace meteotab {
namespace {

const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// The layout is in pixels. The frame is the platform's, so the window is given the
// client area that its designed outer size of 554 x 404 has under a frame of 4 pixels
// and a caption of 19: 546 x 377, frame placed at 458, 141.
constexpr QPoint kFramePosition(458, 141);
constexpr QSize kClientSize(546, 377);
// The controls reach x = 532 and y = 357; a smaller window scrolls.
constexpr QSize kControlsExtent(533, 358);
constexpr int kListItemHeight = 13;

// A sans-serif face at the 11-pixel height of the design. DejaVu Sans is on every
// machine the program is set up on; narrowed to 90 % it sets the texts about as wide
// as the layout was drawn for ("ежедневные" must end before the year box). Where
// DejaVu Sans Condensed is installed Qt takes that face, elsewhere it narrows the
// regular one; the widths differ by a pixel at most.
QFont windowFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setStretch(90);
  return font;
}

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

void setBold(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
}

// Mouse releases over a control are that control's, even where it ignores them (the
// blank part of a check box, a label): they never reach the surface and its menu.
// `name` is the control's name in the window's design.
template <typename Control>
Control* place(Control* control, const char* name, const QRect& geometry) {
  control->setObjectName(QLatin1String(name));
  control->setAttribute(Qt::WA_NoMousePropagation);
  control->setGeometry(geometry);
  return control;
}

// A label that sizes itself to its text from a fixed top-left corner. An invalid
// `colour` keeps the system's window-text colour.
QLabel* addLabel(QWidget* parent, const char* name, QPoint topLeft, const QString& text,
                 const QColor& colour = QColor(), bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setAttribute(Qt::WA_NoMousePropagation);
  if (colour.isValid()) setTextColour(label, QPalette::WindowText, colour);
  if (bold) setBold(label);
  label->move(topLeft);
  label->adjustSize();
  return label;
}

void showLabelText(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->adjustSize();
}

// Every line of the station list is 13 pixels high, whatever the font asks for.
class FixedLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
  }
};

// Checked switches the flag on, unchecked off; the greyed state leaves it.
void followBox(int& flag, const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked: flag = 1; break;
    case Qt::Unchecked: flag = 0; break;
    case Qt::PartiallyChecked: break;
  }
}

}  // namespace

TForm1::TForm1(ObservationData& data, ErrorBoxPresenter errorBox, QWidget* parent)
    : QMainWindow(parent), data_(data), errorBox_(std::move(errorBox)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("СИНОПТАРИЙ"));
  setFont(windowFont());
  createClientArea();
  createControls();
  createContextMenu();
  setFocusOrder();
  resize(kClientSize);
  move(kFramePosition);
  ListBox1->setFocus();
}

void TForm1::createClientArea() {
  auto* scroller = new QScrollArea(this);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  clientArea_ = new QWidget;
  clientArea_->setMinimumSize(kControlsExtent);
  clientArea_->setAutoFillBackground(true);
  setTextColour(clientArea_, QPalette::Window, kTeal);
  clientArea_->installEventFilter(this);
  // In place before the controls are made, so that labels size themselves in the
  // window's font.
  scroller->setWidget(clientArea_);
  setCentralWidget(scroller);
}

// The left column (the stations, the data folder, the import) and the right one (the
// variables, the data type, the export), then the line along the bottom.
void TForm1::createControls() {
  createStationColumn();
  createVariableBoxes();
  createDataTypeGroup();
  createPeriodLine();
  createFileLine();
}

void TForm1::createStationColumn() {
  QWidget* area = clientArea_;
  Label1 = addLabel(area, "Label1", {16, 16}, QStringLiteral("СПИСОК СТАНЦИЙ"), kYellow, true);

  ListBox1 = place(new QListWidget(area), "ListBox1", {16, 40, 225, 209});
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedLineDelegate(ListBox1));
  for (int listNumber = 1; listNumber <= kStationCount; ++listNumber)
    ListBox1->addItem(QString::fromStdString(listText(listNumber)));
  ListBox1->viewport()->installEventFilter(this);

  Label7 =
      addLabel(area, "Label7", {16, 256}, QStringLiteral("Введите путь к файлам данных"), kYellow);
  Edit1 = place(new QLineEdit(QStringLiteral("c:\\mdata\\"), area), "Edit1", {16, 272, 225, 21});
  setTextColour(Edit1, QPalette::Text, kBlack);

  Button1 = place(new QPushButton(QStringLiteral("Импорт"), area), "Button1", {16, 304, 225, 33});
  setTextColour(Button1, QPalette::ButtonText, kYellow);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::createVariableBoxes() {
  QWidget* area = clientArea_;
  Label8 = addLabel(area, "Label8", {272, 16}, QStringLiteral("ИСХОДНЫЕ ДАННЫЕ"), kYellow, true);
  Label9 = addLabel(area, "Label9", {288, 64}, QStringLiteral("Температура"), kYellow, true);

  const struct {
    QCheckBox* TForm1::*box;
    const char* name;
    const char* text;
    QRect geometry;
    void (TForm1::*click)();
  } boxes[] = {
      // clang-format off
      {&TForm1::CheckBox1, "CheckBox1", "Осадки",       {272, 32, 137, 25},  &TForm1::CheckBox1Click},
      {&TForm1::CheckBox2, "CheckBox2", "минимальная",  {272, 80, 105, 25},  &TForm1::CheckBox2Click},
      {&TForm1::CheckBox3, "CheckBox3", "средняя",      {272, 112, 81, 17},  &TForm1::CheckBox3Click},
      {&TForm1::CheckBox4, "CheckBox4", "максимальная", {272, 144, 113, 17}, &TForm1::CheckBox4Click},
      // clang-format on
  };
  for (const auto& b : boxes) {
    QCheckBox* box = place(new QCheckBox(QString::fromUtf8(b.text), area), b.name, b.geometry);
    setTextColour(box, QPalette::WindowText, kYellow);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    connect(box, &QCheckBox::checkStateChanged, this, b.click);
#else
    connect(box, &QCheckBox::stateChanged, this, b.click);
#endif
    this->*b.box = box;
  }
}

void TForm1::createDataTypeGroup() {
  RadioGroup1 = place(new QGroupBox(QStringLiteral(" Тип данных "), clientArea_), "RadioGroup1",
                      {272, 176, 137, 113});
  setTextColour(RadioGroup1, QPalette::WindowText, kYellow);

  // One column, spread evenly over the height below the title; 4 pixels in from the
  // frame so that "ежедневные" ends before the year box.
  dataTypes_ = new QButtonGroup(this);
  const QString items[] = {QStringLiteral("ежедневные"), QStringLiteral("месячные"),
                           QStringLiteral("годовые")};
  constexpr int kItemTop = 15;
  constexpr int kItemHeight = 31;
  for (int index = 0; index < 3; ++index) {
    auto* item = new QRadioButton(items[index], RadioGroup1);
    item->setGeometry(4, kItemTop + index * kItemHeight, 131, kItemHeight);
    dataTypes_->addButton(item, index);
  }

  // Made after the group so that it lies on its frame, beside "ежедневные".
  Edit2 = place(new QLineEdit(QStringLiteral("год"), clientArea_), "Edit2", {368, 192, 33, 21});

  Button2 = place(new QPushButton(QStringLiteral("Экспорт"), clientArea_), "Button2",
                  {272, 304, 137, 33});
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

// "Период измерений с <first> по <last> год", filled in by the import.
void TForm1::createPeriodLine() {
  QWidget* area = clientArea_;
  Label2 = addLabel(area, "Label2", {16, 344}, QStringLiteral("Период измерений с "), kYellow);
  Label3 = addLabel(area, "Label3", {137, 344}, QString(), kBlack);
  Label4 = addLabel(area, "Label4", {168, 344}, QStringLiteral("по"), kYellow);
  Label5 = addLabel(area, "Label5", {193, 344}, QString(), kBlack);
  Label6 = addLabel(area, "Label6", {224, 344}, QStringLiteral("год"), kYellow);
}

// "Файл: <file code>", filled in by the import, and the program's name and version.
void TForm1::createFileLine() {
  QWidget* area = clientArea_;
  Label10 = addLabel(area, "Label10", {272, 344}, QStringLiteral("Файл: "), kYellow);
  Label11 = addLabel(area, "Label11", {312, 344}, QString());
  Label12 = addLabel(area, "Label12", {448, 344}, QStringLiteral("СИНОПТАРИЙ ") + QLatin1String(kVersion), kWhite);
  // Its right end where the controls end, however long the version.
  Label12->move(kControlsExtent.width() - Label12->width(), Label12->y());
}

void TForm1::createContextMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->setFont(font());  // a popup is a window of its own and inherits no font
  N1 = PopupMenu1->addAction(QStringLiteral("Выход"));
  N1->setObjectName(QStringLiteral("N1"));
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  // Below "Выход", so that the menu still opens with "Выход" under the pointer.
  PopupMenu1->addSeparator();
  N2 = PopupMenu1->addAction(QStringLiteral("Анализ…"));
  N2->setObjectName(QStringLiteral("N2"));
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
}

void TForm1::setFocusOrder() {
  const QList<QAbstractButton*> items = dataTypes_->buttons();
  QWidget* const order[] = {ListBox1, Button1, Edit1, CheckBox1, items[0],  items[1],
                            items[2], Button2, Edit2, CheckBox2, CheckBox3, CheckBox4};
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease)
    return QMainWindow::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint point = mouse->position().toPoint();
  if (watched == ListBox1->viewport()) {
    // Only the left button moves the highlight; the others choose on release alone.
    const bool leftButton = mouse->button() == Qt::LeftButton;
    if (type == QEvent::MouseButtonRelease)
      ListBox1MouseUp(mouse->button(), mouse->modifiers(), point);
    return !leftButton;
  }
  if (watched == clientArea_ && type == QEvent::MouseButtonRelease) {
    FormMouseUp(mouse->button(), mouse->modifiers(), point);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::ListBox1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& point) {
  int station = 0;
  if (ListBox1->viewport()->rect().contains(point)) {
    const QModelIndex line = ListBox1->indexAt(point);
    if (line.isValid()) station = line.row() + 1;
  }
  chosenStation_ = station;
}

void TForm1::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& point) {
  if (button == Qt::RightButton) PopupMenu1->popup(clientArea_->mapToGlobal(point));
}

void TForm1::N1Click() { close(); }

// Opens the one analysis window on the records of the last import, or brings
// it forward showing them; before any import it refuses as the export does.
// The analysis is made on a worker thread, the window busy meanwhile.
void TForm1::N2Click() {
  meteotab::runCommand(errorBox_, this, [this] {
    if (data_.recordCount < 1) throw Error(ErrorKind::NoData);
    if (!analysisWindow_) analysisWindow_ = new AnalysisWindow(this, errorBox_);
    analysisWindow_->analyse(data_, Edit1->text());
    analysisWindow_->show();
    analysisWindow_->raise();
    analysisWindow_->activateWindow();
  });
}

void TForm1::Button1Click() {
  meteotab::runCommand(errorBox_, this, [this] {
    const ImportResult result =
        importObservations(data_, chosenStation_, Edit1->text().toStdString());
    showLabelText(Label3, result.firstYear);
    showLabelText(Label5, result.lastYear);
    showLabelText(Label11, result.fileCode);
  });
}

void TForm1::Button2Click() {
  meteotab::runCommand(errorBox_, this, [this] {
    ExportRequest request;
    request.flags = flags_;
    request.dataType = dataTypes_->checkedId();
    request.yearText = Edit2->text().toStdString();
    request.folder = Edit1->text().toStdString();
    exportTables(data_, request);
  });
}

void TForm1::CheckBox1Click() { followBox(flags_[exportPosition(kPr)], CheckBox1); }
void TForm1::CheckBox2Click() { followBox(flags_[exportPosition(kTn)], CheckBox2); }
void TForm1::CheckBox3Click() { followBox(flags_[exportPosition(kTg)], CheckBox3); }
void TForm1::CheckBox4Click() { followBox(flags_[exportPosition(kTx)], CheckBox4); }

}  // namespace meteotab
