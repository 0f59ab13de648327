#include "blocks/zip/archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "blocks/zip/buffer_file.h"
#include "blocks/zip/folders.h"
#include "blocks/zip/records.h"
#include "blocks/zip/rollback_journal.h"
#include "blocks/zip/stream_stages.h"

namespace zip {
namespace {

const std::string kNoName;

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

uint32_t DosTimeOf(const CentralRecord& r) {
  return (uint32_t{r.modDate} << 16) | r.modTime;
}

// The method and flag bits of a file's entry at the block's level.
void SetMethod(CentralRecord* r, int level, bool encrypt) {
  // Levels outside -1..9 are clamped into that range.
  LevelEncoding encoding = EncodingForLevel(std::clamp(level, -1, 9));
  r->method = encoding.method;
  r->flags = encoding.flags;
  if (encrypt) r->flags |= kFlagEncrypted | kFlagDataDescriptor;
}

// The bytes held data gave through the pipeline, written to `out`, then the
// failure the pipeline met after them, if any: the same result, in the
// same order, as running the pipeline on the file itself.
bool PassOn(const std::vector<uint8_t>& output, const Error& failure, File& out, Error* error) {
  FileSink sink(out, UINT64_MAX, error);
  if (!output.empty() && !sink.Put(output.data(), output.size())) return false;
  if (failure.code != ErrorCode::None) {
    *error = failure;
    return false;
  }
  return true;
}

// Reads `size` bytes from the file's position in chunks, as the pipeline
// reads them, into `data`; stops at the end of the file or at a read that
// fails, noting it.
void ReadAll(File& file, uint64_t size, std::vector<uint8_t>* data, bool* failed,
             uint32_t* systemError) {
  data->resize(static_cast<size_t>(size));
  uint64_t total = 0;
  while (total < size) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(size - total, kChunkSize));
    uint32_t got = 0;
    if (!file.Read(data->data() + total, want, &got)) {
      *failed = true;
      *systemError = file.LastSystemError();
      break;
    }
    if (got > want) got = want;
    total += got;
    if (got < want) break;
  }
  data->resize(static_cast<size_t>(total));
}

}  // namespace

