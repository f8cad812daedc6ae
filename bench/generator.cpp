// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic observation files: a seeded weather model in integer arithmetic
// and a fixed-width writer.
#include "bench/generator.h"

#include <array>
#include <bit>

namespace meteotab::bench {
namespace {

constexpr int kMissing = 9999;

// SplitMix64: small, fast, and fully specified, so every platform draws the
// same numbers (the standard distributions are not portable).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high]; the modulo bias is far below what matters here.
  int between(int low, int high) {
    return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool oneIn(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }

 private:
  std::uint64_t state_;
};

bool isGregorianLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int monthLength(int year, int month) {
  static constexpr std::array<int, 13> kLength = {0,  31, 28, 31, 30, 31, 30,
                                                  31, 31, 30, 31, 30, 31};
  return month == 2 && isGregorianLeap(year) ? 29 : kLength[static_cast<std::size_t>(month)];
}

// Appends `value` right-aligned in `width` characters.
void appendField(std::string& out, int value, int width) {
  char digits[12];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad) out += ' ';
  while (n > 0) out += digits[--n];
}

// Widths of the 14 columns; with the CR LF a line takes 74 bytes.
constexpr std::array<int, 14> kWidth = {6, 6, 4, 4, 4, 7, 4, 7, 4, 7, 4, 7, 4, 4};

}  // namespace

std::string generateObservations(int records, std::uint64_t seed, int station) {
  std::string out;
  if (records <= 0) return out;
  out.reserve(static_cast<std::size_t>(records) * 74);

  // The climate of the station: yearly mean and half the seasonal swing of the
  // daily mean temperature, and the usual gap between minimum and maximum.
  Random random(seed);
  const int yearlyMean = random.between(-150, 100);
  const int halfSwing = random.between(80, 220);
  const int dailyRange = random.between(40, 100);

  int year = kGeneratedFirstYear, month = 1, day = 1, dayOfYear = 0;
  int anomaly = 0;      // the weather of the day against the season, persistent
  bool wet = false;     // yesterday's precipitation, for wet and dry spells
  int runLeft = 0;      // days left of a run of missing days
  std::array<bool, 4> missedYesterday{};

  for (int i = 0; i < records; ++i) {
    // Season: a parabola through +halfSwing in mid-July and -halfSwing half a
    // year away, close to a cosine and exact in integers.
    int distance = dayOfYear - 196;
    if (distance < 0) distance = -distance;
    if (distance > 182) distance = 365 - distance;
    const int season = halfSwing - 2 * halfSwing * distance * distance / (182 * 182);
    anomaly = anomaly * 7 / 8 + random.between(-30, 30) + random.between(-30, 30) +
              random.between(-30, 30) + random.between(-30, 30);
    const int mean = yearlyMean + season + anomaly;
    const int minimum = mean - dailyRange / 2 - random.between(0, 30);
    const int maximum = mean + dailyRange / 2 + random.between(0, 30);

    wet = random.between(0, 99) < (wet ? 65 : 35);  // half the days wet in the long run
    int precipitation = 0;
    if (wet) {
      const int tail = std::countr_zero(random.next() | (std::uint64_t{1} << 12));
      precipitation = 1 + random.between(0, 19) * (1 + tail);
    }

    std::array<int, 4> value = {minimum, mean, maximum, precipitation};
    std::array<bool, 4> missing{};
    if (runLeft == 0 && random.oneIn(5000)) runLeft = random.between(2, 40);
    if (runLeft > 0) {
      --runLeft;
      missing.fill(true);
    } else {
      for (std::size_t v = 0; v < 4; ++v) missing[v] = random.oneIn(100) && !missedYesterday[v];
    }
    for (std::size_t v = 0; v < 4; ++v) {
      if (missing[v]) value[v] = kMissing;
    }
    missedYesterday = missing;

    const int kind = missing[3] ? 9 : precipitation == 0 ? 0 : mean < 0 ? 2 : 1;
    const std::array<int, 14> line = {station,
                                      year,
                                      month,
                                      day,
                                      missing[0] || missing[1] || missing[2] ? 9 : 0,
                                      value[0],
                                      missing[0] ? 9 : 0,
                                      value[1],
                                      missing[1] ? 9 : 0,
                                      value[2],
                                      missing[2] ? 9 : 0,
                                      value[3],
                                      kind,
                                      missing[3] ? 9 : 0};
    for (std::size_t c = 0; c < 14; ++c) appendField(out, line[c], kWidth[c]);
    out += "\r\n";

    ++dayOfYear;
    if (++day > monthLength(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
        dayOfYear = 0;
      }
    }
  }
  return out;
}

}  // namespace meteotab::bench
