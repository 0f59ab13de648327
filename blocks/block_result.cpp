/*
 * Turns the outcome of a block command into words. An error code of the archive layer goes through
 * ResultOf to become a BlockResult, and ResultLine takes the text for that from ResultText and
 * adds what it concerns. Nothing here keeps state, so the functions can be called in any order.
 * Some archive codes share one result, so a result does not always lead back to a single code.
 */
#include "blocks/block_result.h"

namespace blocks {

// The texts are string literals: the pointer stays valid for the whole run and the caller must not
// free it.
const char* ResultText(BlockResult result) {
  switch (result) {
    case BlockResult::kDone: return "done";
    case BlockResult::kBadNumber: return "no such block number";
    case BlockResult::kNoBlock: return "no block has this number";
    case BlockResult::kSaved: return "the block is saved";
    case BlockResult::kNoSuchEntry: return "no such entry";
    case BlockResult::kSourceMissing: return "no such file";
    case BlockResult::kSourceUnreadable: return "the file is locked or cannot be read";
    case BlockResult::kNameRefused: return "the name is refused";
    case BlockResult::kWrongKey: return "wrong key or no key";
    case BlockResult::kEntryDamaged: return "the entry is damaged";
    case BlockResult::kUnsupported: return "not supported";
    case BlockResult::kBlockFull: return "the block is full";
    case BlockResult::kWriteFailed: return "the disk is full or a write failed";
    case BlockResult::kCannotMakeDestination: return "the destination cannot be made";
    case BlockResult::kFileMissing: return "no such block file";
    case BlockResult::kFileRefused: return "the block file cannot be opened";
    case BlockResult::kNotAnArchive: return "not a ZIP archive";
    case BlockResult::kDirectoryDamaged: return "the block's directory is damaged";
    case BlockResult::kJournalUnusable: return "unsaved changes beside the file cannot be restored";
    case BlockResult::kReadFailed: return "the block file cannot be read";
    case BlockResult::kNoComponent: return "the host's component is missing";
    case BlockResult::kOutOfMemory: return "out of memory";
    case BlockResult::kFolderMissing: return "no such folder";
    case BlockResult::kNotAFolder: return "not a folder";
    case BlockResult::kJournalUnreadable: return "the journal beside the block file cannot be read";
    // This one counts as a success: BlockArchive::Open returns it with the block open, so a caller
    // that tests for kDone alone would take it for a failure.
    case BlockResult::kJournalSetAside: return "done; a journal of another file was set aside";
    case BlockResult::kNoJournal: return "no journal can be made beside the block file";
    case BlockResult::kEntryTooLarge: return "the entry is too large for a string";
    case BlockResult::kEntryHoldsZero: return "the entry holds a zero byte";
    case BlockResult::kCommentRefused: return "the comment is refused";
    case BlockResult::kWriterBusy: return "the block file is being changed";
    case BlockResult::kReadOnly: return "the block is open to read only";
  }
  // Reached only by a value outside the cases above. The result is therefore never null, which
  // ResultLine relies on when it builds a string from it.
  return "unknown";
}

// BlockArchive::Failure passes the archive's last error through here. A new ErrorCode needs its
// own case, or it is reported as a failed read.
BlockResult ResultOf(zip::ErrorCode code) {
  using zip::ErrorCode;
  switch (code) {
    case ErrorCode::None: return BlockResult::kDone;
    case ErrorCode::ArchiveMissing: return BlockResult::kFileMissing;
    case ErrorCode::CannotOpenArchive: return BlockResult::kFileRefused;
    case ErrorCode::NotAnArchive: return BlockResult::kNotAnArchive;
    case ErrorCode::DirectoryDamaged: return BlockResult::kDirectoryDamaged;
    case ErrorCode::JournalUnusable: return BlockResult::kJournalUnusable;
    case ErrorCode::JournalUnreadable: return BlockResult::kJournalUnreadable;
    case ErrorCode::JournalCannotBeMade: return BlockResult::kNoJournal;
    case ErrorCode::SourceMissing: return BlockResult::kSourceMissing;
    // A locked destination shares the result of a locked or unreadable source, so the text speaks
    // only of "the file".
    case ErrorCode::SourceLocked:
    case ErrorCode::DestinationLocked:
    case ErrorCode::SourceUnreadable: return BlockResult::kSourceUnreadable;
    case ErrorCode::NameRefused: return BlockResult::kNameRefused;
    case ErrorCode::ArchiveFull: return BlockResult::kBlockFull;
    case ErrorCode::NoSuchEntry: return BlockResult::kNoSuchEntry;
    case ErrorCode::WrongKey: return BlockResult::kWrongKey;
    case ErrorCode::EntryDamaged: return BlockResult::kEntryDamaged;
    case ErrorCode::Unsupported: return BlockResult::kUnsupported;
    case ErrorCode::ReadFailed: return BlockResult::kReadFailed;
    case ErrorCode::DiskFull:
    case ErrorCode::WriteFailed: return BlockResult::kWriteFailed;
    case ErrorCode::CannotMakeDestination: return BlockResult::kCannotMakeDestination;
    // The same result BlockArchive's own methods return when they find the archive not open.
    case ErrorCode::Closed: return BlockResult::kSaved;
    case ErrorCode::CommentRefused: return BlockResult::kCommentRefused;
    case ErrorCode::ReadOnly: return BlockResult::kReadOnly;
    case ErrorCode::WriterBusy: return BlockResult::kWriterBusy;
  }
  // A code without a case still comes out as a failure, never as kDone.
  return BlockResult::kReadFailed;
}

// kNoSuchEntry with the subject "a.txt" gives "no such entry: a.txt"; with an empty subject the
// line is "no such entry", without the colon.
std::string ResultLine(BlockResult result, const std::string& subject) {
  std::string line = ResultText(result);
  if (!subject.empty()) line += ": " + subject;
  return line;
}

}  // namespace blocks