namespace {

// Runs a pipeline from held data into an output buffer, on any thread: the
// data go, the output stays. Should memory run out, both are as they were
// (the output emptied) for whoever tries next.
template <typename Pipeline>
Error RunHeld(std::vector<uint8_t>* data, bool readFailed, uint32_t readError,
              std::vector<uint8_t>* output, Pipeline run) {
  BufferFile source(std::move(*data));
  if (readFailed) source.FailReadsFrom(source.bytes().size(), readError);
  BufferFile out(std::move(*output));
  Error failure;
  try {
    run(source, out, &failure);
  } catch (...) {
    *data = std::move(source.bytes());
    *output = std::move(out.bytes());
    output->clear();
    throw;
  }
  *output = std::move(out.bytes());
  std::vector<uint8_t>().swap(source.bytes());
  return failure;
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

void EntryAhead::Decode() {
  decodeError = RunHeld(&data, readFailed, readError, &output,
                        [this](File& source, File& out, Error* failure) {
                          ReadEntryData(source, layout, keys.get(), &out, failure);
                        });
  decoded = true;
}

uint64_t EntryAhead::Cost() const {
  return data.capacity() + output.capacity();
}

ZipArchive::ZipArchive(Platform& platform) : platform_(platform) {}

ZipArchive::~ZipArchive() {
  Discard();
  SetPassword(std::string());
}

void ZipArchive::Discard() {
  // A rollback that fails leaves the journal for the next opening.
  if (journaled_) journaled_->Rollback();
  Drop();
}

void ZipArchive::Drop() {
  journaled_ = nullptr;
  file_.reset();
  directory_ = Directory();
  offsets_.clear();
  directoryBytes_ = 0;
  changed_ = false;
}

void ZipArchive::SetPassword(const std::string& key) {
  // Overwrite the old key's bytes before letting them go.
  std::fill(password_.begin(), password_.end(), '\0');
  password_ = key;
}

bool ZipArchive::Create(const std::string& path, const std::string& journalPath) {
  Discard();
  SetPassword(std::string());
  error_ = {};
  uint32_t systemError = 0;
  file_ = platform_.OpenFile(path, Access::ArchiveCreate, &systemError);
  if (!file_) return error_.Set(ErrorCode::CannotOpenArchive, systemError);
  if (journalPath.empty()) {
    changed_ = true;  // a new archive has its end record still to be written
    return true;
  }
  // The file is ours now (its sharing shuts other writers out), and so is
  // the name of its journal.
  platform_.RemoveFile(journalPath);
  if (!WriteDirectory(*file_, directory_, &error_) || !file_->Flush()) {
    error_.SetFromWrite(file_->LastSystemError());
    Drop();
    return false;
  }
  auto journaled =
      std::make_unique<JournaledFile>(platform_, std::move(file_), journalPath, kEndRecordSize, 0);
  journaled_ = journaled.get();
  file_ = std::move(journaled);
  return true;
}

bool ZipArchive::Open(const std::string& path, const std::string& journalPath) {
  Discard();
  error_ = {};
  uint32_t systemError = 0;
  std::unique_ptr<File> file = platform_.OpenFile(path, Access::ArchiveOpen, &systemError);
  if (!file) return error_.SetFromArchiveOpen(systemError);
  if (!journalPath.empty()) {
    const JournaledFile::Recovery recovery = JournaledFile::Recover(platform_, *file, journalPath);
    if (recovery == JournaledFile::Recovery::kForeign ||
        recovery == JournaledFile::Recovery::kFailed)
      return error_.Set(ErrorCode::JournalUnusable);
  }
  Directory directory;
  if (!ReadDirectory(*file, platform_, &directory, &error_)) return false;
  if (!journalPath.empty()) {
    uint64_t size = 0;
    if (!file->Size(&size)) return error_.Set(ErrorCode::ReadFailed, file->LastSystemError());
    auto journaled = std::make_unique<JournaledFile>(platform_, std::move(file), journalPath, size,
                                                     directory.dataEnd);
    journaled_ = journaled.get();
    file = std::move(journaled);
  }
  file_ = std::move(file);
  directory_ = std::move(directory);
  for (const EntryRecord& entry : directory_.entries) {
    directoryBytes_ += CentralRecordBytes(entry);
    offsets_.push_back(entry.record.localHeaderOffset);
  }
  std::sort(offsets_.begin(), offsets_.end());
  return true;
}

const std::string& ZipArchive::EntryName(size_t index) const {
  return index < directory_.entries.size() ? directory_.entries[index].name : kNoName;
}

bool ZipArchive::IsDirectory(size_t index) const {
  return index < directory_.entries.size() && directory_.entries[index].isDirectory;
}

const CentralRecord* ZipArchive::Record(size_t index) const {
  return index < directory_.entries.size() ? &directory_.entries[index].record : nullptr;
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
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (entryName.empty()) return error_.Set(ErrorCode::NameRefused);
  if (directory_.entries.size() >= kMaxEntries + (replacesOne ? 1 : 0))
    return error_.Set(ErrorCode::ArchiveFull);
  FileInfo info;
  if (ahead ? !ahead->found : !platform_.GetInfo(sourcePath, &info))
    return error_.Set(ErrorCode::SourceMissing);
  if (ahead) info = ahead->info;

  EntryRecord entry;
  entry.name = entryName;
  entry.isDirectory = info.isDirectory;
  bool utf8 = false;
  entry.storedName = StoredFormOfName(entryName, info.isDirectory, &utf8);
  if (entry.storedName.empty() || entry.storedName.size() > UINT16_MAX)
    return error_.Set(ErrorCode::NameRefused);

  CentralRecord& r = entry.record;
  r.versionMadeBy = kVersion20;
  r.versionNeeded = kVersion20;
  r.modTime = static_cast<uint16_t>(info.dosTime);
  r.modDate = static_cast<uint16_t>(info.dosTime >> 16);
  r.internalAttributes = 0;
  r.externalAttributes = info.attributes;
  r.nameLength = static_cast<uint16_t>(entry.storedName.size());
  bool encrypt = !password_.empty() && !entry.isDirectory;  // a folder has no data to hide
  if (entry.isDirectory) {
    r.method = kMethodStored;
  } else {
    SetMethod(&r, level, encrypt);
  }
  if (utf8) r.flags |= kFlagUtf8Name;

  // The whole file, this entry's central record and the end record
  // included, has to stay within what 32 bits describe, so no offset and
  // no data size reaches all ones, which readers take for a Zip64 marker.
  const uint64_t start = directory_.dataEnd;
  const uint64_t overhead = kLocalHeaderSize + entry.storedName.size() +
                            (encrypt ? kDataDescriptorSize : 0) + directoryBytes_ +
                            CentralRecordBytes(entry) + kEndRecordSize + directory_.comment.size();
  if (start > maxFileSize_ || overhead > maxFileSize_ - start)
    return error_.Set(ErrorCode::ArchiveFull);
  const uint64_t dataLimit = std::min<uint64_t>(maxFileSize_ - start - overhead, kZip64Marker - 1);

  std::unique_ptr<File> source;
  uint64_t length = 0;
  if (!entry.isDirectory && ahead) {
    if (ahead->openFailure.code != ErrorCode::None) {
      error_ = ahead->openFailure;
      return false;
    }
    source = std::move(ahead->file);
    length = ahead->length;
    if (length >= kZip64Marker) return error_.Set(ErrorCode::ArchiveFull);
  } else if (!entry.isDirectory) {
    uint32_t systemError = 0;
    source = platform_.OpenFile(sourcePath, Access::SourceRead, &systemError);
    if (!source) return error_.SetFromSource(systemError);
    // The size now bounds the read: a source that keeps growing, or the
    // archive's own file, cannot make the add run on.
    if (!source->Size(&length)) return error_.SetFromSource(source->LastSystemError());
    // Nor may the uncompressed size, which deflating does not bound.
    if (length >= kZip64Marker) return error_.Set(ErrorCode::ArchiveFull);
  }
  r.localHeaderOffset = static_cast<uint32_t>(start);

  if (!file_->PrepareOverwrite(start)) return error_.SetFromWrite(file_->LastSystemError());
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

EntryEncoding ZipArchive::EncodingFor(const CentralRecord& r, int level) {
  EntryEncoding encoding;
  encoding.deflate = r.method == kMethodDeflate;
  encoding.deflateLevel = EncodingForLevel(std::clamp(level, -1, 9)).deflateLevel;
  encoding.outputLimit = UINT64_MAX;
  if (r.flags & kFlagEncrypted) {
    encoding.password = &password_;
    platform_.RandomBytes(encoding.encryptionHeader, kEncryptionHeaderSize - 1);
    encoding.encryptionHeader[kEncryptionHeaderSize - 1] =
        EncryptionCheckByte(r.flags, 0, r.modTime);
  }
  return encoding;
}

void ZipArchive::MeetSource(const std::string& sourcePath, int level, SourceAhead* ahead) {
  ahead->found = platform_.GetInfo(sourcePath, &ahead->info);
  if (!ahead->found || ahead->info.isDirectory) return;
  uint32_t systemError = 0;
  ahead->file = platform_.OpenFile(sourcePath, Access::SourceRead, &systemError);
  if (!ahead->file) {
    ahead->openFailure.SetFromSource(systemError);
    return;
  }
  if (!ahead->file->Size(&ahead->length)) {
    ahead->openFailure.SetFromSource(ahead->file->LastSystemError());
    return;
  }
  CentralRecord r;
  SetMethod(&r, level, false);
  ahead->encoding = EncodingFor(r, level);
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
  std::vector<uint8_t> header(kLocalHeaderSize + entry->storedName.size());
  SerializeLocalHeader(local, header.data());
  std::memcpy(header.data() + kLocalHeaderSize, entry->storedName.data(), entry->storedName.size());
  if (!file_->Seek(start) || !file_->Write(header.data(), static_cast<uint32_t>(header.size())))
    return error_.SetFromWrite(file_->LastSystemError());
  const uint64_t dataStart = start + header.size();
  if (!source) {  // a directory entry: no data, and the header is already final
    *end = dataStart;
    return true;
  }

  const bool encrypt = (r.flags & kFlagEncrypted) != 0;
  EntryData data;
  EntryEncoding encoding = EncodingFor(r, level);
  encoding.outputLimit = dataLimit;
  if (ahead && ahead->encoded) {
    if (!WriteEncodedData(ahead->output, ahead->result, ahead->encodeError, *file_, encoding, &data,
                          &error_))
      return false;
  } else if (!WriteEntryData(*source, length, *file_, encoding, &data, &error_)) {
    return false;
  }
  r.crc32 = data.crc32;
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

uint64_t ZipArchive::RegionEnd(uint64_t offset) const {
  auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return next == offsets_.end() ? directory_.dataEnd : *next;
}

bool ZipArchive::RemoveEntry(size_t index) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const uint64_t start = directory_.entries[index].record.localHeaderOffset;
  const uint64_t end = RegionEnd(start);  // any gap behind the entry goes with it
  const uint64_t gap = end - start;
  const uint64_t behind = directory_.dataEnd - end;

  auto forget = [&] {
    directoryBytes_ -= CentralRecordBytes(directory_.entries[index]);
    directory_.entries.erase(directory_.entries.begin() + static_cast<ptrdiff_t>(index));
    offsets_.erase(std::lower_bound(offsets_.begin(), offsets_.end(), start));
  };

  if (!file_->PrepareOverwrite(start)) return error_.SetFromWrite(file_->LastSystemError());
  changed_ = true;
  uint64_t moved = 0;
  if (!MoveDown(end, start, behind, &moved)) {
    // The entries behind are back where they were (MoveDown undoes its
    // moves); only the removed entry's own bytes may be spoilt, so it is
    // gone from the directory and its room stays as a gap. A directory
    // over its limit (a replacement in a full block) drops the entry all
    // the same, so that it never counts more entries than it can write.
    if (moved > 0 || directory_.entries.size() > kMaxEntries) forget();
    return false;
  }
  for (EntryRecord& entry : directory_.entries) {
    if (entry.record.localHeaderOffset > start)
      entry.record.localHeaderOffset -= static_cast<uint32_t>(gap);
  }
  for (uint32_t& offset : offsets_) {
    if (offset > start) offset -= static_cast<uint32_t>(gap);
  }
  forget();
  directory_.dataEnd -= gap;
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

bool ZipArchive::LocateData(const EntryRecord& entry, uint64_t* dataOffset, uint16_t* localFlags) {
  const CentralRecord& r = entry.record;
  const uint64_t start = r.localHeaderOffset;
  // The header and the name it should hold, in one read.
  std::vector<uint8_t> bytes(kLocalHeaderSize + entry.storedName.size());
  uint32_t got = 0;
  if (!file_->Seek(start) || !file_->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got))
    return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
  LocalHeader local;
  if (got < kLocalHeaderSize || !ParseLocalHeader(bytes.data(), &local))
    return error_.Set(ErrorCode::EntryDamaged);
  if (local.method != r.method || (local.flags & kFlagEncrypted) != (r.flags & kFlagEncrypted) ||
      local.nameLength != entry.storedName.size())
    return error_.Set(ErrorCode::EntryDamaged);
  if (got != bytes.size() || (!entry.storedName.empty() &&
                              std::memcmp(bytes.data() + kLocalHeaderSize, entry.storedName.data(),
                                          entry.storedName.size()) != 0))
    return error_.Set(ErrorCode::EntryDamaged);
  *dataOffset = start + kLocalHeaderSize + local.nameLength + local.extraLength;
  if (*dataOffset + r.compressedSize > RegionEnd(start)) return error_.Set(ErrorCode::EntryDamaged);
  *localFlags = local.flags;
  // Sizes of all ones stand for the values in the extra field, which then
  // has to be read; it ends where the data begin.
  const bool checked = !(local.flags & kFlagDataDescriptor);
  bool atData = local.extraLength == 0;
  if (checked && (local.compressedSize == kZip64Marker || local.uncompressedSize == kZip64Marker)) {
    std::string extra(local.extraLength, '\0');
    if (!file_->Read(&extra[0], local.extraLength, &got))
      return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
    if (got != extra.size() ||
        ResolveZip64Values(extra, &local.uncompressedSize, &local.compressedSize, nullptr) !=
            Zip64Values::kFit)
      return error_.Set(ErrorCode::EntryDamaged);
    atData = true;
  }
  if (checked && (local.crc32 != r.crc32 || local.compressedSize != r.compressedSize ||
                  local.uncompressedSize != r.uncompressedSize))
    return error_.Set(ErrorCode::EntryDamaged);
  return atData || file_->Seek(*dataOffset) ||
         error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
}

// Checks that the entry can be read and, for an encrypted one, that the
// password passes the key check; leaves the file at the start of the data
// proper.
bool ZipArchive::OpenData(const EntryRecord& entry, std::unique_ptr<PkwareKeys>* keys,
                          uint64_t* dataSize) {
  const CentralRecord& r = entry.record;
  if (r.method != kMethodStored && r.method != kMethodDeflate)
    return error_.Set(ErrorCode::Unsupported);
  if (r.flags & kFlagStrongEncryption) return error_.Set(ErrorCode::Unsupported);
  uint64_t dataOffset = 0;
  uint16_t localFlags = 0;
  if (!LocateData(entry, &dataOffset, &localFlags)) return false;
  *dataSize = r.compressedSize;
  if (r.flags & kFlagEncrypted) {
    if (password_.empty()) return error_.Set(ErrorCode::WrongKey);
    if (*dataSize < kEncryptionHeaderSize) return error_.Set(ErrorCode::EntryDamaged);
    *keys = std::make_unique<PkwareKeys>(password_);
    uint8_t check = EncryptionCheckByte(localFlags, r.crc32, r.modTime);
    if (!PassEncryptionHeader(*file_, **keys, check, &error_)) return false;
    *dataSize -= kEncryptionHeaderSize;
  }
  return true;
}

std::string ZipArchive::ScratchNameFor(const std::string& destination) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[4];
    platform_.RandomBytes(random, sizeof random);
    std::string name = destination + ".~";
    for (uint8_t b : random) {
      name.push_back(kHex[b >> 4]);
      name.push_back(kHex[b & 15]);
    }
    FileInfo info;
    if (!platform_.GetInfo(name, &info)) return name;
  }
  return std::string();
}

bool ZipArchive::ReadEntryAhead(size_t index, uint64_t holdLimit, EntryAhead* ahead) {
  error_ = {};
  if (!file_ || index >= directory_.entries.size()) return false;
  const EntryRecord& entry = directory_.entries[index];
  const CentralRecord& r = entry.record;
  if (entry.isDirectory || uint64_t{r.compressedSize} + r.uncompressedSize > holdLimit)
    return false;
  ahead->data.reserve(r.compressedSize);
  ahead->output.reserve(r.uncompressedSize);
  if (!OpenData(entry, &ahead->keys, &ahead->layout.dataSize)) {
    ahead->openFailure = error_;
    error_ = {};
    return true;
  }
  ahead->opened = true;
  ahead->layout.method = r.method;
  ahead->layout.uncompressedSize = r.uncompressedSize;
  ahead->layout.crc32 = r.crc32;
  ReadAll(*file_, ahead->layout.dataSize, &ahead->data, &ahead->readFailed, &ahead->readError);
  // A read that ended early: ReadEntryData finds the entry cut short.
  return true;
}

bool ZipArchive::ExtractEntry(size_t index, const std::string& destinationPath, EntryAhead* ahead) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const EntryRecord& entry = directory_.entries[index];
  const CentralRecord& r = entry.record;

