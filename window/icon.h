// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon, as the title bar, the task bar and the menu entry show it.
#pragma once

#include <QIcon>

namespace meteotab {

// The icon in each size it was rendered in (16 to 256 px), compiled into the
// program, so that every place picks the size drawn for it. Needs no icon theme.
QIcon programIcon();

}  // namespace meteotab
