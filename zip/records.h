// The fixed-size records of a ZIP file, little-endian on disk, and their
// conversion from and to bytes. Variable parts (names, extra fields,
// comments) follow a record and are handled by the caller, all but the
// Zip64 extended information in an extra field, which is read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralRecordSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralRecordSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kDataDescriptorSize = 16;  // with its signature
constexpr size_t kZip64EndRecordSize = 56;  // without its extensible data
constexpr size_t kZip64LocatorSize = 20;

// A 32-bit size or offset, or a 16-bit count or disk number, that holds
// all ones stands for a value in a Zip64 record or extra field.
constexpr uint32_t kZip64Marker = 0xffffffff;
constexpr uint16_t kZip64CountMarker = 0xffff;
// The extra field block of Zip64 extended information.
constexpr uint16_t kZip64ExtraId = 0x0001;

// General-purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDeflateMaximum = 0x0002;    // bits 2 and 1: 0 and 1
constexpr uint16_t kFlagDeflateFast = 0x0004;       // 1 and 0
constexpr uint16_t kFlagDeflateSuperFast = 0x0006;  // 1 and 1
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8Name = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
// An AES-encrypted entry; its real method stands in its 0x9901 extra field.
constexpr uint16_t kMethodAes = 99;

// Version 2.0, host system 0 (MS-DOS), for both "made by" and "needed".
constexpr uint16_t kVersion20 = 20;
// The host system in the high byte of "version made by": NTFS, whose
// attributes are the MS-DOS ones.
constexpr uint16_t kMadeOnNtfs = 11 << 8;

inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t Load64(const uint8_t* p) {
  return Load32(p) | (uint64_t{Load32(p + 4)} << 32);
}
inline void Store64(uint8_t* p, uint64_t v) {
  Store32(p, static_cast<uint32_t>(v));
  Store32(p + 4, static_cast<uint32_t>(v >> 32));
}

struct LocalHeader {
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
};

struct CentralRecord {
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
};

struct EndRecord {
  uint16_t diskNumber = 0;
  uint16_t directoryDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  uint16_t commentLength = 0;
};

struct Zip64EndRecord {
  uint64_t recordSize = 0;  // the bytes after this field, extensible data included
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint32_t diskNumber = 0;
  uint32_t directoryDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t totalEntries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
};

struct Zip64Locator {
  uint32_t endRecordDisk = 0;
  uint64_t endRecordOffset = 0;
  uint32_t totalDisks = 0;
};

struct DataDescriptor {
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
};

// Each Parse reads exactly the record's fixed size and is false when the
// signature is not the record's.
bool ParseLocalHeader(const uint8_t* bytes, LocalHeader* header);
void SerializeLocalHeader(const LocalHeader& header, uint8_t* bytes);
bool ParseCentralRecord(const uint8_t* bytes, CentralRecord* record);
void SerializeCentralRecord(const CentralRecord& record, uint8_t* bytes);
bool ParseEndRecord(const uint8_t* bytes, EndRecord* record);
void SerializeEndRecord(const EndRecord& record, uint8_t* bytes);
void SerializeDataDescriptor(const DataDescriptor& descriptor, uint8_t* bytes);
bool ParseZip64EndRecord(const uint8_t* bytes, Zip64EndRecord* record);
bool ParseZip64Locator(const uint8_t* bytes, Zip64Locator* locator);

// What a Zip64 extended-information block gives the 32-bit fields of a
// record that hold kZip64Marker. The block holds an 8-byte value for each
// such field, in the order uncompressed size, compressed size, local
// header offset, each present only where its field is marked; what
// follows them (the disk number) is not read.
enum class Zip64Values {
  kFit,       // every marked field now holds its value, below kZip64Marker
  kMissing,   // a field is marked but no block holds its value
  kTooLarge,  // a value needs more than 32 bits, or is kZip64Marker itself
};
// `offset` may be null (a local header has none). The fields are changed
// only when the result is kFit.
Zip64Values ResolveZip64Values(const std::string& extra, uint32_t* uncompressedSize,
                               uint32_t* compressedSize, uint32_t* offset);
// The extra field without its Zip64 extended-information blocks; bytes
// that do not form a whole block stay as they are.
std::string WithoutZip64Values(const std::string& extra);

}  // namespace zip
