// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the line check of the archive's current layout against a plain
// reading of its rules with regular expressions and text arithmetic, and every
// accepted line written in tenths and read back by the import's number syntax.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "observations/internal/number.h"

namespace {

using meteotab::LineFault;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view withoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The expected outcome of one field: its fault, or its value in tenths.
LineFault plainField(std::size_t field, const std::string& text, long long& value) {
  static const std::regex kWhole("[0-9]+");
  static const std::regex kValue("[+-]?([0-9]*)(\\.([0-9]*))?");
  const bool isValue = meteotab::isValueColumn(field);
  std::smatch m;
  if (!isValue) {
    if (!std::regex_match(text, kWhole)) return LineFault::NotAWholeNumber;
    std::string_view digits = withoutLeadingZeros(text);
    if (digits.size() > 9) return LineFault::TooLong;
    value = digits.empty() ? 0 : std::stoll(std::string(digits));
    return LineFault::None;
  }
  if (!std::regex_match(text, m, kValue) || m[1].length() + m[3].length() == 0)
    return LineFault::NotANumber;
  if (m[3].length() > 1) return LineFault::TooManyDecimals;
  // The tenths as text: the whole digits and the decimal, or a 0 for none.
  std::string digits(withoutLeadingZeros(m[1].str()));
  if (digits.size() > 14) return LineFault::TooLong;
  digits += m[3].length() == 1 ? m[3].str() : "0";
  value = std::stoll(digits);
  if (text.front() == '-') value = -value;
  if (value == 9999 || value == -9999 || value == 99990) value = 9999;
  return LineFault::None;
}

[[noreturn]] void fail(std::string_view line, const char* what) {
  std::fprintf(stderr, "line \"%.*s\": %s\n", static_cast<int>(line.size()), line.data(), what);
  std::abort();
}

void checkLine(std::string_view line) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < line.size();) {
    if (isSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    fields.emplace_back(line.substr(start, i - start));
  }

  meteotab::TenthsRecord record{};
  const meteotab::LineCheck check = meteotab::parseCurrentLine(line, record);
  if (fields.size() != meteotab::kFieldCount) {
    if (check.fault != LineFault::FieldCount || check.field != static_cast<int>(fields.size()))
      fail(line, "field count");
    return;
  }
  for (std::size_t f = 0; f < meteotab::kFieldCount; ++f) {
    long long value = 0;
    const LineFault fault = plainField(f, fields[f], value);
    if (fault != LineFault::None) {
      if (check.fault != fault || check.field != static_cast<int>(f) + 1 || check.text != fields[f])
        fail(line, "fault");
      return;
    }
    if (record[f] != value) fail(line, "value");
  }
  if (check.fault != LineFault::None) fail(line, "refused");

  // The written line reads back, by the import's number syntax, as the record.
  std::string out;
  meteotab::appendTenthsLine(out, record);
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") fail(line, "line end");
  std::size_t f = 0;
  for (std::size_t i = 0; i < out.size() - 2;) {
    if (out[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < out.size() - 2 && out[i] != ' ') ++i;
    double value = 0;
    if (f >= meteotab::kFieldCount ||
        meteotab::parseNumber(out.data() + start, out.data() + i, value) !=
            meteotab::NumberStatus::Ok ||
        value != static_cast<double>(record[f]))
      fail(line, "read back");
    ++f;
  }
  if (f != meteotab::kFieldCount) fail(line, "read back count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    checkLine(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return 0;
}
