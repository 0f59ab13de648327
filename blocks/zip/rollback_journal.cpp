#include "blocks/zip/rollback_journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "blocks/zip/records.h"

namespace zip {
namespace {

constexpr uint8_t kMagic[8] = {'B', 'L', 'K', 'J', 'R', 'N', 'L', '\n'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 56;
constexpr uint32_t kRecordHead = 12;  // offset and length
constexpr uint32_t kChunk = 65536;

uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, bytes, piece));
    bytes += piece;
    size -= piece;
  }
  return crc;
}

bool ReadAt(File& file, uint64_t offset, void* buffer, uint32_t size) {
  uint32_t got = 0;
  return file.Seek(offset) && file.Read(buffer, size, &got) && got == size;
}

bool WriteAt(File& file, uint64_t offset, const void* buffer, uint32_t size) {
  return file.Seek(offset) && file.Write(buffer, size);
}

struct Header {
  uint64_t nonce = 0;
  uint64_t committedSize = 0;
  uint32_t directoryCrc = 0;
  FileIdentity block;  // the block file's; zero when the system gave none
};

void SerializeHeader(const Header& header, uint8_t* bytes) {
  std::memcpy(bytes, kMagic, sizeof kMagic);
  Store32(bytes + 8, kVersion);
  Store32(bytes + 12, kHeaderSize);
  Store64(bytes + 16, header.nonce);
  Store64(bytes + 24, header.committedSize);
  Store32(bytes + 32, header.directoryCrc);
  Store64(bytes + 36, header.block.volume);
  Store64(bytes + 44, header.block.file);
  Store32(bytes + 52, Crc(0, bytes, 52));
}

bool ParseHeader(const uint8_t* bytes, Header* header) {
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || Load32(bytes + 8) != kVersion ||
      Load32(bytes + 12) != kHeaderSize || Load32(bytes + 52) != Crc(0, bytes, 52))
    return false;
  header->nonce = Load64(bytes + 16);
  header->committedSize = Load64(bytes + 24);
  header->directoryCrc = Load32(bytes + 32);
  header->block.volume = Load64(bytes + 36);
  header->block.file = Load64(bytes + 44);
  return true;
}

// The CRC a record carries: over the nonce, its offset, its length and its
// bytes, so that a record of an older journal of the same name never
// passes for one of this journal.
uint32_t RecordCrcStart(uint64_t nonce, const uint8_t* head) {
  uint8_t bytes[8];
  Store64(bytes, nonce);
  return Crc(Crc(0, bytes, sizeof bytes), head, kRecordHead);
}

// Copies length bytes from one file to another, chunk by chunk; the CRC of
// the bytes copied goes to *crc.
bool Copy(File& from, uint64_t fromOffset, File& to, uint64_t toOffset, uint64_t length,
          uint32_t* crc) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, kChunk)));
  for (uint64_t done = 0; done < length;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, kChunk));
    if (!ReadAt(from, fromOffset + done, buffer.data(), piece) ||
        !WriteAt(to, toOffset + done, buffer.data(), piece))
      return false;
    if (crc) *crc = Crc(*crc, buffer.data(), piece);
    done += piece;
  }
  return true;
}

// The CRC of length bytes of a file from offset, or false when they cannot
// all be read.
bool CrcOf(File& file, uint64_t offset, uint64_t length, uint32_t crcStart, uint32_t* crc) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, kChunk)));
  *crc = crcStart;
  for (uint64_t done = 0; done < length;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, kChunk));
    if (!ReadAt(file, offset + done, buffer.data(), piece)) return false;
    *crc = Crc(*crc, buffer.data(), piece);
    done += piece;
  }
  return true;
}

struct PlayableJournal {
  Header header;
  struct Record {
    uint64_t journalOffset;
    uint64_t offset;
    uint32_t length;
  };
  std::vector<Record> records;
};

