// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' settings: a folder of the test program's own, so that no
// test reads or changes the user's settings, nor one run another's.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

namespace meteotab::testing {

// Points QSettings' user scope and the configuration folder at a fresh
// folder that lives as long as the test program.
// REQUIRES: called in main() before the application and any QSettings exist.
inline void usePrivateSettings() {
  static QTemporaryDir folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
  qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
}

// The folder usePrivateSettings chose.
inline QString privateSettingsFolder() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }

}  // namespace meteotab::testing
