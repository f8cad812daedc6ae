// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the plots' texts: Russian, as the window speaks, or English
// for papers. Each builder takes the language and picks its texts from the
// tables of both; numbers follow it too (a decimal comma in Russian, a point
// in English).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meteotab::plots {

enum class Language { Russian, English };

// The language of the code "ru" or "en"; nothing for any other text.
std::optional<Language> parseLanguage(std::string_view code);

// `russian` or `english` by `language`: the two texts of one place side by side.
inline const char* pick(Language language, const char* russian, const char* english) {
  return language == Language::English ? english : russian;
}

// The Latin spelling of a UTF-8 name in Russian letters, by the BGN/PCGN
// romanisation without its marks: "Хатанга" gives "Khatanga", "Якутск"
// "Yakutsk", "Енисейск" "Yeniseysk"; the hard and the soft sign are left out.
// Every other character, Latin letters included, stays as it is.
std::string latinName(std::string_view name);

}  // namespace meteotab::plots
