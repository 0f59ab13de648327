// The POSIX platform under the layer: an extracted file gets the entry's
// last write time and read-only bit, whether it is written in place (a new
// destination) or beside an existing file and renamed over it; a failed
// call reports errno with the cause the platform reads in it.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix_platform.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new folder of its own under the test's temporary folder; empty when
// none can be made.
fs::path ScratchFolder() {
  std::string pattern = (fs::path(testing::TempDir()) / "zip-posix-XXXXXX").string();
  return mkdtemp(&pattern[0]) ? fs::path(pattern) : fs::path();
}

TEST(PosixPlatform, ExtractedFilesGetTheEntrysTimeAndReadOnlyBit) {
  const fs::path dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  // 2004-07-09 10:20:30 local time, far from now.
  const long long then =
      zip::UnixFromDosTime((24u << 25) | (7u << 21) | (9u << 16) | (10u << 11) | (20u << 5) | 15u);
  const struct {
    const char* what;
    bool readOnly;
    bool existing;
  } cases[] = {{"new, writable", false, false},
               {"new, read-only", true, false},
               {"replacing, writable", false, true},
               {"replacing, read-only", true, true}};
  zip::PosixPlatform platform;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = dir / "source.txt";
    fs::remove(source);
    std::ofstream(source) << c.what;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    ASSERT_EQ(chmod(source.c_str(), c.readOnly ? 0444 : 0644), 0);

    zip::ZipArchive archive(platform);
    ASSERT_TRUE(archive.Create((dir / "block.zip").string()));
    ASSERT_TRUE(archive.AddFile(source.string(), "notes.txt", 6));
    const fs::path out = dir / "out" / c.what / "notes.txt";
    if (c.existing) {
      fs::create_directories(out.parent_path());
      std::ofstream(out) << "the old notes";
    }
    ASSERT_TRUE(archive.ExtractEntry(0, out.string()));
    EXPECT_EQ(ReadFile(out), c.what);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, then);
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, c.readOnly);
    EXPECT_TRUE(archive.Close());
  }
  fs::remove_all(dir);
}

// What a source that cannot be opened is called turns on the errno the
// open gave, and that number reaches the caller as it came.
TEST(PosixPlatform, AFailedOpenReportsErrnoAndItsCause) {
  const fs::path dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir / "file.txt") << "a file";
  std::ofstream(dir / "held.txt") << "a file another handle locks";
  zip::PosixPlatform platform;
  const std::unique_ptr<zip::File> holder =
      platform.OpenFile((dir / "held.txt").string(), zip::Access::ArchiveOpen, nullptr);
  ASSERT_TRUE(holder);
  const struct {
    const char* what;
    fs::path path;
    int number;
    zip::ErrorCode code;
  } cases[] = {
      {"nothing there", dir / "missing.txt", ENOENT, zip::ErrorCode::SourceMissing},
      {"a file where a folder should be", dir / "file.txt" / "inner.txt", ENOTDIR,
       zip::ErrorCode::SourceMissing},
      {"locked by another handle", dir / "held.txt", EWOULDBLOCK, zip::ErrorCode::SourceLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zip::SystemError system;
    EXPECT_FALSE(platform.OpenFile(c.path.string(), zip::Access::SourceRead, &system));
    EXPECT_EQ(system.number, static_cast<uint32_t>(c.number));
    zip::Error error;
    error.SetFromSource(system);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.systemError, static_cast<uint32_t>(c.number));
  }
  fs::remove_all(dir);
}

// EIO, a read the device fails, is 5, the number ERROR_ACCESS_DENIED has
// among Win32 codes: read as errno, the source cannot be read rather than
// being locked. The kernel gives a real EIO for a read of this process's
// own memory at an address nothing maps.
TEST(PosixPlatform, AReadTheDeviceFailsIsUnreadableNotLocked) {
  zip::PosixPlatform platform;
  zip::SystemError openError;
  const std::unique_ptr<zip::File> memory =
      platform.OpenFile("/proc/self/mem", zip::Access::SourceRead, &openError);
  if (!memory && openError.number == ENOENT) GTEST_SKIP() << "no /proc here";
  ASSERT_TRUE(memory) << "errno " << openError.number;
  ASSERT_TRUE(memory->Seek(0));
  uint8_t byte = 0;
  uint32_t got = 0;
  ASSERT_FALSE(memory->Read(&byte, 1, &got));
  const zip::SystemError failure = memory->LastSystemError();
  EXPECT_EQ(failure.number, static_cast<uint32_t>(EIO));
  EXPECT_EQ(failure.cause, zip::SystemCause::Other);
  zip::Error error;
  error.SetFromSource(failure);
  EXPECT_EQ(error.code, zip::ErrorCode::SourceUnreadable);
}

}  // namespace
