// The archive a block slot owns: the ZIP archive layer's object over a
// platform, plus the name index that finds entries quickly. Each command
// says what it came to as a BlockResult.
#pragma once

#include <cstdint>
#include <string>

#include "blocks/block_result.h"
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

  // Both are crash-safe: from here to the next Close or Commit, every
  // change is one transaction, which Discard, the destructor or a crash
  // rolls back.
  BlockResult Create(const std::string& path);
  BlockResult Open(const std::string& path);
  bool IsOpen() const { return archive_.IsOpen(); }
  // Writes the directory and closes the file. On failure the archive stays
  // open, so that a later close can finish it.
  BlockResult Close();
  // Writes the directory and commits what was changed; the block stays open.
  BlockResult Commit();
  // Closes with the file back in its last saved state.
  void Discard();
  void SetPassword(const std::string& key) { archive_.SetPassword(key); }

  size_t EntryCount() const { return archive_.EntryCount(); }
  const std::string& EntryName(size_t index) const { return archive_.EntryName(index); }
  const zip::CentralRecord* Record(size_t index) const { return archive_.Record(index); }
  bool IsDirectory(size_t index) const { return archive_.IsDirectory(index); }

  // The first entry in directory order whose in-memory name equals name,
  // letter case aside; -1 when none does or the archive is closed.
  int32_t FindEntry(const std::string& name) const;

  // Adds the file or folder at path under entry name `name`. An entry that
  // `replaced` names is removed only once the new one is complete, so a
  // failed add changes nothing.
  // `ahead`, when given, is what MeetSource found at path.
  BlockResult AddFile(const std::string& path, const std::string& name, int32_t level,
                      int32_t replaced, zip::SourceAhead* ahead = nullptr);
  void MeetSource(const std::string& path, int32_t level, zip::SourceAhead* ahead) {
    archive_.MeetSource(path, level, ahead);
  }
  BlockResult RemoveEntry(int32_t index);
  // Extracts below folder; nothing is written when the entry's name would
  // leave the folder, or the entry cannot be read whole.
  BlockResult ExtractEntry(int32_t index, const std::string& folder,
                           zip::EntryAhead* ahead = nullptr);
  // Reads the entry's data ahead of its extraction below folder (the
  // archive's ReadEntryAhead); false for a name that extraction refuses.
  bool ReadEntryAhead(size_t index, const std::string& folder, uint64_t holdLimit,
                      zip::EntryAhead* ahead);
  // Extracts to that very path.
  BlockResult ExtractEntryTo(int32_t index, const std::string& destination);
  // Decodes the entry's data and checks their CRC-32; writes nothing.
  BlockResult CheckEntry(size_t index);

  // Whether path is the block's own file or its journal.
  bool IsOwnFile(const std::string& path);

 private:
  void RebuildIndex();
  bool SetPaths(const std::string& path);
  BlockResult Failure() const { return ResultOf(archive_.LastError().code); }

  zip::Platform& platform_;
  zip::ZipArchive archive_;
  NameIndex index_;
  std::string fullPath_;  // the block file's, made when it was created or opened
  std::string journal_;
};

}  // namespace blocks
