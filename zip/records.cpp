/*
 * Converts ZIP records between raw bytes and structs, field by field at fixed offsets, so neither
 * struct padding nor buffer alignment matters. The parsers test the signature first and leave the
 * struct untouched when it differs; they take no buffer length, so the caller must supply the
 * record's full fixed size. Values are copied without being checked, and a 32-bit field may still
 * hold the Zip64 marker after parsing. ResolveZip64Values then replaces such markers from the
 * extra field, and WithoutZip64Values strips the blocks that held them; both walk the extra field
 * through ForEachExtraBlock.
 */
#include "zip/records.h"

namespace zip {

bool ParseLocalHeader(const uint8_t* b, LocalHeader* h) {
  if (Load32(b) != kLocalHeaderSignature) return false;
  h->versionNeeded = Load16(b + 4);
  h->flags = Load16(b + 6);
  h->method = Load16(b + 8);
  h->modTime = Load16(b + 10);
  h->modDate = Load16(b + 12);
  h->crc32 = Load32(b + 14);
  h->compressedSize = Load32(b + 18);
  h->uncompressedSize = Load32(b + 22);
  h->nameLength = Load16(b + 26);
  h->extraLength = Load16(b + 28);
  return true;
}

// The offsets mirror ParseLocalHeader, so a change to one must be made in the other. The last
// field ends at 28 + 2 = 30, which is kLocalHeaderSize.
void SerializeLocalHeader(const LocalHeader& h, uint8_t* b) {
  Store32(b, kLocalHeaderSignature);
  Store16(b + 4, h.versionNeeded);
  Store16(b + 6, h.flags);
  Store16(b + 8, h.method);
  Store16(b + 10, h.modTime);
  Store16(b + 12, h.modDate);
  Store32(b + 14, h.crc32);
  Store32(b + 18, h.compressedSize);
  Store32(b + 22, h.uncompressedSize);
  Store16(b + 26, h.nameLength);
  Store16(b + 28, h.extraLength);
}

bool ParseCentralRecord(const uint8_t* b, CentralRecord* r) {
  if (Load32(b) != kCentralRecordSignature) return false;
  r->versionMadeBy = Load16(b + 4);
  r->versionNeeded = Load16(b + 6);
  r->flags = Load16(b + 8);
  r->method = Load16(b + 10);
  r->modTime = Load16(b + 12);
  r->modDate = Load16(b + 14);
  r->crc32 = Load32(b + 16);
  r->compressedSize = Load32(b + 20);
  r->uncompressedSize = Load32(b + 24);
  r->nameLength = Load16(b + 28);
  r->extraLength = Load16(b + 30);
  r->commentLength = Load16(b + 32);
  r->diskStart = Load16(b + 34);
  r->internalAttributes = Load16(b + 36);
  r->externalAttributes = Load32(b + 38);
  r->localHeaderOffset = Load32(b + 42);
  return true;
}

void SerializeCentralRecord(const CentralRecord& r, uint8_t* b) {
  Store32(b, kCentralRecordSignature);
  Store16(b + 4, r.versionMadeBy);
  Store16(b + 6, r.versionNeeded);
  Store16(b + 8, r.flags);
  Store16(b + 10, r.method);
  Store16(b + 12, r.modTime);
  Store16(b + 14, r.modDate);
  Store32(b + 16, r.crc32);
  Store32(b + 20, r.compressedSize);
  Store32(b + 24, r.uncompressedSize);
  Store16(b + 28, r.nameLength);
  Store16(b + 30, r.extraLength);
  Store16(b + 32, r.commentLength);
  Store16(b + 34, r.diskStart);
  Store16(b + 36, r.internalAttributes);
  Store32(b + 38, r.externalAttributes);
  Store32(b + 42, r.localHeaderOffset);
}

bool ParseEndRecord(const uint8_t* b, EndRecord* r) {
  if (Load32(b) != kEndRecordSignature) return false;
  r->diskNumber = Load16(b + 4);
  r->directoryDisk = Load16(b + 6);
  r->entriesOnDisk = Load16(b + 8);
  r->totalEntries = Load16(b + 10);
  r->directorySize = Load32(b + 12);
  r->directoryOffset = Load32(b + 16);
  r->commentLength = Load16(b + 20);
  return true;
}

void SerializeEndRecord(const EndRecord& r, uint8_t* b) {
  Store32(b, kEndRecordSignature);
  Store16(b + 4, r.diskNumber);
  Store16(b + 6, r.directoryDisk);
  Store16(b + 8, r.entriesOnDisk);
  Store16(b + 10, r.totalEntries);
  Store32(b + 12, r.directorySize);
  Store32(b + 16, r.directoryOffset);
  Store16(b + 20, r.commentLength);
}

void SerializeDataDescriptor(const DataDescriptor& d, uint8_t* b) {
  Store32(b, kDataDescriptorSignature);
  Store32(b + 4, d.crc32);
  Store32(b + 8, d.compressedSize);
  Store32(b + 12, d.uncompressedSize);
}

namespace {

// Calls visit(id, at, size) for each whole block of an extra field (its
// data at `at`, `size` bytes) until visit returns false; returns where the
// whole blocks end.
template <class Visit>
size_t ForEachExtraBlock(const std::string& extra, Visit visit) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(extra.data());
  size_t at = 0;
  // A block starts with a 2-byte id and a 2-byte data size. In 10 bytes whose first block has size
  // 4, the next starts at 8, where no 4-byte head fits, so 8 is returned.
  while (at + 4 <= extra.size()) {
    const uint16_t id = Load16(b + at);
    const size_t size = Load16(b + at + 2);
    if (at + 4 + size > extra.size()) break;
    // Stopping here leaves at on the current block, so the result marks the end of the whole
    // blocks only if visit never returns false.
    if (!visit(id, at + 4, size)) break;
    at += 4 + size;
  }
  return at;
}

}  // namespace

