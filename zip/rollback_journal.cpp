#include "zip/rollback_journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "zip/directory.h"
#include "zip/memory_file.h"
#include "zip/records.h"
#include "zip/stream_stages.h"

namespace zip {
namespace {

constexpr uint8_t kMagic[8] = {'B', 'L', 'K', 'J', 'R', 'N', 'L', '\n'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kFirstVersion = 1;  // the same without note records
constexpr uint32_t kHeaderSize = 56;
constexpr uint32_t kRecordHead = 12;  // offset and length
constexpr uint64_t kNoteOffset = UINT64_MAX;
constexpr uint32_t kNoteSize = 20;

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

// Reads length bytes of a file from offset chunk by chunk, writes them to
// `to` at toOffset when there is one, and runs their CRC on from *crc.
bool Pass(File& from, uint64_t offset, uint64_t length, File* to, uint64_t toOffset,
          uint32_t* crc) {
  ChunkBuffer buffer(
      static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(length, 1), kChunkSize)));
  for (uint64_t done = 0; done < length;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, kChunkSize));
    if (!ReadAt(from, offset + done, buffer.data(), piece) ||
        (to && !WriteAt(*to, toOffset + done, buffer.data(), piece)))
      return false;
    if (crc) *crc = Crc(*crc, buffer.data(), piece);
    done += piece;
  }
  return true;
}

struct Header {
  uint32_t version = kVersion;
  uint64_t nonce = 0;
  uint64_t committedSize = 0;
  uint32_t directoryCrc = 0;
  FileIdentity block;  // the block file's; zero when the system gave none
};

void SerializeHeader(const Header& header, uint8_t* bytes) {
  std::memcpy(bytes, kMagic, sizeof kMagic);
  Store32(bytes + 8, header.version);
  Store32(bytes + 12, kHeaderSize);
  Store64(bytes + 16, header.nonce);
  Store64(bytes + 24, header.committedSize);
  Store32(bytes + 32, header.directoryCrc);
  Store64(bytes + 36, header.block.volume);
  Store64(bytes + 44, header.block.file);
  Store32(bytes + 52, Crc(0, bytes, 52));
}

