// The archive a block slot owns: the ZIP archive layer's object over a
// platform, plus the name index that finds entries quickly. Each command
// says what it came to as a BlockResult.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/name_index.h"
#include "zip/archive.h"

namespace blocks {

// What the journal of a block file is called: the file's full name and this.
constexpr char kJournalSuffix[] = "-journal";

class BlockArchive {
 public:
  explicit BlockArchive(zip::Platform& platform);
  BlockArchive(const BlockArchive&) = delete;
  BlockArchive& operator=(const BlockArchive&) = delete;

  // Both are crash-safe: from here to the next Close or Commit, every
  // change is one transaction, which RollBackAndClose, the destructor or a
  // crash rolls back.
  BlockResult Create(const std::string& path);
  // kJournalSetAside: opened, and a journal that did not belong was set
  // aside (JournalSubject names where).
  BlockResult Open(const std::string& path);
  // To read only, beside a writer (ZipArchive::OpenToRead): the last
  // committed state, and no change.
  BlockResult OpenToRead(const std::string& path);
  bool IsOpen() const { return archive_.IsOpen(); }
  bool IsReadOnly() const { return archive_.IsReadOnly(); }
  // Writes the directory and closes the file. On failure the archive stays
  // open, so that a later close can finish it.
  BlockResult Close();
  // Writes the directory and commits what was changed; the block stays open.
  BlockResult Commit();
  // Closes with the file back in its last saved state.
  void RollBackAndClose();
  void SetPassword(const std::string& key) { archive_.SetPassword(key); }
  void SetCipher(zip::Cipher cipher) { archive_.SetCipher(cipher); }

  size_t EntryCount() const { return archive_.EntryCount(); }
  const std::string& EntryName(size_t index) const { return archive_.EntryName(index); }
  const zip::CentralRecord* Record(size_t index) const { return archive_.Record(index); }
  bool IsDirectory(size_t index) const { return archive_.IsDirectory(index); }

  // The last entry in directory order (the newest of several) whose
  // in-memory name equals name made plain (LookUpName), letter case aside;
  // -1 when none does or the archive is closed.
  int32_t FindEntry(const std::string& name) const;
  // Every entry that FindEntry could find for name, ascending.
  std::vector<size_t> FindEntries(const std::string& name) const;
  // The folder entries of name and every entry below it (its name, then a
  // separator), letter case aside, ascending.
  std::vector<size_t> FindFolder(const std::string& name) const;

  // Adds the file or folder at path under entry name `name`. The entries
  // `replaced` lists are removed, in one pass, only once the new one is
  // complete, so a failed add changes nothing.
  // `ahead`, when given, is what MeetSource found at path.
  BlockResult AddFile(const std::string& path, const std::string& name, int32_t level,
                      const std::vector<size_t>& replaced, zip::SourceAhead* ahead = nullptr);
  void MeetSource(const std::string& path, int32_t level, zip::SourceAhead* ahead) {
    archive_.MeetSource(path, level, ahead);
  }
  // The same for an entry holding `data`, made now, with a normal file's
  // attributes.
  BlockResult AddData(const std::string& data, const std::string& name, int32_t level,
                      const std::vector<size_t>& replaced);
  // The entry's content, decrypted and checked; at most `limit` bytes, and
  // without a zero byte, else refused with *data empty.
  BlockResult ReadText(int32_t index, size_t limit, std::string* data);
  BlockResult RemoveEntry(int32_t index);
  // Every entry listed, in one pass over the bytes behind them.
  BlockResult RemoveEntries(const std::vector<size_t>& indices);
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

  // Comments in UTF-8: an entry's and the block's own.
  BlockResult EntryComment(int32_t index, std::string* comment);
  BlockResult SetEntryComment(int32_t index, const std::string& comment);
  BlockResult Comment(std::string* comment);
  BlockResult SetComment(const std::string& comment);
  // What a journal reason concerns: where the last Open set a journal
  // aside, else the journal's path.
  const std::string& JournalSubject() const {
    return archive_.SetAsideJournal().empty() ? journal_ : archive_.SetAsideJournal();
  }

  // Whether path is the block's own file or its journal.
  bool IsOwnFile(const std::string& path);

 private:
  void RebuildIndex();
  // What an add that succeeded or failed comes to, the entry `replaced`
  // names removed once the new one is in.
  BlockResult Added(bool added, const std::vector<size_t>& replaced);
  bool ValidIndex(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < archive_.EntryCount();
  }
  bool SetPaths(const std::string& path);
  BlockResult Failure() const { return ResultOf(archive_.LastError().code); }

  zip::Platform& platform_;
  zip::ZipArchive archive_;
  NameIndex index_;
  std::string fullPath_;  // the block file's, made when it was created or opened
  std::string journal_;
};

}  // namespace blocks