  CreatedFolders folders(platform_);  // taken away again unless kept
  if (entry.isDirectory) {
    if (!folders.CreateMissing(destinationPath, true))
      return error_.Set(ErrorCode::CannotMakeDestination);
    folders.Keep();
    platform_.SetAttributes(destinationPath, r.externalAttributes);
    return true;
  }

  std::unique_ptr<PkwareKeys> keys;
  EntryDataLayout layout;
  if (ahead && !ahead->opened) {
    error_ = ahead->openFailure;
    return false;
  }
  if (!ahead) {
    if (!OpenData(entry, &keys, &layout.dataSize)) return false;
    layout.method = r.method;
    layout.uncompressedSize = r.uncompressedSize;
    layout.crc32 = r.crc32;
  }
  // The data, decoded now or ahead, into the open destination.
  const auto produce = [&](File* out) {
    if (ahead) return PassOn(ahead->output, ahead->decodeError, *out, &error_);
    return ReadEntryData(*file_, layout, keys.get(), out, &error_);
  };

  // Nothing has been written so far; from here on a failure takes away
  // whatever this extraction made.
  if (!folders.CreateMissing(destinationPath, false))
    return error_.Set(ErrorCode::CannotMakeDestination);
  // Where nothing stands yet, the data go straight to the destination: a
  // failure then only has to remove the new file. That saves the scratch
  // file's rename and, with the time and attributes set through the open
  // file, two more openings by path, which is most of what a small entry
  // costs.
  if (std::unique_ptr<File> out =
          platform_.OpenFile(destinationPath, Access::ExtractNew, nullptr)) {
    const bool ok = produce(out.get());
    const bool stamped = ok && out->Stamp(DosTimeOf(r), r.externalAttributes);
    out.reset();  // closed before it is removed
    if (!ok) {
      platform_.RemoveFile(destinationPath);
      return false;
    }
    folders.Keep();
    if (!stamped) {
      platform_.SetModificationTime(destinationPath, DosTimeOf(r));
      platform_.SetAttributes(destinationPath, r.externalAttributes);
    }
    return true;
  }
  // Over an existing file, the data go to a scratch file beside it that
  // replaces it only once they are whole, so a failure keeps the old file.
  const std::string scratch = ScratchNameFor(destinationPath);
  if (scratch.empty()) return error_.Set(ErrorCode::CannotMakeDestination);
  {
    uint32_t systemError = 0;
    std::unique_ptr<File> out = platform_.OpenFile(scratch, Access::ExtractWrite, &systemError);
    if (!out) return error_.SetFromDestination(systemError);
    bool ok = produce(out.get());
    out.reset();  // closed before it is removed or renamed
    if (!ok) {
      platform_.RemoveFile(scratch);
      return false;
    }
  }

