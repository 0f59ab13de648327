// The POSIX platform under the layer: an extracted file gets the entry's
// last write time and read-only bit, whether it is written in place (a new
// destination) or beside an existing file and renamed over it.
#include <gtest/gtest.h>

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

TEST(PosixPlatform, ExtractedFilesGetTheEntrysTimeAndReadOnlyBit) {
  std::string pattern = (fs::path(testing::TempDir()) / "zip-posix-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(&pattern[0]));
  const fs::path dir = pattern;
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

}  // namespace
