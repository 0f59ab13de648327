#include "zip/directory.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "zip/plain_names.h"
#include "zip/stream_stages.h"

namespace zip {
namespace {

constexpr uint32_t kMaxCommentLength = 0xffff;

bool ReadAt(File& file, uint64_t offset, uint8_t* buffer, uint32_t size, Error* error) {
  uint32_t got = 0;
  if (!file.Seek(offset) || !file.Read(buffer, size, &got))
    return error->Set(ErrorCode::ReadFailed, file.LastSystemError());
  if (got != size) return error->Set(ErrorCode::DirectoryDamaged);
  return true;
}

// Reads a run of the file front to back through one chunk-sized buffer.
class SequentialReader {
 public:
  SequentialReader(File& file, uint64_t offset, uint64_t size, Error* error)
      : file_(file), next_(offset), remaining_(size), error_(error) {}

  // False when the run (or the file) ends before `size` bytes.
  bool Read(void* out, size_t size) {
    uint8_t* dest = static_cast<uint8_t*>(out);
    while (size > 0) {
      if (pos_ == filled_ && !Refill()) return false;
      size_t piece = std::min(size, filled_ - pos_);
      std::memcpy(dest, buffer_.data() + pos_, piece);
      pos_ += piece;
      dest += piece;
      size -= piece;
    }
    return true;
  }
  bool Read(std::string* out, size_t size) {
    out->resize(size);
    return size == 0 || Read(&(*out)[0], size);
  }
  bool AtEnd() const { return pos_ == filled_ && remaining_ == 0; }

 private:
  bool Refill() {
    if (remaining_ == 0) return error_->Set(ErrorCode::DirectoryDamaged);
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(remaining_, buffer_.size()));
    if (!ReadAt(file_, next_, buffer_.data(), want, error_)) return false;
    next_ += want;
    remaining_ -= want;
    pos_ = 0;
    filled_ = want;
    return true;
  }

  File& file_;
  uint64_t next_;
  uint64_t remaining_;
  ChunkBuffer buffer_;
  size_t pos_ = 0;
  size_t filled_ = 0;
  Error* error_;
};

// Collects output and writes it in chunk-sized pieces.
class BufferedWriter {
 public:
  BufferedWriter(File& file, Error* error) : file_(file), error_(error) {
    buffer_.reserve(kChunkSize);
  }
  bool Write(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
      size_t piece = std::min(size, static_cast<size_t>(kChunkSize) - buffer_.size());
      buffer_.insert(buffer_.end(), bytes, bytes + piece);
      bytes += piece;
      size -= piece;
      if (buffer_.size() == kChunkSize && !Flush()) return false;
    }
    return true;
  }
  bool Write(const std::string& s) { return Write(s.data(), s.size()); }
  bool Flush() {
    if (!buffer_.empty() && !file_.Write(buffer_.data(), static_cast<uint32_t>(buffer_.size())))
      return error_->SetFromWrite(file_.LastSystemError());
    buffer_.clear();
    return true;
  }

 private:
  File& file_;
  std::vector<uint8_t> buffer_;
  Error* error_;
};

bool IsDirectoryRecord(const CentralRecord& r, const std::string& storedName) {
  if (!storedName.empty() && (storedName.back() == '/' || storedName.back() == '\\')) return true;
  // Blocks written before directory names carried a trailing "/" mark their
  // directory entries by the attribute alone.
  return (r.externalAttributes & kAttributeDirectory) && r.compressedSize == 0 &&
         r.uncompressedSize == 0;
}

// Finds the end record: the last signature whose comment reaches exactly to
// the end of the file.
bool FindEndRecord(File& file, uint64_t fileSize, uint64_t* endOffset, EndRecord* end,
                   std::string* comment, Error* error) {
  uint32_t tail =
      static_cast<uint32_t>(std::min<uint64_t>(fileSize, kEndRecordSize + kMaxCommentLength));
  std::vector<uint8_t> buffer(tail);
  if (!ReadAt(file, fileSize - tail, buffer.data(), tail, error)) return false;
  for (size_t pos = tail - kEndRecordSize + 1; pos-- > 0;) {
    if (Load32(&buffer[pos]) != kEndRecordSignature) continue;
    if (pos + kEndRecordSize + Load16(&buffer[pos + 20]) != tail) continue;
    ParseEndRecord(&buffer[pos], end);
    comment->assign(reinterpret_cast<const char*>(&buffer[pos + kEndRecordSize]),
                    end->commentLength);
    *endOffset = fileSize - tail + pos;
    return true;
  }
  return error->Set(ErrorCode::NotAnArchive);
}

// Where the central directory stands and how many records it holds, as
// the end record, or the Zip64 end record it points to, says.
struct DirectoryExtent {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t entries = 0;
};

// Whether a 32-bit field agrees with the Zip64 end record's value: it holds
// the value itself or the marker that stands for it.
bool Agrees(uint32_t field, uint64_t value) {
  return field == kZip64Marker || field == value;
}
bool Agrees16(uint16_t field, uint64_t value) {
  return field == kZip64CountMarker || field == value;
}

