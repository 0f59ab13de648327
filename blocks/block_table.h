// The 256 block numbers a program can use, each a slot that may own one
// block archive, and what the block commands do to them. The table works
// through a platform and reports nothing itself: a command that fails says
// which runtime error the host is to be shown, and the commands' exports,
// which run the number and in-use checks first, show it.
#pragma once

#include <cstdint>
#include <string>

#include "blocks/block_result.h"
#include "platform/platform.h"
#include "zip/archive.h"
#include "zip/records.h"

namespace blocks {

class BlockArchive;

constexpr int32_t kBlockCount = 256;
constexpr int32_t kDefaultCompressionLevel = 9;
// The largest entry GET FILE BLOCK STRING$ gives as a string: 16 MiB, far
// beyond a save game and well within what a 32-bit host can hold twice.
constexpr size_t kLargestStringEntry = 16u << 20;

struct BlockSlot {
  // Owned; null when no block has this number. A raw pointer on purpose:
  // nothing is released when the library is unloaded.
  BlockArchive* archive = nullptr;
  char fileName[255] = {};  // as CREATE or OPEN received it (at most 254 characters)
  int32_t compressionLevel = kDefaultCompressionLevel;
  // The cipher of the entries added with the key, kept like the level:
  // CREATE sets it back to the traditional one, OPEN keeps it.
  zip::Cipher cipher = zip::Cipher::kTraditional;
  // What the last command on this number came to, and the file or entry
  // name it concerns.
  BlockResult result = BlockResult::kDone;
  std::string resultSubject;
  // How many items the last folder command on this number skipped.
  int32_t skipped = 0;
};

// Why CREATE or OPEN left the number without an open block.
enum class BlockFailure {
  kNone,
  kNoArchive,   // no archive object could be made; the number is empty
  kCannotOpen,  // the file could not be made, opened or read as a block
};

class BlockTable {
 public:
  explicit BlockTable(zip::Platform& platform) : platform_(platform) {}
  BlockTable(const BlockTable&) = delete;
  BlockTable& operator=(const BlockTable&) = delete;

  static bool ValidNumber(int32_t block) { return block >= 0 && block < kBlockCount; }

  // The commands below take a valid number; those after Create and Open a
  // number in use (whose slot holds an archive, open or saved).
  BlockSlot& Slot(int32_t block) { return slots_[block]; }
  const BlockSlot& Slot(int32_t block) const { return slots_[block]; }
  bool InUse(int32_t block) const { return slots_[block].archive != nullptr; }
  // In use, but saved: the file is closed until the number is opened again.
  bool Saved(int32_t block) const;

  // Whatever a number held is dropped with its unsaved changes rolled back:
  // the file keeps its last saved content.
  //
  // CREATE: whatever the number held is dropped, the file deleted and made
  // anew as an empty block at level 9. A name too long for the slot is
  // refused like a file that cannot be created, and no file is touched; on
  // kCannotOpen the number holds a saved block.
  BlockFailure Create(int32_t block, const std::string& fileName);
  // OPEN: whatever the number held is dropped, then the file is opened with
  // key as the password; on kCannotOpen the number holds a saved block.
  BlockFailure Open(int32_t block, const std::string& fileName, const std::string& key);
  // OPEN to read only: the file's last committed state, read while
  // another program (the game) may have it open and be changing it; the
  // file is shared for reading, writing and deletion and never written.
  // Adds, removals, commits and comment changes are refused with kReadOnly;
  // SAVE and CLOSE only close. kWriterBusy when no committed state could be
  // read whole; on any failure the number holds a saved block.
  BlockFailure OpenToRead(int32_t block, const std::string& fileName, const std::string& key);
  // SAVE: writes the directory and closes the file; an unchanged block is
  // not written. A directory that cannot be written keeps the block open.
  void Save(int32_t block);
  // CLOSE: saves, then frees the number; an empty number is left alone,
  // and a block whose directory cannot be written stays open and in use.
  void Close(int32_t block);
  // DELETE: frees the number without saving; the file keeps its last saved
  // content.
  void FreeWithoutSaving(int32_t block);
  // GET FILE BLOCK SIZE: saves, then the file's size; -1 when it cannot be
  // read.
  int32_t FileSize(int32_t block);
  // The program ends: every open block's file goes back to its last saved
  // state and the block is left saved, so that no later call writes over
  // it. Nothing is released.
  void RollBackAll();

