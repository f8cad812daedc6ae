// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG files of the plots. A general deflate spends most of its time
// looking for matches anywhere in its window; on a plot nearly every byte
// repeats the pixel to its left or the one above it, so the encoder looks
// only there, and writes fixed Huffman codes, which need no first pass over
// the data. The rows are written without a filter (type 0): the match with
// the row above does what the "up" filter would, without a second pass.
#include "plots/internal/png.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meteotab::plots {
namespace {

// A code as deflate sends it: `length` bits, the first in the lowest bit.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t length = 0;
};

constexpr std::uint32_t reversed(std::uint32_t code, std::uint32_t length) {
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    result = (result << 1) | (code & 1);
    code >>= 1;
  }
  return result;
}

// The fixed literal/length code of deflate (RFC 1951, 3.2.6).
constexpr Code fixedCode(std::uint32_t symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<Code, 256> kLiterals = [] {
  std::array<Code, 256> codes{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) codes[byte] = fixedCode(byte);
  return codes;
}();

constexpr Code kEndOfBlock = fixedCode(256);
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxDistance = 32768;

// The code of each match length (3 to 258) followed by its extra bits.
constexpr std::array<Code, kMaxMatch + 1> kLengths = [] {
  constexpr std::uint32_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::uint32_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<Code, kMaxMatch + 1> codes{};
  for (std::uint32_t length = kMinMatch; length <= kMaxMatch; ++length) {
    std::uint32_t k = 28;
    while (base[k] > length) --k;
    const Code symbol = fixedCode(257 + k);
    codes[length] = {symbol.bits | (length - base[k]) << symbol.length, symbol.length + extra[k]};
  }
  return codes;
}();

// The fixed code of a distance (1 to 32768) followed by its extra bits.
constexpr Code distanceCode(std::uint32_t distance) {
  constexpr std::uint32_t base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  constexpr std::uint32_t extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  std::uint32_t k = 29;
  while (base[k] > distance) --k;
  return {reversed(k, 5) | (distance - base[k]) << 5, 5 + extra[k]};
}

// Deflate's bit stream into a buffer large enough for all of it.
class BitWriter {
 public:
  explicit BitWriter(unsigned char* out) : out_(out) {}

  // REQUIRES: count <= 32; bits < 2^count.
  void put(std::uint32_t bits, std::uint32_t count) {
    pending_ |= std::uint64_t{bits} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      for (int i = 0; i < 4; ++i) out_[i] = static_cast<unsigned char>(pending_ >> (8 * i));
      out_ += 4;
      pending_ >>= 32;
      filled_ -= 32;
    }
  }

  // Pads the last byte with zeros; returns the end of the stream.
  unsigned char* finish() {
    for (; filled_ > 0; filled_ = filled_ > 8 ? filled_ - 8 : 0) {
      *out_++ = static_cast<unsigned char>(pending_);
      pending_ >>= 8;
    }
    return out_;
  }

 private:
  unsigned char* out_;
  std::uint64_t pending_ = 0;
  std::uint32_t filled_ = 0;
};

// How many bytes from `a` on equal those from `b` on, at most `limit`.
std::size_t commonLength(const unsigned char* a, const unsigned char* b, std::size_t limit) {
  std::size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const auto bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
      return n + static_cast<std::size_t>(bit / 8);
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// One row of the image data, its filter byte first: each byte either starts
// a match with the pixel to the left (distance 3) or the row above (`up`,
// distance one row), whichever is longer, or goes as a literal. `above` is
// null in the first row, or when a row is farther than deflate can reach.
void encodeRow(BitWriter& out, const unsigned char* row, const unsigned char* above, std::size_t size, Code up) {
  constexpr Code kLeft = distanceCode(3);
  std::size_t i = 0;
  while (i < size) {
    const std::size_t limit = std::min(kMaxMatch, size - i);
    std::size_t length = 0;
    Code distance = kLeft;
    const bool left = i > 3 && row[i] == row[i - 3];
    const bool fromAbove = above != nullptr && row[i] == above[i];
    if (!left && !fromAbove) {  // most bytes of text and slanted lines
      out.put(kLiterals[row[i]].bits, kLiterals[row[i]].length);
      ++i;
      continue;
    }
    if (left) length = commonLength(row + i, row + i - 3, limit);
    if (fromAbove && length < limit) {
      // A far match costs more bits than a near one: worth it from 4 bytes,
      // and only when it is longer by more than a byte.
      const std::size_t upLength = commonLength(row + i, above + i, limit);
      if (upLength > kMinMatch && upLength > length + 1) {
        length = upLength;
        distance = up;
      }
    }
    if (length >= kMinMatch) {
      const Code& code = kLengths[length];
      out.put(code.bits | distance.bits << code.length, code.length + distance.length);
      i += length;
    } else {
      out.put(kLiterals[row[i]].bits, kLiterals[row[i]].length);
      ++i;
    }
  }
}

// Bytes toRgb may write after the last pixel's.
constexpr std::size_t kRgbSlack = 4;

// The `count` pixels as R, G, B bytes; may overwrite kRgbSlack bytes after
// them.
void toRgb(const std::uint32_t* pixels, std::size_t count, unsigned char* rgb) {
  std::size_t x = 0;
#if defined(__SSE2__)
  // Four pixels a step: R and B swapped in each pixel (0x00BBGGRR is R, G, B
  // in memory order), then each pair of pixels packed into six bytes, stored
  // with two more that the next store overwrites.
  const __m128i low = _mm_set1_epi32(0xff);
  const __m128i green = _mm_set1_epi32(0xff00);
  const __m128i even = _mm_set_epi32(0, 0, 0, 0xffffff);
  const __m128i evenPixels = _mm_unpacklo_epi64(even, even);
  const __m128i oddPixels = _mm_slli_epi64(evenPixels, 32);
  for (; x + 4 <= count; x += 4, rgb += 12) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
    const __m128i bgr = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_and_si128(p, green)),
                                     _mm_slli_epi32(_mm_and_si128(p, low), 16));
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(bgr, evenPixels), _mm_srli_epi64(_mm_and_si128(bgr, oddPixels), 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb + 6), _mm_srli_si128(packed, 8));
  }
