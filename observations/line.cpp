// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed-width line of observation files, read without a branch per byte
// or per field: the digits and minus signs of the line found as bit masks,
// with one flag for any byte that is neither these nor a blank (16 bytes at
// a time with SSE2 on x86-64, byte by byte elsewhere), the layout checked on
// the masks at once, and each field's digits combined in a 64-bit word.
#include "observations/internal/line.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "observations/record.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define METEOTAB_LINE_SSE2 1
#endif

namespace meteotab {
namespace {

constexpr std::size_t kLineBytes = 72;  // the fields, without the line end

// One bit a byte of the window, byte i at bit i.
struct Bits {
  std::uint64_t low = 0;   // bytes 0 to 63
  std::uint64_t high = 0;  // bytes 64 to 79

  constexpr Bits operator&(Bits b) const { return {low & b.low, high & b.high}; }
  constexpr Bits operator|(Bits b) const { return {low | b.low, high | b.high}; }
  constexpr Bits operator~() const { return {~low, ~high}; }
  constexpr bool operator==(const Bits&) const = default;
  constexpr bool any() const { return (low | high) != 0; }
  // Bit i takes bit i + 1: a byte's bit moved onto the byte before it.
  constexpr Bits fromNext() const { return {(low >> 1) | (high << 63), high >> 1}; }
  // Bit i takes bit i - 1.
  constexpr Bits fromPrevious() const { return {low << 1, (high << 1) | (low >> 63)}; }
  constexpr void set(std::size_t i) {
    if (i < 64)
      low |= std::uint64_t{1} << i;
    else
      high |= std::uint64_t{1} << (i - 64);
  }
};

constexpr std::size_t fieldEnd(std::size_t k) {  // one past the field's last byte
  std::size_t end = 0;
  for (std::size_t i = 0; i <= k; ++i) end += kColumnWidth[i];
  return end;
}

constexpr Bits range(std::size_t begin, std::size_t end) {
  Bits b;
  for (std::size_t i = begin; i < end; ++i) b.set(i);
  return b;
}

constexpr Bits lastBytesOfFields() {
  Bits b;
  for (std::size_t k = 0; k < kColumnWidth.size(); ++k) b.set(fieldEnd(k) - 1);
  return b;
}

static_assert(fieldEnd(kColumnWidth.size() - 1) == kLineBytes);
static_assert(kLineBytes + 2 <= kFixedLineWindow && kFixedLineWindow % 16 == 0);

constexpr Bits kLine = range(0, kLineBytes);
constexpr Bits kFieldEnds = lastBytesOfFields();

// The bytes of the window sorted into the classes the layout is made of.
struct Classes {
  // Whether a byte of the line's fields is neither a blank (a byte up to 32
  // but the line feed), a digit nor a minus sign.
  bool other;
  Bits digit;
  Bits minus;
  // The value of each digit, 0 for any other byte, byte i of the window in
  // bits 8 * (i % 8) of word i / 8. Whole words, not bytes, so that a
  // field's bytes come from registers or from stores of their own size:
  // a load across two wider stores just made waits for them.
  std::uint64_t digits[kFixedLineWindow / 8];
};

void classifyByBytes(const char* line, Classes& c) {
  c.other = false;
  c.digit = c.minus = Bits{};
  for (std::uint64_t& word : c.digits) word = 0;
  for (std::size_t i = 0; i < kFixedLineWindow; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const auto digit = static_cast<unsigned char>(byte - '0');
    if (byte == '-') {
      c.minus.set(i);
    } else if (digit < 10) {
      c.digit.set(i);
      c.digits[i / 8] |= std::uint64_t{digit} << (8 * (i % 8));
    } else if (i < kLineBytes && (byte > 32 || byte == '\n')) {
      c.other = true;
    }
  }
}

#ifdef METEOTAB_LINE_SSE2
void classifyBySse2(const char* line, Classes& c) {
  const __m128i space = _mm_set1_epi8(32);
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i minus = _mm_set1_epi8('-');
  std::uint64_t digit[2] = {}, sign[2] = {};
  __m128i other = _mm_setzero_si128();
  for (std::size_t i = 0; i < kFixedLineWindow / 16; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * i));
    // Unsigned comparisons as "the smaller of the two is the first".
    const __m128i isBlank =
        _mm_andnot_si128(_mm_cmpeq_epi8(x, lineFeed), _mm_cmpeq_epi8(_mm_min_epu8(x, space), x));
    const __m128i value = _mm_sub_epi8(x, zero);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
    const __m128i isMinus = _mm_cmpeq_epi8(x, minus);
    __m128i isOther =
        _mm_andnot_si128(_mm_or_si128(_mm_or_si128(isBlank, isDigit), isMinus), _mm_set1_epi8(-1));
    // Only the line's fields: the bytes from the line end on are not its.
    if (16 * i + 16 > kLineBytes)
      isOther = _mm_and_si128(
          isOther,
          _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm_set1_epi8(static_cast<char>(kLineBytes - 16 * i))));
    other = _mm_or_si128(other, isOther);
    const __m128i digits = _mm_and_si128(value, isDigit);
    c.digits[2 * i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
    c.digits[2 * i + 1] =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
    const auto mask = [](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
    };
    const std::size_t word = i / 4, shift = 16 * (i % 4);
    digit[word] |= mask(isDigit) << shift;
    sign[word] |= mask(isMinus) << shift;
  }
  c.other = _mm_movemask_epi8(other) != 0;
  c.digit = {digit[0], digit[1]};
  c.minus = {sign[0], sign[1]};
}
#endif