  FileInfo existing;
  const bool hadFile = platform_.GetInfo(destinationPath, &existing);
  if (hadFile && existing.isDirectory) {
    platform_.RemoveFile(scratch);
    return error_.Set(ErrorCode::CannotMakeDestination);
  }
  // A read-only file at the destination is replaced too.
  if (hadFile) platform_.SetAttributes(destinationPath, kAttributeNormal);
  if (!platform_.ReplaceFile(scratch, destinationPath)) {
    if (hadFile) platform_.SetAttributes(destinationPath, existing.attributes);
    platform_.RemoveFile(scratch);
    return error_.Set(ErrorCode::CannotMakeDestination);
  }
  folders.Keep();
  // The file is in place; a time or attribute that cannot be set does not
  // undo that.
  platform_.SetModificationTime(destinationPath, DosTimeOf(r));
  platform_.SetAttributes(destinationPath, r.externalAttributes);
  return true;
}

bool ZipArchive::Verify() {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  for (size_t i = 0; i < directory_.entries.size(); ++i) {
    if (!VerifyEntry(i)) return false;
  }
  return true;
}

bool ZipArchive::VerifyEntry(size_t index) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const EntryRecord& entry = directory_.entries[index];
  if (entry.isDirectory) return true;
  std::unique_ptr<PkwareKeys> keys;
  EntryDataLayout layout;
  if (!OpenData(entry, &keys, &layout.dataSize)) return false;
  layout.method = entry.record.method;
  layout.uncompressedSize = entry.record.uncompressedSize;
  layout.crc32 = entry.record.crc32;
  return ReadEntryData(*file_, layout, keys.get(), nullptr, &error_);
}