// The header and the records that check, up to the first that does not.
bool ReadJournal(File& journal, PlayableJournal* out) {
  uint8_t header[kHeaderSize];
  if (!ReadAt(journal, 0, header, kHeaderSize) || !ParseHeader(header, &out->header)) return false;
  uint64_t size = 0;
  if (!journal.Size(&size)) return false;
  for (uint64_t at = kHeaderSize; size - at >= kRecordHead + 4;) {
    uint8_t head[kRecordHead];
    if (!ReadAt(journal, at, head, kRecordHead)) break;
    const uint64_t offset = Load64(head);
    const uint32_t length = Load32(head + 8);
    if (length == 0 || size - at - kRecordHead - 4 < length) break;
    uint32_t crc = 0;
    uint8_t stored[4];
    if (!CrcOf(journal, at + kRecordHead, length, RecordCrcStart(out->header.nonce, head), &crc) ||
        !ReadAt(journal, at + kRecordHead + length, stored, 4) || Load32(stored) != crc)
      break;
    out->records.push_back({at + kRecordHead, offset, length});
    at += kRecordHead + length + 4;
  }
  return true;
}

// Whether the journal belongs to the file beside it: its first record is a
// committed directory and end record of this very file. The file is the one
// the journal was made for when the system names it so. Otherwise (the file
// was copied or replaced) the journal must prove it: the bytes below its
// lowest record were never touched in the transaction, so the local headers
// its committed directory places there must be in the file, and there must
// be at least one.
bool BelongsTo(File& file, File& journal, const PlayableJournal& playable) {
  const auto& first = playable.records.front();
  if (first.offset + first.length != playable.header.committedSize) return false;
  uint32_t crc = 0;
  if (!CrcOf(journal, first.journalOffset, first.length, 0, &crc) ||
      crc != playable.header.directoryCrc)
    return false;
  FileIdentity identity;
  const FileIdentity none;
  const bool same = playable.header.block != none && file.Identity(&identity) &&
                    identity == playable.header.block;
  size_t proven = 0;
  uint64_t lowest = first.offset;
  for (const auto& record : playable.records) lowest = std::min(lowest, record.offset);
  uint64_t size = 0;
  if (!file.Size(&size) || size < lowest) return false;
  // The committed directory; a huge one is checked no further than its
  // first 16 MiB.
  const uint32_t span = std::min<uint32_t>(first.length, 16u << 20);
  std::vector<uint8_t> directory(span);
  if (!ReadAt(journal, first.journalOffset, directory.data(), span)) return false;
  for (size_t at = 0; at + kCentralRecordSize <= directory.size();) {
    CentralRecord record;
    if (!ParseCentralRecord(&directory[at], &record)) break;
    const size_t name = at + kCentralRecordSize;
    if (name + record.nameLength > directory.size()) break;
    const uint64_t headerEnd =
        uint64_t{record.localHeaderOffset} + kLocalHeaderSize + record.nameLength;
    if (headerEnd <= lowest) {
      std::vector<uint8_t> local(kLocalHeaderSize + record.nameLength);
      LocalHeader header;
      if (!ReadAt(file, record.localHeaderOffset, local.data(),
                  static_cast<uint32_t>(local.size())) ||
          !ParseLocalHeader(local.data(), &header) || header.nameLength != record.nameLength ||
          std::memcmp(&local[kLocalHeaderSize], &directory[name], record.nameLength) != 0)
        return false;
      ++proven;
    }
    at = name + record.nameLength + record.extraLength + record.commentLength;
  }
  return same || proven > 0;
}

// Zeroes the magic and flushes: from here on the journal protects nothing.
bool Invalidate(File& journal) {
  const uint8_t zeros[sizeof kMagic] = {};
  return WriteAt(journal, 0, zeros, sizeof zeros) && journal.Flush();
}

template <class Records>
bool PlayBack(File& file, File& journal, const Records& records, uint64_t committedSize) {
  for (const auto& record : records) {
    if (!Copy(journal, record.journalOffset, file, record.offset, record.length, nullptr))
      return false;
  }
  uint64_t size = 0;
  if (!file.Size(&size)) return false;
  if (size > committedSize && !(file.Seek(committedSize) && file.Truncate())) return false;
  return file.Flush();
}

}  // namespace

