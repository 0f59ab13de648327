#include "zip/archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "zip/aes_crypto.h"
#include "zip/buffer_file.h"
#include "zip/comments.h"
#include "zip/entry_reader.h"
#include "zip/entry_writer.h"
#include "zip/folders.h"
#include "zip/memory_file.h"
#include "zip/pkware_crypto.h"
#include "zip/records.h"
#include "zip/rollback_journal.h"
#include "zip/stream_stages.h"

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

// A file that keeps nothing of what is written to it but where it ends and
// the CRC-32 of what was written: a directory written to it is measured.
class DirectoryMeasure : public File {
 public:
  bool Read(void*, uint32_t, uint32_t* got) override {
    *got = 0;
    return false;
  }
  bool Write(const void* buffer, uint32_t size) override {
    crc = static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(buffer), size));
    position_ += size;
    end = std::max(end, position_);
    return true;
  }
  bool Seek(uint64_t offset) override {
    position_ = offset;
    return true;
  }
  bool Truncate() override {
    end = position_;
    return true;
  }
  bool Size(uint64_t* size) override {
    *size = end;
    return true;
  }
  bool Flush() override { return true; }
  bool Identity(FileIdentity*) override { return false; }

  uint32_t crc = 0;
  uint64_t end = 0;

 private:
  uint64_t position_ = 0;
};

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
                          ReadEntryData(source, layout, keys.pkware.get(), &out, failure);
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
  // A block made over a file and never committed goes; the old file stays.
  if (!scratch_.empty()) {
    file_.reset();
    platform_.RemoveFile(scratch_);
  }
  Drop();
}

