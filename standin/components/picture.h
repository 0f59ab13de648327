// The pictures the stand-in image and bitmap components keep in memory, and
// the 24-bit BMP files they save and load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin_components {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top

  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A picture of that size whose pixels follow from the seed, so that two
// pictures made with different seeds differ in (nearly) every pixel.
Picture MakePattern(int32_t width, int32_t height, uint32_t seed);

// Writes an uncompressed 24-bit BMP, rows bottom-up and padded to 4 bytes.
bool SaveBmp(const std::string& path, const Picture& picture);

// Reads an uncompressed 24- or 32-bit BMP, bottom-up or top-down. False,
// with *picture untouched, for anything else.
bool LoadBmp(const std::string& path, Picture* picture);

// The picture's size for a test: 1, or 0 when there is no picture.
int32_t CopySize(const Picture* picture, int32_t* width, int32_t* height);

// Copies the pixels out for a test: returns the pixel count, or -1 when
// there is no picture; copies no more than capacity.
int32_t CopyPixels(const Picture* picture, uint32_t* out, int32_t capacity);

}  // namespace standin_components
