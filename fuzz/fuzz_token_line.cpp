// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the token line reader against a plain reading of its rule. The
// input is one window of bytes. The reader must take a line exactly when the
// bytes up to the first line feed are 14 tokens of a sign or none and 1 to 15
// digits, separated by blanks (bytes up to 32 but the line feed), and then
// give the values the general number syntax gives those tokens, bit for bit;
// the vector and the byte-by-byte classification must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "observations/internal/line.h"
#include "observations/internal/number.h"
#include "observations/record.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

bool isBlank(unsigned char c) { return c <= 32 && c != '\n'; }

// The line's length with its line feed and its values, or 0.
std::size_t plainRead(const char* line, double* row) {
  const char* lf = static_cast<const char*>(std::memchr(line, '\n', meteotab::kTokenLineWindow));
  if (!lf) return 0;
  std::vector<double> values;
  for (const char* p = line; p < lf;) {
    if (isBlank(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* end = p;
    while (end < lf && !isBlank(static_cast<unsigned char>(*end))) ++end;
    const char* digits = p + (*p == '-' || *p == '+');
    if (digits == end || end - digits > 15) return 0;
    for (const char* d = digits; d < end; ++d)
      if (*d < '0' || *d > '9') return 0;
    double value = 0;
    if (meteotab::parseNumber(p, end, value) != meteotab::NumberStatus::Ok)
      fail("a whole number the number syntax refuses");
    values.push_back(value);
    p = end;
  }
  if (values.size() != std::size_t{meteotab::kRecordColumns}) return 0;
  std::memcpy(row, values.data(), sizeof(double) * std::size_t{meteotab::kRecordColumns});
  return static_cast<std::size_t>(lf - line) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 8 bytes the reader may load before the line, then the window. An input
  // whose first byte is odd is mapped onto digits, blanks, signs and line
  // feeds, so that lines the reader takes, and near misses, come often.
  std::string window(8, '5');
  const bool mapped = size > 0 && (data[0] & 1);
  if (mapped) {
    ++data;
    --size;
  }
  static const char kAlphabet[] = "0123456789          \t\r-+\n0123456";
  static_assert(sizeof kAlphabet - 1 == 32);
  for (std::size_t i = 0; i < std::min(size, meteotab::kTokenLineWindow); ++i)
    window += mapped ? kAlphabet[data[i] % 32] : static_cast<char>(data[i]);
  window.resize(8 + meteotab::kTokenLineWindow, '7');
  const char* line = window.data() + 8;

  double want[meteotab::kRecordColumns], got[meteotab::kRecordColumns],
      byBytes[meteotab::kRecordColumns];
  for (double* row : {want, got, byBytes})
    for (int k = 0; k < meteotab::kRecordColumns; ++k) row[k] = 12345;
  const std::size_t wantLength = plainRead(line, want);
  const std::size_t length = meteotab::readTokenLine(line, got);
  if (meteotab::readTokenLineByBytes(line, byBytes) != length) fail("classifications differ");
  if (length != wantLength) fail("line taken or refused against the rule");
  if (std::memcmp(got, want, sizeof got) != 0 || std::memcmp(byBytes, want, sizeof got) != 0)
    fail("values");
  return 0;
}