// A header whose magic is in place (put back, for a finished journal).
bool ParseHeader(const uint8_t* bytes, Header* header) {
  header->version = Load32(bytes + 8);
  if ((header->version != kVersion && header->version != kFirstVersion) ||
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
// payload, so that a record of an older journal of the same name never
// passes for one of this journal.
uint32_t RecordCrcStart(uint64_t nonce, const uint8_t* head) {
  uint8_t bytes[8];
  Store64(bytes, nonce);
  return Crc(Crc(0, bytes, sizeof bytes), head, kRecordHead);
}

// Removes a journal by first renaming it to a name of its own, so that its
// name is free at once for the next journal even where the system keeps a
// deleted file that a reader still holds until the reader lets go; where
// the rename fails, the journal is removed at its name. False when the
// journal is still at its name.
bool RetireJournal(Platform& platform, const std::string& journalPath) {
  uint8_t random[8];
  platform.RandomBytes(random, sizeof random);
  static const char kDigits[] = "0123456789abcdef";
  std::string retired = journalPath + "-spent-";
  for (uint8_t byte : random) {
    retired.push_back(kDigits[byte >> 4]);
    retired.push_back(kDigits[byte & 15]);
  }
  if (platform.ReplaceFile(journalPath, retired)) {
    platform.RemoveFile(retired);
    return true;
  }
  return platform.RemoveFile(journalPath);
}

// What the commit under way will leave: the file complete again.
struct Note {
  uint64_t size = 0;
  uint64_t directoryOffset = 0;
  uint32_t directoryCrc = 0;
};

// What stands at a journal's path.
enum class Kind {
  kNotJournal,    // not this format: someone else's file
  kLaterVersion,  // this format's magic, a version this code does not know
  kEmpty,         // created and never written
  kTornHeader,    // the magic, but no whole header: torn before its first flush
  kSpent,         // a whole header and nothing it protects: torn or finished
  kLive,          // a header and at least one record
};

struct Reading {
  Kind kind = Kind::kNotJournal;
  Header header;
  std::vector<JournaledFile::Record> records;  // of committed bytes
  bool noted = false;
  Note note;
};

// Reads the header and the records that check, up to the first that does
// not. False when the journal cannot be read at all.
bool ReadJournal(File& journal, Reading* out) {
  uint64_t size = 0;
  if (!journal.Size(&size)) return false;
  if (size == 0) {
    out->kind = Kind::kEmpty;
    return true;
  }
  uint8_t header[kHeaderSize] = {};
  const uint32_t head = static_cast<uint32_t>(std::min<uint64_t>(size, kHeaderSize));
  if (!ReadAt(journal, 0, header, head)) return false;
  const uint8_t zeros[sizeof kMagic] = {};
  const size_t magicPart = std::min<size_t>(head, sizeof kMagic);
  const bool magic = std::memcmp(header, kMagic, magicPart) == 0;
  const bool finished = head == kHeaderSize && std::memcmp(header, zeros, sizeof zeros) == 0;
  // A header of zeros only: a power loss kept the journal's size but not
  // its first sector.
  bool zeroHeader = finished;
  for (uint8_t byte : header) zeroHeader = zeroHeader && byte == 0;
  if (zeroHeader) {
    out->kind = Kind::kTornHeader;
    return true;
  }
  if (!magic && !finished) {
    out->kind = Kind::kNotJournal;
    return true;
  }
  if (head < kHeaderSize) {
    out->kind = Kind::kTornHeader;
    return true;
  }
  std::memcpy(header, kMagic, sizeof kMagic);
  if (!ParseHeader(header, &out->header)) {
    // A finished journal's header checks; anything else with zeros there
    // is no journal. One with the magic whose version is unknown was
    // written by a later version; else its header was torn.
    const uint32_t version = Load32(header + 8);
    out->kind = finished                                          ? Kind::kNotJournal
                : version != kVersion && version != kFirstVersion ? Kind::kLaterVersion
                                                                  : Kind::kTornHeader;
    return true;
  }
  out->kind = Kind::kSpent;
  if (finished) return true;
  for (uint64_t at = kHeaderSize; size - at >= kRecordHead + 4;) {
    uint8_t bytes[kRecordHead];
    if (!ReadAt(journal, at, bytes, kRecordHead)) break;
    const uint64_t offset = Load64(bytes);
    const uint32_t length = Load32(bytes + 8);
    if (length == 0 || size - at - kRecordHead - 4 < length) break;
    const bool isNote = offset == kNoteOffset;
    if (isNote && (length != kNoteSize || out->header.version == kFirstVersion)) break;
    uint32_t crc = RecordCrcStart(out->header.nonce, bytes);
    uint8_t stored[4];
    if (!Pass(journal, at + kRecordHead, length, nullptr, 0, &crc) ||
        !ReadAt(journal, at + kRecordHead + length, stored, 4) || Load32(stored) != crc)
      break;
    if (isNote) {
      uint8_t note[kNoteSize];
      if (!ReadAt(journal, at + kRecordHead, note, kNoteSize)) break;
      out->noted = true;
      out->note = {Load64(note), Load64(note + 8), Load32(note + 16)};
    } else {
      out->records.push_back({at + kRecordHead, offset, length});
    }
    at += kRecordHead + length + 4;
  }
  if (!out->records.empty()) out->kind = Kind::kLive;
  return true;
}

// Whether the file reads as a complete archive; *directory then holds its
// directory's offset and *crc the CRC-32 of its directory and end record.
bool CompleteArchive(File& file, Platform& platform, uint64_t size, uint64_t* directoryOffset,
                     uint32_t* crc) {
  Directory directory;
  Error error;
  if (!ReadDirectory(file, platform, &directory, &error)) return false;
  *directoryOffset = directory.dataEnd;
  *crc = 0;
  return Pass(file, directory.dataEnd, size - directory.dataEnd, nullptr, 0, crc);
}

enum class Pairing { kBelongs, kOtherArchive, kOtherFile };

// Whether a live journal was made for the file beside it, in the middle of
// its transaction (the rules are in the header file).
Pairing PairOf(File& file, Platform& platform, File& journal, const Reading& reading) {
  const JournaledFile::Record& first = reading.records.front();
  const uint64_t committedSize = reading.header.committedSize;
  uint32_t crc = 0;
  if (first.offset + first.length != committedSize ||
      !Pass(journal, first.journalOffset, first.length, nullptr, 0, &crc) ||
      crc != reading.header.directoryCrc)
    return Pairing::kOtherFile;  // a journal at odds with itself plays nowhere
  uint64_t lowest = first.offset;
  for (const auto& record : reading.records) lowest = std::min(lowest, record.offset);
  uint64_t size = 0;
  if (!file.Size(&size) || size < lowest || (size < committedSize && !reading.noted))
    return Pairing::kOtherFile;

  // The committed directory; a huge one is checked no further than its
  // first 16 MiB.
  const uint32_t span = std::min<uint32_t>(first.length, 16u << 20);
  std::vector<uint8_t> directory(span);
  if (!ReadAt(journal, first.journalOffset, directory.data(), span)) return Pairing::kOtherFile;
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
        return Pairing::kOtherFile;
      // A data descriptor may hold the values instead; the layer writes
      // them into the local header as well.
      const bool valuesThere = header.crc32 != 0 || header.compressedSize != 0 ||
                               header.uncompressedSize != 0 ||
                               (header.flags & kFlagDataDescriptor) == 0;
      if (valuesThere &&
          (header.crc32 != record.crc32 || header.compressedSize != record.compressedSize ||
           header.uncompressedSize != record.uncompressedSize))
        return Pairing::kOtherFile;
    }
    at = name + record.nameLength + record.extraLength + record.commentLength;
  }

  uint64_t directoryOffset = 0;
  if (!CompleteArchive(file, platform, size, &directoryOffset, &crc)) return Pairing::kBelongs;
  const bool committed = size == committedSize && directoryOffset == first.offset &&
                         crc == reading.header.directoryCrc;
  const bool noted = reading.noted && size == reading.note.size &&
                     directoryOffset == reading.note.directoryOffset &&
                     crc == reading.note.directoryCrc;
  return committed || noted ? Pairing::kBelongs : Pairing::kOtherArchive;
}

