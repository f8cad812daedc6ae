// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed header texts of the table files, as Windows-1251 bytes.
#pragma once

#include <array>
#include <string_view>

namespace meteotab::labels {

// "    месяц     день": the month and day columns of the daily file.
inline constexpr std::string_view kDailyHead = "    \xEC\xE5\xF1\xFF\xF6     \xE4\xE5\xED\xFC";
// "      год": the year column of the yearly file.
inline constexpr std::string_view kYearlyHead = "      \xE3\xEE\xE4";

// Variable labels of the daily and yearly files, in variable order:
// "   Осадки", "    t мин", "     t ср", "   t макс".
inline constexpr std::array<std::string_view, 4> kDailyYearly = {
    "   \xCE\xF1\xE0\xE4\xEA\xE8", "    t \xEC\xE8\xED", "     t \xF1\xF0",
    "   t \xEC\xE0\xEA\xF1"};

// Labels of the monthly files. The last one has 10 characters, not 9, so the
// month numbers of that file stand one column right of its values.
inline constexpr std::array<std::string_view, 4> kMonthly = {
    "   \xCE\xF1\xE0\xE4\xEA\xE8", "    t min", "     t sr", "     t max"};

}  // namespace meteotab::labels