JournaledFile::JournaledFile(Platform& platform, std::unique_ptr<File> file,
                             std::string journalPath, uint64_t committedSize,
                             uint64_t directoryOffset)
    : platform_(platform),
      file_(std::move(file)),
      journalPath_(std::move(journalPath)),
      committedSize_(committedSize),
      directoryOffset_(directoryOffset),
      watermark_(committedSize) {}

JournaledFile::~JournaledFile() = default;

bool JournaledFile::Failed(uint32_t systemError) {
  systemError_ = systemError;
  return false;
}

bool JournaledFile::Read(void* buffer, uint32_t size, uint32_t* got) {
  if (!file_->Read(buffer, size, got)) return Failed(file_->LastSystemError());
  position_ += *got;
  return true;
}

bool JournaledFile::Write(const void* buffer, uint32_t size) {
  if (size == 0) return true;
  if (!Protect(position_)) return false;
  if (!file_->Write(buffer, size)) return Failed(file_->LastSystemError());
  position_ += size;
  return true;
}

bool JournaledFile::Seek(uint64_t offset) {
  if (!file_->Seek(offset)) return Failed(file_->LastSystemError());
  position_ = offset;
  return true;
}

bool JournaledFile::Truncate() {
  if (position_ >= committedSize_ || committing_) {
    if (!Protect(position_)) return false;
    return file_->Truncate() || Failed(file_->LastSystemError());
  }
  // Not below the committed state until the commit: cut there instead.
  uint64_t size = 0;
  if (!file_->Size(&size)) return Failed(file_->LastSystemError());
  if (size > committedSize_ && !(file_->Seek(committedSize_) && file_->Truncate()))
    return Failed(file_->LastSystemError());
  return Seek(position_);
}

bool JournaledFile::Protect(uint64_t offset) {
  if (offset >= watermark_) return true;
  if (!journal_ && !StartJournal()) return false;
  if (offset < watermark_ && !AppendRecord(offset, watermark_)) return false;
  if (!journal_->Flush()) return Failed(journal_->LastSystemError());
  watermark_ = offset;
  return true;
}

bool JournaledFile::StartJournal() {
  uint32_t systemError = 0;
  // A journal left by a commit that could not delete it protects nothing
  // and goes; anything else of that name is not ours to overwrite.
  FileInfo info;
  if (platform_.GetInfo(journalPath_, &info)) {
    if (info.isDirectory) return Failed(0);
    std::unique_ptr<File> old = platform_.OpenFile(journalPath_, Access::SourceRead, nullptr);
    uint8_t header[kHeaderSize];
    Header parsed;
    const bool live = old && ReadAt(*old, 0, header, kHeaderSize) && ParseHeader(header, &parsed);
    old.reset();
    if (live || !platform_.RemoveFile(journalPath_)) return Failed(0);
  }
  journal_ = platform_.OpenFile(journalPath_, Access::JournalNew, &systemError);
  if (!journal_) return Failed(systemError);
  uint8_t nonce[8];
  platform_.RandomBytes(nonce, sizeof nonce);
  nonce_ = Load64(nonce);
  journalEnd_ = kHeaderSize;
  records_.clear();
  // The first record: the committed directory and end record.
  const uint64_t directoryStart = std::min(directoryOffset_, watermark_);
  if (!AppendRecord(directoryStart, committedSize_)) {
    journal_.reset();
    platform_.RemoveFile(journalPath_);
    return false;
  }
  uint32_t directoryCrc = 0;
  Header header{nonce_, committedSize_, 0, {}};
  if (!file_->Identity(&header.block)) header.block = {};
  if (!CrcOf(*journal_, records_.front().journalOffset, records_.front().length, 0,
             &directoryCrc)) {
    journal_.reset();
    platform_.RemoveFile(journalPath_);
    return Failed(0);
  }
  header.directoryCrc = directoryCrc;
  uint8_t bytes[kHeaderSize];
  SerializeHeader(header, bytes);
  if (!WriteAt(*journal_, 0, bytes, kHeaderSize)) {
    const uint32_t error = journal_->LastSystemError();
    journal_.reset();
    platform_.RemoveFile(journalPath_);
    return Failed(error);
  }
  watermark_ = directoryStart;
  return true;
}

