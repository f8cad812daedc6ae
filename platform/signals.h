// How the programs meet the signals that file work can raise.
#pragma once

namespace meteotab {

// Ignores SIGXFSZ, so that a file beyond the process's file-size limit fails
// its write with EFBIG ("File too large") like any other write, instead of the
// signal ending the program without a word. Call once at the start of main().
void prepareSignals() noexcept;

}  // namespace meteotab