  // Every command below sets the number's result. The entry commands find
  // nothing and change nothing on a saved block.
  //
  // Names are made plain (entry_names.h) before they are stored or looked
  // up, and a look-up finds the newest of several entries of one name.
  //
  // ADD: stores the file or folder at path under the name made from it and
  // replaces every entry of that name, once the new one is complete.
  bool AddFile(int32_t block, const std::string& path);
  // ADD under a chosen name (ChosenEntryName) that must then name something
  // below a folder (no device, no character a file name cannot hold); a
  // name ending in a separator is refused for a file. It replaces every
  // entry of the name it comes to.
  bool AddFileAs(int32_t block, const std::string& path, const std::string& name);
  // A string's bytes as they are, stored as a file entry under a chosen
  // name by the rules of AddFileAs, made now, with a normal file's
  // attributes.
  bool AddString(int32_t block, const std::string& text, const std::string& name);
  // The content of the entry the look-up finds for name, decrypted with the
  // block's key and checked; a folder gives "". More than
  // kLargestStringEntry bytes, or a zero byte, which would end the host's
  // string early, is refused with "" rather than cut.
  bool EntryString(int32_t block, const std::string& name, std::string* text);
  // Every file and folder below folder (folder_tree.h), each added as ADD
  // adds one and replacing the entries of its name; the block's own file and
  // journal are left out. The first failure stops the walk: what was added
  // before it stays. With goOn, an item that cannot be added, or a folder
  // below the first that cannot be listed, is skipped and the walk goes
  // on; the result names the first skipped. The folder itself must be
  // there and readable in either form.
  bool AddFolder(int32_t block, const std::string& folder, bool goOn = false);
  // How many items the last ADD FOLDER or EXTRACT ALL on the number
  // skipped; the stopping ADD FOLDER skips none.
  int32_t Skipped(int32_t block) const { return Slot(block).skipped; }
  // Every entry of the name, in one pass.
  bool RemoveEntry(int32_t block, const std::string& name);
  // A folder and every entry below it, in one pass and one change; a file
  // of the folder's name stays.
  bool RemoveFolder(int32_t block, const std::string& folder);
  bool ExtractEntry(int32_t block, const std::string& name, const std::string& folder);
  // Every entry, in directory order, extracted below folder as ExtractEntry
  // extracts one. An empty folder is refused. An entry that cannot be
  // extracted is skipped and the others still go; the result names the
  // first one skipped.
  bool ExtractAll(int32_t block, const std::string& folder);
  // The entry the look-up finds for name, extracted to destination exactly
  // (a file's full path, which the caller has checked), without the naming
  // rules of extraction below a folder.
  bool ExtractEntryTo(int32_t block, const std::string& name, const std::string& destination);
  bool HasEntry(int32_t block, const std::string& name);
  // The index the look-up finds for name, or -1.
  int32_t FindEntry(int32_t block, const std::string& name);
  // COUNT: the entries now in the block; for a saved block none, with the
  // result kSaved, so that it is not taken for an empty one.
  size_t Count(int32_t block);
  // The entries now in the block, in directory order; none when saved.
  size_t EntryCount(int32_t block) const;
  const std::string& EntryName(int32_t block, size_t index) const;
  // The central record of the entry at index; null (with the result saying
  // why) when the block is saved or there is no such entry.
  const zip::CentralRecord* Entry(int32_t block, int32_t index, bool* isFolder);
  // COMMIT: writes the directory and commits, keeping the block open.
  bool Commit(int32_t block);
  // Decodes every entry and checks its CRC-32 with the block's key; false
  // at the first entry that fails, which the result names. Writes nothing.
  bool Check(int32_t block);

  // Comments, in UTF-8: the entry the look-up finds for name, and the
  // block's own. Setting one changes the directory only, written at the
  // next commit like every change (zip/comments.h says how each is
  // stored). A block's comment with a letter the OEM code page lacks, or
  // holding the end record's signature, is refused.
  bool EntryComment(int32_t block, const std::string& name, std::string* comment);
  bool SetEntryComment(int32_t block, const std::string& name, const std::string& comment);
  bool BlockComment(int32_t block, std::string* comment);
  bool SetBlockComment(int32_t block, const std::string& comment);

  void SetKey(int32_t block, const std::string& key);
  // The cipher of the entries added with the key from now on.
  void SetCipher(int32_t block, zip::Cipher cipher);

  // The most threads ADD FOLDER and EXTRACT ALL deflate or inflate on; 0
  // or less: as many as there are processors. One runs them on the calling
  // thread alone. The block written is the same whatever the count.
  void SetThreadCap(int32_t threads) { threadCap_ = threads; }
  int32_t ThreadCap() const { return threadCap_; }

  // The reason OPEN would meet for fileName, kDone when it would open, and
  // kFolderMissing rather than kFileMissing when the folder that should
  // hold the file is not there either; nothing is written and no number is
  // touched.
  BlockResult CheckFile(const std::string& fileName);
  // The reason OPEN to read only would meet for fileName, kDone when it
  // would open; it reads the file as that open does, and writes nothing.
  BlockResult CheckFileToRead(const std::string& fileName);

  // Sets the number's result; returns whether it is kDone.
  bool SetResult(int32_t block, BlockResult result, const std::string& subject);

 private:
  // Destroys the slot's archive, if any, which rolls back its unsaved
  // changes, and leaves the number free.
  void RollBackAndFree(BlockSlot& slot);
  // The entry name a chosen name comes to (AddFileAs); false, with the
  // result set, for a saved block or a name refused.
  bool ChosenName(int32_t block, const std::string& name, std::string* entryName, bool* trailing);
  bool MakeArchive(BlockSlot& slot);
  // OPEN, or with toRead OPEN to read only.
  BlockFailure OpenAs(int32_t block, const std::string& fileName, const std::string& key,
                      bool toRead);
  // Whether the number's block takes changes; false, with the result set
  // (saved, or open to read only), when not.
  bool Changeable(int32_t block, const std::string& subject);

  zip::Platform& platform_;
  BlockSlot slots_[kBlockCount];
  int32_t threadCap_ = 0;
};

}  // namespace blocks
