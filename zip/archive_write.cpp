// Writing into an open archive: entries added from files, folders and
// held data (with the sources met and read ahead for the workers), each
// entry's header and data written at the end of the data, removals that
// move what lies behind the entries down in place, and comments set.
#include "zip/archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zip/aes_crypto.h"
#include "zip/archive_held.h"
#include "zip/comments.h"
#include "zip/entry_writer.h"
#include "zip/folders.h"
#include "zip/memory_file.h"
#include "zip/pkware_crypto.h"
#include "zip/records.h"
#include "zip/stream_stages.h"

namespace zip {
namespace {

struct LevelEncoding {
  uint16_t method;
  int deflateLevel;
  uint16_t flags;  // bits 2 and 1
};

// The block's compression level as method, zlib level and flag bits.
LevelEncoding EncodingForLevel(int level) {
  switch (level) {
    case 0: return {kMethodStored, 0, 0};
    case 1: return {kMethodDeflate, 1, kFlagDeflateSuperFast};
    case 2: return {kMethodDeflate, 2, kFlagDeflateFast};
    case 8:
    case 9: return {kMethodDeflate, level, kFlagDeflateMaximum};
    case -1: return {kMethodDeflate, 6, 0};  // what zlib takes for its default
    default: return {kMethodDeflate, level, 0};
  }
}

// The deflating an entry at the block's level takes, before any
// encryption.
EntryEncoding DeflateEncoding(int level) {
  const LevelEncoding forLevel = EncodingForLevel(std::clamp(level, -1, 9));
  EntryEncoding encoding;
  encoding.deflate = forLevel.method == kMethodDeflate;
  encoding.deflateLevel = forLevel.deflateLevel;
  encoding.outputLimit = UINT64_MAX;
  return encoding;
}

}  // namespace

void SourceAhead::Encode() {
  encodeError = RunHeld(&data, readFailed, readError, &output,
                        [this](File& source, File& out, Error* failure) {
                          WriteEntryData(source, length, out, encoding, &result, failure);
                        });
  encoded = true;
}

uint64_t SourceAhead::Cost() const {
  return data.capacity() + output.capacity();
}

std::string ZipArchive::StoredFormOfName(const std::string& name, bool isDirectory, bool* utf8) {
  std::string stored = platform_.ToStoredName(name, utf8);
  std::replace(stored.begin(), stored.end(), '\\', '/');
  // Tools take a directory entry for a folder only by its trailing "/".
  if (isDirectory && !stored.empty() && stored.back() != '/') stored.push_back('/');
  return stored;
}

bool ZipArchive::AddFile(const std::string& sourcePath, const std::string& entryName, int level,
                         bool replacesOne, SourceAhead* ahead) {
  error_ = {};
  if (!CanAdd(entryName, replacesOne)) return false;
  FileInfo info;
  if (ahead ? !ahead->found : !platform_.GetInfo(sourcePath, &info))
    return error_.Set(ErrorCode::SourceMissing);
  if (ahead) info = ahead->info;
  const auto openAhead = [&](std::unique_ptr<File>* source, uint64_t* length) {
    // What MeetSource found when it opened the file.
    if (ahead->openFailure.code != ErrorCode::None) {
      error_ = ahead->openFailure;
      return false;
    }
    *source = std::move(ahead->file);
    *length = ahead->length;
    return true;
  };
  if (ahead) return AddEntry(entryName, info, level, openAhead, ahead);
  return AddEntry(entryName, info, level, [&](std::unique_ptr<File>* source, uint64_t* length) {
    SystemError systemError;
    *source = platform_.OpenFile(sourcePath, Access::SourceRead, &systemError);
    if (!*source) return error_.SetFromSource(systemError);
    // The size now bounds the read: a source that keeps growing, or the
    // archive's own file, cannot make the add run on.
    if (!(*source)->Size(length)) return error_.SetFromSource((*source)->LastSystemError());
    return true;
  });
}

bool ZipArchive::AddData(const std::string& data, const std::string& entryName, uint32_t dosTime,
                         int level, bool replacesOne) {
  error_ = {};
  if (!CanAdd(entryName, replacesOne)) return false;
  FileInfo info;
  info.dosTime = dosTime;
  info.attributes = kAttributeNormal;
  info.size = data.size();
  return AddEntry(entryName, info, level, [&](std::unique_ptr<File>* source, uint64_t* length) {
    *source = std::make_unique<MemoryFile>(data);
    *length = data.size();
    return true;
  });
}

bool ZipArchive::CanAdd(const std::string& entryName, bool replacesOne) {
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (readOnly_) return error_.Set(ErrorCode::ReadOnly);
  if (entryName.empty()) return error_.Set(ErrorCode::NameRefused);
  if (directory_.entries.size() >= kMaxEntries + (replacesOne ? 1 : 0))
    return error_.Set(ErrorCode::ArchiveFull);
  return true;
}

bool ZipArchive::AddEntry(const std::string& entryName, const FileInfo& info, int level,
                          const SourceOpener& openSource, SourceAhead* ahead) {
  EntryRecord entry;
  entry.name = entryName;
  // A folder's name closes with one "\", as it reads back from the file.
  if (info.isDirectory && !IsSeparator(entry.name.back())) entry.name += '\\';
  entry.isDirectory = info.isDirectory;
  bool utf8 = false;
  entry.storedName = StoredFormOfName(entryName, info.isDirectory, &utf8);
  if (entry.storedName.empty() || entry.storedName.size() > UINT16_MAX)
    return error_.Set(ErrorCode::NameRefused);

  CentralRecord& r = entry.record;
  // An entry whose name is stored as UTF-8 says it was made on NTFS, which
  // holds such names, rather than on MS-DOS: some unzip builds take every
  // MS-DOS name for OEM text, whatever its UTF-8 flag says, and list such
  // a name in mangled letters.
  r.versionMadeBy = utf8 ? kVersion20 | kMadeOnNtfs : kVersion20;
  r.versionNeeded = kVersion20;
  r.modTime = static_cast<uint16_t>(info.dosTime);
  r.modDate = static_cast<uint16_t>(info.dosTime >> 16);
  r.internalAttributes = 0;
  r.externalAttributes = info.attributes;
  r.nameLength = static_cast<uint16_t>(entry.storedName.size());
  bool encrypt = !password_.empty() && !entry.isDirectory;  // a folder has no data to hide
  const bool aes = encrypt && cipher_ == Cipher::kAes256;
  if (entry.isDirectory) {
    r.method = kMethodStored;
  } else {
    // Levels outside -1..9 are clamped into that range.
    LevelEncoding encoding = EncodingForLevel(std::clamp(level, -1, 9));
    r.method = encoding.method;
    r.flags = encoding.flags;
    if (aes) {
      // The real method goes into the AES field, which the local header
      // carries too; the sizes are written back into the local header, so
      // no data descriptor follows.
      AesField field;
      field.method = r.method;
      entry.extra = AesExtraField(field);
      r.method = kMethodAes;
      r.versionNeeded = kVersionAes;
      r.flags |= kFlagEncrypted;
    } else if (encrypt) {
      r.flags |= kFlagEncrypted | kFlagDataDescriptor;
    }
  }
  if (utf8) r.flags |= kFlagUtf8Name;

  // The whole file, this entry's central record and the end record
  // included, has to stay within what 32 bits describe, so no offset and
  // no data size reaches all ones, which readers take for a Zip64 marker.
  const uint64_t start = directory_.dataEnd;
  const uint64_t overhead = kLocalHeaderSize + entry.storedName.size() + entry.extra.size() +
                            (encrypt && !aes ? kDataDescriptorSize : 0) + directoryBytes_ +
                            CentralRecordBytes(entry) + kEndRecordSize + directory_.comment.size();
  if (start > maxFileSize_ || overhead > maxFileSize_ - start)
    return error_.Set(ErrorCode::ArchiveFull);
  const uint64_t dataLimit = std::min<uint64_t>(maxFileSize_ - start - overhead, kZip64Marker - 1);

  std::unique_ptr<File> source;
  uint64_t length = 0;
  if (!entry.isDirectory) {
    if (!openSource(&source, &length)) return false;
    // Nor may the uncompressed size, which deflating does not bound.
    if (length >= kZip64Marker) return error_.Set(ErrorCode::ArchiveFull);
  }
  r.localHeaderOffset = static_cast<uint32_t>(start);

  if (!file_->PrepareOverwrite(start)) return PrepareFailed();
  // From the first byte on, the old directory in the file may be gone.
  changed_ = true;
  uint64_t end = 0;
  if (!WriteEntry(&entry, source.get(), length, level, dataLimit, ahead, &end)) {
    // Cut the half-written entry off again. Should even that fail, Close
    // still writes the directory at dataEnd and cuts the file behind it.
    if (file_->Seek(start)) file_->Truncate();
    return false;
  }
  directoryBytes_ += CentralRecordBytes(entry);
  directory_.dataEnd = end;
  directory_.entries.push_back(std::move(entry));
  offsets_.push_back(static_cast<uint32_t>(start));  // past every other entry: still sorted
  return true;
}

void ZipArchive::MeetSource(const std::string& sourcePath, int level, SourceAhead* ahead) {
  ahead->found = platform_.GetInfo(sourcePath, &ahead->info);
  if (!ahead->found || ahead->info.isDirectory) return;
  SystemError systemError;
  ahead->file = platform_.OpenFile(sourcePath, Access::SourceRead, &systemError);
  if (!ahead->file) {
    ahead->openFailure.SetFromSource(systemError);
    return;
  }
  // The size now bounds the read, as it does for an add from the path.
  if (!ahead->file->Size(&ahead->length)) {
    ahead->openFailure.SetFromSource(ahead->file->LastSystemError());
    return;
  }
  ahead->encoding = DeflateEncoding(level);
}

bool ZipArchive::ReadAheadData(SourceAhead* ahead, uint64_t holdLimit) {
  if (!ahead->file || ahead->openFailure.code != ErrorCode::None ||
      SourceAhead::HoldCost(ahead->length) > holdLimit)
    return false;
  // Room for the data and for what they encode to at worst, taken before
  // any read.
  const size_t length = static_cast<size_t>(ahead->length);
  ahead->data.reserve(length);
  ahead->output.reserve(SourceAhead::HoldCost(ahead->length) - length);
  ReadAll(*ahead->file, ahead->length, &ahead->data, &ahead->readFailed, &ahead->readError);
  ahead->held = true;
  return true;
}

bool ZipArchive::WriteEntry(EntryRecord* entry, File* source, uint64_t length, int level,
                            uint64_t dataLimit, SourceAhead* ahead, uint64_t* end) {
  CentralRecord& r = entry->record;
  const uint64_t start = r.localHeaderOffset;
  LocalHeader local;
  local.versionNeeded = r.versionNeeded;
  local.flags = r.flags;
  local.method = r.method;
  local.modTime = r.modTime;
  local.modDate = r.modDate;
  local.nameLength = r.nameLength;
  // An added entry's extra field is the AES field or nothing; the local
  // header holds the same.
  local.extraLength = static_cast<uint16_t>(entry->extra.size());
  std::vector<uint8_t> header(kLocalHeaderSize + entry->storedName.size() + entry->extra.size());
  SerializeLocalHeader(local, header.data());
  std::memcpy(header.data() + kLocalHeaderSize, entry->storedName.data(), entry->storedName.size());
  std::memcpy(header.data() + kLocalHeaderSize + entry->storedName.size(), entry->extra.data(),
              entry->extra.size());
  if (!file_->Seek(start) || !file_->Write(header.data(), static_cast<uint32_t>(header.size())))
    return error_.SetFromWrite(file_->LastSystemError());
  const uint64_t dataStart = start + header.size();
  if (!source) {  // a directory entry: no data, and the header is already final
    *end = dataStart;
    return true;
  }

  const bool aes = r.method == kMethodAes;
  EntryEncoding encoding = DeflateEncoding(level);
  encoding.outputLimit = dataLimit;
  const bool encrypt = (r.flags & kFlagEncrypted) != 0 && !aes;
  AesEntryKeys aesKeys;
  if (aes) {
    const size_t saltSize = AesSaltSize(kAesStrength256);
    platform_.RandomBytes(encoding.aesHeader, saltSize);
    if (!aesKeys.Derive(platform_.Cryptography(), platform_.AnsiToUtf8(password_), kAesStrength256,
                        encoding.aesHeader, &error_))
      return false;
    std::memcpy(encoding.aesHeader + saltSize, aesKeys.verifier(), kAesVerifierSize);
    encoding.aesHeaderSize = saltSize + kAesVerifierSize;
    encoding.aes = &aesKeys;
  } else if (encrypt) {
    encoding.password = &password_;
    platform_.RandomBytes(encoding.encryptionHeader, kEncryptionHeaderSize - 1);
    encoding.encryptionHeader[kEncryptionHeaderSize - 1] =
        EncryptionCheckByte(r.flags, 0, r.modTime);
  }
  // The salt or header bytes are drawn above, on this thread and in the
  // order of the adds, whether or not a worker deflated the data ahead.
  EntryData data;
  if (ahead && ahead->encoded) {
    if (!WriteEncodedData(ahead->output, ahead->result, ahead->encodeError, *file_, encoding, &data,
                          &error_))
      return false;
  } else if (!WriteEntryData(*source, length, *file_, encoding, &data, &error_)) {
    return false;
  }
  r.crc32 = aes ? 0 : data.crc32;  // AE-2 stores no CRC-32: the code checks the data
  r.compressedSize = static_cast<uint32_t>(data.compressedSize);
  r.uncompressedSize = static_cast<uint32_t>(data.uncompressedSize);
  *end = dataStart + data.compressedSize;

  if (encrypt) {
    DataDescriptor descriptor{r.crc32, r.compressedSize, r.uncompressedSize};
    uint8_t bytes[kDataDescriptorSize];
    SerializeDataDescriptor(descriptor, bytes);
    if (!file_->Write(bytes, sizeof bytes)) return error_.SetFromWrite(file_->LastSystemError());
    *end += kDataDescriptorSize;
  }
  // The CRC and sizes go into the local header as well, with or without a
  // descriptor, so that readers that trust the local header find them.
  uint8_t sizes[12];
  Store32(sizes, r.crc32);
  Store32(sizes + 4, r.compressedSize);
  Store32(sizes + 8, r.uncompressedSize);
  if (!file_->Seek(start + 14) || !file_->Write(sizes, sizeof sizes))
    return error_.SetFromWrite(file_->LastSystemError());
  return true;
}

bool ZipArchive::RemoveEntry(size_t index) {
  return RemoveEntries({index});
}

bool ZipArchive::RemoveEntries(std::vector<size_t> indices) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (readOnly_) return error_.Set(ErrorCode::ReadOnly);
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  if (indices.empty()) return true;
  if (indices.back() >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);