// The digit values of the 8 bytes that end at byte `end` of the window (of
// its first `end` bytes, in the highest ones, when end < 8) as one word, the
// first byte the lowest.
template <std::size_t end>
std::uint64_t digitsEndingAt(const Classes& c) {
  if constexpr (end < 8) {
    return c.digits[0] << (8 * (8 - end));
  } else {
    constexpr std::size_t word = (end - 8) / 8, shift = 8 * ((end - 8) % 8);
    if constexpr (shift == 0)
      return c.digits[word];
    else
      return (c.digits[word] >> shift) | (c.digits[word + 1] << (64 - shift));
  }
}

// The number of field k: its digits as one word whose highest byte is the
// field's last byte, the bytes before the field cleared, and the digits
// combined in steps, pairs, fours, then eight (a field of 4 bytes takes the
// upper half alone).
template <std::size_t k>
double fieldValue(const Classes& c) {
  constexpr std::size_t end = fieldEnd(k);
  constexpr std::size_t width = kColumnWidth[k];
  constexpr std::uint64_t fieldBytes = ~std::uint64_t{0} << (8 * (8 - width));
  std::uint64_t x = digitsEndingAt<end>(c) & fieldBytes;
  if constexpr (width <= 4) {
    x >>= 32;
    x = ((x * (10 * 256 + 1)) >> 8) & 0x00FF00FF;
    x = ((x * (100 * 65536 + 1)) >> 16) & 0xFFFF;
  } else {
    x = (x * (10 * 256 + 1)) >> 8;
    x = ((x & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
    x = ((x & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
  }
  // The sign bit set without a branch, which the signs of temperatures
  // would mispredict; "-0" gives -0.0, as the number syntax reads it.
  constexpr Bits field = range(end - width, end);
  const std::uint64_t negative = (c.minus & field).any();
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(x)) ^
                               (negative << 63));
}

template <std::size_t... k>
inline void storeFields(const Classes& c, double* row, std::index_sequence<k...>) {
  ((row[k] = fieldValue<k>(c)), ...);
}

template <void (*classify)(const char*, Classes&)>
std::size_t readLine(const char* line, double* row) {
  std::size_t length;
  if (line[kLineBytes] == '\r' && line[kLineBytes + 1] == '\n')
    length = kLineBytes + 2;
  else if (line[kLineBytes] == '\n')
    length = kLineBytes + 1;
  else
    return 0;

  Classes c;
  classify(line, c);
  // Every byte a blank, a digit or a minus sign, and the tokens ending
  // exactly at the fields' last bytes, each of them a digit: one token a
  // field, which cannot reach into the field before, as that one's last
  // byte ends a token. A minus sign only at the start of a token.
  const Bits nonblank = (c.digit | c.minus) & kLine;
  const Bits tokenEnds = nonblank & ~nonblank.fromNext();
  const Bits tokenStarts = nonblank & ~nonblank.fromPrevious();
  if (c.other || tokenEnds != kFieldEnds || (c.digit & kFieldEnds) != kFieldEnds ||
      (c.minus & ~tokenStarts & kLine).any())
    return 0;

  storeFields(c, row, std::make_index_sequence<kColumnWidth.size()>{});
  return length;
}

}  // namespace

std::size_t readFixedLine(const char* line, double* row) {
#ifdef METEOTAB_LINE_SSE2
  return readLine<classifyBySse2>(line, row);
#else
  return readLine<classifyByBytes>(line, row);
#endif
}

std::size_t readFixedLineByBytes(const char* line, double* row) {
  return readLine<classifyByBytes>(line, row);
}

namespace {

// The token line: one bit a byte of the window, as for the fixed line, over
// 128 bytes. Only the 16-byte chunks up to the one with the first line feed
// are looked at, and the bits from the line feed on stay clear.
struct TokenClasses {
  Bits digit;
  Bits sign;   // "+" or "-"
  Bits minus;
  Bits other;  // neither a blank, a digit nor a sign
};

static_assert(kTokenLineWindow == 128);
constexpr std::size_t kNoLineFeed = kTokenLineWindow;

// Sorts the bytes up to the first line feed; returns its place, or
// kNoLineFeed when the window holds none.
std::size_t classifyTokensByBytes(const char* line, TokenClasses& c) {
  c.digit = c.sign = c.minus = c.other = Bits{};
  for (std::size_t i = 0; i < kTokenLineWindow; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const auto digit = static_cast<unsigned char>(byte - '0');
    if (byte == '\n') return i;
    if (digit < 10) {
      c.digit.set(i);
    } else if (byte == '-' || byte == '+') {
      c.sign.set(i);
      if (byte == '-') c.minus.set(i);
    } else if (byte > 32) {
      c.other.set(i);
    }
  }
  return kNoLineFeed;
}

#ifdef METEOTAB_LINE_SSE2
std::size_t classifyTokensBySse2(const char* line, TokenClasses& c) {
  const __m128i space = _mm_set1_epi8(32);
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i plus = _mm_set1_epi8('+');
  std::uint64_t digit[2] = {}, sign[2] = {}, negative[2] = {}, other[2] = {};
  std::size_t found = kNoLineFeed;
  for (std::size_t i = 0; i < kTokenLineWindow / 16; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * i));
    const __m128i isBlankOrLf = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x);
    const __m128i value = _mm_sub_epi8(x, zero);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
    const __m128i isMinus = _mm_cmpeq_epi8(x, minus);
    const __m128i isSign = _mm_or_si128(isMinus, _mm_cmpeq_epi8(x, plus));
    const auto mask = [](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
    };
    const std::uint64_t lf = mask(_mm_cmpeq_epi8(x, lineFeed));
    // The bytes before the line feed, when this chunk holds it.
    const std::uint64_t keep = lf ? (lf & (0 - lf)) - 1 : 0xFFFF;
    const std::size_t word = i / 4, shift = 16 * (i % 4);
    digit[word] |= (mask(isDigit) & keep) << shift;
    sign[word] |= (mask(isSign) & keep) << shift;
    negative[word] |= (mask(isMinus) & keep) << shift;
    other[word] |= (~mask(_mm_or_si128(_mm_or_si128(isBlankOrLf, isDigit), isSign)) & keep)
                   << shift;
    if (lf) {
      found = 16 * i + static_cast<std::size_t>(std::countr_zero(lf));
      break;
    }
  }
  c.digit = {digit[0], digit[1]};
  c.sign = {sign[0], sign[1]};
  c.minus = {negative[0], negative[1]};
  c.other = {other[0], other[1]};
  return found;
}
#endif

