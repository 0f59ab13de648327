// A ZIP archive held open for reading and writing, in the way blocks use
// it: entry data are written into the file as each entry is added, a removal
// moves the data behind the entry down in place, and the directory is
// written only when the archive is closed. An archive opened and closed
// unchanged is left byte for byte as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zip/aes_crypto.h"
#include "zip/directory.h"
#include "zip/entry_reader.h"
#include "zip/entry_writer.h"
#include "zip/error.h"
#include "zip/pkware_crypto.h"

namespace zip {

class JournaledFile;

// The keys an entry is read with: the traditional cipher's or AES's.
struct EntryKeys {
  std::unique_ptr<PkwareKeys> pkware;
  std::unique_ptr<AesEntryKeys> aes;
};

// A source file met ahead of its add, on the thread that owns the
// platform: what AddFile would find there, and, for a file small enough to
// hold, its data read whole, so that another thread can take their CRC and
// deflate them (Encode) while earlier entries are still being written.
// AddFile then makes from it byte for byte the entry it makes from the
// path: it encrypts in its turn, drawing the traditional header's random
// bytes or the AES salt then, as it always did.
struct SourceAhead {
  bool found = false;  // GetInfo found the path
  FileInfo info;
  Error openFailure;  // opening the file or taking its size
  uint64_t length = 0;
  std::unique_ptr<File> file;  // open until the add; read from the start when not held
  EntryEncoding encoding;      // deflating only
  // Held data: what the reads gave, and where a read failed.
  bool held = false;
  std::vector<uint8_t> data;
  bool readFailed = false;
  SystemError readError;
  // Encoded: the bytes the pipeline wrote and what it came to.
  bool encoded = false;
  std::vector<uint8_t> output;
  EntryData result;
  Error encodeError;

  // The data encoded as WriteEntryData encodes them; safe on any thread.
  // Throws std::bad_alloc when memory runs out, with nothing encoded.
  void Encode();
  // Memory held data and their encoding take.
  uint64_t Cost() const;
  // The most memory holding and encoding a file of `length` bytes takes:
  // the data, and what they deflate to at worst (stored blocks' few bytes
  // each).
  static uint64_t HoldCost(uint64_t length) {
    return 2 * length + length / 1024 + 64 + kEncryptionHeaderSize;
  }
};

// An entry's data read from the archive ahead of its extraction, for
// another thread to decrypt, inflate and check (Decode).
struct EntryAhead {
  bool opened = false;  // where its data are was found, and the key checked
  Error openFailure;
  EntryDataLayout layout;
  EntryKeys keys;
  std::vector<uint8_t> data;  // the data and, for AES, the code after them
  bool readFailed = false;
  SystemError readError;
  bool decoded = false;
  std::vector<uint8_t> output;  // what the pipeline passed to the destination
  Error decodeError;

  void Decode();  // as ReadEntryData; throws std::bad_alloc as Encode does
  uint64_t Cost() const;
};

// The cipher with which a key encrypts the entries added with it.
enum class Cipher {
  kTraditional,  // the APPNOTE's traditional PKWARE cipher: weak, read by every tool
  kAes256,       // AES-256, AE-2 form of the WinZip AES format
};

class ZipArchive {
 public:
  // A block created over an existing file grows under the file's path and
  // this until its first commit.
  static constexpr const char* kNewFileSuffix = "-new";

  // A new archive object, closed.
  explicit ZipArchive(Platform& platform);
  // Closes the file without writing anything more: unsaved changes are lost.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Creates the file or empties it; the archive is open, empty, without a
  // password. False (and closed) when the file cannot be created.
  //
  // With a journal path the archive is crash-safe: the empty archive is
  // written and flushed at once (a commit), a journal left at that name is
  // set aside, and every change until the next Close is one transaction
  // that a crash, RollBackAndClose or the destructor rolls back
  // (rollback_journal.h). Over an existing file the old file stays whole
  // until the first commit (Commit, Close), which moves the new block over
  // it in one rename; RollBackAndClose, the destructor or a crash before
  // then leave the old file.
  bool Create(const std::string& path, const std::string& journalPath = std::string());
  // Opens an existing archive and reads its directory. On failure the
  // archive is closed and nothing has been written. With a journal path, a
  // journal a crash left there is played back first (the file is opened
  // before the journal is read, so that its sharing shuts out any other
  // writer); a journal that does not belong to the file refuses the open
  // and is left alone.
  //
  // A journal that does not belong beside a file that reads as a complete
  // archive is set aside (rollback_journal.h) and the file opens as it is;
  // SetAsideJournal then names where the journal went. A journal that
  // cannot be read now refuses the open (JournalUnreadable); a file at the
  // journal's name that is no journal is left alone, and changes are then
  // refused (JournalCannotBeMade).
  bool Open(const std::string& path, const std::string& journalPath = std::string());
  // Opens the file to read only, beside a writer that may be changing it:
  // the archive holds the last committed state, copied into memory, and
  // changes nothing (every change fails with ReadOnly; Close only closes).
  // The file and its journal are each held only while they are copied, and
  // shared for reading, writing and deletion; no journal is played back or
  // removed. The journal is looked at before and after the file is copied:
  // with none either time, the file is copied a second time and must read
  // the same; with the same transaction live both times, the bytes it had
  // overwritten come from the journal. Anything else (a commit in between,
  // a journal finished, torn or not this file's) is tried again, a bounded
  // number of times, then refused with WriterBusy rather than read torn.
  bool OpenToRead(const std::string& path, const std::string& journalPath);
  // The tries OpenToRead makes, and the largest file it copies (a larger
  // one is Unsupported).
  static constexpr int kReadTries = 16;
  static constexpr uint64_t kLargestReadCopy = uint64_t{256} << 20;
  bool IsOpen() const { return file_ != nullptr; }
  bool IsReadOnly() const { return readOnly_; }
  // After Open: the path a journal that did not belong was renamed to, or
  // empty.
  const std::string& SetAsideJournal() const { return setAside_; }

