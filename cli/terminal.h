// SPDX-License-Identifier: GPL-3.0-or-later
// The program's side of the terminal: its arguments as UTF-8, whether
// standard error is a terminal, and the bytes written to standard output and
// standard error unchanged, on POSIX systems and on Windows alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace meteotab {

// The arguments as UTF-8: `argv` itself on POSIX systems; on Windows the
// command line as the system holds it (UTF-16), as `argv` is in the ANSI
// code page there.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Whether standard error is a terminal (a console window on Windows), where a
// progress line can be shown.
bool standardErrorIsTerminal();

enum class StandardStream { Output, Error };

// Writes the UTF-8 bytes [data, data + size) to the stream, all of them, with
// no change of line ends; returns 0, or the error number of the failure. On a
// Windows console the text is shown as UTF-16, whatever the console's code
// page, and the terminal sequence "\x1b[K" (clear to the end of the line) is
// done through the console's own calls, as such a console may not know it.
int writeStandard(StandardStream stream, const char* data, std::size_t size);

// The system's text for an error number that writeStandard returned.
std::string systemErrorText(int error);

// Prepares standard output and standard error for writeStandard. Call once at
// the start of main().
void prepareStandardStreams();

}  // namespace meteotab
