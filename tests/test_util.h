// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests: a temporary folder, whole-file reads and writes,
// observation lines, the pieces of the exported tables, and error messages.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace meteotab::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as a data folder text: its path with a closing "/".
  std::string folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);  // "" when missing

// The names of the entries of `folder` (UTF-8), sorted.
std::vector<std::string> fileNames(const std::filesystem::path& folder);
// The files of `folder`: name (UTF-8) -> content.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

// The observation line "k year month day" followed by ten more numbers, column c
// holding c * 10 + k % 7 (so that neighbouring records differ); no line end.
std::string observationLine(int k, int year, int month = 1, int day = 1);

// Header pieces of the exported tables in Windows-1251, byte by byte.
inline const std::string kMonthDayHead =
    "    \xEC\xE5\xF1\xFF\xF6     \xE4\xE5\xED\xFC";        // "    месяц     день"
inline const std::string kYearHead = "      \xE3\xEE\xE4";  // "      год"
inline const std::string kPrecipitationLabel = "   \xCE\xF1\xE0\xE4\xEA\xE8";  // "   Осадки"
inline const std::string kMinimumLabel = "    t \xEC\xE8\xED";                 // "    t мин"
inline const std::string kMeanLabel = "     t \xF1\xF0";                       // "     t ср"
inline const std::string kMaximumLabel = "   t \xEC\xE0\xEA\xF1";              // "   t макс"
inline const std::string kMonthNumbers =
    "        1        2        3        4        5        6"
    "        7        8        9       10       11       12";

// The rows of the daily table of `year` (leap from 1800 to 2096 every fourth year),
// without line ends: month and day, then `fields` cells holding the marker.
std::vector<std::string> markerDays(int year, int fields);

// A table file: `header`, an empty line, then `rows`, each line ending in CR LF.
std::string tableText(const std::string& header, const std::vector<std::string>& rows);

// The message of the Error that `run` throws; "no error" when it returns.
template <typename Run>
std::string messageOf(Run&& run) {
  try {
    run();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// The place of the Error that `run` throws; "no error" when it returns.
template <typename Run>
std::string placeOf(Run&& run) {
  try {
    run();
  } catch (const Error& e) {
    return e.place();
  }
  return "no error";
}

}  // namespace meteotab::testing
