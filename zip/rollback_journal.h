// A block file changed in place, made crash-safe by a rollback journal
// beside it. Between two commits everything written is one transaction.
// Before any byte of the last committed state is overwritten or cut off,
// the range from it up to a watermark (which starts at the committed size
// and only moves down) is copied into the journal and the journal flushed,
// so that each byte is copied at most once per transaction and the file
// growing past the watermark costs nothing. During a transaction the file
// is never cut below its committed size, so that putting it back needs no
// disk space.
//
// Journal format, version 2, little-endian (version 1 is the same without
// note records, and still plays back):
//   header (56 bytes): magic "BLKJRNL\n", version, header size 56, a
//     random nonce (8), the committed size (8), the CRC-32 of the committed
//     directory and end record (4), the block file's identity (volume 8,
//     file 8), the CRC-32 of the 52 bytes before it (4);
//   records, from offset 56: file offset (8), length (4), the payload,
//     then a CRC-32 over the nonce, offset, length and payload (4).
// A record at file offset 2^64 - 1 is a note, not bytes of the file: its
// 20-byte payload is the size (8) the file will have once the commit under
// way has written its new directory, that directory's offset (8) and the
// CRC-32 of the directory and end record (4). Every other record holds
// committed bytes; the first holds the committed directory and end record.
// A record whose CRC does not check was torn by the crash itself and
// protected nothing, nor does any record behind it. Committing writes and
// flushes the note, writes the directory, flushes the file, then zeroes
// the magic and flushes the journal (the commit point: a deletion is not
// durable on every system), then deletes the journal. A finished journal
// is one whose magic is zeroed and whose header checks once the magic is
// put back.
//
// A journal is played back only over the file it was made for, in the
// middle of that transaction, and that is decided by the file's content:
//   - the file holds at least the bytes below the lowest record, and at
//     least the committed size unless a commit had noted its directory
//     (the commit's cut may go below it);
//   - every committed entry whose local header lies wholly below the
//     lowest record has its local header there, with its name and, unless
//     a data descriptor holds them, its CRC-32 and sizes;
//   - the file is not a complete archive other than the committed one or
//     the one the note describes.
// When the lowest record is at offset 0 (the first change after a create,
// or the removal of the physically first entry) only the last rule is
// left: a complete archive other than those two is another file, anything
// else is taken for the crashed block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zip {

class JournaledFile : public File {
 public:
  // file holds a committed block of committedSize bytes whose directory
  // starts at directoryOffset; its journal will be journalPath.
  JournaledFile(Platform& platform, std::unique_ptr<File> file, std::string journalPath,
                uint64_t committedSize, uint64_t directoryOffset);
  // Lets go of the file and the journal as they are: a transaction still
  // open is left for the next opening to roll back.
  ~JournaledFile() override;
  JournaledFile(const JournaledFile&) = delete;
  JournaledFile& operator=(const JournaledFile&) = delete;

