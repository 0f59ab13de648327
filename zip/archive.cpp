// The archive's life: creating a block (new or over an existing file),
// opening it to change or only to read, taking a file and directory as its
// own, the look-ups by index, and committing, closing and discarding it.
#include "zip/archive.h"

#include <algorithm>
#include <vector>

#include <zlib.h>

#include "zip/memory_file.h"
#include "zip/records.h"
#include "zip/rollback_journal.h"

namespace zip {
namespace {

const std::string kNoName;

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

}  // namespace

ZipArchive::ZipArchive(Platform& platform) : platform_(platform) {}

ZipArchive::~ZipArchive() {
  RollBackAndClose();
  SetPassword(std::string());
}

void ZipArchive::RollBackAndClose() {
  // A rollback that fails leaves the journal for the next opening.
  if (journaled_) journaled_->Rollback();
  // A block made over a file and never committed goes; the old file stays.
  if (!scratch_.empty()) {
    file_.reset();
    platform_.RemoveFile(scratch_);
  }
  CloseAsIs();
}

void ZipArchive::CloseAsIs() {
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
  RollBackAndClose();
  SetPassword(std::string());
  error_ = {};
  setAside_.clear();
  SystemError systemError;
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
    CloseAsIs();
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
  SystemError systemError;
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
  SystemError systemError;
  const bool moved = platform_.ReplaceFile(scratch_, replaced_);
  file_ = platform_.OpenFile(moved ? replaced_ : scratch_, Access::ArchiveOpen, &systemError);
  if (!moved) {
    // Still the scratch file's block; the old file is held again.
    old_ = platform_.OpenFile(replaced_, Access::ArchiveOpen, nullptr);
    if (!file_) {
      CloseAsIs();
      return error_.Set(ErrorCode::WriteFailed, systemError);
    }
    return error_.Set(ErrorCode::CannotOpenArchive);
  }
  scratch_.clear();
  replaced_.clear();
  if (!file_) {
    // The new block is in place and whole; only its handle is lost.
    CloseAsIs();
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
  RollBackAndClose();
  error_ = {};
  SystemError systemError;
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
  SystemError systemError;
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
  RollBackAndClose();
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

uint64_t ZipArchive::RegionEnd(uint64_t offset) const {
  auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return next == offsets_.end() ? directory_.dataEnd : *next;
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
    CloseAsIs();
    return true;
  }
  if (!WriteCommit()) return false;
  CloseAsIs();
  return true;
}

}  // namespace zip
