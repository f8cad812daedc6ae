// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's Russian translation, installed once at start.
#include "window/translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace meteotab {

bool installQtTranslations(const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_ru"), folder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace meteotab