  // The rooms to take out, in file order: from an entry's local header to
  // the next one's, so that any gap behind an entry goes with it.
  struct Room {
    uint64_t start, end;
    size_t index;   // the entry's, in the directory
    uint64_t down;  // how far what follows the room moves: this room and all before it
  };
  std::vector<Room> rooms;
  for (size_t index : indices) {
    const uint64_t start = directory_.entries[index].record.localHeaderOffset;
    rooms.push_back({start, RegionEnd(start), index, 0});
  }
  std::sort(rooms.begin(), rooms.end(),
            [](const Room& a, const Room& b) { return a.start < b.start; });
  uint64_t down = 0;
  for (Room& room : rooms) room.down = down += room.end - room.start;

  // Each stretch kept between two rooms moves down once, by the rooms before
  // it: every byte behind the first room moves at most once, however many
  // entries go.
  if (!file_->PrepareOverwrite(rooms.front().start)) return PrepareFailed();
  changed_ = true;
  size_t moved = 0;  // stretches moved, in file order
  size_t gone = 0;   // rooms that leave the directory: the first `gone` ones
  for (; moved < rooms.size(); ++moved) {
    const uint64_t from = rooms[moved].end;
    const uint64_t to = moved + 1 < rooms.size() ? rooms[moved + 1].start : directory_.dataEnd;
    uint64_t touched = 0;
    if (!MoveDown(from, from - rooms[moved].down, to - from, &touched)) {
      // The stretch is back where it was (MoveDown undoes its moves); only
      // this room's own bytes may be spoilt, so it is gone from the
      // directory when anything was written over it, and its room stays as
      // a gap, as does the room the stretches before it left. A directory
      // over its limit (a replacement in a full block) drops it all the
      // same, so that it never counts more entries than it can write. The
      // rooms behind it keep their entries, whole.
      gone = moved;
      if (touched > 0 || directory_.entries.size() - gone > kMaxEntries) ++gone;
      break;
    }
  }
  const bool whole = moved == rooms.size();
  if (whole) gone = rooms.size();

