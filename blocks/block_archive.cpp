#include "blocks/block_archive.h"

#include <algorithm>

#include "blocks/entry_names.h"

namespace blocks {

BlockArchive::BlockArchive(zip::Platform& platform)
    : platform_(platform), archive_(platform), index_(platform) {}

void BlockArchive::RebuildIndex() {
  index_.Clear();
  for (size_t i = 0; i < archive_.EntryCount(); ++i)
    index_.Append(archive_.EntryName(i), archive_.IsDirectory(i));
}

// The journal sits beside the block under the block's final full name plus
// "-journal". Made once, when the block is created or opened, so that a
// later change of the current directory never moves it.
bool BlockArchive::SetPaths(const std::string& path) {
  fullPath_.clear();
  journal_.clear();
  // The final path, links resolved: one block file, one journal, whatever
  // name it is opened by.
  if (!platform_.FinalPath(path, &fullPath_)) return false;
  journal_ = fullPath_ + kJournalSuffix;
  return true;
}

BlockResult BlockArchive::Create(const std::string& path) {
  const bool pathMade = SetPaths(path);
  // By the full path: a block made over a file replaces it at its first
  // commit, whatever directory is current then.
  const bool created = pathMade && archive_.Create(fullPath_, journal_);
  RebuildIndex();
  if (!pathMade) return BlockResult::kFileRefused;
  return created ? BlockResult::kDone : Failure();
}

BlockResult BlockArchive::Open(const std::string& path) {
  const bool pathMade = SetPaths(path);
  const bool opened = pathMade && archive_.Open(path, journal_);
  RebuildIndex();
  if (!pathMade) return BlockResult::kFileRefused;
  if (!opened) return Failure();
  return archive_.SetAsideJournal().empty() ? BlockResult::kDone : BlockResult::kJournalSetAside;
}

BlockResult BlockArchive::OpenToRead(const std::string& path) {
  const bool pathMade = SetPaths(path);
  const bool opened = pathMade && archive_.OpenToRead(path, journal_);
  RebuildIndex();
  if (!pathMade) return BlockResult::kFileRefused;
  return opened ? BlockResult::kDone : Failure();
}

void BlockArchive::RollBackAndClose() {
  archive_.RollBackAndClose();
  index_.Clear();
}

BlockResult BlockArchive::Close() {
  if (!archive_.IsOpen()) return BlockResult::kDone;
  if (!archive_.Close()) return Failure();
  index_.Clear();
  return BlockResult::kDone;
}

BlockResult BlockArchive::Commit() {
  return archive_.Commit() ? BlockResult::kDone : Failure();
}

int32_t BlockArchive::FindEntry(const std::string& name) const {
  if (!archive_.IsOpen()) return -1;
  return index_.Find(LookUpName(name),
                     [this](size_t i) -> const std::string& { return archive_.EntryName(i); });
}

std::vector<size_t> BlockArchive::FindEntries(const std::string& name) const {
  if (!archive_.IsOpen()) return {};
  return index_.FindAll(LookUpName(name),
                        [this](size_t i) -> const std::string& { return archive_.EntryName(i); });
}

std::vector<size_t> BlockArchive::FindFolder(const std::string& name) const {
  std::vector<size_t> found;
  const std::string folder = NameIndex::WithoutTrailingSeparator(LookUpName(name));
  if (!archive_.IsOpen() || folder.empty()) return found;
  const size_t length = folder.size();
  for (size_t i = 0; i < archive_.EntryCount(); ++i) {
    const std::string& entry = archive_.EntryName(i);
    // In memory a folder's name ends in "\" and every separator is "\":
    // the entry is the folder itself or lies below it. The prefix ends
    // before a "\", so it never cuts a letter's UTF-8 bytes apart.
    if (entry.size() > length && entry[length] == '\\' &&
        platform_.SameName(entry.substr(0, length), folder))
      found.push_back(i);
  }
  return found;
}

BlockResult BlockArchive::AddFile(const std::string& path, const std::string& name, int32_t level,
                                  const std::vector<size_t>& replaced, zip::SourceAhead* ahead) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (name.empty()) return BlockResult::kNameRefused;
  return Added(archive_.AddFile(path, name, level, !replaced.empty(), ahead), replaced);
}

BlockResult BlockArchive::AddData(const std::string& data, const std::string& name, int32_t level,
                                  const std::vector<size_t>& replaced) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (name.empty()) return BlockResult::kNameRefused;
  return Added(archive_.AddData(data, name, platform_.DosTimeNow(), level, !replaced.empty()),
               replaced);
}

BlockResult BlockArchive::Added(bool added, const std::vector<size_t>& replaced) {
  if (!added) return Failure();
  index_.Append(archive_.EntryName(archive_.EntryCount() - 1),
                archive_.IsDirectory(archive_.EntryCount() - 1));
  if (replaced.empty()) return BlockResult::kDone;
  // A replacement is one change: the old entries or the new one, never
  // both. When an old one cannot be removed and is still there, the new
  // one, last in the file, goes again (that needs no move, so it cannot
  // fail on the way).
  const size_t left = archive_.EntryCount() - replaced.size();
  const BlockResult removed = RemoveEntries(replaced);
  if (removed == BlockResult::kDone) return removed;
  if (archive_.EntryCount() > left) RemoveEntry(static_cast<int32_t>(archive_.EntryCount() - 1));
  return removed;
}

