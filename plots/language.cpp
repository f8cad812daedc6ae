// SPDX-License-Identifier: GPL-3.0-or-later
// The languages of the plots and the romanisation of station names.
#include "plots/language.h"

#include <array>
#include <cstdint>

namespace meteotab::plots {
namespace {

// The Latin letters of а..я (index: code point - 0x430) and of ё, in lower case.
constexpr std::array<const char*, 32> kLatin = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};

// The code point of the UTF-8 sequence at `at` and its length; a byte that
// starts no two-byte sequence is returned as itself, one long.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if ((lead & 0xE0) == 0xC0 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if ((next & 0xC0) == 0x80) return {static_cast<std::uint32_t>(((lead & 0x1F) << 6) | (next & 0x3F)), 2};
  }
  return {lead, 1};
}

bool isRussianVowel(std::uint32_t lower) {
  for (std::uint32_t v : {0x430u, 0x435u, 0x451u, 0x438u, 0x43Eu, 0x443u, 0x44Bu, 0x44Du, 0x44Eu, 0x44Fu})
    if (lower == v) return true;
  return false;
}

}  // namespace

std::optional<Language> parseLanguage(std::string_view code) {
  if (code == "ru") return Language::Russian;
  if (code == "en") return Language::English;
  return std::nullopt;
}

std::string latinName(std::string_view name) {
  std::string out;
  // The lower-case letter before, 0 at the start of a word: е and ё are "ye"
  // there and after a vowel or a sign.
  std::uint32_t previous = 0;
  for (std::size_t at = 0; at < name.size();) {
    const auto [code, length] = decode(name, at);
    const bool upper = (code >= 0x410 && code <= 0x42F) || code == 0x401;
    const std::uint32_t lower = code == 0x401 ? 0x451 : upper ? code + 0x20 : code;
    if ((lower < 0x430 || lower > 0x44F) && lower != 0x451) {
      out.append(name.substr(at, length));
      const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
      previous = letter ? code : 0;
      at += length;
      continue;
    }
    std::string latin = lower == 0x451 ? "e" : kLatin[lower - 0x430];
    if ((lower == 0x435 || lower == 0x451) &&
        (previous == 0 || isRussianVowel(previous) || previous == 0x44A || previous == 0x44C))
      latin = "y" + latin;
    if (upper && !latin.empty()) latin[0] = static_cast<char>(latin[0] - 'a' + 'A');
    out += latin;
    previous = lower;
    at += length;
  }
  return out;
}

}  // namespace meteotab::plots