bool ParseZip64EndRecord(const uint8_t* b, Zip64EndRecord* r) {
  if (Load32(b) != kZip64EndRecordSignature) return false;
  // Stored as read; this parser does not compare it with the fixed size.
  r->recordSize = Load64(b + 4);
  r->versionMadeBy = Load16(b + 12);
  r->versionNeeded = Load16(b + 14);
  r->diskNumber = Load32(b + 16);
  r->directoryDisk = Load32(b + 20);
  r->entriesOnDisk = Load64(b + 24);
  r->totalEntries = Load64(b + 32);
  r->directorySize = Load64(b + 40);
  r->directoryOffset = Load64(b + 48);
  return true;
}

bool ParseZip64Locator(const uint8_t* b, Zip64Locator* l) {
  if (Load32(b) != kZip64LocatorSignature) return false;
  l->endRecordDisk = Load32(b + 4);
  l->endRecordOffset = Load64(b + 8);
  l->totalDisks = Load32(b + 16);
  return true;
}

Zip64Values ResolveZip64Values(const std::string& extra, uint32_t* uncompressedSize,
                               uint32_t* compressedSize, uint32_t* offset) {
  uint32_t* marked[3];
  size_t count = 0;
  // The list order is the order of the values in the block, so it must not change. A field that is
  // not marked takes no slot: with only the offset marked, its value is the first.
  for (uint32_t* field : {uncompressedSize, compressedSize, offset}) {
    if (field && *field == kZip64Marker) marked[count++] = field;
  }
  if (count == 0) return Zip64Values::kFit;
  const uint8_t* values = nullptr;
  ForEachExtraBlock(extra, [&](uint16_t id, size_t at, size_t size) {
    if (id != kZip64ExtraId) return true;
    // With two fields marked the block needs 16 bytes; one of 12 leaves values null and gives
    // kMissing.
    if (size >= 8 * count) values = reinterpret_cast<const uint8_t*>(extra.data()) + at;
    return false;  // the first such block counts, whole or too short
  });
  if (!values) return Zip64Values::kMissing;
  uint32_t resolved[3];
  for (size_t i = 0; i < count; ++i) {
    const uint64_t value = Load64(values + 8 * i);
    // The marker itself is refused too, since a field holding it would still read as unresolved.
    // The largest value accepted is 0xfffffffe.
    if (value >= kZip64Marker) return Zip64Values::kTooLarge;
    resolved[i] = static_cast<uint32_t>(value);
  }
  // Written only after all values have passed, so a late failure leaves no field half resolved.
  for (size_t i = 0; i < count; ++i) *marked[i] = resolved[i];
  return Zip64Values::kFit;
}

std::string WithoutZip64Values(const std::string& extra) {
  std::string kept;
  const size_t whole = ForEachExtraBlock(extra, [&](uint16_t id, size_t at, size_t size) {
    // The visitor gets the position of the data, so the copy steps back 4 bytes to include the
    // block's head.
    if (id != kZip64ExtraId) kept.append(extra, at - 4, size + 4);
    return true;
  });
  // The visitor never stops early, so whole is where the unparsable tail begins; with no tail this
  // appends nothing.
  kept.append(extra, whole, std::string::npos);
  return kept;
}

}  // namespace zip