void ZipArchive::Drop() {
  journaled_ = nullptr;
  file_.reset();
  readOnly_ = false;
  copy_.clear();
  old_.reset();
  scratch_.clear();
  replaced_.clear();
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
  setAside_.clear();
  uint32_t systemError = 0;
  FileInfo existing;
  if (!journalPath.empty() && platform_.GetInfo(path, &existing) && !existing.isDirectory)
    return CreateOver(path, journalPath);
  file_ = platform_.OpenFile(path, Access::ArchiveCreate, &systemError);
  if (!file_) return error_.Set(ErrorCode::CannotOpenArchive, systemError);
  if (journalPath.empty()) {
    changed_ = true;  // a new archive has its end record still to be written
    return true;
  }
  // The file is ours now (its sharing shuts other writers out). A journal
  // left at its journal's name was made for a file that is gone.
  JournaledFile::ClearForNewFile(platform_, journalPath, &setAside_);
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

// Over an existing file, the new block grows in a scratch file beside it,
// created new, and replaces the old file in one rename at its first commit.
// Until then the old file stays whole, held as an open block is held (so
// that no other writer changes it), and a journal beside it stays too: a
// crash before the first commit leaves the old block as it was, plus the
// scratch file. Costs: room for both files until the commit; the rename
// makes a new file under the name, so a hard link to the old file keeps
// the old block, and a reader that holds the old file without letting it
// be deleted makes the commit fail (the block stays open to try again).
bool ZipArchive::CreateOver(const std::string& path, const std::string& journalPath) {
  uint32_t systemError = 0;
  old_ = platform_.OpenFile(path, Access::ArchiveOpen, &systemError);
  if (!old_) return error_.Set(ErrorCode::CannotOpenArchive, systemError);
  // One name per block, so that a leftover of a crash (or of a program
  // that ended without unloading the plug-in) is found and reused: a file
  // there that is empty or starts as an archive does is such a leftover.
  scratch_ = path + kNewFileSuffix;
  FileInfo info;
  if (platform_.GetInfo(scratch_, &info) && !info.isDirectory) {
    std::unique_ptr<File> left = platform_.OpenFile(scratch_, Access::SourceRead, nullptr);
    uint8_t head[4] = {};
    uint32_t got = 0;
    const bool ours = left && left->Read(head, sizeof head, &got) &&
                      (got == 0 || (got == 4 && (Load32(head) == kLocalHeaderSignature ||
                                                 Load32(head) == kEndRecordSignature)));
    left.reset();
    if (ours) platform_.RemoveFile(scratch_);
  }
  file_ = platform_.OpenFile(scratch_, Access::JournalNew, &systemError);
  if (!file_) {
    old_.reset();
    scratch_.clear();
    return error_.Set(ErrorCode::CannotOpenArchive, systemError);
  }
  replaced_ = path;
  journalPath_ = journalPath;
  changed_ = true;  // the empty archive is written by the first commit
  return true;
}

// The first commit of a block made over an existing file: the scratch file,
// flushed, takes the old file's place, and is held from then on as an
// opened block is, with its journal.
bool ZipArchive::ReplaceOld() {
  if (!WriteDirectory(*file_, directory_, &error_)) return false;
  if (!file_->Flush()) return error_.SetFromWrite(file_->LastSystemError());
  uint64_t size = 0;
  if (!file_->Size(&size)) return error_.SetFromWrite(file_->LastSystemError());
  file_.reset();
  old_.reset();
  uint32_t systemError = 0;
  const bool moved = platform_.ReplaceFile(scratch_, replaced_);
  file_ = platform_.OpenFile(moved ? replaced_ : scratch_, Access::ArchiveOpen, &systemError);
  if (!moved) {
    // Still the scratch file's block; the old file is held again.
    old_ = platform_.OpenFile(replaced_, Access::ArchiveOpen, nullptr);
    if (!file_) {
      Drop();
      return error_.Set(ErrorCode::WriteFailed, systemError);
    }
    return error_.Set(ErrorCode::CannotOpenArchive);
  }
  scratch_.clear();
  replaced_.clear();
  if (!file_) {
    // The new block is in place and whole; only its handle is lost.
    Drop();
    return error_.Set(ErrorCode::CannotOpenArchive, systemError);
  }
  // A flush after the rename, so that the new name reaches the disk with
  // the file where the system writes its folders through.
  file_->Flush();
  // The old file's journal, if it had one, belongs to no file now.
  JournaledFile::ClearForNewFile(platform_, journalPath_, &setAside_);
  auto journaled = std::make_unique<JournaledFile>(platform_, std::move(file_), journalPath_, size,
                                                   directory_.dataEnd);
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
  setAside_.clear();
  if (!journalPath.empty()) {
    switch (JournaledFile::Recover(platform_, *file, journalPath, &setAside_)) {
      case JournaledFile::Recovery::kForeign:
      case JournaledFile::Recovery::kFailed: return error_.Set(ErrorCode::JournalUnusable);
      case JournaledFile::Recovery::kUnreadable: return error_.Set(ErrorCode::JournalUnreadable);
      default: break;
    }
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
  Adopt(std::move(file), std::move(directory));
  return true;
}

void ZipArchive::Adopt(std::unique_ptr<File> file, Directory directory) {
  file_ = std::move(file);
  directory_ = std::move(directory);
  for (const EntryRecord& entry : directory_.entries) {
    directoryBytes_ += CentralRecordBytes(entry);
    offsets_.push_back(entry.record.localHeaderOffset);
  }
  std::sort(offsets_.begin(), offsets_.end());
}

namespace {

// The whole file at path, read through one opening that shares reading,
// writing and deletion; *identity is the file's (zero when the system
// gives none). False with the error set.
bool CopyShared(Platform& platform, const std::string& path, std::string* bytes,
                FileIdentity* identity, Error* error) {
  uint32_t systemError = 0;
  std::unique_ptr<File> file = platform.OpenFile(path, Access::SharedRead, &systemError);
  if (!file) return error->SetFromArchiveOpen(systemError);
  if (!file->Identity(identity)) *identity = {};
  uint64_t size = 0;
  if (!file->Size(&size)) return error->Set(ErrorCode::ReadFailed, file->LastSystemError());
  if (size > ZipArchive::kLargestReadCopy) return error->Set(ErrorCode::Unsupported);
  bytes->assign(static_cast<size_t>(size), '\0');
  // The file may grow or shrink under the writer meanwhile: what is read
  // is what there is, and the looks at the journal judge it.
  size_t have = 0;
  while (have < bytes->size()) {
    uint32_t got = 0;
    const uint32_t piece =
        static_cast<uint32_t>(std::min<size_t>(bytes->size() - have, size_t{1} << 20));
    if (!file->Read(&(*bytes)[have], piece, &got))
      return error->Set(ErrorCode::ReadFailed, file->LastSystemError());
    if (got == 0) break;
    have += got;
  }
  bytes->resize(have);
  return true;
}

}  // namespace

bool ZipArchive::OpenToRead(const std::string& path, const std::string& journalPath) {
  using State = JournaledFile::Sight::State;
  Discard();
  error_ = {};
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    const JournaledFile::Sight before = JournaledFile::Look(platform_, journalPath);
    if (before.state == State::kUnsure) continue;
    std::string bytes;
    FileIdentity identity;
    if (!CopyShared(platform_, path, &bytes, &identity, &error_)) return false;
    const JournaledFile::Sight after = JournaledFile::Look(platform_, journalPath);
    if (before.state == State::kAbsent && after.state == State::kAbsent) {
      // No journal either time; a whole transaction could still have come
      // and gone while the file was read, so a second copy must agree.
      std::string again;
      if (!CopyShared(platform_, path, &again, &identity, &error_)) return false;
      if (again != bytes || JournaledFile::Look(platform_, journalPath).state != State::kAbsent)
        continue;
    } else if (!JournaledFile::SameTransaction(before, after) ||
               (identity != FileIdentity() && after.block != FileIdentity() &&
                identity != after.block) ||
               !JournaledFile::CommittedState(after, &bytes)) {
      continue;
    }
    copy_ = std::move(bytes);
    auto file = std::make_unique<MemoryFile>(static_cast<const std::string&>(copy_));
    Directory directory;
    if (!ReadDirectory(*file, platform_, &directory, &error_)) {
      copy_.clear();
      return false;
    }
    Adopt(std::move(file), std::move(directory));
    readOnly_ = true;
    return true;
  }
  return error_.Set(ErrorCode::WriterBusy);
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
    uint32_t systemError = 0;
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
  uint32_t systemError = 0;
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

uint64_t ZipArchive::RegionEnd(uint64_t offset) const {
  auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return next == offsets_.end() ? directory_.dataEnd : *next;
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
// proper, and says in `layout` how they are to be read.
bool ZipArchive::OpenData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout) {
  const CentralRecord& r = entry.record;
  if (r.method == kMethodAes) return OpenAesData(entry, keys, layout);
  if (r.method != kMethodStored && r.method != kMethodDeflate)
    return error_.Set(ErrorCode::Unsupported);
  if (r.flags & kFlagStrongEncryption) return error_.Set(ErrorCode::Unsupported);
  uint64_t dataOffset = 0;
  uint16_t localFlags = 0;
  if (!LocateData(entry, &dataOffset, &localFlags)) return false;
  layout->method = r.method;
  layout->dataSize = r.compressedSize;
  layout->uncompressedSize = r.uncompressedSize;
  layout->crc32 = r.crc32;
  if (r.flags & kFlagEncrypted) {
    if (password_.empty()) return error_.Set(ErrorCode::WrongKey);
    if (layout->dataSize < kEncryptionHeaderSize) return error_.Set(ErrorCode::EntryDamaged);
    keys->pkware = std::make_unique<PkwareKeys>(password_);
    uint8_t check = EncryptionCheckByte(localFlags, r.crc32, r.modTime);
    if (!PassEncryptionHeader(*file_, *keys->pkware, check, &error_)) return false;
    layout->dataSize -= kEncryptionHeaderSize;
  }
  return true;
}

// An AES entry: its field must say how it is made, the password's keys
// must give its verifier, and its data must have room for the salt,
// verifier and code. A field of another vendor or an unknown version or
// strength is a feature the layer lacks (Unsupported); a method-99 entry
// without the field, or not marked encrypted, contradicts itself
// (EntryDamaged). The verifier lets one wrong password in 65,536 through;
// its data then fail the authentication code and read as damaged.
bool ZipArchive::OpenAesData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout) {
  const CentralRecord& r = entry.record;
  AesField field;
  switch (FindAesField(entry.extra, &field)) {
    case AesFieldStatus::kFound: break;
    case AesFieldStatus::kUnsupported: return error_.Set(ErrorCode::Unsupported);
    case AesFieldStatus::kMissing:
    case AesFieldStatus::kDamaged: return error_.Set(ErrorCode::EntryDamaged);
  }
  if (field.method != kMethodStored && field.method != kMethodDeflate)
    return error_.Set(ErrorCode::Unsupported);
  if (r.flags & kFlagStrongEncryption) return error_.Set(ErrorCode::Unsupported);
  if (!(r.flags & kFlagEncrypted)) return error_.Set(ErrorCode::EntryDamaged);
  uint64_t dataOffset = 0;
  uint16_t localFlags = 0;
  if (!LocateData(entry, &dataOffset, &localFlags)) return false;
  if (password_.empty()) return error_.Set(ErrorCode::WrongKey);
  const size_t saltSize = AesSaltSize(field.strength);
  if (r.compressedSize < AesOverhead(field.strength)) return error_.Set(ErrorCode::EntryDamaged);
  uint8_t header[kAesMaxSaltSize + kAesVerifierSize];
  uint32_t got = 0;
  const uint32_t headerSize = static_cast<uint32_t>(saltSize + kAesVerifierSize);
  if (!file_->Read(header, headerSize, &got))
    return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
  if (got != headerSize) return error_.Set(ErrorCode::EntryDamaged);
  keys->aes = std::make_unique<AesEntryKeys>();
  if (!keys->aes->Derive(platform_.Cryptography(), platform_.AnsiToUtf8(password_), field.strength,
                         header, &error_))
    return false;
  if (std::memcmp(keys->aes->verifier(), header + saltSize, kAesVerifierSize) != 0)
    return error_.Set(ErrorCode::WrongKey);
  layout->method = field.method;
  layout->dataSize = r.compressedSize - AesOverhead(field.strength);
  layout->uncompressedSize = r.uncompressedSize;
  layout->crc32 = r.crc32;
  layout->checkCrc = field.version == kAesVersion1;
  layout->aes = keys->aes.get();
  return true;
}

std::unique_ptr<File> ZipArchive::OpenScratchFor(const std::string& destination, std::string* name,
                                                 uint32_t* systemError) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[4];
    platform_.RandomBytes(random, sizeof random);
    *name = destination + ".~";
    for (uint8_t b : random) {
      name->push_back(kHex[b >> 4]);
      name->push_back(kHex[b & 15]);
    }
    // Made only where nothing stands: one opening, no look first.
    if (std::unique_ptr<File> file = platform_.OpenFile(*name, Access::ExtractNew, systemError))
      return file;
    FileInfo info;
    if (!platform_.GetInfo(*name, &info)) return nullptr;  // refused for another reason
  }
  *systemError = 0;
  return nullptr;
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
  if (!OpenData(entry, &ahead->keys, &ahead->layout)) {
    ahead->openFailure = error_;
    error_ = {};
    return true;
  }
  ahead->opened = true;
  // An AES entry's authentication code follows its data: it is read with
  // them, as ReadEntryData reads it.
  const uint64_t size = ahead->layout.dataSize + (ahead->layout.aes ? kAesCodeSize : 0);
  ReadAll(*file_, size, &ahead->data, &ahead->readFailed, &ahead->readError);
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

  EntryKeys keys;
  EntryDataLayout layout;
  if (ahead && !ahead->opened) {
    error_ = ahead->openFailure;
    return false;
  }
  if (!ahead && !OpenData(entry, &keys, &layout)) return false;
  // The data, decoded now or ahead, into the open destination.
  const auto produce = [&](File* out) {
    if (ahead) return PassOn(ahead->output, ahead->decodeError, *out, &error_);
    return ReadEntryData(*file_, layout, keys.pkware.get(), out, &error_);
  };

  // Nothing has been written so far; from here on a failure takes away
  // whatever this extraction made, the folders on the way included.
  // The data go to a scratch file beside the destination, created new (so
  // that nothing else is overwritten), get their time and attributes
  // through the handle that wrote them, and replace the destination in one
  // rename once whole: a process killed on the way leaves the old file or
  // none under the name, never a part, and an AES entry appears only once
  // its authentication code, read after its data, has checked out. A power
  // loss is another matter: no file is flushed, so the system may keep the
  // name and lose data.
  std::string scratch;
  uint32_t systemError = 0;
  std::unique_ptr<File> out = folders.OpenMakingFolders(destinationPath, &systemError, [&] {
    return OpenScratchFor(destinationPath, &scratch, &systemError);
  });
  if (!out)
    return systemError ? error_.SetFromDestination(systemError)
                       : error_.Set(ErrorCode::CannotMakeDestination);
  const bool ok = produce(out.get());
  const bool stamped = ok && out->Stamp(DosTimeOf(r), r.externalAttributes);
  if (stamped && out->MoveOver(destinationPath)) {
    folders.Keep();
    return true;
  }
  out.reset();  // closed before it is removed or renamed
  if (!ok) {
    platform_.RemoveFile(scratch);
    return false;
  }
  if (!stamped) {
    platform_.SetModificationTime(scratch, DosTimeOf(r));
    platform_.SetAttributes(scratch, r.externalAttributes);
  }
  FileInfo existing;
  const bool hadFile = platform_.GetInfo(destinationPath, &existing);
  if (hadFile && existing.isDirectory) {
    platform_.SetAttributes(scratch, kAttributeNormal);
    platform_.RemoveFile(scratch);
    return error_.Set(ErrorCode::CannotMakeDestination);
  }
  // A read-only file at the destination is replaced too.
  if (hadFile) platform_.SetAttributes(destinationPath, kAttributeNormal);
  if (!platform_.ReplaceFile(scratch, destinationPath)) {
    // Read at once: the clean-up below makes calls of its own. The
    // attributes were cleared, so a refusal here is another program's hold
    // (or the system's rights), which is not a destination that cannot be
    // made.
    systemError = platform_.LastReplaceError();
    if (hadFile) platform_.SetAttributes(destinationPath, existing.attributes);
    platform_.SetAttributes(scratch, kAttributeNormal);
    platform_.RemoveFile(scratch);
    return error_.SetFromReplace(systemError);
  }
  folders.Keep();
  return true;
}

