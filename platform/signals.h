// SPDX-License-Identifier: GPL-3.0-or-later
// How the programs meet the signals that file work can raise.
#pragma once

namespace meteotab {

// Call once at the start of main():
// - SIGXFSZ is ignored, so that a file beyond the process's file-size limit
//   fails its write with EFBIG ("File too large") like any other write,
//   instead of the signal ending the program without a word;
// - SIGINT, SIGTERM and SIGHUP first remove the temporary files of writes in
//   progress, then end the program by the same signal, so its parent sees
//   the usual status. A signal that the program was started with ignored
//   stays ignored.
// On Windows, which has neither SIGXFSZ nor SIGTERM, Ctrl+C, Ctrl+Break and
// the closing of the console first remove the temporary files, then end the
// program as they otherwise would.
void prepareSignals() noexcept;

}  // namespace meteotab
