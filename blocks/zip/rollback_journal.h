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
// Journal layout, little-endian:
//   header (56 bytes): magic "BLKJRNL\n", version 1, header size 56,
//     a random nonce (8), the committed size (8), the CRC-32 of the
//     committed directory and end record (4), the block file's identity
//     (volume 8, file 8), the CRC-32 of the 52 bytes before it (4);
//   records, from offset 56: file offset (8), length (4), the committed
//     bytes, then a CRC-32 over the nonce, offset, length and bytes (4).
// The first record always holds the committed directory and end record;
// that is how a journal is known to belong to its block. A record whose
// CRC does not check was torn by the crash itself and protected nothing,
// nor does any record behind it. Committing flushes the file, then zeroes
// the magic and flushes the journal (the commit point: a deletion is not
// durable on every system), then deletes the journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/zip/platform.h"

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
  uint32_t LastSystemError() const override { return systemError_; }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    return file_->Stamp(dosTime, attributes);
  }
  bool PrepareOverwrite(uint64_t offset) override { return Protect(offset); }

  // Whether the committed state has been touched: the journal exists.
  bool InTransaction() const { return journal_ != nullptr; }
  // The directory and end record are about to be written: the cut behind
  // them may go below the committed size.
  void BeginCommit() { committing_ = true; }
  // After the new directory (at directoryOffset) and end record are
  // written and the file cut behind them: the file is flushed, then the
  // journal dropped. False, with the transaction still open, when the
  // file cannot be flushed.
  bool Commit(uint64_t directoryOffset);
  // Puts the file back to its committed state and drops the journal.
  // False when that failed; the journal then stays for the next opening.
  bool Rollback();

  enum class Recovery {
    kNoJournal,  // nothing beside the file
    kRestored,   // a live journal was played back and removed
    kDiscarded,  // a journal that never protected anything was removed
    kForeign,    // a live journal that does not belong to this file; left alone
    kFailed,     // a live journal that could not be played back; left alone
  };
  // Before a block file is opened for use: plays back the journal left
  // beside it by a crash, if any. The file is already open for writing
  // with others shut out, so no one else is using the journal.
  static Recovery Recover(Platform& platform, File& file, const std::string& journalPath);
  // What Recover would do, found without writing or removing anything:
  // kRestored for a journal it would play back.
  static Recovery Inspect(Platform& platform, File& file, const std::string& journalPath);

 private:
  struct Record {
    uint64_t journalOffset;  // where its bytes start in the journal
    uint64_t offset;
    uint32_t length;
  };

  static Recovery Examine(Platform& platform, File& file, const std::string& journalPath,
                          bool repair);
  bool Protect(uint64_t offset);
  bool StartJournal();
  bool AppendRecord(uint64_t offset, uint64_t end);
  bool Failed(uint32_t systemError);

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
  uint32_t systemError_ = 0;
};

}  // namespace zip