  bool Read(void* buffer, uint32_t size, uint32_t* got) override;
  bool Write(const void* buffer, uint32_t size) override;
  bool Seek(uint64_t offset) override;
  // Below the committed size only while committing; otherwise the file is
  // cut at the committed size instead.
  bool Truncate() override;
  bool Size(uint64_t* size) override { return file_->Size(size); }
  bool Flush() override { return file_->Flush() || Failed(file_->LastSystemError()); }
  bool Identity(FileIdentity* identity) override { return file_->Identity(identity); }
  SystemError LastSystemError() const override { return systemError_; }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    return file_->Stamp(dosTime, attributes);
  }
  bool PrepareOverwrite(uint64_t offset) override { return Protect(offset); }

  // Whether the committed state has been touched: the journal exists.
  bool InTransaction() const { return journal_ != nullptr; }
  // Whether the last failure was that no journal could be made beside the
  // file (a folder or a file that is not a journal at its name, a folder
  // that takes no new file): nothing was written then.
  bool JournalRefused() const { return journalRefused_; }
  // The directory and end record are about to be written: the journal
  // notes what the file will be once they are (its size, the directory's
  // offset and the CRC-32 of directory and end record) and is flushed, and
  // the cut behind them may go below the committed size.
  bool BeginCommit(uint64_t newSize, uint64_t directoryOffset, uint32_t directoryCrc);
  // After the new directory (at directoryOffset) and end record are
  // written and the file cut behind them: the file is flushed, then the
  // journal dropped. False, with the transaction still open, when the
  // file cannot be flushed.
  bool Commit(uint64_t directoryOffset);
  // Puts the file back to its committed state and drops the journal.
  // False when that failed; the journal then stays for the next opening.
  bool Rollback();

  enum class Recovery {
    kNoJournal,    // nothing beside the file (or a folder at the journal's name)
    kRestored,     // a live journal was played back and removed
    kDiscarded,    // a journal of this file that protected nothing was removed
    kSetAside,     // a journal that does not belong, beside a complete archive: renamed
    kForeign,      // a live journal that does not belong, beside no block; left alone
    kUnreadable,   // a journal that cannot be read now (held, denied, of a later
                   // version); left alone
    kNotAJournal,  // a file at the journal's name that is no journal; left alone
    kFailed,       // a live journal that could not be played back; left alone
  };
  // Before a block file is opened for use: plays back the journal left
  // beside it by a crash, if it belongs to the file. The file is already
  // open for writing with others shut out, so no one else is using the
  // journal. For kSetAside, *setAside is the journal's new path.
  static Recovery Recover(Platform& platform, File& file, const std::string& journalPath,
                          std::string* setAside);
  // What Recover would do, found without writing, renaming or removing
  // anything: kRestored for a journal it would play back.
  static Recovery Inspect(Platform& platform, File& file, const std::string& journalPath);
  // Before a new block file is made at a path: a journal left at the
  // journal's name belongs to a file that is gone, and is set aside
  // (*setAside says where); anything else there is left alone.
  static void ClearForNewFile(Platform& platform, const std::string& journalPath,
                              std::string* setAside);
  // A journal that does not belong is renamed to its path plus this (and
  // "-2", "-3"... when that is taken).
  static constexpr const char* kSetAsideSuffix = "-set-aside";

  // One record of committed bytes.
  struct Record {
    uint64_t journalOffset;  // where its payload starts in the journal
    uint64_t offset;
    uint32_t length;
  };

  // What a reader that shares the file with its writer sees at the
  // journal's name, copied in one brief opening that shares reading,
  // writing and deletion, so that the writer is never kept from replacing
  // or removing it.
  struct Sight {
    enum class State {
      kAbsent,  // nothing there: the file holds its committed state
      kLive,    // a journal of a transaction under way (or left by a crash)
      kUnsure,  // something that cannot be read, or a finished or torn journal
    };
    State state = State::kUnsure;
    uint64_t nonce = 0;
    uint64_t committedSize = 0;
    FileIdentity block;           // the block file's, zero when the system gave none
    std::string bytes;            // the journal as read
    std::vector<Record> records;  // of committed bytes; journalOffset is into bytes
  };
  static Sight Look(Platform& platform, const std::string& journalPath);
  // Turns the file's bytes, read wholly after `sight` was taken and before a
  // second look found the same transaction still live, into the committed
  // state: every byte the writer had overwritten by then was copied into a
  // record flushed before the overwrite, so that laying the records over
  // the bytes and cutting them at the committed size gives that state.
  // False when a byte below the committed size is neither in the bytes nor
  // in a record.
  static bool CommittedState(const Sight& sight, std::string* bytes);
  // Two looks that saw the same live transaction.
  static bool SameTransaction(const Sight& a, const Sight& b) {
    return a.state == Sight::State::kLive && b.state == Sight::State::kLive && a.nonce == b.nonce &&
           a.committedSize == b.committedSize;
  }

 private:
  static Recovery Examine(Platform& platform, File& file, const std::string& journalPath,
                          bool repair, std::string* setAside);
  bool Protect(uint64_t offset);
  bool StartJournal();
  bool AbandonJournal(SystemError systemError);
  // Appends a record of the file's bytes [offset, offset + length), or, with
  // a note, of those bytes; a record that cannot be written whole is cut
  // off again, so that it keeps no room on the disk.
  bool AppendRecord(uint64_t offset, uint32_t length, const uint8_t* note);
  bool Failed(SystemError systemError = {});

  Platform& platform_;
  std::unique_ptr<File> file_;
  std::string journalPath_;
  std::unique_ptr<File> journal_;
  std::vector<Record> records_;
  uint64_t committedSize_;
  uint64_t directoryOffset_;
  uint64_t watermark_;
  uint64_t journalEnd_ = 0;
  uint64_t nonce_ = 0;
  uint64_t position_ = 0;
  bool committing_ = false;
  bool journalRefused_ = false;
  SystemError systemError_;
};

}  // namespace zip
