// Takes the documentation picture of the window: station 2 imported from a data
// folder. Usage: meteotab_screenshot DATA_FOLDER OUTPUT.png
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "observations/import.h"
#include "window/form1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: meteotab_screenshot DATA_FOLDER OUTPUT.png\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);

  meteotab::ObservationData data;
  TForm1 form(data);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  // What a user does: type the folder, click "2     Хатанга", press "Импорт".
  form.Edit1->setText(folder);
  QListWidget* list = form.ListBox1;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  form.Button1->click();
  list->setFocus();

  // Give a window manager time to frame the window, then take the frame with it.
  int status = 1;
  QTimer::singleShot(1500, &form, [&] {
    const QRect frame = form.frameGeometry();
    QPixmap shot = form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                             frame.height());
    if (shot.isNull()) shot = form.grab();  // a platform without a screen to grab
    status = shot.save(output) ? 0 : 1;
    application.quit();
  });
  application.exec();
  return status;
}
