// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer of the plots (png.cpp), open to the tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace meteotab::plots {

// An image of 32-bit pixels 0xAARRGGBB (QImage's Format_RGB32; the alpha is
// ignored), `pixelsPerLine` apart from one line to the next.
struct PngImage {
  const std::uint32_t* pixels = nullptr;
  std::size_t pixelsPerLine = 0;
  int width = 0;
  int height = 0;
  int dotsPerMeterX = 0;  // a pHYs chunk when both are above 0
  int dotsPerMeterY = 0;
};

// The largest image PngWriter takes: its file fits one IDAT chunk.
inline constexpr std::size_t kPngMaxPixels = std::size_t{1} << 28;

// Writes plots as 8-bit RGB PNG files, fast rather than small. The image
// data is one deflate block of fixed Huffman codes whose matches only repeat
// the pixel to the left or the row above: on plots (white ground, flat
// areas, thin lines and text) that is more than 5 times as fast as zlib at
// level 1, in files 1.36 times as large. Keeps its buffers from one image to
// the next.
class PngWriter {
 public:
  // The file of `image`, valid until the next call or the writer's end.
  // Throws std::bad_alloc only.
  // REQUIRES: width, height > 0; width * height <= kPngMaxPixels;
  // pixelsPerLine >= width.
  std::span<const unsigned char> write(const PngImage& image);

 private:
  // Left uninitialised: a file touches only the pages it fills of a bound
  // made for the worst case.
  std::unique_ptr<unsigned char[]> rows_;
  std::size_t rowsSize_ = 0;
  std::unique_ptr<unsigned char[]> file_;
  std::size_t fileSize_ = 0;
};

}  // namespace meteotab::plots
