// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic observation files for the benchmarks: realistic, seeded, the same
// bytes on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace meteotab::bench {

// The first day of every generated file.
inline constexpr int kGeneratedFirstYear = 1900;

// The text of a station's observation file of `records` daily records, one a
// line, for consecutive days of the Gregorian calendar from 1 January 1900.
// Each line holds 14 whole numbers right-aligned in fixed widths and ends in
// CR LF (74 bytes a line, so 50000 records take 3.7 MB):
//   station code (`station`), year, month, day, temperature flag,
//   minimum, flag, mean, flag, maximum temperature in tenths, flag,
//   precipitation in tenths, precipitation kind, precipitation flag.
// The climate (yearly mean and seasonal swing) is drawn from `seed`, the days
// follow a seasonal cycle with persistent day-to-day weather; about half the
// days are dry. About 1% of the values are an isolated 9999, and a run of
// 2 to 40 days whose four values are all 9999 starts about once in 5000 days.
// Flags are 0, or 9 for a missing value.
//
// Integer arithmetic only: a given (records, seed, station) gives the same
// bytes everywhere, and the first n records do not depend on `records`.
std::string generateObservations(int records, std::uint64_t seed, int station = 20674);

}  // namespace meteotab::bench