// Zeroes the magic and flushes: from here on the journal protects nothing.
bool Invalidate(File& journal) {
  const uint8_t zeros[sizeof kMagic] = {};
  return WriteAt(journal, 0, zeros, sizeof zeros) && journal.Flush();
}

template <class Records>
bool PlayBack(File& file, File& journal, const Records& records, uint64_t committedSize) {
  for (const auto& record : records) {
    if (!Pass(journal, record.journalOffset, record.length, &file, record.offset, nullptr))
      return false;
  }
  uint64_t size = 0;
  if (!file.Size(&size)) return false;
  if (size > committedSize && !(file.Seek(committedSize) && file.Truncate())) return false;
  return file.Flush();
}

// A journal that protected nothing was made for this very file when the
// system names it so; an empty one protects nothing for anyone.
bool SpentOwnJournal(File& file, const Reading& reading) {
  if (reading.kind == Kind::kEmpty) return true;
  if (reading.kind != Kind::kSpent) return false;
  FileIdentity identity;
  return reading.header.block != FileIdentity() && file.Identity(&identity) &&
         identity == reading.header.block;
}

// Renames the journal beside the block to a free name that says it was set
// aside; false when none can be had.
bool SetAside(Platform& platform, const std::string& journalPath, std::string* setAside) {
  for (int n = 1; n <= 99; ++n) {
    std::string name = journalPath + JournaledFile::kSetAsideSuffix;
    if (n > 1) name += "-" + std::to_string(n);
    FileInfo info;
    if (platform.GetInfo(name, &info)) continue;
    if (!platform.ReplaceFile(journalPath, name)) return false;
    if (setAside) *setAside = name;
    return true;
  }
  return false;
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

bool JournaledFile::Failed(SystemError systemError) {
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
  journalRefused_ = false;
  if (offset >= watermark_) return true;
  if (!journal_ && !StartJournal()) return false;
  if (offset < watermark_ &&
      !AppendRecord(offset, static_cast<uint32_t>(watermark_ - offset), nullptr))
    return false;
  if (!journal_->Flush()) return Failed(journal_->LastSystemError());
  watermark_ = offset;
  return true;
}

bool JournaledFile::AbandonJournal(SystemError systemError) {
  journal_.reset();
  RetireJournal(platform_, journalPath_);
  return Failed(systemError);
}

bool JournaledFile::StartJournal() {
  // What stands at the journal's name: a journal of this file that
  // protects nothing (a commit could not delete it) goes; anything else
  // is not ours to overwrite, and the change is refused.
  FileInfo info;
  if (platform_.GetInfo(journalPath_, &info)) {
    journalRefused_ = true;
    if (info.isDirectory) return Failed();
    std::unique_ptr<File> old = platform_.OpenFile(journalPath_, Access::SourceRead, nullptr);
    Reading reading;
    const bool spent = old && ReadJournal(*old, &reading) && SpentOwnJournal(*file_, reading);
    old.reset();
    if (!spent || !RetireJournal(platform_, journalPath_)) return Failed();
    journalRefused_ = false;
  }
  SystemError systemError;
  journal_ = platform_.OpenFile(journalPath_, Access::JournalNew, &systemError);
  if (!journal_) {
    journalRefused_ = true;
    return Failed(systemError);
  }
  uint8_t nonce[8];
  platform_.RandomBytes(nonce, sizeof nonce);
  nonce_ = Load64(nonce);
  journalEnd_ = kHeaderSize;
  records_.clear();
  // The header first, so that a journal torn behind it is still known for
  // this file's; then the first record: the committed directory and end
  // record.
  const uint64_t directoryStart = std::min(directoryOffset_, watermark_);
  const uint32_t directoryLength = static_cast<uint32_t>(committedSize_ - directoryStart);
  Header header;
  header.nonce = nonce_;
  header.committedSize = committedSize_;
  if (!file_->Identity(&header.block)) header.block = {};
  if (!Pass(*file_, directoryStart, directoryLength, nullptr, 0, &header.directoryCrc))
    return AbandonJournal(file_->LastSystemError());
  uint8_t bytes[kHeaderSize];
  SerializeHeader(header, bytes);
  if (!WriteAt(*journal_, 0, bytes, kHeaderSize))
    return AbandonJournal(journal_->LastSystemError());
  if (!AppendRecord(directoryStart, directoryLength, nullptr)) return AbandonJournal(systemError_);
  watermark_ = directoryStart;
  return true;
}

bool JournaledFile::AppendRecord(uint64_t offset, uint32_t length, const uint8_t* note) {
  uint8_t head[kRecordHead];
  Store64(head, offset);
  Store32(head + 8, length);
  uint32_t crc = RecordCrcStart(nonce_, head);
  const uint64_t payload = journalEnd_ + kRecordHead;
  bool written = WriteAt(*journal_, journalEnd_, head, kRecordHead);
  if (written && note) {
    written = WriteAt(*journal_, payload, note, length);
    crc = Crc(crc, note, length);
  } else if (written) {
    written = Pass(*file_, offset, length, journal_.get(), payload, &crc);
  }
  uint8_t trailer[4];
  Store32(trailer, crc);
  written = written && WriteAt(*journal_, payload + length, trailer, 4);
  if (!written) {
    const SystemError error = journal_->LastSystemError().number != 0 ? journal_->LastSystemError()
                                                                      : file_->LastSystemError();
    // What was written of the record goes again: it protects nothing and
    // would keep its room on a full disk.
    if (journal_->Seek(journalEnd_)) journal_->Truncate();
    file_->Seek(position_);
    return Failed(error);
  }
  if (!note) records_.push_back({payload, offset, length});
  journalEnd_ = payload + length + 4;
  // The file position moved with the copy.
  return file_->Seek(position_) || Failed(file_->LastSystemError());
}

bool JournaledFile::BeginCommit(uint64_t newSize, uint64_t directoryOffset, uint32_t directoryCrc) {
  if (journal_) {
    uint8_t note[kNoteSize];
    Store64(note, newSize);
    Store64(note + 8, directoryOffset);
    Store32(note + 16, directoryCrc);
    if (!AppendRecord(kNoteOffset, kNoteSize, note)) return false;
    if (!journal_->Flush()) return Failed(journal_->LastSystemError());
  }
  committing_ = true;
  return true;
}

bool JournaledFile::Commit(uint64_t directoryOffset) {
  if (!file_->Flush()) return Failed(file_->LastSystemError());
  if (journal_) {
    if (!Invalidate(*journal_)) return Failed(journal_->LastSystemError());
    journal_.reset();
    RetireJournal(platform_, journalPath_);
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
  RetireJournal(platform_, journalPath_);
  records_.clear();
  watermark_ = committedSize_;
  return true;
}

JournaledFile::Recovery JournaledFile::Recover(Platform& platform, File& file,
                                               const std::string& journalPath,
                                               std::string* setAside) {
  return Examine(platform, file, journalPath, true, setAside);
}

JournaledFile::Recovery JournaledFile::Inspect(Platform& platform, File& file,
                                               const std::string& journalPath) {
  return Examine(platform, file, journalPath, false, nullptr);
}

void JournaledFile::ClearForNewFile(Platform& platform, const std::string& journalPath,
                                    std::string* setAside) {
  FileInfo info;
  if (!platform.GetInfo(journalPath, &info) || info.isDirectory) return;
  std::unique_ptr<File> journal = platform.OpenFile(journalPath, Access::SourceRead, nullptr);
  Reading reading;
  if (!journal || !ReadJournal(*journal, &reading) || reading.kind == Kind::kNotJournal) return;
  journal.reset();
  if (reading.kind == Kind::kEmpty) {
    RetireJournal(platform, journalPath);
    return;
  }
  SetAside(platform, journalPath, setAside);
}

JournaledFile::Recovery JournaledFile::Examine(Platform& platform, File& file,
                                               const std::string& journalPath, bool repair,
                                               std::string* setAside) {
  FileInfo info;
  // A folder of that name holds no journal (and lets none be made: the
  // block can be read but not changed).
  if (!platform.GetInfo(journalPath, &info) || info.isDirectory) return Recovery::kNoJournal;
  // Opened as a playback needs it, also when only looking, so that a
  // journal another program holds is refused the same way by both.
  std::unique_ptr<File> journal = platform.OpenFile(journalPath, Access::ArchiveOpen, nullptr);
  Reading reading;
  if (!journal) {
    // Only read, it can still show that it is no journal at all (a
    // read-only file of notes); a journal that cannot be written now is
    // one that cannot be played back, renamed or removed now.
    journal = platform.OpenFile(journalPath, Access::SourceRead, nullptr);
    const bool notOne =
        journal && ReadJournal(*journal, &reading) && reading.kind == Kind::kNotJournal;
    return notOne ? Recovery::kNotAJournal : Recovery::kUnreadable;
  }
  if (!ReadJournal(*journal, &reading)) return Recovery::kUnreadable;
  auto setItAside = [&] {
    journal.reset();  // closed before it is renamed
    if (!repair) return Recovery::kSetAside;
    return SetAside(platform, journalPath, setAside) ? Recovery::kSetAside : Recovery::kNotAJournal;
  };
  switch (reading.kind) {
    case Kind::kNotJournal: return Recovery::kNotAJournal;
    case Kind::kLaterVersion: return Recovery::kUnreadable;
    case Kind::kEmpty:
    case Kind::kSpent:
    case Kind::kTornHeader:
      // Nothing it protects was touched. This file's own goes; one that
      // cannot be told to be this file's is set aside.
      if (!SpentOwnJournal(file, reading)) return setItAside();
      journal.reset();
      if (repair) RetireJournal(platform, journalPath);
      return Recovery::kDiscarded;
    case Kind::kLive: break;
  }
  switch (PairOf(file, platform, *journal, reading)) {
    case Pairing::kOtherFile: {
      // A complete archive opens as it is; anything else is no block
      // without the journal that does not belong to it.
      uint64_t size = 0, directoryOffset = 0;
      uint32_t crc = 0;
      if (file.Size(&size) && CompleteArchive(file, platform, size, &directoryOffset, &crc))
        return setItAside();
      return Recovery::kForeign;
    }
    case Pairing::kOtherArchive: return setItAside();
    case Pairing::kBelongs: break;
  }
  if (!repair) return Recovery::kRestored;
  if (!PlayBack(file, *journal, reading.records, reading.header.committedSize) ||
      !Invalidate(*journal))
    return Recovery::kFailed;
  journal.reset();
  RetireJournal(platform, journalPath);
  return Recovery::kRestored;
}

JournaledFile::Sight JournaledFile::Look(Platform& platform, const std::string& journalPath) {
  Sight sight;
  FileInfo info;
  if (!platform.GetInfo(journalPath, &info)) {
    sight.state = Sight::State::kAbsent;
    return sight;
  }
  if (info.isDirectory) return sight;
  {
    std::unique_ptr<File> journal = platform.OpenFile(journalPath, Access::SharedRead, nullptr);
    if (!journal) {
      // Gone between the two calls: removed by a commit.
      if (!platform.GetInfo(journalPath, &info)) sight.state = Sight::State::kAbsent;
      return sight;
    }
    uint64_t size = 0;
    if (!journal->Size(&size) || size > UINT32_MAX) return sight;
    sight.bytes.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    if (size > 0 &&
        !(journal->Read(&sight.bytes[0], static_cast<uint32_t>(size), &got) && got == size))
      return sight;
  }  // let go of the journal at once
  // Only a journal with its magic in place is live; a finished one (magic
  // zeroed) or one torn before its header was whole is left to be
  // looked at again.
  if (sight.bytes.size() < kHeaderSize ||
      std::memcmp(sight.bytes.data(), kMagic, sizeof kMagic) != 0)
    return sight;
  MemoryFile copy(sight.bytes);
  Reading reading;
  if (!ReadJournal(copy, &reading) || (reading.kind != Kind::kLive && reading.kind != Kind::kSpent))
    return sight;
  sight.state = Sight::State::kLive;
  sight.nonce = reading.header.nonce;
  sight.committedSize = reading.header.committedSize;
  sight.block = reading.header.block;
  sight.records = std::move(reading.records);
  return sight;
}

bool JournaledFile::CommittedState(const Sight& sight, std::string* bytes) {
  if (sight.committedSize > UINT32_MAX) return false;
  const size_t committed = static_cast<size_t>(sight.committedSize);
  // Which bytes below the committed size are known: those read, and those
  // of a record.
  size_t known = std::min(bytes->size(), committed);
  bytes->resize(committed, '\0');
  std::vector<std::pair<uint64_t, uint64_t>> covered;
  for (const Record& record : sight.records) {
    if (record.offset >= committed) continue;
    const size_t length =
        static_cast<size_t>(std::min<uint64_t>(record.length, committed - record.offset));
    std::memcpy(&(*bytes)[static_cast<size_t>(record.offset)],
                sight.bytes.data() + record.journalOffset, length);
    covered.emplace_back(record.offset, record.offset + length);
  }
  std::sort(covered.begin(), covered.end());
  for (const auto& [from, to] : covered) {
    if (from > known) break;
    known = std::max<size_t>(known, static_cast<size_t>(to));
  }
  return known >= committed;
}

}  // namespace zip
