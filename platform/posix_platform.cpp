/*
 * Carries out the archive layer's file operations with POSIX calls. Paths first pass through
 * NativePath; OpenFile then opens, checks, locks and, where asked, empties the file before a
 * PosixFile takes over the descriptor. That object does the reading and writing and keeps its last
 * errno, turned by FromErrno into a cause the callers can act on. Times cross between the DOS form
 * and time_t in one pair of functions, which the calls by path and the stamp through an open file
 * share.
 */
#include "platform/posix_platform.h"

#include "platform/system_crypto.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zip {
namespace {

std::string NativePath(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Sole owner of the descriptor: a copy would close it twice. Closing also gives up the flock that
// OpenFile took. error_ is set by a failed system call and not cleared by a later success, so it
// means something only right after a failure.
class PosixFile : public File {
 public:
  PosixFile(int fd, mode_t mode) : fd_(fd), mode_(mode) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    char* out = static_cast<char*>(buffer);
    while (*got < size) {
      // read may return less than asked before the end of the file. The loop goes on until the
      // buffer is full or read gives 0, which is what lets a caller take a short count as the end.
      ssize_t n = ::read(fd_, out + *got, size - *got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed();
      if (n == 0) break;
      *got += static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Write(const void* buffer, uint32_t size) override {
    const char* in = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < size) {
      // write may take only part of the buffer, so each turn resumes after the bytes already
      // taken.
      ssize_t n = ::write(fd_, in + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed();
      done += static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Seek(uint64_t offset) override {
    // off_t is signed: a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 || Failed();
  }
  bool Truncate() override {
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    return (here >= 0 && ::ftruncate(fd_, here) == 0) || Failed();
  }
  bool Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed();
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool Flush() override { return ::fsync(fd_) == 0 || Failed(); }
  bool Identity(FileIdentity* identity) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed();
    // Inode numbers are unique only within one device, so both parts are needed to tell files
    // apart.
    identity->volume = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
    return true;
  }
  SystemError LastSystemError() const override { return error_; }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override;

 private:
  bool Failed() {
    // errno must be read before any other call can change it. The false result lets callers write
    // "call succeeded || Failed()".
    error_ = FromErrno(errno);
    return false;
  }
  int fd_;
  mode_t mode_;  // as it was opened
  SystemError error_;
};

// The mode the read-only bit gives a file that now has `mode`.
mode_t ModeFor(mode_t mode, uint32_t attributes) {
  // Drops the file type bits that stat reports along with the permissions. Mode 0100644 made
  // read-only gives 0444; 0444 without the read-only bit gives 0644, the owner alone regaining the
  // right to write.
  mode &= 07777;
  // Only the read-only bit has a POSIX meaning.
  return (attributes & kAttributeReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
}

}  // namespace

bool PosixFile::Stamp(uint32_t dosTime, uint32_t attributes) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // With UTIME_NOW the system fills in the access time itself and ignores tv_sec.
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(UnixFromDosTime(dosTime));
  times[1].tv_nsec = 0;
  const mode_t mode = ModeFor(mode_, attributes);
  if (::futimens(fd_, times) != 0) return Failed();
  // Usually the mode a new file has already fits.
  if (mode != (mode_ & 07777) && ::fchmod(fd_, mode) != 0) return Failed();
  // Keeps the type bits and records the new permissions, so that a second Stamp compares with what
  // the file has now.
  mode_ = (mode_ & ~07777) | mode;
  return true;
}

// Packs the year since 1980, month, day, hour, minute and half the seconds into 7, 4, 5, 5, 6 and
// 5 bits. 2024-03-15 13:45:30 local time becomes 0x586F6DAF; an odd second is rounded down.
uint32_t DosTimeFromUnix(long long seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&t, &local) || local.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);
  // tm_year counts from 1900, so 207 is 2107, the last year seven bits can hold (127 + 80). A
  // later one would be shifted out of the field.
  if (local.tm_year > 207) local.tm_year = 207;
  return (static_cast<uint32_t>(local.tm_year - 80) << 25) |
         (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(local.tm_mday) << 16) |
         (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
         static_cast<uint32_t>(local.tm_sec / 2);
}

long long UnixFromDosTime(uint32_t dosTime) {
  struct tm local = {};
  local.tm_year = static_cast<int>((dosTime >> 25) & 0x7f) + 80;
  // DOS months start at 1, tm_mon at 0. Fields out of range are not refused, since mktime carries
  // them over: a dosTime of 0 has month 0 and day 0 and comes out as 1979-11-30.
  local.tm_mon = static_cast<int>((dosTime >> 21) & 0x0f) - 1;
  local.tm_mday = static_cast<int>((dosTime >> 16) & 0x1f);
  local.tm_hour = static_cast<int>((dosTime >> 11) & 0x1f);
  local.tm_min = static_cast<int>((dosTime >> 5) & 0x3f);
  local.tm_sec = static_cast<int>(dosTime & 0x1f) * 2;
  // Lets mktime decide whether summer time applied on that date, rather than taking the offset in
  // force now.
  local.tm_isdst = -1;
  return static_cast<long long>(mktime(&local));
}

SystemError FromErrno(int number) {
  SystemCause cause = SystemCause::Other;
  switch (number) {
    case ENOENT:
    case ENOTDIR:  // a file where a folder of the path should be
      cause = SystemCause::Missing;
      break;
    case EACCES:
    case EPERM:
    // On Linux EAGAIN is the same number, so a separate case for it would not compile.
    case EWOULDBLOCK:  // the lock that stands in for sharing
      cause = SystemCause::Locked;
      break;
    case ENOSPC:
    case EDQUOT: cause = SystemCause::DiskFull; break;
    default: break;  // EIO among them: a failing disk is no lock
  }
  return {static_cast<uint32_t>(number), cause};
}

std::unique_ptr<File> PosixPlatform::OpenFile(const std::string& path, Access access,
                                              SystemError* systemError) {
  // Keeps the descriptor out of programs this process starts. An flock lasts until every copy of
  // its descriptor is closed, so an inherited one would keep the file locked.
  int flags = O_CLOEXEC;
  int lock = LOCK_EX;
  switch (access) {
    // O_TRUNC is left out on purpose: it would empty the file inside open, before the lock has
    // shown whether another handle is using it.
    case Access::ArchiveCreate: flags |= O_RDWR | O_CREAT; break;
    case Access::ArchiveOpen: flags |= O_RDWR; break;
    case Access::SourceRead:
      flags |= O_RDONLY;
      lock = LOCK_SH;
      break;
    case Access::ExtractWrite: flags |= O_WRONLY | O_CREAT; break;
    case Access::ExtractNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Access::JournalNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Access::SharedRead:
      flags |= O_RDONLY;
      lock = 0;  // takes no lock, so shuts nobody out
      break;
  }
  int fd = ::open(NativePath(path).c_str(), flags, 0666);
  // Reads errno when it is called, so nothing that may change errno can come between the failure
  // and this.
  auto fail = [&] {
    if (systemError) *systemError = FromErrno(errno);
    return std::unique_ptr<File>();
  };
  if (fd < 0) return fail();
  // The lock stands in for the Win32 share mode; emptying waits for it.
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  // Opening a folder for reading succeeds, so the read modes need this check; the writing ones are
  // already refused by open.
  if (ok && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    ok = false;
  }
  // LOCK_NB refuses at once instead of waiting, and FromErrno reports that as Locked. An flock
  // belongs to the open, not the process, so two opens of one file conflict even within this
  // program.
  ok = ok && (lock == 0 || ::flock(fd, lock | LOCK_NB) == 0);
  if (ok && (access == Access::ArchiveCreate || access == Access::ExtractWrite))
    ok = ::ftruncate(fd, 0) == 0;
  if (!ok) {
    // close may overwrite errno, which still has to name the first failure.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return fail();
  }
  return std::make_unique<PosixFile>(fd, st.st_mode);
}

bool PosixPlatform::GetInfo(const std::string& path, FileInfo* info) {
  struct stat st;
  // stat follows links, so a link is described by its target, and one that leads nowhere counts as
  // nothing there.
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  info->isDirectory = S_ISDIR(st.st_mode);
  info->attributes = info->isDirectory ? kAttributeDirectory : kAttributeArchive;
  if (!(st.st_mode & S_IWUSR)) info->attributes |= kAttributeReadOnly;
  info->dosTime = DosTimeFromUnix(st.st_mtime);
  info->size = info->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

bool PosixPlatform::ListFolder(const std::string& path, std::vector<FolderItem>* items) {
  const std::string folder = NativePath(path.empty() ? "." : path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* found = ::readdir(dir)) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is listed with isLink set and
    // isDirectory clear. An entry removed since readdir returned it is skipped.
    if (::lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    FolderItem item;
    item.name = name;
    item.isLink = S_ISLNK(st.st_mode);
    item.isDirectory = S_ISDIR(st.st_mode);
    items->push_back(std::move(item));
  }
  ::closedir(dir);
  return true;
}

bool PosixPlatform::CreateFolder(const std::string& path) {
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool PosixPlatform::RemoveFolder(const std::string& path) {
  return ::rmdir(NativePath(path).c_str()) == 0;
}

bool PosixPlatform::RemoveFile(const std::string& path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool PosixPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  // rename swaps the target in one step but works only within one file system; across two it
  // fails.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool PosixPlatform::SetAttributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  const std::string native = NativePath(path);
  // chmod sets the whole mode, so the present one is read first to keep the other permission bits.
  if (::stat(native.c_str(), &st) != 0) return false;
  return ::chmod(native.c_str(), ModeFor(st.st_mode, attributes)) == 0;
}

bool PosixPlatform::SetModificationTime(const std::string& path, uint32_t dosTime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(UnixFromDosTime(dosTime));
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

Crypto& PosixPlatform::Cryptography() {
  return SystemCrypto();
}

void PosixPlatform::RandomBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    // May fill less than asked, so the loop moves on by what it got.
    ssize_t n = ::getrandom(out, count, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;  // cannot happen with a kernel that has getrandom; leave the rest as it is
    }
    out += n;
    count -= static_cast<size_t>(n);
  }
}

}  // namespace zip

namespace zip {

bool PosixPlatform::FullPath(const std::string& path, std::string* full) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  if (native[0] != '/') {
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return false;
    native = std::string(here) + "/" + native;
  }
  // Dots go first, links after: "/links/in/../b.zip" becomes "/links/b.zip" and, where /links is a
  // link to /data, "/data/b.zip". If the folder does not exist, the lexical path is the result.
  native = LexicalPath(native);
  // The folder through its links, where it exists; the last part as named,
  // since the file itself may not exist yet.
  const size_t slash = native.find_last_of('/');
  // For a file directly under the root the part before the slash is empty, and realpath refuses an
  // empty path.
  const std::string folder = slash == 0 ? "/" : native.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved)) {
    const std::string base = resolved;
    // The rest begins with its own slash, so a base of "/" is dropped to avoid "//name".
    native = (base == "/" ? "" : base) + native.substr(slash);
  }
  *full = native;
  return true;
}

uint32_t PosixPlatform::DosTimeNow() {
  return DosTimeFromUnix(static_cast<long long>(::time(nullptr)));
}

}  // namespace zip
