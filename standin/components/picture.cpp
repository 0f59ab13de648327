/*
 * Converts pictures to BMP files and back, makes test pictures from a seed, and copies them out
 * through plain pointers. Saving builds the whole file in memory, low byte first, and writes it in
 * one go. Loading reads the whole file, checks its headers and size, and only then decodes into a
 * local picture that replaces the caller's at the very end. Both directions take their row padding
 * from the same helper, and no state is kept between calls.
 */
#include "standin/components/picture.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace standin_components {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Keeps a hostile header from asking for gigabytes.
constexpr int64_t kMaximumPixels = int64_t{1} << 26;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

uint32_t Get16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}

uint32_t Get32(const uint8_t* p) {
  return Get16(p) | (Get16(p + 2) << 16);
}

// Rounds a row up to a multiple of 4 by adding 3 and clearing the low two bits: width 5 at 3 bytes
// is 15, then 18, then 16. LoadBmp limits the pixel count before it calls this, so its product
// stays within 32 bits.
uint32_t RowBytes(int32_t width, uint32_t bytesPerPixel) {
  return (static_cast<uint32_t>(width) * bytesPerPixel + 3) & ~3u;
}

}  // namespace

Picture MakePattern(int32_t width, int32_t height, uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  uint32_t state = seed * 2654435761u + 1;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t& pixel : picture.pixels) {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, so the top byte is zero as the pixel format demands.
    pixel = state >> 8;
  }
  return picture;
}

bool SaveBmp(const std::string& path, const Picture& picture) {
  const uint32_t rowBytes = RowBytes(picture.width, 3);
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(picture.height);
  std::vector<uint8_t> bytes;
  bytes.push_back('B');
  bytes.push_back('M');
  Put32(bytes, kFileHeaderSize + kInfoHeaderSize + dataSize);
  Put32(bytes, 0);
  Put32(bytes, kFileHeaderSize + kInfoHeaderSize);
  Put32(bytes, kInfoHeaderSize);
  Put32(bytes, static_cast<uint32_t>(picture.width));
  Put32(bytes, static_cast<uint32_t>(picture.height));
  Put16(bytes, 1);   // planes
  Put16(bytes, 24);  // bits per pixel
  Put32(bytes, 0);   // BI_RGB
  Put32(bytes, dataSize);
  Put32(bytes, 2835);  // 72 dots per inch
  Put32(bytes, 2835);
  Put32(bytes, 0);
  Put32(bytes, 0);
  // The positive height in the header announces bottom-up rows, so the picture's last row goes out
  // first.
  for (int32_t y = picture.height - 1; y >= 0; --y) {
    const size_t rowStart = bytes.size();
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t pixel = picture.At(x, y);
      bytes.push_back(static_cast<uint8_t>(pixel));
      bytes.push_back(static_cast<uint8_t>(pixel >> 8));
      bytes.push_back(static_cast<uint8_t>(pixel >> 16));
    }
    // Zero-fills the padding: a row of width 5 has 15 colour bytes and gets one more.
    bytes.resize(rowStart + rowBytes, 0);
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool LoadBmp(const std::string& path, Picture* picture) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // The size test comes first because every header read below relies on these 54 bytes being
  // there.
  if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
    return false;
  }
  const uint8_t* info = bytes.data() + kFileHeaderSize;
  const uint32_t offset = Get32(bytes.data() + 10);
  const int32_t width = static_cast<int32_t>(Get32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(Get32(info + 8));
  const uint32_t bits = Get16(info + 14);
  if (Get32(info) < kInfoHeaderSize || Get16(info + 12) != 1 || Get32(info + 16) != 0) return false;
  // INT32_MIN is refused because its negation below would overflow; a zero width would later make
  // the row size a zero divisor.
  if ((bits != 24 && bits != 32) || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
    return false;
  }
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  // The product is taken in 64 bits, since two large 32-bit sides would overflow before the
  // comparison.
  if (int64_t{width} * height > kMaximumPixels) return false;
  const uint32_t bytesPerPixel = bits / 8;
  const uint32_t rowBytes = RowBytes(width, bytesPerPixel);
  // The offset is tested first so that the subtraction cannot wrap, and dividing avoids an
  // overflowing rows-times-size product. With 100 bytes left and 16 per row, 6 whole rows fit, so
  // a height of 7 is refused.
  if (offset > bytes.size() || (bytes.size() - offset) / rowBytes < static_cast<uint32_t>(height)) {
    return false;
  }
  Picture loaded;
  loaded.width = width;
  loaded.height = height;
  loaded.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* p = bytes.data() + offset + static_cast<size_t>(row) * rowBytes;
    // In a bottom-up file of height 3, file row 0 lands in picture row 2.
    const int32_t y = topDown ? row : height - 1 - row;
    for (int32_t x = 0; x < width; ++x, p += bytesPerPixel) {
      // Only three bytes are used; in a 32-bit file the step of four skips the last one.
      loaded.pixels[static_cast<size_t>(y) * width + x] = p[0] | (p[1] << 8) | (p[2] << 16);
    }
  }
  *picture = std::move(loaded);
  return true;
}

int32_t CopySize(const Picture* picture, int32_t* width, int32_t* height) {
  if (!picture) return 0;
  *width = picture->width;
  *height = picture->height;
  return 1;
}

// The result is the full count even when fewer pixels were copied: 5 pixels with capacity 3 copies
// 3 and returns 5. A null out therefore just asks for the count.
int32_t CopyPixels(const Picture* picture, uint32_t* out, int32_t capacity) {
  if (!picture) return -1;
  const int32_t count = static_cast<int32_t>(picture->pixels.size());
  if (out && capacity > 0) {
    std::memcpy(out, picture->pixels.data(),
                sizeof(uint32_t) * static_cast<size_t>(capacity < count ? capacity : count));
  }
  return count;
}

}  // namespace standin_components
