// Builds ZIP files byte by byte, independently of the layer's writer, so that
// tests can hand it archives with extra fields, comments, other tools' flags
// and every kind of damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct RawEntry {
  std::string name;
  std::string data;   // as stored in the file (already compressed if method 8)
  std::string plain;  // the uncompressed data, for CRC and size; empty: same as data
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t madeBy = 20;
  uint16_t dosTime = 0x2000;  // 04:00:00
  uint16_t dosDate = 0x2A43;  // 2001-02-03
  uint32_t externalAttributes = 0x20;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;
};

struct BuiltArchive {
  std::string bytes;
  std::vector<size_t> localOffsets;
  std::vector<size_t> centralOffsets;
  size_t directoryOffset = 0;
  size_t endOffset = 0;
};

BuiltArchive BuildArchive(const std::vector<RawEntry>& entries, const std::string& comment = "");

// Little-endian access to bytes in a test.
uint16_t U16(const std::string& bytes, size_t offset);
uint32_t U32(const std::string& bytes, size_t offset);
void Put16(std::string* bytes, size_t offset, uint16_t value);
void Put32(std::string* bytes, size_t offset, uint32_t value);

uint32_t Crc(const std::string& data);
// A raw Deflate stream (window bits 15, memory level 8, default strategy).
std::string RawDeflate(const std::string& data, int level);
// Inflates a raw Deflate stream; false when it does not decode.
bool RawInflate(const std::string& compressed, std::string* out);
// Bytes that do not compress, the same on every run.
std::string NoiseBytes(size_t size, uint32_t seed);
// Text that compresses well.
std::string TextBytes(size_t size);

}  // namespace ziptest
