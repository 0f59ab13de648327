#include "blocks/block_archive.h"

#include "blocks/entry_names.h"

namespace blocks {

BlockArchive::BlockArchive(zip::Platform& platform)
    : platform_(platform), archive_(platform), index_(platform) {}

void BlockArchive::RebuildIndex() {
  index_.Clear();
  for (size_t i = 0; i < archive_.EntryCount(); ++i)
    index_.Append(archive_.EntryName(i), archive_.IsDirectory(i));
}

// The journal sits beside the block under the block's full name plus
// "-journal". Made once, when the block is created or opened, so that a
// later change of the current directory never moves it.
bool BlockArchive::SetPaths(const std::string& path) {
  fullPath_.clear();
  journal_.clear();
  if (!platform_.FullPath(path, &fullPath_)) return false;
  journal_ = fullPath_ + kJournalSuffix;
  return true;
}

BlockResult BlockArchive::Create(const std::string& path) {
  const bool pathMade = SetPaths(path);
  const bool created = pathMade && archive_.Create(path, journal_);
  RebuildIndex();
  if (!pathMade) return BlockResult::kFileRefused;
  return created ? BlockResult::kDone : Failure();
}

BlockResult BlockArchive::Open(const std::string& path) {
  const bool pathMade = SetPaths(path);
  const bool opened = pathMade && archive_.Open(path, journal_);
  RebuildIndex();
  if (!pathMade) return BlockResult::kFileRefused;
  return opened ? BlockResult::kDone : Failure();
}

void BlockArchive::Discard() {
  archive_.Discard();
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
  return index_.Find(name,
                     [this](size_t i) -> const std::string& { return archive_.EntryName(i); });
}

BlockResult BlockArchive::AddFile(const std::string& path, const std::string& name, int32_t level,
                                  int32_t replaced, zip::SourceAhead* ahead) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (name.empty()) return BlockResult::kNameRefused;
  if (!archive_.AddFile(path, name, level, replaced >= 0, ahead)) return Failure();
  index_.Append(archive_.EntryName(archive_.EntryCount() - 1),
                archive_.IsDirectory(archive_.EntryCount() - 1));
  if (replaced < 0) return BlockResult::kDone;
  // A replacement is one change: the old entry or the new one, never both.
  // When the old one cannot be removed and is still there, the new one,
  // last in the file, goes again (that needs no move, so it cannot fail
  // on the way).
  const size_t before = archive_.EntryCount();
  const BlockResult removed = RemoveEntry(replaced);
  if (removed == BlockResult::kDone) return removed;
  if (archive_.EntryCount() == before) RemoveEntry(static_cast<int32_t>(before - 1));
  return removed;
}

BlockResult BlockArchive::RemoveEntry(int32_t index) {
  if (!archive_.IsOpen()) return BlockResult::kSaved;
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount())
    return BlockResult::kNoSuchEntry;
  if (!archive_.RemoveEntry(static_cast<size_t>(index))) {
    // The layer keeps its directory consistent with the file; follow it.
    RebuildIndex();
    return Failure();
  }
  index_.Remove(static_cast<size_t>(index));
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