  // The key's bytes encrypt the entries added from now on and decrypt
  // encrypted entries; empty means none.
  void SetPassword(const std::string& key);
  // The cipher of the entries added with a key from now on; entries are
  // read with whichever cipher they were written with. Traditional unless
  // set.
  void SetCipher(Cipher cipher) { cipher_ = cipher; }

  size_t EntryCount() const { return directory_.entries.size(); }  // 0 when closed
  // The in-memory name: read form (ANSI, "\") for entries from the file,
  // added form (as given) for entries added since. Empty for a bad index.
  const std::string& EntryName(size_t index) const;
  bool IsDirectory(size_t index) const;
  // The entry's central record: sizes, flags, method, DOS time. Null for a
  // bad index.
  const CentralRecord* Record(size_t index) const;

  // Appends an entry made from the file or folder at `sourcePath`. `level`
  // is the block's compression level; values outside -1..9 are clamped to
  // that range. False: nothing added, and the archive is as it was.
  // `replacesOne`: the caller removes an entry as soon as this add has
  // succeeded, so a full directory may hold this one entry more until then.
  bool AddFile(const std::string& sourcePath, const std::string& entryName, int level,
               bool replacesOne = false, SourceAhead* ahead = nullptr);
  // Appends a file entry holding `data`, as AddFile would one made from a
  // file of that content written at `dosTime`, with a normal file's
  // attributes.
  bool AddData(const std::string& data, const std::string& entryName, uint32_t dosTime, int level,
               bool replacesOne = false);
  // Fills `ahead` for a later AddFile of sourcePath at level: finds the
  // path and opens the file. ReadAheadData then holds the data of a file
  // whose HoldCost is at most `holdLimit`. Nothing in the archive changes.
  void MeetSource(const std::string& sourcePath, int level, SourceAhead* ahead);
  static bool ReadAheadData(SourceAhead* ahead, uint64_t holdLimit);
  // Takes the entry out of the directory and its bytes out of the file.
  bool RemoveEntry(size_t index);
  // The same for every entry listed (in any order; a number twice counts
  // once), in one pass over the bytes behind them: what lies between and
  // behind them moves down once, by all the rooms before it. False: the
  // entries whose bytes were overwritten are gone, the others stay whole,
  // and the directory agrees with the file.
  bool RemoveEntries(std::vector<size_t> indices);
  // Writes the entry to `destinationPath` (a file, or for a directory entry
  // the folder), creating missing folders above it. An existing file is
  // replaced by a scratch file beside it only once the CRC-32 matches; on
  // failure nothing is left behind and an existing file keeps its data.
  bool ExtractEntry(size_t index, const std::string& destinationPath, EntryAhead* ahead = nullptr);
  // Reads the data of a file entry ahead of its extraction when they and
  // what they inflate to take at most `holdLimit` bytes together: false,
  // and nothing held, otherwise. Nothing is written.
  bool ReadEntryAhead(size_t index, uint64_t holdLimit, EntryAhead* ahead);
  // The entry's data, decrypted, inflated and checked as extraction checks
  // them; nothing for a directory entry. On failure *data is empty.
  bool ReadEntry(size_t index, std::string* data);
  // Reads every file entry and checks its data and CRC-32.
  bool Verify();
  // The same for one entry; a directory entry holds no data and checks.
  bool VerifyEntry(size_t index);

  // Comments (comments.h says how each is stored), in ANSI. Setting one
  // changes only the directory, which the next commit writes; "" for an
  // entry or archive without one.
  std::string EntryComment(size_t index);
  bool SetEntryComment(size_t index, const std::string& comment);
  std::string Comment();
  bool SetComment(const std::string& comment);

  // Writes the directory and the end record unless nothing changed, and
  // flushes them: a crash-safe archive commits here. The archive stays
  // open, and what follows is a new transaction. On failure the changes
  // since the last commit are still open, and the archive with them.
  bool Commit();

