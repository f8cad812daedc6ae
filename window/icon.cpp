// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/icon.h"

#include <QSize>
#include <QString>

namespace meteotab {

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Each file is registered under its own size, so QIcon picks the image drawn for that size
    // instead of scaling another.
    icon.addFile(QStringLiteral(":/icons/%1x%1/org.meteotab.meteotab.png").arg(size),
                 QSize(size, size));
  }
  return icon;
}

}  // namespace meteotab
