// Signal set-up of the programs (POSIX).
#include "platform/signals.h"

#include <signal.h>

namespace meteotab {

void prepareSignals() noexcept { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace meteotab
