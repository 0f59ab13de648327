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
bool BlockArchive::JournalPath(const std::string& path, std::string* journal) {
  std::string full;
  if (!platform_.FullPath(path, &full)) return false;
  *journal = full + kJournalSuffix;
  return true;
}

bool BlockArchive::Create(const std::string& path) {
  std::string journal;
  const bool created = JournalPath(path, &journal) && archive_.Create(path, journal);
  RebuildIndex();
  return created;
}

bool BlockArchive::Open(const std::string& path) {
  std::string journal;
  const bool opened = JournalPath(path, &journal) && archive_.Open(path, journal);
  RebuildIndex();
  return opened;
}

void BlockArchive::Discard() {
  archive_.Discard();
  index_.Clear();
}

bool BlockArchive::Close() {
  if (!archive_.IsOpen()) return true;
  if (!archive_.Close()) return false;
  index_.Clear();
  return true;
}

int32_t BlockArchive::FindEntry(const std::string& name) const {
  if (!archive_.IsOpen()) return -1;
  return index_.Find(name,
                     [this](size_t i) -> const std::string& { return archive_.EntryName(i); });
}

bool BlockArchive::AddFile(const std::string& path, int32_t level, int32_t replaced) {
  const std::string name = MakeEntryName(path);
  if (name.empty() || !archive_.IsOpen()) return false;
  if (!archive_.AddFile(path, name, level, replaced >= 0)) return false;
  index_.Append(archive_.EntryName(archive_.EntryCount() - 1),
                archive_.IsDirectory(archive_.EntryCount() - 1));
  if (replaced < 0) return true;
  // A replacement is one change: the old entry or the new one, never both.
  // When the old one cannot be removed and is still there, the new one,
  // last in the file, goes again (that needs no move, so it cannot fail
  // on the way).
  const size_t before = archive_.EntryCount();
  if (RemoveEntry(replaced)) return true;
  if (archive_.EntryCount() == before) RemoveEntry(static_cast<int32_t>(before - 1));
  return false;
}

bool BlockArchive::RemoveEntry(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount()) return false;
  if (!archive_.RemoveEntry(static_cast<size_t>(index))) {
    // The layer keeps its directory consistent with the file; follow it.
    RebuildIndex();
    return false;
  }
  index_.Remove(static_cast<size_t>(index));
  return true;
}

bool BlockArchive::ExtractEntry(int32_t index, const std::string& folder) {
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount()) return false;
  const size_t entry = static_cast<size_t>(index);
  std::string destination;
  if (!ExtractionDestination(folder, archive_.EntryName(entry), archive_.IsDirectory(entry),
                             &destination)) {
    return false;
  }
  return archive_.ExtractEntry(entry, destination);
}

bool BlockArchive::ExtractEntryTo(int32_t index, const std::string& destination) {
  if (index < 0 || static_cast<size_t>(index) >= archive_.EntryCount()) return false;
  return archive_.ExtractEntry(static_cast<size_t>(index), destination);
}

}  // namespace blocks
