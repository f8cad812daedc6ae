// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of the archive's current station files into the observation
// files the import reads.
//
// The archive's current release has one file a station, named by the
// station's WMO index: "20674.dat". A record is one line of 14 fields:
//    1 WMO index            6 minimum temperature    11 its quality flag
//    2 year                 7 its quality flag       12 precipitation
//    3 month                8 mean temperature       13 a flag of it
//    4 day                  9 its quality flag       14 its quality flag
//    5 temperature group flag  10 maximum temperature
// The archive writes them in fixed columns, 54 bytes a record; the columns
// themselves are not checked. Fields are separated by blanks (spaces, tabs,
// CR, VT or FF, any number of them, also before the first field and after the
// last). A line ends at LF; the last one may end at the end of the file; a
// line of blanks only is no record. Lines are counted from 1, blank ones too.
// - Fields 1 to 5, 7, 9, 11, 13 and 14 are whole numbers: decimal digits only,
//   at most 9 of them after any leading zeros.
// - Fields 6, 8, 10 and 12 are values: temperatures in degrees Celsius,
//   precipitation in millimetres, a decimal number with one decimal at most
//   (an optional sign, digits, optionally a point and one digit: "-12.3",
//   "0", "7.", ".5"), at most 14 digits before the point after any leading
//   zeros. 999.9, -999.9 and 9999 mean missing (by value, so "+999.9" and
//   "9999.0" do too); any other value is data.
//
// The observation file written holds one line per record, the same 14 fields
// as whole numbers: the values times ten, 9999 for a missing one, everything
// else unchanged. Each number is right-aligned in a field of its own width
// (6, 6, 4, 4, 4, 7, 4, 7, 4, 7, 4, 7, 4, 4 characters, so that a line takes
// 74 bytes), with at least one blank before it when it is wider; every line
// ends in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "observations/import.h"
#include "platform/files.h"

namespace meteotab {

inline constexpr std::size_t kFieldCount = kRecordColumns;
inline constexpr std::int64_t kMissingTenths = kMissingValue;

// A record ready for the observation file: 14 whole numbers, values in tenths.
using TenthsRecord = std::array<std::int64_t, kFieldCount>;

enum class DecimalStatus { Ok, NotANumber, TooManyDecimals, TooLong };

// Reads a value field into tenths exactly, from its digits in integer
// arithmetic (no binary floating point): "-12.3" -> -123, "7" -> 70,
// "-0.0" -> 0. Missing values are not special here. Never throws.
DecimalStatus tenthsFromDecimal(std::string_view text, std::int64_t& tenths);

enum class LineFault {
  None,
  FieldCount,       // not 14 fields
  NotAWholeNumber,  // a whole-number field holds something else
  NotANumber,       // a value field is not a decimal number
  TooManyDecimals,  // a value field has two decimals or more
  TooLong,          // too many digits
};

struct LineCheck {
  LineFault fault = LineFault::None;
  int field = 0;       // the field at fault, counted from 1; the field count for FieldCount
  std::string_view text;  // the field at fault, a view into the line
};

// Reads one line of the current layout, without its LF, into `record`: the
// value fields in tenths, 9999 for a missing value. The fault is the first
// one found: the field count first, then the fields from left to right. A
// line of blanks only has 0 fields. Never throws, never allocates.
LineCheck parseCurrentLine(std::string_view line, TenthsRecord& record);

// Appends `record` to `out` as one line of the observation file (see above).
void appendTenthsLine(std::string& out, const TenthsRecord& record);

// The message of a line that does not fit the layout, naming the line and the
// field: "Line 7, field 6 (minimum temperature): '-12.34' has more than one
// decimal". Bytes of the field that are not printable ASCII show as '?', and a
// field longer than 24 bytes is cut short with "...".
// REQUIRES: check.fault != LineFault::None.
std::string lineMessage(long long line, const LineCheck& check);

// Converts the station file `source` into the observation file `target` and
// returns its record count. Nothing is written unless the whole file fits the
// layout: then `target` is written as the tables are (completely into a file
// beside it, renamed over it). Throws Error: BadRecord with lineMessage()'s
// text for the first line that does not fit, or with "Line N: more than 1000000
// records" for the line that passes the bound of the import, or "Line N:
// longer than 1024 bytes"; NoRecords when the file holds no record; the file
// layer's errors for `source` and `target`, the file as their place. With an
// `index` of 0 or more, a line that holds another WMO index is refused too:
// "Line 3: WMO index 20891 differs from 20674 of the file's name".
int convertFile(const std::string& source, const std::string& target,
                FileSystem& fs = systemFileSystem(), std::int64_t index = -1);

// A station file in a folder of the current release.
struct StationFile {
  std::string path;   // folder + "/" + name (no "/" added when the folder ends in one)
  std::string index;  // the five digits of the name
  int station = 0;    // the list number of the station with that WMO index; 0 for none
};

// The station files in `folder` (the working folder when empty): every entry
// named by five decimal digits and ".dat", in the order of their indexes.
// Other entries are left out. Throws Error when the folder cannot be read:
// BadRecord "Folder 'X' not found", or the file layer's error (AccessDenied,
// an I/O error) with the folder as its place.
std::vector<StationFile> findStationFiles(const std::string& folder, FileSystem& fs = systemFileSystem());

// Converts `file` into the station's observation file, data folder `folder`
// (put verbatim in front) + file code + ".m02", as convertFile does, and
// returns its record count. A file whose index belongs to no station is
// refused with BadRecord "No station has the WMO index 99999", before
// it is read; a file with a line of another index than its name's, as
// convertFile refuses it.
int convertStationFile(const StationFile& file, const std::string& folder,
                       FileSystem& fs = systemFileSystem());

}  // namespace meteotab
