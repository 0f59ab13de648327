// Builds ZIP files byte by byte, independently of the layer's writer, so that
// tests can hand it archives with extra fields, comments, other tools' flags
// and every kind of damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_data.h"

namespace ziptest {

// The fields of a central record that a Zip64 extended-information block
// holds: they hold all ones, the block their values, in this order.
constexpr unsigned kZip64UncompressedSize = 1;
constexpr unsigned kZip64CompressedSize = 2;
constexpr unsigned kZip64Offset = 4;
constexpr unsigned kZip64AllFields = 7;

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
  // Zip64 forms, as writers that use Zip64 within 4 GiB leave them; the
  // Zip64 block follows the extra fields above.
  bool localZip64 = false;    // both local sizes in a Zip64 block
  unsigned centralZip64 = 0;  // the kZip64... fields of the central record in one
};

// A Zip64 end record and its locator between the directory and the end
// record.
struct Zip64End {
  bool present = false;
  bool marked = false;     // the end record's counts, size and offset hold all ones
  std::string extensible;  // the Zip64 end record's extensible data
};

struct BuiltArchive {
  std::string bytes;
  std::vector<size_t> localOffsets;
  std::vector<size_t> centralOffsets;
  // Where each entry's Zip64 values start, 0 where it has none.
  std::vector<size_t> localZip64Values;
  std::vector<size_t> centralZip64Values;
  size_t directoryOffset = 0;
  size_t zip64EndOffset = 0;  // 0 without Zip64 end records
  size_t locatorOffset = 0;
  size_t endOffset = 0;
};

BuiltArchive BuildArchive(const std::vector<RawEntry>& entries, const std::string& comment = "",
                          const Zip64End& zip64 = {});

// Little-endian access to bytes in a test.
uint16_t U16(const std::string& bytes, size_t offset);
uint32_t U32(const std::string& bytes, size_t offset);
void Put16(std::string* bytes, size_t offset, uint16_t value);
void Put32(std::string* bytes, size_t offset, uint32_t value);
void Put64(std::string* bytes, size_t offset, uint64_t value);

uint32_t Crc(const std::string& data);
// A raw Deflate stream (window bits 15, memory level 8, default strategy).
std::string RawDeflate(const std::string& data, int level);
// Inflates a raw Deflate stream; false when it does not decode.
bool RawInflate(const std::string& compressed, std::string* out);
// Bytes that do not compress, the same on every run.
using testing_support::NoiseBytes;
// Text that compresses well.
std::string TextBytes(size_t size);

}  // namespace ziptest
