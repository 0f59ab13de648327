// The file system and host services the archive layer works through. The
// format code reaches the operating system only through these two interfaces,
// so the same code runs on Win32, on POSIX and on an in-memory file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/system_error.h"

// windows.h makes ReplaceFile a macro for ReplaceFileA; here the name is
// this interface's own. (Code that includes windows.h after this header
// undefines it again, as the Win32 platform does.)
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace zip {

// Which file an open file is: two open files with equal identities are the
// same file, whatever paths they were opened by.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && file == o.file; }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// One open file; the destructor closes it.
class File {
 public:
  virtual ~File() = default;
  // got < size only at the end of the file.
  virtual bool Read(void* buffer, uint32_t size, uint32_t* got) = 0;
  // false unless all bytes were written.
  virtual bool Write(const void* buffer, uint32_t size) = 0;
  virtual bool Seek(uint64_t offset) = 0;  // absolute
  virtual bool Truncate() = 0;             // end of file = current position
  virtual bool Size(uint64_t* size) = 0;
  // Returns once everything written so far would survive a power loss.
  virtual bool Flush() = 0;
  virtual bool Identity(FileIdentity* identity) = 0;
  // The caller is about to change the file's bytes from offset on (write
  // over them or cut them off). A file that keeps a way back (a journal)
  // makes it safe first; false when it cannot, and nothing was changed.
  virtual bool PrepareOverwrite(uint64_t offset) {
    (void)offset;
    return true;
  }
  // Renames the open file to path, replacing a file there (not a read-only
  // one, nor a folder), in one step and without opening it again by its
  // name. False when the platform cannot or the system refuses; the caller
  // then closes the file and uses Platform::ReplaceFile.
  virtual bool MoveOver(const std::string& path) {
    (void)path;
    return false;
  }
  // The system's number and its cause for the last call that failed;
  // number 0 where there is none.
  virtual SystemError LastSystemError() const { return {}; }
  // After the last write: the last write time from the DOS time (creation
  // and access time become now) and the attributes, set through the open
  // file, where the path-based Platform calls would each open it again.
  // False when the platform cannot; the caller then uses those.
  virtual bool Stamp(uint32_t dosTime, uint32_t attributes) {
    (void)dosTime;
    (void)attributes;
    return false;
  }
};

// The MS-DOS file attribute bits the layer itself looks at.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNormal = 0x80;

struct FileInfo {
  bool isDirectory = false;
  uint32_t attributes = 0;  // all 32 bits, as the system reports them
  uint32_t dosTime = 0;     // (date << 16) | time, local time of the last write
  uint64_t size = 0;
};

// One name in a folder.
struct FolderItem {
  std::string name;
  bool isDirectory = false;
  // A junction, symbolic link or other redirection: whoever walks a tree
  // does not follow it.
  bool isLink = false;
};

enum class Access {
  ArchiveCreate,  // create or empty; read and write; others may read but not write
  ArchiveOpen,    // existing file; read and write; others may read but not write
  SourceRead,     // existing file; read; other writers shut out
  ExtractWrite,   // create or empty; write; others may read
  ExtractNew,     // create, failing when anything is at the path; write (and rename through
                  // the handle); others may read
  JournalNew,     // create, failing when anything is at the path; read and write; others may read
  SharedRead,     // existing file; read; others may read, write, rename and delete it, so that
                  // a reader never stands in a writer's way
};

// The file system and the host's services. Paths and names are UTF-8, so
// that no letter is lost on the way; paths use "\" or "/" as separators.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                         SystemError* systemError) = 0;
  // false: nothing at that path.
  virtual bool GetInfo(const std::string& path, FileInfo* info) = 0;
  // What the folder holds, "." and ".." left out, in no set order; false
  // when it cannot be read.
  virtual bool ListFolder(const std::string& path, std::vector<FolderItem>* items) = 0;
  // One level; false if it fails (the caller asks GetInfo first whether it exists).
  virtual bool CreateFolder(const std::string& path) = 0;
  virtual bool RemoveFolder(const std::string& path) = 0;  // an empty folder
  virtual bool RemoveFile(const std::string& path) = 0;
  // Renames over an existing file.
  virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
  // The system's number and its cause for the last ReplaceFile that
  // failed; number 0 where the platform keeps none.
  virtual SystemError LastReplaceError() const { return {}; }
  virtual bool SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // Last write time from the DOS time; creation and access time become now.
  virtual bool SetModificationTime(const std::string& path, uint32_t dosTime) = 0;
  // The stored form of a name, separators untouched: OEM, or UTF-8 (*utf8
  // set) when the OEM code page lacks a letter of the name, so that the
  // name comes back as it went in.
  virtual std::string ToStoredName(const std::string& name, bool* utf8) = 0;
  // OEM, or UTF-8 when the entry says so, -> UTF-8.
  virtual std::string FromStoredName(const std::string& stored, bool utf8) = 0;
  // The local time now, in the MS-DOS form (date << 16) | time: what an
  // entry made from memory rather than a file carries.
  virtual uint32_t DosTimeNow() = 0;
  virtual void RandomBytes(uint8_t* out, size_t count) = 0;
  // The system's AES, HMAC-SHA1 and PBKDF2, which AES entries are made of.
  virtual Crypto& Cryptography() = 0;
  // A key as the host gives it (ANSI) in UTF-8, the form in which AES
  // entries take their passwords, as other tools do.
  virtual std::string AnsiToUtf8(const std::string& text) = 0;

  // The canonical full path of path: resolved against the current
  // directory, "." and ".." parts gone and, where the system keeps short
  // aliases, long names. It names the same file whatever directory is
  // current later. False when none can be made.
  virtual bool FullPath(const std::string& path, std::string* full) = 0;
  // FullPath, and for a file that exists, the path the system finally
  // reaches it by: symbolic links and junctions on the way resolved, so
  // that every name of a file through links comes to the same path. (Hard
  // links are names of equal standing: each stays its own.)
  virtual bool FinalPath(const std::string& path, std::string* final) {
    return FullPath(path, final);
  }

  // Entry names compared as the block look-up compares them: letter case
  // aside, by the system's rules. Names that SameName finds equal have
  // equal keys.
  virtual std::string NameKey(const std::string& name) = 0;
  virtual bool SameName(const std::string& a, const std::string& b) = 0;
};

}  // namespace zip