#endif
  for (; x < count; ++x, rgb += 3) {
    rgb[0] = static_cast<unsigned char>(pixels[x] >> 16);
    rgb[1] = static_cast<unsigned char>(pixels[x] >> 8);
    rgb[2] = static_cast<unsigned char>(pixels[x]);
  }
}

void putBigEndian(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Writes a chunk's length, type and data (`size` bytes already at out + 8)
// and its CRC; returns the end of the chunk.
unsigned char* finishChunk(unsigned char* out, const char* type, std::size_t size) {
  putBigEndian(out, static_cast<std::uint32_t>(size));
  std::memcpy(out + 4, type, 4);
  putBigEndian(out + 8 + size, libdeflate_crc32(0, out + 4, size + 4));
  return out + 12 + size;
}

}  // namespace

std::span<const unsigned char> PngWriter::write(const PngImage& image) {
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  const std::size_t stride = 3 * width + 1;  // a row's bytes, filter byte first
  // The chunks but the data, the zlib header and check, and the data at 9
  // bits a byte at most (a literal; every match takes fewer).
  const std::size_t bound = 8 + 25 + 21 + 12 + 12 + 2 + 4 + (height * stride * 9 + 7) / 8 + 8;
  if (fileSize_ < bound) {
    file_.reset();
    file_ = std::make_unique_for_overwrite<unsigned char[]>(bound);
    fileSize_ = bound;
  }
  // Two rows, this one and the one above, each with toRgb's slack after it.
  const std::size_t rowSpace = stride + kRgbSlack;
  if (rowsSize_ < 2 * rowSpace) {
    rows_ = std::make_unique_for_overwrite<unsigned char[]>(2 * rowSpace);
    rowsSize_ = 2 * rowSpace;
  }

  unsigned char* out = file_.get();
  constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::memcpy(out, kSignature, 8);
  out += 8;
  putBigEndian(out + 8, static_cast<std::uint32_t>(width));
  putBigEndian(out + 12, static_cast<std::uint32_t>(height));
  constexpr unsigned char kRgb8[5] = {8, 2, 0, 0, 0};  // depth, RGB, deflate, filters, no interlace
  std::memcpy(out + 16, kRgb8, 5);
  out = finishChunk(out, "IHDR", 13);
  if (image.dotsPerMeterX > 0 && image.dotsPerMeterY > 0) {
    putBigEndian(out + 8, static_cast<std::uint32_t>(image.dotsPerMeterX));
    putBigEndian(out + 12, static_cast<std::uint32_t>(image.dotsPerMeterY));
    out[16] = 1;  // per metre
    out = finishChunk(out, "pHYs", 9);
  }

  unsigned char* data = out + 8;
  data[0] = 0x78;  // deflate, 32 KB window
  data[1] = 0x01;  // no dictionary, fastest; 0x7801 is a multiple of 31
  BitWriter bits(data + 2);
  bits.put(0b011, 3);  // the last block, fixed codes
  const Code up = distanceCode(static_cast<std::uint32_t>(std::min(stride, kMaxDistance)));
  std::uint32_t adler = 1;
  std::size_t last = 0;  // which of the two rows holds the bytes of the row before
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint32_t* pixels = image.pixels + y * image.pixelsPerLine;
    const unsigned char* row = rows_.get() + last * rowSpace;
    const unsigned char* above = y > 0 && stride <= kMaxDistance ? row : nullptr;
    // A row like the one before (a quarter of a plot's rows: margins, empty
    // stretches of a panel) has its bytes already.
    if (y == 0 || std::memcmp(pixels, pixels - image.pixelsPerLine, width * sizeof(std::uint32_t)) != 0) {
      last = y > 0 ? 1 - last : 0;
      unsigned char* bytes = rows_.get() + last * rowSpace;
      bytes[0] = 0;  // no filter
      toRgb(pixels, width, bytes + 1);
      row = bytes;
    }
    adler = libdeflate_adler32(adler, row, stride);
    encodeRow(bits, row, above, stride, up);
  }
  bits.put(kEndOfBlock.bits, kEndOfBlock.length);
  unsigned char* end = bits.finish();
  putBigEndian(end, adler);
  out = finishChunk(out, "IDAT", static_cast<std::size_t>(end + 4 - data));
  out = finishChunk(out, "IEND", 0);
  return {file_.get(), static_cast<std::size_t>(out - file_.get())};
}

}  // namespace meteotab::plots
