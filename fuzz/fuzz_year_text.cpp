// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the year text of the daily export against a plain reading of
// the same rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "export/internal/frame.h"

namespace {

bool isDecimal(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (isDecimal(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading spaces, one optional sign, then either decimal digits whose signed
// value lies in the 32-bit range, or "$", "x", "X", "0x", "0X" and hex digits
// whose value fits 32 bits, taken as signed and negated in 32 bits by "-".
std::optional<std::int32_t> plainYear(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool minus = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    minus = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string_view hex;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    hex = text.substr(2);
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    hex = text.substr(1);
  } else {
    if (text.empty()) return std::nullopt;
    for (char c : text)
      if (!isDecimal(c)) return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 10) return std::nullopt;
    long long value = std::stoll(std::string(text));
    if (minus) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  if (hex.empty()) return std::nullopt;
  for (char c : hex)
    if (hexDigit(c) < 0) return std::nullopt;
  while (hex.size() > 1 && hex.front() == '0') hex.remove_prefix(1);
  if (hex.size() > 8) return std::nullopt;
  std::uint32_t bits = 0;
  for (char c : hex) bits = bits * 16 + static_cast<std::uint32_t>(hexDigit(c));
  if (minus) bits = ~bits + 1;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = plainYear(text);
  try {
    const int got = meteotab::parseYearText(text);
    if (!want || got != *want) {
      std::fprintf(stderr, "read %d, expected %s\n", got,
                   want ? std::to_string(*want).c_str() : "an error");
      std::abort();
    }
  } catch (const meteotab::Error& e) {
    if (want) {
      std::fprintf(stderr, "error \"%s\", expected %d\n", e.what(), *want);
      std::abort();
    }
    // what() is a C string: a NUL typed into the text ends the message there.
    const std::string message = "'" + text + "' is not a valid integer value";
    if (e.kind() != meteotab::ErrorKind::InvalidInteger ||
        std::strcmp(e.what(), message.c_str()) != 0) {
      std::fprintf(stderr, "wrong error \"%s\"\n", e.what());
      std::abort();
    }
  }
  return 0;
}
