// Starts the program: the application, the one window and its message loop.
#include <QApplication>

#include "observations/import.h"
#include "platform/signals.h"
#include "window/form1.h"

int main(int argc, char* argv[]) {
  meteotab::prepareSignals();
  QApplication application(argc, argv);
  meteotab::ObservationData data;  // outlives the window that fills it
  TForm1 Form1(data);
  Form1.show();
  return application.exec();
}