// The classes of a line as one word each (a line of less than 64 bytes, the
// usual case) or as two: the few operations the token reader needs of both.
// REQUIRES: b != 0 (the builtin's bsf then needs no test for zero).
inline std::size_t lowest(std::uint64_t b) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(b));
#else
  return static_cast<std::size_t>(std::countr_zero(b));
#endif
}
inline std::size_t lowest(const Bits& b) {
  return b.low ? lowest(b.low) : 64 + lowest(b.high);
}
inline void dropLowest(std::uint64_t& b) { b &= b - 1; }
inline void dropLowest(Bits& b) {
  if (b.low)
    b.low &= b.low - 1;
  else
    b.high &= b.high - 1;
}
inline std::uint64_t fromPrevious(std::uint64_t b) { return b << 1; }
inline Bits fromPrevious(const Bits& b) { return b.fromPrevious(); }
inline std::uint64_t fromNext(std::uint64_t b) { return b >> 1; }
inline Bits fromNext(const Bits& b) { return b.fromNext(); }
inline bool any(std::uint64_t b) { return b != 0; }
inline bool any(const Bits& b) { return b.any(); }
inline bool bitAt(std::uint64_t b, std::size_t i) { return (b >> i) & 1; }
inline bool bitAt(const Bits& b, std::size_t i) {
  return i < 64 ? (b.low >> i) & 1 : (b.high >> (i - 64)) & 1;
}

