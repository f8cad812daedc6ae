// The command-line companion of the window: the same import and export for one
// station, a list of stations or all of them, driven by arguments.
#pragma once

#include <ostream>

#include "platform/files.h"

namespace meteotab {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an import or an export failed
inline constexpr int kExitUsage = 2;    // the arguments were not understood

// Runs meteotab-cli with these arguments (UTF-8) and returns its exit code.
// Results go to `out`; error lines, the usage message and the summary of a run
// over several stations go to `err`. With `showProgress` a run over several
// stations keeps a progress line on `err`, meant for a terminal. Every message
// is printed on one line, its control characters escaped ("\n", "\x1b").
// Files are read and written through `fs`, which a run over several stations
// with more than one job (--jobs) uses from several threads at once. Never
// throws.
int runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress,
           FileSystem& fs = systemFileSystem());

}  // namespace meteotab