// The directory and end record written at the end of the data; a
// crash-safe archive commits them.
bool ZipArchive::WriteCommit() {
  if (!changed_) return true;
  if (journaled_) {
    if (!file_->PrepareOverwrite(directory_.dataEnd))
      return error_.SetFromWrite(file_->LastSystemError());
    journaled_->BeginCommit();
  }
  if (!WriteDirectory(*file_, directory_, &error_)) return false;
  if (journaled_ && !journaled_->Commit(directory_.dataEnd))
    return error_.SetFromWrite(file_->LastSystemError());
  changed_ = false;
  return true;
}

bool ZipArchive::Commit() {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  // A journal's commit flushes; without one the flush is made here.
  const bool flushes = changed_ && !journaled_;
  if (!WriteCommit()) return false;
  if (flushes && !file_->Flush()) return error_.SetFromWrite(file_->LastSystemError());
  return true;
}

bool ZipArchive::Close() {
  error_ = {};
  if (!file_) return true;
  if (!WriteCommit()) return false;
  Drop();
  return true;
}

Error ZipArchive::Probe(Platform& platform, const std::string& path,
                        const std::string& journalPath) {
  Error error;
  uint32_t systemError = 0;
  const std::unique_ptr<File> file = platform.OpenFile(path, Access::ArchiveOpen, &systemError);
  if (!file) {
    error.SetFromArchiveOpen(systemError);
    return error;
  }
  if (!journalPath.empty()) {
    switch (JournaledFile::Inspect(platform, *file, journalPath)) {
      case JournaledFile::Recovery::kRestored: return error;
      case JournaledFile::Recovery::kForeign:
      case JournaledFile::Recovery::kFailed: error.Set(ErrorCode::JournalUnusable); return error;
      case JournaledFile::Recovery::kNoJournal:
      case JournaledFile::Recovery::kDiscarded: break;
    }
  }
  Directory directory;
  ReadDirectory(*file, platform, &directory, &error);
  return error;
}

}  // namespace zip