// The archive ends in the Zip64 end record, its locator and the end
// record, each right behind the one before, with the directory right
// before the Zip64 end record. Values the layer cannot hold in 32 bits (or
// a count past kMaxEntries) are Unsupported; anything that does not fit
// together is DirectoryDamaged.
bool ReadZip64End(File& file, uint64_t endOffset, const EndRecord& end, DirectoryExtent* extent,
                  Error* error) {
  const uint64_t locatorOffset = endOffset - kZip64LocatorSize;
  uint8_t bytes[kZip64EndRecordSize];
  Zip64Locator locator;
  if (!ReadAt(file, locatorOffset, bytes, kZip64LocatorSize, error)) return false;
  ParseZip64Locator(bytes, &locator);
  if (locator.endRecordDisk != 0 || locator.totalDisks > 1)
    return error->Set(ErrorCode::Unsupported);
  if (locator.endRecordOffset > locatorOffset ||
      locatorOffset - locator.endRecordOffset < kZip64EndRecordSize)
    return error->Set(ErrorCode::DirectoryDamaged);
  const uint64_t zip64Offset = locator.endRecordOffset;
  Zip64EndRecord zip64;
  if (!ReadAt(file, zip64Offset, bytes, kZip64EndRecordSize, error)) return false;
  // Its size counts what follows its signature and the size itself.
  if (!ParseZip64EndRecord(bytes, &zip64) || zip64.recordSize != locatorOffset - zip64Offset - 12)
    return error->Set(ErrorCode::DirectoryDamaged);
  if (zip64.diskNumber != 0 || zip64.directoryDisk != 0) return error->Set(ErrorCode::Unsupported);
  if (zip64.totalEntries > kMaxEntries || zip64.entriesOnDisk > kMaxEntries ||
      zip64.directorySize >= kZip64Marker || zip64.directoryOffset >= kZip64Marker)
    return error->Set(ErrorCode::Unsupported);
  if (!Agrees16(end.diskNumber, zip64.diskNumber) ||
      !Agrees16(end.directoryDisk, zip64.directoryDisk) ||
      !Agrees16(end.entriesOnDisk, zip64.entriesOnDisk) ||
      !Agrees16(end.totalEntries, zip64.totalEntries) ||
      !Agrees(end.directorySize, zip64.directorySize) ||
      !Agrees(end.directoryOffset, zip64.directoryOffset) ||
      zip64.entriesOnDisk != zip64.totalEntries ||
      zip64.directoryOffset + zip64.directorySize != zip64Offset)
    return error->Set(ErrorCode::DirectoryDamaged);
  extent->offset = zip64.directoryOffset;
  extent->size = zip64.directorySize;
  extent->entries = static_cast<uint32_t>(zip64.totalEntries);
  return true;
}

// Reads where the directory is: from the end record alone, when its
// directory reaches it (the 20 bytes before it are then the last central
// record's own, whatever they spell), else through a Zip64 locator right
// before it.
bool ReadDirectoryExtent(File& file, uint64_t endOffset, const EndRecord& end,
                         DirectoryExtent* extent, Error* error) {
  const bool marked = end.directorySize == kZip64Marker || end.directoryOffset == kZip64Marker;
  const uint64_t directoryEnd = uint64_t{end.directoryOffset} + end.directorySize;
  const bool reachesEnd = !marked && directoryEnd == endOffset;
  if (!reachesEnd && endOffset >= kZip64LocatorSize) {
    uint8_t signature[4];
    if (!ReadAt(file, endOffset - kZip64LocatorSize, signature, 4, error)) return false;
    if (Load32(signature) == kZip64LocatorSignature)
      return ReadZip64End(file, endOffset, end, extent, error);
  }
  if (end.diskNumber != 0 || end.directoryDisk != 0) return error->Set(ErrorCode::Unsupported);
  // Without a Zip64 end record a marked size or offset stands for nothing;
  // a count of 0xffff is the 65,535 entries it says.
  if (!reachesEnd || end.entriesOnDisk != end.totalEntries)
    return error->Set(ErrorCode::DirectoryDamaged);
  extent->offset = end.directoryOffset;
  extent->size = end.directorySize;
  extent->entries = end.totalEntries;
  return true;
}

// Every local header must be there and hold its name, extra field, data and
// (for bit 3) descriptor before the next entry or the directory begins.
bool CheckExtents(File& file, const Directory& directory, uint64_t directoryOffset, Error* error) {
  const auto& entries = directory.entries;
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].record.localHeaderOffset < entries[b].record.localHeaderOffset;
  });
  for (size_t k = 0; k < order.size(); ++k) {
    const CentralRecord& r = entries[order[k]].record;
    uint64_t limit =
        k + 1 < order.size() ? entries[order[k + 1]].record.localHeaderOffset : directoryOffset;
    uint8_t bytes[kLocalHeaderSize];
    LocalHeader local;
    if (r.localHeaderOffset + kLocalHeaderSize > limit)
      return error->Set(ErrorCode::DirectoryDamaged);
    if (!ReadAt(file, r.localHeaderOffset, bytes, kLocalHeaderSize, error)) return false;
    if (!ParseLocalHeader(bytes, &local)) return error->Set(ErrorCode::DirectoryDamaged);
    uint64_t extent = kLocalHeaderSize + uint64_t{local.nameLength} + local.extraLength +
                      r.compressedSize + ((local.flags & kFlagDataDescriptor) ? 12 : 0);
    if (r.localHeaderOffset + extent > limit) return error->Set(ErrorCode::DirectoryDamaged);
  }
  return true;
}

}  // namespace

