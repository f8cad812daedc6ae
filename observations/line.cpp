// The fixed-width line of observation files, read without a branch per byte
// or per field: the digits and minus signs of the line found as bit masks,
// with one flag for any byte that is neither these nor a blank (16 bytes at
// a time with SSE2 on x86-64, byte by byte elsewhere), the layout checked on
// the masks at once, and each field's digits combined in a 64-bit word.
#include "observations/internal/line.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define METEOTAB_LINE_SSE2 1
#endif

namespace meteotab {
namespace {

constexpr std::array<std::size_t, 14> kFieldWidth = {6, 6, 4, 4, 4, 7, 4, 7, 4, 7, 4, 7, 4, 4};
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
  for (std::size_t i = 0; i <= k; ++i) end += kFieldWidth[i];
  return end;
}

constexpr Bits range(std::size_t begin, std::size_t end) {
  Bits b;
  for (std::size_t i = begin; i < end; ++i) b.set(i);
  return b;
}

constexpr Bits lastBytesOfFields() {
  Bits b;
  for (std::size_t k = 0; k < kFieldWidth.size(); ++k) b.set(fieldEnd(k) - 1);
  return b;
}

static_assert(fieldEnd(kFieldWidth.size() - 1) == kLineBytes);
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
  constexpr std::size_t width = kFieldWidth[k];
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

  storeFields(c, row, std::make_index_sequence<kFieldWidth.size()>{});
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

}  // namespace meteotab