  // Where a header that stays is now: down as far as the stretch it lies in
  // moved, which is the stretch behind the last room ending at or before it.
  const auto moveOf = [&](uint64_t offset) -> uint64_t {
    auto after = std::upper_bound(rooms.begin(), rooms.end(), offset,
                                  [](uint64_t o, const Room& room) { return o < room.end; });
    if (after == rooms.begin()) return 0;
    const size_t k = static_cast<size_t>(after - rooms.begin()) - 1;
    // A room that stays (the one a failure kept) has not moved either.
    if (k + 1 < rooms.size() && offset >= rooms[k + 1].start) return 0;
    return k < moved ? rooms[k].down : 0;
  };
  std::vector<size_t> forgotten;
  for (size_t k = 0; k < gone; ++k) {
    forgotten.push_back(rooms[k].index);
    offsets_.erase(std::lower_bound(offsets_.begin(), offsets_.end(), rooms[k].start));
  }
  std::sort(forgotten.begin(), forgotten.end());
  for (auto it = forgotten.rbegin(); it != forgotten.rend(); ++it) {
    directoryBytes_ -= CentralRecordBytes(directory_.entries[*it]);
    directory_.entries.erase(directory_.entries.begin() + static_cast<ptrdiff_t>(*it));
  }
  for (EntryRecord& entry : directory_.entries)
    entry.record.localHeaderOffset -= static_cast<uint32_t>(moveOf(entry.record.localHeaderOffset));
  for (uint32_t& offset : offsets_) offset -= static_cast<uint32_t>(moveOf(offset));
  if (!whole) return false;
  directory_.dataEnd -= rooms.back().down;
  // Close writes the directory at dataEnd and cuts the file there too, so a
  // failure here loses nothing.
  if (file_->Seek(directory_.dataEnd)) file_->Truncate();
  return true;
}