std::string ReadFormOfName(Platform& platform, const std::string& stored, bool utf8) {
  // Whatever another tool stored ("/x", "./a", "a/../b"), the name is
  // held in the one plain form that blocks store, so that every look-up
  // and extraction sees it as a block's own name.
  return PlainName(platform.FromStoredName(stored, utf8));
}

bool ReadDirectory(File& file, Platform& platform, Directory* directory, Error* error) {
  uint64_t fileSize = 0;
  if (!file.Size(&fileSize)) return error->Set(ErrorCode::ReadFailed, file.LastSystemError());
  if (fileSize < kEndRecordSize) return error->Set(ErrorCode::NotAnArchive);
  if (fileSize > UINT32_MAX) return error->Set(ErrorCode::Unsupported);  // Zip64's size

  uint64_t endOffset = 0;
  EndRecord end;
  if (!FindEndRecord(file, fileSize, &endOffset, &end, &directory->comment, error)) return false;
  DirectoryExtent extent;
  if (!ReadDirectoryExtent(file, endOffset, end, &extent, error)) return false;

  directory->entries.clear();
  directory->entries.reserve(extent.entries);
  SequentialReader reader(file, extent.offset, extent.size, error);
  for (uint32_t i = 0; i < extent.entries; ++i) {
    uint8_t bytes[kCentralRecordSize];
    EntryRecord entry;
    CentralRecord& r = entry.record;
    if (!reader.Read(bytes, sizeof bytes)) return false;
    if (!ParseCentralRecord(bytes, &r)) return error->Set(ErrorCode::DirectoryDamaged);
    if (!reader.Read(&entry.storedName, r.nameLength) ||
        !reader.Read(&entry.extra, r.extraLength) || !reader.Read(&entry.comment, r.commentLength))
      return false;
    if (r.diskStart != 0) return error->Set(ErrorCode::Unsupported);
    switch (ResolveZip64Values(entry.extra, &r.uncompressedSize, &r.compressedSize,
                               &r.localHeaderOffset)) {
      case Zip64Values::kFit: break;
      case Zip64Values::kMissing: return error->Set(ErrorCode::DirectoryDamaged);
      case Zip64Values::kTooLarge: return error->Set(ErrorCode::Unsupported);
    }
    // The values stand in the record's own fields now, where a save writes
    // them: the block that carried them goes.
    entry.extra = WithoutZip64Values(entry.extra);
    entry.isDirectory = IsDirectoryRecord(r, entry.storedName);
    entry.name = ReadFormOfName(platform, entry.storedName, (r.flags & kFlagUtf8Name) != 0);
    directory->entries.push_back(std::move(entry));
  }
  if (!reader.AtEnd()) return error->Set(ErrorCode::DirectoryDamaged);
  if (!CheckExtents(file, *directory, extent.offset, error)) return false;
  directory->dataEnd = extent.offset;
  return true;
}

bool WriteDirectory(File& file, const Directory& directory, Error* error) {
  if (!file.Seek(directory.dataEnd)) return error->SetFromWrite(file.LastSystemError());
  BufferedWriter writer(file, error);
  uint64_t size = 0;
  for (const EntryRecord& entry : directory.entries) {
    CentralRecord r = entry.record;
    r.nameLength = static_cast<uint16_t>(entry.storedName.size());
    r.extraLength = static_cast<uint16_t>(entry.extra.size());
    r.commentLength = static_cast<uint16_t>(entry.comment.size());
    r.diskStart = 0;
    uint8_t bytes[kCentralRecordSize];
    SerializeCentralRecord(r, bytes);
    if (!writer.Write(bytes, sizeof bytes) || !writer.Write(entry.storedName) ||
        !writer.Write(entry.extra) || !writer.Write(entry.comment))
      return false;
    size += CentralRecordBytes(entry);
  }
  EndRecord end;
  end.entriesOnDisk = end.totalEntries = static_cast<uint16_t>(directory.entries.size());
  end.directorySize = static_cast<uint32_t>(size);
  end.directoryOffset = static_cast<uint32_t>(directory.dataEnd);
  end.commentLength = static_cast<uint16_t>(directory.comment.size());
  uint8_t bytes[kEndRecordSize];
  SerializeEndRecord(end, bytes);
  if (!writer.Write(bytes, sizeof bytes) || !writer.Write(directory.comment) || !writer.Flush())
    return false;
  if (!file.Truncate()) return error->SetFromWrite(file.LastSystemError());
  return true;
}

}  // namespace zip
