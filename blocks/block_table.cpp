/*
 * Carries out the block commands on a fixed array of slots, each owning at most one archive object
 * that does the ZIP work. Create and the two opens fill a slot, the entry commands reach its
 * archive through the slot, and Close or FreeWithoutSaving empties it. Outcomes go through
 * SetResult, which stores reason and subject in the slot and turns them into the bool that
 * commands return. Commands that alter entries or comments first ask Changeable, directly or
 * through ChosenName. Apart from Create, the opens, Close, FreeWithoutSaving, RollBackAll and the
 * file checks, methods use the archive pointer unchecked, so the number must be in use.
 */
#include "blocks/block_table.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "blocks/block_archive.h"
#include "blocks/entry_names.h"
#include "blocks/folder_pipeline.h"
#include "blocks/folder_tree.h"
#include "zip/folders.h"

namespace blocks {
namespace {

// Copies name into the slot's field; false when it does not fit.
bool StoreFileName(BlockSlot& slot, const std::string& name) {
  // Clearing the whole field first gives the copied name its ending zero and leaves an empty name
  // when the new one is refused. The test keeps one byte for that zero: 254 characters fit in the
  // 255 bytes, 255 do not.
  std::memset(slot.fileName, 0, sizeof slot.fileName);
  if (name.size() >= sizeof slot.fileName) return false;
  std::memcpy(slot.fileName, name.data(), name.size());
  return true;
}

// EntryName returns a reference, so its answer for an index out of range must be an object that
// outlives the call.
const std::string kNoName;

// The folder a full path's last name lies in, with the root's separator
// kept ("C:\" rather than "C:"); empty for a bare name.
std::string FolderOf(const std::string& full) {
  // Two backward scans: the first drops the last name, the second the separators before it.
  // "C:\games\a.zip" is cut to 9 characters, then to 8, giving "C:\games".
  size_t end = full.size();
  while (end > 0 && !zip::IsSeparator(full[end - 1])) --end;
  const size_t kept = end;
  while (end > 0 && zip::IsSeparator(full[end - 1])) --end;
  // At a root the separators go back on, because "C:" alone would mean the drive's current folder.
  // For "C:\a.zip" kept is 3 and end falls to 2, just after the colon, so the first 3 characters
  // are returned. A bare name has kept 0 and gives "".
  if (end == 0 || full[end - 1] == ':') return full.substr(0, kept);
  return full.substr(0, end);
}

}  // namespace

// The return value lets a command store its outcome and return in one statement. False means only
// "not kDone": an open that set a journal aside gives false here although the block is open, which
// OpenAs allows for.
bool BlockTable::SetResult(int32_t block, BlockResult result, const std::string& subject) {
  BlockSlot& slot = Slot(block);
  slot.result = result;
  slot.resultSubject = result == BlockResult::kDone ? std::string() : subject;
  // For a journal reason the archive's own subject replaces the caller's, so the archive must
  // still be in the slot when the result is set. The null test covers a slot that holds none.
  if (ConcernsJournal(result) && slot.archive) slot.resultSubject = slot.archive->JournalSubject();
  return result == BlockResult::kDone;
}

bool BlockTable::Saved(int32_t block) const {
  return !Slot(block).archive->IsOpen();
}

// Deleting a null pointer does nothing, so this also serves an empty number. The pointer must be
// cleared afterwards, since InUse tests nothing else.
void BlockTable::RollBackAndFree(BlockSlot& slot) {
  delete slot.archive;
  slot.archive = nullptr;
}

// The nothrow form turns a failed allocation of the object into null, which Create and OpenAs
// report as kOutOfMemory with the number left free. The slot must be empty on entry, or the
// archive it held would be lost.
bool BlockTable::MakeArchive(BlockSlot& slot) {
  slot.archive = new (std::nothrow) BlockArchive(platform_);
  return slot.archive != nullptr;
}

BlockFailure BlockTable::Create(int32_t block, const std::string& fileName) {
  BlockSlot& slot = Slot(block);
  RollBackAndFree(slot);
  // The old file stays until the new block's first commit replaces it.
  const bool fits = fileName.size() < sizeof slot.fileName;
  // The name is cleared before anything can fail, so that a slot whose CREATE ran out of memory or
  // was given too long a name does not keep the name of the block it held before.
  StoreFileName(slot, "");
  slot.compressionLevel = kDefaultCompressionLevel;
  slot.cipher = zip::Cipher::kTraditional;
  if (!MakeArchive(slot)) {
    SetResult(block, BlockResult::kOutOfMemory, fileName);
    return BlockFailure::kNoArchive;
  }
  // A name too long skips the archive's Create but leaves the new archive object in the slot. The
  // number is therefore in use, unlike after kNoArchive, where no object exists.
  const BlockResult created = fits ? slot.archive->Create(fileName) : BlockResult::kFileRefused;
  if (fits) StoreFileName(slot, fileName);
  return SetResult(block, created, fileName) ? BlockFailure::kNone : BlockFailure::kCannotOpen;
}

BlockFailure BlockTable::Open(int32_t block, const std::string& fileName, const std::string& key) {
  return OpenAs(block, fileName, key, false);
}

BlockFailure BlockTable::OpenToRead(int32_t block, const std::string& fileName,
                                    const std::string& key) {
  return OpenAs(block, fileName, key, true);
}

// Works in the order free, store name, make archive, open, then key and cipher. The slot's level
// and cipher are not reset, so they carry over from the number's earlier use.
BlockFailure BlockTable::OpenAs(int32_t block, const std::string& fileName, const std::string& key,
                                bool toRead) {
  BlockSlot& slot = Slot(block);
  RollBackAndFree(slot);
  const bool fits = StoreFileName(slot, fileName);
  if (!MakeArchive(slot)) {
    SetResult(block, BlockResult::kOutOfMemory, fileName);
    return BlockFailure::kNoArchive;
  }
  // This value stands when the name did not fit and neither open is tried.
  BlockResult opened = BlockResult::kFileRefused;
  if (fits) opened = toRead ? slot.archive->OpenToRead(fileName) : slot.archive->Open(fileName);
  // kJournalSetAside is a notice on an open that worked: the result keeps it for the program to
  // read, but the function goes on and returns kNone.
  if (!SetResult(block, opened, fileName) && opened != BlockResult::kJournalSetAside)
    return BlockFailure::kCannotOpen;
  slot.archive->SetPassword(key);
  // The archive object is new, so the cipher remembered in the slot has to be handed to it again.
  slot.archive->SetCipher(slot.cipher);
  return BlockFailure::kNone;
}

// On true the number's result is left as it was, so the caller must still set it. A saved block is
// reported as kSaved before read-only is considered.
bool BlockTable::Changeable(int32_t block, const std::string& subject) {
  const BlockArchive& archive = *Slot(block).archive;
  if (!archive.IsOpen()) return SetResult(block, BlockResult::kSaved, subject);
  if (archive.IsReadOnly()) return SetResult(block, BlockResult::kReadOnly, subject);
  return true;
}

void BlockTable::Save(int32_t block) {
  BlockSlot& slot = Slot(block);
  // The archive object stays in the slot whether or not Close succeeds, so the number remains in
  // use and only Saved tells the two cases apart.
  SetResult(block, slot.archive->Close(), slot.fileName);
}

void BlockTable::Close(int32_t block) {
  BlockSlot& slot = Slot(block);
  if (!slot.archive) {
    SetResult(block, BlockResult::kDone, "");
    return;
  }
  // The slot is freed only on kDone. After a failed close the archive and its unsaved changes are
  // kept, so the program can try again or drop them with FreeWithoutSaving.
  if (SetResult(block, slot.archive->Close(), slot.fileName)) RollBackAndFree(slot);
}

void BlockTable::FreeWithoutSaving(int32_t block) {
  RollBackAndFree(Slot(block));
  SetResult(block, BlockResult::kDone, "");
}

void BlockTable::RollBackAll() {
  for (BlockSlot& slot : slots_) {
    // The archive objects are kept, so these numbers still count as in use, and their results are
    // not touched.
    if (slot.archive) slot.archive->RollBackAndClose();
  }
}

int32_t BlockTable::FileSize(int32_t block) {
  // A save that fails keeps its reason as the result; the size is still
  // that of the file as it is.
  const bool shared = Slot(block).archive->IsReadOnly();
  // The sharing mode was taken above, while the archive is still as the command found it. The file
  // is opened by name below, after this has closed it.
  Save(block);
  const BlockSlot& slot = Slot(block);
  // Read as a source is: others may read the file too, but not write it;
  // a block opened to read only shares the file with its writer, as its
  // opening did.
  zip::SystemError systemError;
  const std::unique_ptr<zip::File> file = platform_.OpenFile(
      slot.fileName, shared ? zip::Access::SharedRead : zip::Access::SourceRead, &systemError);
  // Held in 64 bits and cut only on return: a file of 3,221,225,472 bytes comes back as
  // -1,073,741,824, which the caller must read as unsigned. When the size is read, the result
  // stays the one Save set.
  uint64_t size = 0;
  if (!file || !file->Size(&size)) {
    zip::Error error;
    error.SetFromArchiveOpen(file ? file->LastSystemError() : systemError);
    SetResult(block, ResultOf(error.code), slot.fileName);
    return -1;
  }
  // The host's integer: the low 32 bits, as the system reports them.
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

bool BlockTable::AddFile(int32_t block, const std::string& path) {
  BlockSlot& slot = Slot(block);
  BlockArchive& archive = *slot.archive;
  if (!Changeable(block, path)) return false;
  const std::string name = MakeEntryName(path);
  // FindEntries runs before AddFile is entered, so its list holds only the older entries of the
  // name, the ones to be replaced.
  return SetResult(
      block, archive.AddFile(path, name, slot.compressionLevel, archive.FindEntries(name)), path);
}

bool BlockTable::ChosenName(int32_t block, const std::string& name, std::string* entryName,
                            bool* trailing) {
  // On success no result is set here; the add that follows sets it. StaysBelowFolder is asked only
  // once ChosenEntryName has filled in the name.
  if (!Changeable(block, name)) return false;
  if (!ChosenEntryName(name, entryName, trailing) || !StaysBelowFolder(*entryName))
    return SetResult(block, BlockResult::kNameRefused, name);
  return true;
}

bool BlockTable::AddFileAs(int32_t block, const std::string& path, const std::string& name) {
  BlockSlot& slot = Slot(block);
  BlockArchive& archive = *slot.archive;
  std::string entryName;
  bool trailing = false;
  if (!ChosenName(block, name, &entryName, &trailing)) return false;
  // A name that ends in a separator names a folder: a file's data would be
  // stored under a folder entry and lost.
  zip::FileInfo info;
  // If nothing can be learnt about path, the name is let through and archive.AddFile gives the
  // reason. This refusal has the chosen name as its subject, while a failed add has the path.
  if (trailing && platform_.GetInfo(path, &info) && !info.isDirectory)
    return SetResult(block, BlockResult::kNameRefused, name);
  return SetResult(
      block,
      archive.AddFile(path, entryName, slot.compressionLevel, archive.FindEntries(entryName)),
      path);
}

bool BlockTable::AddString(int32_t block, const std::string& text, const std::string& name) {
  BlockSlot& slot = Slot(block);
  BlockArchive& archive = *slot.archive;
  std::string entryName;
  bool trailing = false;
  if (!ChosenName(block, name, &entryName, &trailing)) return false;
  // A string is a file's content: a name that ends in a separator would
  // store it under a folder entry.
  if (trailing) return SetResult(block, BlockResult::kNameRefused, name);
  return SetResult(
      block,
      archive.AddData(text, entryName, slot.compressionLevel, archive.FindEntries(entryName)),
      name);
}

bool BlockTable::EntryString(int32_t block, const std::string& name, std::string* text) {
  BlockArchive& archive = *Slot(block).archive;
  // The look-up's index is passed on unchecked, so the reason for a missing name comes from
  // ReadText. Changeable is not asked, because reading suits a block open to read only.
  return SetResult(block, archive.ReadText(archive.FindEntry(name), kLargestStringEntry, text),
                   name);
}

bool BlockTable::AddFolder(int32_t block, const std::string& folder, bool goOn) {
  BlockSlot& slot = Slot(block);
  BlockArchive& archive = *slot.archive;
  // Reset before the first refusal, so that a command turned away does not show the count of an
  // earlier one.
  slot.skipped = 0;
  if (!Changeable(block, folder)) return false;
  std::vector<TreeItem> items;
  std::string unreadable;
  std::vector<std::string> unlisted;
  // The whole tree is listed before the first entry is added, so a failure here leaves the block
  // unchanged. A null list in place of unlisted asks for the strict form, without goOn.
  if (!ListTree(platform_, folder, &items, &unreadable, goOn ? &unlisted : nullptr)) {
    // A folder that is there but cannot be listed is unreadable; a file
    // where the folder should be is named for what it is.
    zip::FileInfo info;
    BlockResult result = BlockResult::kSourceMissing;
    if (platform_.GetInfo(unreadable, &info))
      result = info.isDirectory ? BlockResult::kSourceUnreadable : BlockResult::kNotAFolder;
    return SetResult(block, result, unreadable);
  }
  // The first item skipped, in the walk's order: a folder that could not
  // be listed counts where its contents would have stood.
  BlockResult first = BlockResult::kDone;
  std::string firstPath;
  size_t nextUnlisted = 0;
  // Counts each skip but keeps only the first reason and path, which become the command's result.
  const auto skip = [&](BlockResult reason, const std::string& path) {
    ++slot.skipped;
    if (first != BlockResult::kDone) return;
    first = reason;
    firstPath = path;
  };
  // items is declared before the pipeline and so is destroyed after it, also on the early return
  // below. It must not be changed while the pipeline exists, as Take goes by its indexes.
  AddPipeline pipeline(archive, items, slot.compressionLevel, PipelineThreads(threadCap_));
  for (size_t i = 0; i < items.size(); ++i) {
    const TreeItem& item = items[i];
    // The block's own files are passed over silently: they neither count as skipped nor affect the
    // result. Take is not called for their index, so the indexes it sees rise but may have gaps.
    if (!archive.IsOwnFile(item.path)) {
      const std::string name = MakeEntryName(item.name);
      const BlockResult added = archive.AddFile(item.path, name, slot.compressionLevel,
                                                archive.FindEntries(name), pipeline.Take(i));
      if (added != BlockResult::kDone) {
        if (!goOn) return SetResult(block, added, item.path);
        skip(added, item.path);
      }
    }
    // The folder's own entry goes in before its unreadable contents count.
    if (nextUnlisted < unlisted.size() && unlisted[nextUnlisted] == item.path) {
      skip(BlockResult::kSourceUnreadable, item.path);
      ++nextUnlisted;
    }
  }
  // With goOn, one skipped item makes this false even though the others were added; Skipped tells
  // how many were left out.
  return SetResult(block, first, firstPath);
}

bool BlockTable::RemoveFolder(int32_t block, const std::string& folder) {
  BlockArchive& archive = *Slot(block).archive;
  if (!Changeable(block, folder)) return false;
  const std::vector<size_t> below = archive.FindFolder(folder);
  // Answered here, so RemoveEntries is not called with an empty list.
  if (below.empty()) return SetResult(block, BlockResult::kNoSuchEntry, folder);
  return SetResult(block, archive.RemoveEntries(below), folder);
}

bool BlockTable::RemoveEntry(int32_t block, const std::string& name) {
  BlockArchive& archive = *Slot(block).archive;
  if (!Changeable(block, name)) return false;
  return SetResult(block, archive.RemoveEntries(archive.FindEntries(name)), name);
}

bool BlockTable::ExtractEntry(int32_t block, const std::string& name, const std::string& folder) {
  BlockArchive& archive = *Slot(block).archive;
  return SetResult(block, archive.ExtractEntry(archive.FindEntry(name), folder), name);
}

bool BlockTable::ExtractAll(int32_t block, const std::string& folder) {
  BlockArchive& archive = *Slot(block).archive;
  Slot(block).skipped = 0;
  // Only a saved block is refused. Changeable would also turn away a block open to read only,
  // which can be extracted.
  if (!archive.IsOpen()) return SetResult(block, BlockResult::kSaved, folder);
  // Unlike EXTRACT's, an empty folder does not mean the drive's root: a
  // whole block is not spilled there by a missing argument.
  if (folder.empty()) return SetResult(block, BlockResult::kCannotMakeDestination, folder);
  BlockResult first = BlockResult::kDone;
  std::string firstName;
  // Extraction goes in index order on this thread, taking the pipeline's item for the same index
  // each time, so the first failure kept is the one lowest in the directory.
  ExtractPipeline pipeline(archive, folder, PipelineThreads(threadCap_));
  for (size_t i = 0; i < archive.EntryCount(); ++i) {
    const BlockResult extracted =
        archive.ExtractEntry(static_cast<int32_t>(i), folder, pipeline.Take(i));
    if (extracted == BlockResult::kDone) continue;
    ++Slot(block).skipped;
    if (first == BlockResult::kDone) {
      first = extracted;
      firstName = archive.EntryName(i);
    }
  }
  return SetResult(block, first, firstName);
}

bool BlockTable::ExtractEntryTo(int32_t block, const std::string& name,
                                const std::string& destination) {
  BlockArchive& archive = *Slot(block).archive;
  return SetResult(block, archive.ExtractEntryTo(archive.FindEntry(name), destination), name);
}

// Asking also sets the number's result, through FindEntry: a name not found leaves kNoSuchEntry
// behind.
bool BlockTable::HasEntry(int32_t block, const std::string& name) {
  return FindEntry(block, name) >= 0;
}

int32_t BlockTable::FindEntry(int32_t block, const std::string& name) {
  const BlockArchive& archive = *Slot(block).archive;
  if (!archive.IsOpen()) {
    SetResult(block, BlockResult::kSaved, name);
    return -1;
  }
  const int32_t index = archive.FindEntry(name);
  SetResult(block, index >= 0 ? BlockResult::kDone : BlockResult::kNoSuchEntry, name);
  return index;
}

size_t BlockTable::Count(int32_t block) {
  BlockSlot& slot = Slot(block);
  // A saved block has no entries to count, which an empty one would not say.
  if (Saved(block)) {
    SetResult(block, BlockResult::kSaved, slot.fileName);
    return 0;
  }
  SetResult(block, BlockResult::kDone, "");
  return slot.archive->EntryCount();
}

size_t BlockTable::EntryCount(int32_t block) const {
  // Unlike Count, this leaves the number's result alone, so it can be used without losing the last
  // command's reason.
  return Slot(block).archive->EntryCount();
}

const std::string& BlockTable::EntryName(int32_t block, size_t index) const {
  const BlockArchive& archive = *Slot(block).archive;
  return index < archive.EntryCount() ? archive.EntryName(index) : kNoName;
}

// isFolder is written only on success; a caller that gets null must not read it. In a block of 3
// entries, indexes 0 to 2 are good, and 3 or -1 gives kNoSuchEntry with the number as its subject.
const zip::CentralRecord* BlockTable::Entry(int32_t block, int32_t index, bool* isFolder) {
  const BlockArchive& archive = *Slot(block).archive;
  if (!archive.IsOpen()) {
    SetResult(block, BlockResult::kSaved, std::to_string(index));
    return nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= archive.EntryCount()) {
    SetResult(block, BlockResult::kNoSuchEntry, std::to_string(index));
    return nullptr;
  }
  SetResult(block, BlockResult::kDone, "");
  *isFolder = archive.IsDirectory(static_cast<size_t>(index));
  return archive.Record(static_cast<size_t>(index));
}

bool BlockTable::Commit(int32_t block) {
  BlockSlot& slot = Slot(block);
  if (!Changeable(block, slot.fileName)) return false;
  return SetResult(block, slot.archive->Commit(), slot.fileName);
}

bool BlockTable::Check(int32_t block) {
  BlockSlot& slot = Slot(block);
  BlockArchive& archive = *slot.archive;
  if (!archive.IsOpen()) return SetResult(block, BlockResult::kSaved, slot.fileName);
  // An empty block passes, since no entry can fail.
  for (size_t i = 0; i < archive.EntryCount(); ++i) {
    const BlockResult checked = archive.CheckEntry(i);
    if (checked != BlockResult::kDone) return SetResult(block, checked, archive.EntryName(i));
  }
  return SetResult(block, BlockResult::kDone, "");
}

bool BlockTable::EntryComment(int32_t block, const std::string& name, std::string* comment) {
  BlockArchive& archive = *Slot(block).archive;
  return SetResult(block, archive.EntryComment(archive.FindEntry(name), comment), name);
}

bool BlockTable::SetEntryComment(int32_t block, const std::string& name,
                                 const std::string& comment) {
  BlockArchive& archive = *Slot(block).archive;
  if (!Changeable(block, name)) return false;
  return SetResult(block, archive.SetEntryComment(archive.FindEntry(name), comment), name);
}

bool BlockTable::BlockComment(int32_t block, std::string* comment) {
  BlockSlot& slot = Slot(block);
  return SetResult(block, slot.archive->Comment(comment), slot.fileName);
}

bool BlockTable::SetBlockComment(int32_t block, const std::string& comment) {
  BlockSlot& slot = Slot(block);
  if (!Changeable(block, slot.fileName)) return false;
  return SetResult(block, slot.archive->SetComment(comment), slot.fileName);
}

void BlockTable::SetKey(int32_t block, const std::string& key) {
  // The key goes to the archive alone and is not remembered in the slot, so each OPEN has to bring
  // its own.
  Slot(block).archive->SetPassword(key);
  SetResult(block, BlockResult::kDone, "");
}

void BlockTable::SetCipher(int32_t block, zip::Cipher cipher) {
  BlockSlot& slot = Slot(block);
  // Stored twice: in the slot for the next OPEN of this number, and in the archive for the entries
  // added from now on.
  slot.cipher = cipher;
  slot.archive->SetCipher(cipher);
  SetResult(block, BlockResult::kDone, "");
}

BlockResult BlockTable::CheckFile(const std::string& fileName) {
  // As OPEN refuses a name too long for a slot.
  if (fileName.size() >= sizeof(BlockSlot::fileName)) return BlockResult::kFileRefused;
  std::string full;
  if (!platform_.FinalPath(fileName, &full)) return BlockResult::kFileRefused;
  // The journal is looked for beside the resolved path, not the name as given. Only kFileMissing
  // is examined further; other outcomes are returned as they are.
  const BlockResult probed =
      ResultOf(zip::ZipArchive::Probe(platform_, fileName, full + kJournalSuffix).code);
  if (probed != BlockResult::kFileMissing) return probed;
  // A missing folder is told from a missing file: CREATE cannot make the
  // block there either, and the game can make the folder first.
  zip::FileInfo info;
  const std::string folder = FolderOf(full);
  // An empty folder means the path held no separator; it counts as there, and the answer stays
  // kFileMissing.
  const bool folderThere = folder.empty() || (platform_.GetInfo(folder, &info) && info.isDirectory);
  return folderThere ? probed : BlockResult::kFolderMissing;
}

BlockResult BlockTable::CheckFileToRead(const std::string& fileName) {
  if (fileName.size() >= sizeof(BlockSlot::fileName)) return BlockResult::kFileRefused;
  // A local archive does the real opening and is destroyed on return, so no slot or result
  // changes.
  BlockArchive archive(platform_);
  return archive.OpenToRead(fileName);
}

}  // namespace blocks