  // Writes the directory and the end record unless nothing changed since
  // Open, then closes. On failure the archive stays open, so that a later
  // Close can still write a complete directory. A closed archive: true.
  // Crash-safe archives commit here.
  bool Close();
  // Closes without writing the directory: a crash-safe archive's file goes
  // back to its last committed state; any other keeps what was written.
  void RollBackAndClose();

  const Error& LastError() const { return error_; }

  // The failure Open would meet for the file at path (None when it would
  // open), found without writing anything: the file is opened as Open
  // opens it and its directory read, but a journal beside it is only
  // looked at. One that Open would play back counts as opening.
  static Error Probe(Platform& platform, const std::string& path, const std::string& journalPath);

  // Where the entries' data end, which is where the next entry goes.
  uint64_t DataEnd() const { return directory_.dataEnd; }
  // The largest the archive file may become. 32-bit offsets and sizes
  // describe 4 GiB - 1 bytes, the default and the most; tests lower it.
  void SetMaximumFileSize(uint64_t bytes) {
    maxFileSize_ = bytes < UINT32_MAX ? bytes : UINT32_MAX;
  }

 private:
  // Lets go of the file as it is, neither writing nor rolling back (a
  // transaction still open is left for the next opening), and forgets the
  // directory: the archive is closed.
  void CloseAsIs();
  // Takes the open file and its directory as the archive's.
  void Adopt(std::unique_ptr<File> file, Directory directory);
  // *utf8: stored as UTF-8, to be flagged so.
  std::string StoredFormOfName(const std::string& name, bool isDirectory, bool* utf8);
  // Opens the data an entry is made from and gives their length; false with
  // the error set.
  using SourceOpener = std::function<bool(std::unique_ptr<File>* source, uint64_t* length)>;
  // Whether the file stays within its largest size when `oldBytes` of the
  // directory become `newBytes`; false (ArchiveFull) when not.
  bool FitsWithDirectoryGrowth(uint64_t oldBytes, uint64_t newBytes);
  bool CanAdd(const std::string& entryName, bool replacesOne);
  // `ahead`: what was met and encoded ahead of this add, if anything.
  bool AddEntry(const std::string& entryName, const FileInfo& info, int level,
                const SourceOpener& openSource, SourceAhead* ahead = nullptr);
  bool WriteEntry(EntryRecord* entry, File* source, uint64_t length, int level, uint64_t dataLimit,
                  SourceAhead* ahead, uint64_t* end);
  uint64_t RegionEnd(uint64_t offset) const;
  bool LocateData(const EntryRecord& entry, uint64_t* dataOffset, uint16_t* localFlags);
  // The entry's data decoded and checked into destination (null: checked
  // only); a directory entry has none.
  bool DecodeEntry(size_t index, File* destination);
  bool OpenData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout);
  bool OpenAesData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout);
  bool MoveDown(uint64_t from, uint64_t to, uint64_t size, uint64_t* moved);
  // The two ways ExtractEntry writes: a folder entry as the folder (and any
  // missing above it) with the entry's attributes; a file entry's data
  // through a scratch file beside the destination, which then takes the
  // destination's place.
  bool ExtractFolder(const CentralRecord& r, const std::string& destinationPath);
  bool ExtractFile(const EntryRecord& entry, const std::string& destinationPath, EntryAhead* ahead);
  // Where the scratch file could not be moved through its handle: the
  // closed file, stamped by path unless `stamped`, replaces the destination
  // by path. A folder there refuses it; a read-only file is replaced too,
  // its attributes put back should the replacement fail; the scratch file
  // goes on any failure.
  bool StampAndReplaceByPath(const std::string& scratch, const std::string& destinationPath,
                             const CentralRecord& r, bool stamped);
  // A new scratch file beside destination, its name in *name; null (with
  // the system's error, empty when every name tried was taken) when none can
  // be made.
  std::unique_ptr<File> OpenScratchFor(const std::string& destination, std::string* name,
                                       SystemError* systemError);

  bool WriteCommit();
  bool CreateOver(const std::string& path, const std::string& journalPath);
  bool ReplaceOld();
  // A PrepareOverwrite that failed: no journal, or a failed write.
  bool PrepareFailed();

  Platform& platform_;
  std::unique_ptr<File> file_;
  JournaledFile* journaled_ = nullptr;  // file_, when the archive is crash-safe
  Directory directory_;
  uint64_t directoryBytes_ = 0;  // the central records' size, as Close writes them
  // Every entry's local header offset, in file order: where an entry's room
  // ends is the next one's start, found without a pass over the directory.
  std::vector<uint32_t> offsets_;
  std::string password_;
  Cipher cipher_ = Cipher::kTraditional;
  std::string setAside_;
  // A block created over an existing file, until its first commit: the
  // scratch file it grows in, the old file (held) and its path.
  std::string scratch_;
  std::unique_ptr<File> old_;
  std::string replaced_;
  std::string journalPath_;
  // Opened to read only: file_ reads copy_, the committed state.
  bool readOnly_ = false;
  std::string copy_;
  bool changed_ = false;  // the file no longer matches the directory it was opened with
  uint64_t maxFileSize_ = UINT32_MAX;
  Error error_;
};

}  // namespace zip