bool ZipArchive::MoveDown(uint64_t from, uint64_t to, uint64_t size, uint64_t* touched) {
  ChunkBuffer buffer;
  uint64_t done = 0;
  *touched = 0;
  auto undo = [&](uint32_t pending) {
    // Put back the chunk that may have been half-written over its source,
    // then move the done chunks up again, last first.
    if (pending > 0 && (!file_->Seek(from + done) || !file_->Write(buffer.data(), pending))) return;
    while (done > 0) {
      uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(done, kChunkSize));
      uint64_t at = done - piece;
      uint32_t got = 0;
      if (!file_->Seek(to + at) || !file_->Read(buffer.data(), piece, &got) || got != piece ||
          !file_->Seek(from + at) || !file_->Write(buffer.data(), piece))
        return;
      done = at;
    }
  };
  while (done < size) {
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size - done, kChunkSize));
    uint32_t got = 0;
    if (!file_->Seek(from + done) || !file_->Read(buffer.data(), piece, &got)) {
      error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
      undo(0);
      return false;
    }
    if (got != piece) {
      error_.Set(ErrorCode::EntryDamaged);
      undo(0);
      return false;
    }
    *touched = 1;
    if (!file_->Seek(to + done) || !file_->Write(buffer.data(), piece)) {
      error_.SetFromWrite(file_->LastSystemError());
      undo(piece);
      return false;
    }
    done += piece;
  }
  return true;
}

