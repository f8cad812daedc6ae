// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of an observation file read whole: the usual one, 14 whole numbers
// right-aligned in fields of fixed widths, as the archive's files and the
// converter write them; and a line of 14 whole numbers in any widths, as other
// programs write them.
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

// The bytes the token line reader may look at from the start of a line, and
// so the longest line, line end included, it reads.
inline constexpr std::size_t kTokenLineWindow = 128;

// Reads the line that starts at `line` when it holds exactly 14 whole numbers,
// each an optional sign ("+" or "-") and 1 to 15 digits, separated and
// surrounded by blanks (bytes up to 32 but the line feed: spaces, tabs, CR),
// and ends in a line feed within the window. The import's reading rules give
// such a line's numbers whatever reader takes them apart, as one record.
// Stores the 14 values into row[0] to row[13] ("-0" is -0.0) and returns the
// line's length with its line feed; returns 0, and stores nothing, for any
// other line. Never throws.
// REQUIRES: kTokenLineWindow bytes readable at `line`, and 8 before it (their
// values do not matter); the line feed, when the line has one among them, is
// before the first byte that is not data.
std::size_t readTokenLine(const char* line, double* row);

// readTokenLine with the bytes told apart one at a time (see
// readFixedLineByBytes).
std::size_t readTokenLineByBytes(const char* line, double* row);

}  // namespace meteotab
