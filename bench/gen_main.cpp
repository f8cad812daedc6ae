// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-gen RECORDS SEED [CODE]: writes a synthetic observation file to
// standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/generator.h"

namespace {

// Takes only a plain decimal: the first-character check rejects a sign or a space, which strtoull
// would accept ("-1" would wrap). "12x" fails on end, an overflowing value on errno, and anything
// above max on the bound.
bool parse(const char* text, std::uint64_t max, std::uint64_t& out) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || value > max) return false;
  out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t records = 0, seed = 0, code = 20674;
  // Any wrong count or bad argument prints the usage and exits with 2. The bounds of 10000000
  // records and 99999 for the code let both fit the int casts below.
  if (argc < 3 || argc > 4 || !parse(argv[1], 10000000, records) ||
      !parse(argv[2], UINT64_MAX, seed) || (argc == 4 && !parse(argv[3], 99999, code))) {
    std::fputs("Usage: meteotab-gen RECORDS SEED [CODE] > FILE\n"
               "Writes RECORDS daily records (0 to 10000000) from 1 January 1900 on, of a\n"
               "synthetic station whose climate and weather are drawn from SEED; column 0\n"
               "holds CODE, the five digits of the station's file code (default 20674).\n",
               stderr);
    return 2;
  }
  const std::string text = meteotab::bench::generateObservations(
      static_cast<int>(records), seed, static_cast<int>(code));
  // A short write or a failed flush reports errno's message and exits with 1.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::perror("meteotab-gen");
    return 1;
  }
  return 0;
}