bool JournaledFile::AppendRecord(uint64_t offset, uint64_t end) {
  // Records are at most 4 GiB - 1 long; the layer's files are smaller.
  const uint32_t length = static_cast<uint32_t>(end - offset);
  uint8_t head[kRecordHead];
  Store64(head, offset);
  Store32(head + 8, length);
  uint32_t crc = RecordCrcStart(nonce_, head);
  if (!WriteAt(*journal_, journalEnd_, head, kRecordHead) ||
      !Copy(*file_, offset, *journal_, journalEnd_ + kRecordHead, length, &crc))
    return Failed(journal_->LastSystemError() ? journal_->LastSystemError()
                                              : file_->LastSystemError());
  uint8_t trailer[4];
  Store32(trailer, crc);
  if (!WriteAt(*journal_, journalEnd_ + kRecordHead + length, trailer, 4))
    return Failed(journal_->LastSystemError());
  records_.push_back({journalEnd_ + kRecordHead, offset, length});
  journalEnd_ += kRecordHead + length + 4;
  // The file position moved with the copy.
  return file_->Seek(position_) || Failed(file_->LastSystemError());
}

bool JournaledFile::Commit(uint64_t directoryOffset) {
  if (!file_->Flush()) return Failed(file_->LastSystemError());
  if (journal_) {
    if (!Invalidate(*journal_)) return Failed(journal_->LastSystemError());
    journal_.reset();
    platform_.RemoveFile(journalPath_);
  }
  uint64_t size = 0;
  if (!file_->Size(&size)) return Failed(file_->LastSystemError());
  committedSize_ = size;
  directoryOffset_ = directoryOffset;
  watermark_ = size;
  records_.clear();
  committing_ = false;
  return true;
}

bool JournaledFile::Rollback() {
  committing_ = false;
  if (!journal_) {
    // Nothing below the committed size was touched; growth is cut off.
    uint64_t size = 0;
    if (!file_->Size(&size)) return Failed(file_->LastSystemError());
    if (size <= committedSize_) return true;
    return (file_->Seek(committedSize_) && file_->Truncate() && file_->Flush()) ||
           Failed(file_->LastSystemError());
  }
  if (!PlayBack(*file_, *journal_, records_, committedSize_) || !Invalidate(*journal_))
    return Failed(file_->LastSystemError());
  journal_.reset();
  platform_.RemoveFile(journalPath_);
  records_.clear();
  watermark_ = committedSize_;
  return true;
}

JournaledFile::Recovery JournaledFile::Recover(Platform& platform, File& file,
                                               const std::string& journalPath) {
  return Examine(platform, file, journalPath, true);
}

JournaledFile::Recovery JournaledFile::Inspect(Platform& platform, File& file,
                                               const std::string& journalPath) {
  return Examine(platform, file, journalPath, false);
}

JournaledFile::Recovery JournaledFile::Examine(Platform& platform, File& file,
                                               const std::string& journalPath, bool repair) {
  FileInfo info;
  // A folder of that name holds no journal (and lets none be made: the
  // block can be read but not changed).
  if (!platform.GetInfo(journalPath, &info) || info.isDirectory) return Recovery::kNoJournal;
  std::unique_ptr<File> journal =
      platform.OpenFile(journalPath, repair ? Access::ArchiveOpen : Access::SourceRead, nullptr);
  PlayableJournal playable;
  if (!journal || !ReadJournal(*journal, &playable) || playable.records.empty()) {
    // Torn before its first flush, or already invalidated: the file was
    // never touched past it. Should it not go, the next change cannot
    // start a journal and is refused.
    journal.reset();
    if (repair) platform.RemoveFile(journalPath);
    return Recovery::kDiscarded;
  }
  if (!BelongsTo(file, *journal, playable)) return Recovery::kForeign;
  if (!repair) return Recovery::kRestored;
  if (!PlayBack(file, *journal, playable.records, playable.header.committedSize) ||
      !Invalidate(*journal))
    return Recovery::kFailed;
  journal.reset();
  platform.RemoveFile(journalPath);
  return Recovery::kRestored;
}

}  // namespace zip
