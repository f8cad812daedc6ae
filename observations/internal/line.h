// The usual line of an observation file, read whole: 14 whole numbers
// right-aligned in fields of fixed widths, as the archive's files and the
// converter write them.
#pragma once

#include <cstddef>

namespace meteotab {

// The bytes the line reader looks at from the start of a line: the line and
// the first bytes of the next one.
inline constexpr std::size_t kFixedLineWindow = 80;

// Reads the line that starts at `line` when it has the fixed layout: 14
// fields of 6, 6, 4, 4, 4, 7, 4, 7, 4, 7, 4, 7, 4 and 4 bytes, then CR LF or a
// line feed alone. A field holds blanks (bytes up to 32 but the line feed),
// then "-" or nothing, then digits up to its last byte; the first field may
// start with its number, any other must start with a blank. Such a line holds
// exactly 14 tokens, each a number by the number syntax, so the import's
// reading rules give its numbers whatever reader takes them apart. Stores the
// 14 values into row[0] to row[13] ("-0" is -0.0) and returns the line's
// length with its line end, 74 or 73; returns 0, and stores nothing, for any
// other line. Never throws.
// REQUIRES: kFixedLineWindow bytes readable at `line`.
std::size_t readFixedLine(const char* line, double* row);

// readFixedLine with the bytes told apart one at a time, as readFixedLine
// itself does where the build has no vector instructions for it; built
// everywhere, so that the tests check that both give the same results.
std::size_t readFixedLineByBytes(const char* line, double* row);

}  // namespace meteotab