bool ZipArchive::ReadEntry(size_t index, std::string* data) {
  data->clear();
  MemoryFile out(data);
  if (DecodeEntry(index, &out)) return true;
  data->clear();
  return false;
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
  return DecodeEntry(index, nullptr);
}

bool ZipArchive::DecodeEntry(size_t index, File* destination) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const EntryRecord& entry = directory_.entries[index];
  if (entry.isDirectory) return true;
  EntryKeys keys;
  EntryDataLayout layout;
  if (!OpenData(entry, &keys, &layout)) return false;
  // The check stage lets no more than the recorded size through.
  return ReadEntryData(*file_, layout, keys.pkware.get(), destination, &error_);
}

std::string ZipArchive::EntryComment(size_t index) {
  if (index >= directory_.entries.size()) return std::string();
  return EntryCommentText(platform_, directory_.entries[index]);
}

std::string ZipArchive::Comment() {
  return file_ ? ArchiveCommentText(platform_, directory_.comment) : std::string();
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

bool ZipArchive::PrepareFailed() {
  if (journaled_ && journaled_->JournalRefused())
    return error_.Set(ErrorCode::JournalCannotBeMade, file_->LastSystemError());
  return error_.SetFromWrite(file_->LastSystemError());
}

// The directory and end record written at the end of the data; a
// crash-safe archive commits them.
bool ZipArchive::WriteCommit() {
  if (!changed_) return true;
  if (!scratch_.empty()) {
    if (!ReplaceOld()) return false;
    changed_ = false;
    return true;
  }
  if (journaled_) {
    if (!file_->PrepareOverwrite(directory_.dataEnd)) return PrepareFailed();
    // What the directory will make of the file, noted in the journal
    // before a byte of it is written.
    DirectoryMeasure measure;
    if (!WriteDirectory(measure, directory_, &error_)) return false;
    if (!journaled_->BeginCommit(measure.end, directory_.dataEnd, measure.crc))
      return error_.SetFromWrite(file_->LastSystemError());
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
  if (readOnly_) return error_.Set(ErrorCode::ReadOnly);
  // A journal's commit flushes; without one the flush is made here.
  const bool flushes = changed_ && !journaled_;
  if (!WriteCommit()) return false;
  if (flushes && !file_->Flush()) return error_.SetFromWrite(file_->LastSystemError());
  return true;
}

bool ZipArchive::Close() {
  error_ = {};
  if (!file_) return true;
  if (readOnly_) {
    Drop();
    return true;
  }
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
      case JournaledFile::Recovery::kUnreadable:
        error.Set(ErrorCode::JournalUnreadable);
        return error;
      default: break;  // the file opens as it is
    }
  }
  Directory directory;
  ReadDirectory(*file, platform, &directory, &error);
  return error;
}

}  // namespace zip
