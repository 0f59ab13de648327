// The archive a block slot owns: the ZIP archive layer's object over a
// platform, plus the name index that finds entries quickly.
#pragma once

#include <cstdint>
#include <string>

#include "blocks/name_index.h"
#include "blocks/zip/archive.h"

namespace blocks {

// What the journal of a block file is called: the file's full name and this.
constexpr char kJournalSuffix[] = "-journal";

class BlockArchive {
 public:
  explicit BlockArchive(zip::Platform& platform);
  BlockArchive(const BlockArchive&) = delete;
  BlockArchive& operator=(const BlockArchive&) = delete;

  // Both are crash-safe: from here to the next Close, every change is one
  // transaction, which Discard, the destructor or a crash rolls back.
  bool Create(const std::string& path);
  bool Open(const std::string& path);
  bool IsOpen() const { return archive_.IsOpen(); }
  // Writes the directory and closes the file; false when writing failed, in
  // which case the archive stays open so that a later close can finish it.
  bool Close();
  // Closes with the file back in its last saved state.
  void Discard();
  void SetPassword(const std::string& key) { archive_.SetPassword(key); }

  size_t EntryCount() const { return archive_.EntryCount(); }
  const std::string& EntryName(size_t index) const { return archive_.EntryName(index); }

  // The first entry in directory order whose in-memory name equals name,
  // letter case aside; -1 when none does or the archive is closed.
  int32_t FindEntry(const std::string& name) const;

  // Adds the file or folder at path under entry name MakeEntryName(path).
  // An entry that replaced names is removed only once the new one is
  // complete, so a failed add changes nothing.
  bool AddFile(const std::string& path, int32_t level, int32_t replaced);
  bool RemoveEntry(int32_t index);
  // Extracts below folder; nothing is written when the entry's name would
  // leave the folder, or the entry cannot be read whole.
  bool ExtractEntry(int32_t index, const std::string& folder);
  // Extracts to that very path.
  bool ExtractEntryTo(int32_t index, const std::string& destination);

 private:
  void RebuildIndex();
  bool JournalPath(const std::string& path, std::string* journal);

  zip::Platform& platform_;
  zip::ZipArchive archive_;
  NameIndex index_;
};

}  // namespace blocks