bool ZipArchive::FitsWithDirectoryGrowth(uint64_t oldBytes, uint64_t newBytes) {
  const uint64_t size = directory_.dataEnd + directoryBytes_ + kEndRecordSize +
                        directory_.comment.size() - oldBytes + newBytes;
  return size <= maxFileSize_ || error_.Set(ErrorCode::ArchiveFull);
}

bool ZipArchive::SetEntryComment(size_t index, const std::string& comment) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (readOnly_) return error_.Set(ErrorCode::ReadOnly);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  EntryRecord& entry = directory_.entries[index];
  std::string field, extra;
  if (!StoreEntryComment(platform_, entry, comment, &field, &extra))
    return error_.Set(ErrorCode::CommentRefused);
  const uint64_t before = entry.comment.size() + entry.extra.size();
  const uint64_t after = field.size() + extra.size();
  if (!FitsWithDirectoryGrowth(before, after)) return false;
  // Only the directory changes, and it is written at the next commit.
  directoryBytes_ = directoryBytes_ - before + after;
  entry.comment = std::move(field);
  entry.extra = std::move(extra);
  entry.record.commentLength = static_cast<uint16_t>(entry.comment.size());
  entry.record.extraLength = static_cast<uint16_t>(entry.extra.size());
  changed_ = true;
  return true;
}

bool ZipArchive::SetComment(const std::string& comment) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (readOnly_) return error_.Set(ErrorCode::ReadOnly);
  std::string stored;
  if (!StoreArchiveComment(platform_, comment, &stored))
    return error_.Set(ErrorCode::CommentRefused);
  if (!FitsWithDirectoryGrowth(directory_.comment.size(), stored.size())) return false;
  directory_.comment = std::move(stored);
  changed_ = true;
  return true;
}

}  // namespace zip
