// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the number syntax of observation files against a POSIX regular
// expression for validity and the C library's strtod for the value, and its
// two readings of long tokens (std::from_chars, strtod) against each other.
#include <regex.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "observations/internal/number.h"

namespace {

using meteotab::NumberStatus;

// Sign, digits, point and digits, exponent: every part optional but the
// exponent's digits; a sign alone is no number.
bool validToken(const std::string& token) {
  static regex_t pattern = [] {
    regex_t re;
    if (regcomp(&re, "^[+-]?[0-9]*([.][0-9]*)?([eE][+-]?[0-9]+)?$", REG_EXTENDED | REG_NOSUB) != 0)
      std::abort();
    return re;
  }();
  if (token.find('\0') != std::string::npos) return false;
  if (token == "+" || token == "-") return false;
  return regexec(&pattern, token.c_str(), 0, nullptr, 0) == 0;
}

[[noreturn]] void fail(const std::string& token, const char* what) {
  std::fprintf(stderr, "token \"%s\": %s\n", token.c_str(), what);
  std::abort();
}

const char* statusName(NumberStatus s) {
  return s == NumberStatus::Ok ? "Ok" : s == NumberStatus::Invalid ? "Invalid" : "Overflow";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // a token is never empty
  const std::string token(reinterpret_cast<const char*>(data), size);
  double value = 12345;
  const NumberStatus status =
      meteotab::parseNumber(token.data(), token.data() + token.size(), value);
  // The reading through strtod, used where the library has no from_chars for
  // doubles, gives the same status and the same bits.
  double byStrtod = 12345;
  const NumberStatus strtodStatus =
      meteotab::parseNumberByStrtod(token.data(), token.data() + token.size(), byStrtod);
  if (strtodStatus != status) fail(token, "the strtod reading gives another status");
  if (status == NumberStatus::Ok && std::memcmp(&value, &byStrtod, sizeof value) != 0) {
    std::fprintf(stderr, "read %a, through strtod %a\n", value, byStrtod);
    fail(token, "the strtod reading gives another value");
  }

  if (!validToken(token)) {
    if (status != NumberStatus::Invalid) fail(token, statusName(status));
    return 0;
  }
  if (status == NumberStatus::Invalid) fail(token, "valid token rejected");

  const bool negative = token[0] == '-';
  const std::size_t exponent = token.find_first_of("eE");
  const std::string mantissa = token.substr(0, exponent);
  if (mantissa.find_first_of("0123456789") == std::string::npos) {
    // No mantissa digit: zero with the token's sign.
    if (status != NumberStatus::Ok || value != 0 || std::signbit(value) != negative)
      fail(token, "expected a signed zero");
    return 0;
  }

  errno = 0;
  char* end = nullptr;
  const double want = std::strtod(token.c_str(), &end);  // the C locale: a point
  if (end != token.c_str() + token.size()) fail(token, "strtod stopped early");
  if (errno == ERANGE && std::isinf(want)) {
    if (status != NumberStatus::Overflow) fail(token, "expected overflow");
    return 0;
  }
  if (status != NumberStatus::Ok) fail(token, statusName(status));
  // Underflow reads as the correctly rounded subnormal, or zero below it.
  if (std::memcmp(&value, &want, sizeof value) != 0) {
    std::fprintf(stderr, "read %a, strtod %a\n", value, want);
    fail(token, "wrong value");
  }
  return 0;
}
