// SPDX-License-Identifier: GPL-3.0-or-later
// Console events of the programs (Windows): no SIGXFSZ to ignore, no
// SIGTERM or SIGHUP to catch; Ctrl+C, Ctrl+Break and the closing of the
// console window reach the program as console control events instead.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/files.h"
#include "platform/signals.h"

namespace meteotab {
namespace {

// Runs on a thread of its own; returning FALSE lets the next handler, the
// system's, end the program as it would have without this one.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: removeTemporaryFiles(); break;
    default: break;
  }
  return FALSE;
}

}  // namespace

void prepareSignals() noexcept { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace meteotab