BlockResult BlockArchive::ReadText(int32_t index, size_t limit, std::string* data) {
  data->clear();
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (!ValidIndex(index)) return BlockResult::kNoSuchEntry;
  const size_t entry = static_cast<size_t>(index);
  // Refused before a byte is read: the size recorded is the most the
  // reading lets through.
  if (archive_.Record(entry)->uncompressedSize > limit) return BlockResult::kEntryTooLarge;
  if (!archive_.ReadEntry(entry, data)) return Failure();
  if (data->find('\0') != std::string::npos) {
    data->clear();
    return BlockResult::kEntryHoldsZero;
  }
  return BlockResult::kDone;
}

BlockResult BlockArchive::RemoveEntry(int32_t index) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount())
    return BlockResult::kNoSuchEntry;
  return RemoveEntries({static_cast<size_t>(index)});
}

BlockResult BlockArchive::RemoveEntries(const std::vector<size_t>& indices) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (indices.empty()) return BlockResult::kNoSuchEntry;
  for (size_t index : indices) {
    if (index >= archive_.EntryCount()) return BlockResult::kNoSuchEntry;
  }
  if (!archive_.RemoveEntries(indices)) {
    // The layer keeps its directory consistent with the file; follow it.
    RebuildIndex();
    return Failure();
  }
  std::vector<size_t> gone = indices;
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) index_.Remove(*it);
  return BlockResult::kDone;
}

bool BlockArchive::ReadEntryAhead(size_t index, const std::string& folder, uint64_t holdLimit,
                                  zip::EntryAhead* ahead) {
  if (!archive_.IsOpen() || index >= archive_.EntryCount()) return false;
  std::string destination;
  if (!ExtractionDestination(folder, archive_.EntryName(index), archive_.IsDirectory(index),
                             &destination))
    return false;
  return archive_.ReadEntryAhead(index, holdLimit, ahead);
}

BlockResult BlockArchive::ExtractEntry(int32_t index, const std::string& folder,
                                       zip::EntryAhead* ahead) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount())
    return BlockResult::kNoSuchEntry;
  const size_t entry = static_cast<size_t>(index);
  std::string destination;
  if (!ExtractionDestination(folder, archive_.EntryName(entry), archive_.IsDirectory(entry),
                             &destination)) {
    return BlockResult::kNameRefused;
  }
  return archive_.ExtractEntry(entry, destination, ahead) ? BlockResult::kDone : Failure();
}

BlockResult BlockArchive::ExtractEntryTo(int32_t index, const std::string& destination) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount())
    return BlockResult::kNoSuchEntry;
  return archive_.ExtractEntry(static_cast<size_t>(index), destination) ? BlockResult::kDone
                                                                        : Failure();
}

BlockResult BlockArchive::CheckEntry(size_t index) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  return archive_.VerifyEntry(index) ? BlockResult::kDone : Failure();
}

BlockResult BlockArchive::EntryComment(int32_t index, std::string* comment) {
  comment->clear();
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (!ValidIndex(index)) return BlockResult::kNoSuchEntry;
  *comment = archive_.EntryComment(static_cast<size_t>(index));
  // A comment from another tool may hold a zero byte: it is not cut there.
  if (comment->find('\0') == std::string::npos) return BlockResult::kDone;
  comment->clear();
  return BlockResult::kEntryHoldsZero;
}

BlockResult BlockArchive::SetEntryComment(int32_t index, const std::string& comment) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (!ValidIndex(index)) return BlockResult::kNoSuchEntry;
  return archive_.SetEntryComment(static_cast<size_t>(index), comment) ? BlockResult::kDone
                                                                       : Failure();
}

BlockResult BlockArchive::Comment(std::string* comment) {
  comment->clear();
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  *comment = archive_.Comment();
  if (comment->find('\0') == std::string::npos) return BlockResult::kDone;
  comment->clear();
  return BlockResult::kEntryHoldsZero;
}

BlockResult BlockArchive::SetComment(const std::string& comment) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  return archive_.SetComment(comment) ? BlockResult::kDone : Failure();
}

namespace {

std::string LastName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

bool BlockArchive::IsOwnFile(const std::string& path) {
  if (fullPath_.empty()) return false;
  // Only a file of the block's or the journal's own name can be either, so
  // the walk of a folder makes no full path for the others. Full paths hold
  // long names, as a folder's listing does.
  const std::string name = LastName(path);
  if (!platform_.SameName(name, LastName(fullPath_)) &&
      !platform_.SameName(name, LastName(journal_)))
    return false;
  std::string full;
  if (!platform_.FullPath(path, &full)) return false;
  return platform_.SameName(full, fullPath_) || platform_.SameName(full, journal_);
}

}  // namespace blocks
