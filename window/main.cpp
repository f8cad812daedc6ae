// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the program: the application, the one window and its message loop.
#include <cstring>
#include <iostream>

#include <QApplication>
#include <QLibraryInfo>

#include "observations/import.h"
#include "platform/signals.h"
#include "version.h"
#include "window/form1.h"
#include "window/icon.h"
#include "window/translations.h"

int main(int argc, char* argv[]) {
  meteotab::prepareSignals();
  // Answered before the application exists, so that they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "meteotab " << meteotab::kVersion << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << "Usage: meteotab [QT-OPTIONS]\n"
                   "Opens the window of СИНОПТАРИЙ: import a weather station's observation\n"
                   "file and export its tables. See meteotab(1); meteotab-cli does the same\n"
                   "from the command line.\n"
                   "  --version  Print the version and exit\n"
                   "  --help     Print this help and exit\n";
      return 0;
    }
  }
  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QString::fromLatin1(meteotab::kVersion));
  // Ties the window to its menu entry, which gives the icon under Wayland.
  QApplication::setDesktopFileName(QStringLiteral("org.meteotab.meteotab"));
  QApplication::setWindowIcon(meteotab::programIcon());
  // The dialogs in Russian like the rest; without Qt's translations installed
  // they stay English.
  meteotab::installQtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  meteotab::ObservationData data;  // outlives the window that fills it
  meteotab::TForm1 Form1(data);
  Form1.show();
  return application.exec();
}