// kDigitBytes[n]: the low 4 bits of the highest n bytes of a word.
constexpr auto kDigitBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n <= 8; ++n)
    masks[n] = 0x0F0F0F0F0F0F0F0F & (~std::uint64_t{0} << (8 * (8 - n)));
  return masks;
}();

// The number of the `count` digits, 1 to 8, that end before `end`, from the
// text itself: 8 bytes loaded at once, those before the digits cleared, and
// the digits combined as the fixed line's fields are.
// REQUIRES: 8 bytes readable before `end`.
inline std::uint64_t digitsBefore(const char* end, std::size_t count) {
  std::uint64_t x;
  std::memcpy(&x, end - 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((x >> (8 * i)) & 0xFF);
    x = swapped;
  }
  x &= kDigitBytes[count];
  x = (x * (10 * 256 + 1)) >> 8;
  x = ((x & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return ((x & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// Each token a sign or none, then digits: every byte a blank, a digit or a
// sign, a sign neither after a byte of a token nor before anything but a
// digit. The tokens are counted, and read, by the digit runs.
template <class Mask>
std::size_t readTokenMasks(const char* line, Mask digit, Mask sign, Mask minus, Mask other,
                           std::size_t lineFeed, double* row) {
  if (any(other) || any(sign & fromPrevious(digit | sign)) || any(sign & ~fromNext(digit)))
    return 0;
  Mask starts = digit & ~fromPrevious(digit);
  Mask ends = digit & ~fromNext(digit);
  const Mask minusBefore = fromPrevious(minus);  // bit i: a minus sign at byte i - 1
  double values[14];
  for (double& value : values) {
    if (!any(starts)) return 0;
    const std::size_t start = lowest(starts), end = lowest(ends) + 1;
    dropLowest(starts);
    dropLowest(ends);
    const std::size_t count = end - start;
    std::uint64_t mantissa;
    if (count <= 8)
      mantissa = digitsBefore(line + end, count);
    else if (count <= 15)
      mantissa = digitsBefore(line + end - 8, count - 8) * 100000000 + digitsBefore(line + end, 8);
    else
      return 0;
    // The sign bit set without a branch, as for the fixed line.
    const std::uint64_t negative = bitAt(minusBefore, start);
    value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(mantissa)) ^
                                  (negative << 63));
  }
  if (any(starts)) return 0;
  for (std::size_t k = 0; k < 14; ++k) row[k] = values[k];
  return lineFeed + 1;
}

template <std::size_t (*classify)(const char*, TokenClasses&)>
std::size_t readTokens(const char* line, double* row) {
  TokenClasses c;
  const std::size_t lineFeed = classify(line, c);
  if (lineFeed == kNoLineFeed) return 0;
  if (lineFeed < 64)
    return readTokenMasks(line, c.digit.low, c.sign.low, c.minus.low, c.other.low, lineFeed, row);
  return readTokenMasks(line, c.digit, c.sign, c.minus, c.other, lineFeed, row);
}

}  // namespace

std::size_t readTokenLine(const char* line, double* row) {
#ifdef METEOTAB_LINE_SSE2
  return readTokens<classifyTokensBySse2>(line, row);
#else
  return readTokens<classifyTokensByBytes>(line, row);
#endif
}

std::size_t readTokenLineByBytes(const char* line, double* row) {
  return readTokens<classifyTokensByBytes>(line, row);
}

}  // namespace meteotab
