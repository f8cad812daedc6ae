// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in Russian, to match the program's: the buttons and labels
// of the file dialogs and message boxes.
#pragma once

#include <QString>

namespace meteotab {

// Loads Qt's Russian translation "qtbase_ru" from `folder` (normally
// QLibraryInfo::path(QLibraryInfo::TranslationsPath)) and installs it in the
// application, which owns it. Returns false and installs nothing when it
// cannot be loaded: Qt's texts then stay English.
// REQUIRES: a QCoreApplication exists.
bool installQtTranslations(const QString& folder);

}  // namespace meteotab
