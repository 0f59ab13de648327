// What the last command on a block number came to: done, or the one reason
// it did nothing (or, for the commands that work through many entries, the
// first reason it skipped or stopped at one). The numbers are the ones a
// program sees in GET FILE BLOCK RESULT; they never change meaning, and new
// reasons take new numbers.
#pragma once

#include <cstdint>
#include <string>

#include "zip/error.h"

namespace blocks {

enum class BlockResult : int32_t {
  kDone = 0,
  kBadNumber = 1,               // the block number lies outside 0 to 255
  kNoBlock = 2,                 // no block has this number
  kSaved = 3,                   // the block is saved, so the command found nothing
  kNoSuchEntry = 4,             // no entry has that name, or none that index
  kSourceMissing = 5,           // the file or folder to add is not there
  kSourceUnreadable = 6,        // the file to add is locked by another program or cannot be read
  kNameRefused = 7,             // the entry name is empty, too long, or would leave its folder
  kWrongKey = 8,                // a keyed entry and no key, or the wrong one
  kEntryDamaged = 9,            // CRC-32, Deflate data or local header do not check
  kUnsupported = 10,            // a method or feature the block cannot read (AES, bzip2, LZMA...)
  kBlockFull = 11,              // 65,535 entries, or the file would pass 4 GiB
  kWriteFailed = 12,            // the disk is full, or a write failed
  kCannotMakeDestination = 13,  // a folder or file to extract to cannot be made
  kFileMissing = 14,            // the block file is not there
  kFileRefused = 15,            // the block file is held by another program, read-only, or denied
  kNotAnArchive = 16,           // the block file is not a ZIP archive, or is cut short
  kDirectoryDamaged = 17,       // the block file's directory contradicts itself or the file
  kJournalUnusable = 18,        // unsaved changes beside the file cannot be played back
  kReadFailed = 19,             // a read of the block file failed
  kNoComponent = 20,            // the host lacks the component an image, bitmap or object needs
  kOutOfMemory = 21,            // memory ran out
  kFolderMissing = 22,          // the folder that should hold the block file is not there
  kNotAFolder = 23,             // a folder to add is a file
  kJournalUnreadable = 24,      // the journal beside the block file cannot be read now
  kJournalSetAside = 25,        // OPEN: done; a journal of another file was set aside
  kNoJournal = 26,              // no journal can be made beside the block file
  kEntryTooLarge = 27,          // the entry is larger than a string may be (kLargestStringEntry)
  kEntryHoldsZero = 28,         // the entry holds a zero byte, which would end a string early
  kCommentRefused = 29,         // a comment too long, holding the end record's signature, or
                                // with a letter the OEM code page lacks (the block's comment)
  kWriterBusy = 30,             // OPEN to read: another program was changing the block file at
                                // every try, so no saved state could be read whole
  kReadOnly = 31,               // the block is open to read only: the change was not made
};
// The highest number in use; every number from kDone to it is a reason.
constexpr BlockResult kLastResult = BlockResult::kReadOnly;

// The reasons whose subject is the block's journal (or where it was set
// aside), not the file or entry the command names.
inline bool ConcernsJournal(BlockResult result) {
  return result == BlockResult::kJournalUnreadable || result == BlockResult::kJournalSetAside ||
         result == BlockResult::kNoJournal;
}

// The short English text of a reason: "done", "no such entry"...
const char* ResultText(BlockResult result);

// The reason a failure of the archive layer comes to.
BlockResult ResultOf(zip::ErrorCode code);

// What GET FILE BLOCK RESULT$ shows: the reason's text, then ": " and the
// file or entry name it concerns when there is one.
std::string ResultLine(BlockResult result, const std::string& subject);

}  // namespace blocks
