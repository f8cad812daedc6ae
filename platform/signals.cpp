// SPDX-License-Identifier: GPL-3.0-or-later
// Signal set-up of the programs (POSIX).
#include "platform/signals.h"

#include <signal.h>

#include "platform/files.h"

namespace meteotab {
namespace {

void onEndingSignal(int sig) {
  removeTemporaryFiles();
  // Blocked while this handler runs, the signal is delivered again as soon
  // as it returns, now with its default action.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void prepareSignals() noexcept {
  ::signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace meteotab
