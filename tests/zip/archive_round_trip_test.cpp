// What goes into a block comes out again: adds, removals, reopening and
// extraction on the in-memory file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "archive_builder.h"
#include "platform/forwarding_platform.h"
#include "platform/memory_platform.h"
#include "zip/archive.h"

namespace {

using ziptest::NoiseBytes;
using ziptest::TextBytes;

struct SourceFile {
  std::string path;
  std::string entryName;
  std::string content;
  int level;
  uint32_t dosTime;
  uint32_t attributes;
};

std::vector<SourceFile> SampleFiles() {
  return {
      {"in/readme.txt", "readme.txt", TextBytes(3000), 9, 0x52A45C21, 0x20},
      {"in/empty.dat", "empty.dat", "", 5, 0x52A45C22, 0x20},
      {"in/noise.bin", "media\\noise.bin", NoiseBytes(140000, 1), 0, 0x52A45C23, 0x21},
      {"in/big.txt", "media/big.txt", TextBytes(300000), 1, 0x52A45C24, 0x22},
      {"in/minus.txt", "minus.txt", TextBytes(100), -1, 0x52A45C25, 0x20},
  };
}

void PutSources(zip::MemoryPlatform& platform, const std::vector<SourceFile>& files) {
  for (const SourceFile& f : files) platform.PutFile(f.path, f.content, f.dosTime, f.attributes);
}

std::string ReadForm(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

class RoundTrip : public testing::TestWithParam<std::string> {};  // the password

TEST_P(RoundTrip, AddedFilesExtractWithTheirBytesTimesAndAttributes) {
  const std::string password = GetParam();
  zip::MemoryPlatform platform;
  const auto files = SampleFiles();
  PutSources(platform, files);
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  archive.SetPassword(password);
  for (const SourceFile& f : files) ASSERT_TRUE(archive.AddFile(f.path, f.entryName, f.level));
  ASSERT_EQ(archive.EntryCount(), files.size());
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(archive.EntryCount(), 0u);

  ASSERT_TRUE(archive.Open("block.zip"));
  archive.SetPassword(password);
  ASSERT_EQ(archive.EntryCount(), files.size());
  EXPECT_TRUE(archive.Verify());
  platform.PutFolder("out");
  for (size_t i = 0; i < files.size(); ++i) {
    const SourceFile& f = files[i];
    EXPECT_EQ(archive.EntryName(i), ReadForm(f.entryName));
    EXPECT_FALSE(archive.IsDirectory(i));
    const std::string destination = "out/deep/" + std::to_string(i) + ".x";
    ASSERT_TRUE(archive.ExtractEntry(i, destination)) << f.entryName;
    const auto* node = platform.Find(destination);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->data, f.content) << f.entryName;
    EXPECT_EQ(node->dosTime, f.dosTime) << f.entryName;
    EXPECT_EQ(node->attributes, f.attributes) << f.entryName;
  }
  // No scratch file stays behind.
  for (const auto& [path, node] : platform.TakeSnapshot())
    EXPECT_EQ(path.find(".~"), std::string::npos) << path;
}

INSTANTIATE_TEST_SUITE_P(Keys, RoundTrip, testing::Values("", "secret"),
                         [](const auto& info) { return info.param.empty() ? "NoKey" : "Key"; });

TEST(RoundTrip, UnencryptedEntriesExtractWhateverThePassword) {
  zip::MemoryPlatform platform;
  platform.PutFile("a.txt", "plain");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("a.txt", "a.txt", 9));
  archive.SetPassword("later");
  ASSERT_TRUE(archive.ExtractEntry(0, "b.txt"));
  EXPECT_EQ(platform.Contents("b.txt"), "plain");
}

TEST(RoundTrip, DirectoryEntryExtractsAsFolderWithParents) {
  zip::MemoryPlatform platform;
  platform.PutFolder("src/levels", 0x52A45C21, 0x12);  // hidden folder
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("src/levels", "levels", 9));
  ASSERT_TRUE(archive.Close());
  ASSERT_TRUE(archive.Open("block.zip"));
  ASSERT_TRUE(archive.IsDirectory(0));
  ASSERT_TRUE(archive.ExtractEntry(0, "out\\game\\levels"));
  const auto* node = platform.Find("out/game/levels");
  ASSERT_TRUE(node && node->isDirectory);
  EXPECT_EQ(node->attributes, 0x12u);
  EXPECT_TRUE(platform.Find("out/game")->isDirectory);
}

// The folders above a file are made when its opening finds one missing, and
// only then: a file into a folder that is there already has no folder looked
// up, as each file after the first of a folder has when a game unpacks.
TEST(RoundTrip, ExtractionLooksFoldersUpOnlyWhenOneIsMissing) {
  struct LookUps : zip::ForwardingPlatform {
    using ForwardingPlatform::ForwardingPlatform;
    bool GetInfo(const std::string& path, zip::FileInfo* info) override {
      paths.push_back(path);
      return ForwardingPlatform::GetInfo(path, info);
    }
    std::vector<std::string> paths;
  };
  zip::MemoryPlatform platform;
  platform.PutFile("a.txt", "first");
  platform.PutFile("b.txt", "second");
  LookUps lookUps(platform);
  zip::ZipArchive archive(lookUps);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("a.txt", "a.txt", 6));
  ASSERT_TRUE(archive.AddFile("b.txt", "b.txt", 6));
  struct Step {
    size_t entry;
    std::string destination;
    bool looksUpFolders;
  };
  const Step steps[] = {
      {0, "out/game/a.txt", true},    // two folders to make
      {1, "out/game/b.txt", false},   // beside the first
      {0, "out/game/a.txt", false},   // over an existing file
      {1, "out/game/x/b.txt", true},  // one folder more
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.destination);
    lookUps.paths.clear();
    ASSERT_TRUE(archive.ExtractEntry(step.entry, step.destination));
    // The file's own name and its scratch names may be looked up; a folder
    // above it is a path that does not start with the destination.
    const bool folderLookedUp =
        std::any_of(lookUps.paths.begin(), lookUps.paths.end(),
                    [&](const std::string& p) { return p.rfind(step.destination, 0) != 0; });
    EXPECT_EQ(folderLookedUp, step.looksUpFolders);
    EXPECT_EQ(platform.Contents(step.destination), step.entry == 0 ? "first" : "second");
  }
  EXPECT_TRUE(platform.Find("out/game/x")->isDirectory);
}

TEST(RoundTrip, ExtractionReplacesAReadOnlyFile) {
  zip::MemoryPlatform platform;
  platform.PutFile("a.txt", "new", 0x52A45C21, 0x20);
  platform.PutFile("out/a.txt", "old", 0x40000000, 0x21);
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("a.txt", "a.txt", 0));
  ASSERT_TRUE(archive.ExtractEntry(0, "out/a.txt"));
  EXPECT_EQ(platform.Contents("out/a.txt"), "new");
  EXPECT_EQ(platform.Find("out/a.txt")->attributes, 0x20u);
}

// Removing an entry leaves exactly the file that adding the others alone
// would have made: the data behind moved down, the offsets adjusted.
struct RemovalCase {
  const char* what;
  size_t removed;
  bool afterReopen;
};

class Removal : public testing::TestWithParam<RemovalCase> {};

TEST_P(Removal, LeavesTheArchiveTheOthersAloneWouldMake) {
  const RemovalCase c = GetParam();
  const std::vector<SourceFile> files = {
      {"a.bin", "a.bin", NoiseBytes(70000, 1), 0, 0x52A45C21, 0x20},
      {"b.txt", "b.txt", TextBytes(100), 9, 0x52A45C21, 0x20},
      {"c.bin", "c.bin", NoiseBytes(140000, 2), 0, 0x52A45C21, 0x20},
  };
  zip::MemoryPlatform platform;
  PutSources(platform, files);
  zip::ZipArchive expected(platform);
  ASSERT_TRUE(expected.Create("expected.zip"));
  for (size_t i = 0; i < files.size(); ++i) {
    if (i != c.removed) {
      ASSERT_TRUE(expected.AddFile(files[i].path, files[i].entryName, files[i].level));
    }
  }
  ASSERT_TRUE(expected.Close());

  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  for (const SourceFile& f : files) ASSERT_TRUE(archive.AddFile(f.path, f.entryName, f.level));
  if (c.afterReopen) {
    ASSERT_TRUE(archive.Close());
    ASSERT_TRUE(archive.Open("block.zip"));
  }
  ASSERT_TRUE(archive.RemoveEntry(c.removed));
  EXPECT_EQ(archive.EntryCount(), 2u);
  EXPECT_TRUE(archive.Verify());
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(platform.Contents("block.zip"), platform.Contents("expected.zip"));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Removal,
    testing::Values(RemovalCase{"First", 0, false}, RemovalCase{"Middle", 1, false},
                    RemovalCase{"Last", 2, false}, RemovalCase{"FirstRead", 0, true},
                    RemovalCase{"MiddleRead", 1, true}, RemovalCase{"LastRead", 2, true}),
    [](const auto& info) { return std::string(info.param.what); });

// An archive as other tools write them: extra fields, comments, a UTF-8 name.
ziptest::BuiltArchive ForeignArchive() {
  ziptest::RawEntry first;
  first.name = "dir/first.txt";
  first.data = "first entry";
  first.localExtra = std::string("UT\x05\x00\x01\x11\x22\x33\x44", 9);
  first.centralExtra = std::string("UT\x05\x00\x01\x11\x22\x33\x44", 9);
  first.comment = "a file comment";
  first.madeBy = 0x031E;
  first.externalAttributes = 0x81A40000;
  ziptest::RawEntry second;
  second.name = "na\xC3\xAFve.txt";
  second.flags = 0x0800;
  second.plain = TextBytes(5000);
  second.data = ziptest::RawDeflate(second.plain, 6);
  second.method = 8;
  ziptest::RawEntry folder;
  folder.name = "dir/";
  folder.externalAttributes = 0x10;
  return ziptest::BuildArchive({first, second, folder}, "archive comment");
}

TEST(OpenedArchive, UnchangedOpenAndCloseWritesNothing) {
  zip::MemoryPlatform platform;
  const std::string original = ForeignArchive().bytes;
  platform.PutFile("block.zip", original);
  zip::ZipArchive archive(platform);
  const uint64_t before = platform.Mutations();
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_TRUE(archive.Verify());
  ASSERT_TRUE(archive.ExtractEntry(0, "first.txt"));
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(platform.Mutations(), before + 1);  // the extracted file alone
  EXPECT_EQ(platform.Contents("block.zip"), original);
}

TEST(OpenedArchive, ReadsForeignNamesAndKeepsTheirRecordsWhenSaved) {
  zip::MemoryPlatform platform;
  const ziptest::BuiltArchive foreign = ForeignArchive();
  platform.PutFile("block.zip", foreign.bytes);
  platform.PutFile("new.txt", "new");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Open("block.zip"));
  ASSERT_EQ(archive.EntryCount(), 3u);
  EXPECT_EQ(archive.EntryName(0), "dir\\first.txt");
  EXPECT_EQ(archive.EntryName(1), "na\xC3\xAFve.txt");  // UTF-8 kept as it is
  EXPECT_EQ(archive.EntryName(2), "dir\\");             // "dir/" reads as "dir\\"
  EXPECT_TRUE(archive.IsDirectory(2));
  ASSERT_TRUE(archive.ExtractEntry(1, "naive.txt"));
  EXPECT_EQ(platform.Contents("naive.txt"), TextBytes(5000));

  ASSERT_TRUE(archive.AddFile("new.txt", "new.txt", 9));
  ASSERT_TRUE(archive.Close());
  const std::string saved = platform.Contents("block.zip");
  // Entry data, then the three old central records byte for byte, the new
  // one, and the archive comment.
  const std::string oldData = foreign.bytes.substr(0, foreign.directoryOffset);
  const std::string oldRecords =
      foreign.bytes.substr(foreign.directoryOffset, foreign.endOffset - foreign.directoryOffset);
  EXPECT_EQ(saved.substr(0, oldData.size()), oldData);
  EXPECT_NE(saved.find(oldRecords), std::string::npos);
  EXPECT_EQ(saved.substr(saved.size() - 15), "archive comment");
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_EQ(archive.EntryCount(), 4u);
  EXPECT_TRUE(archive.Verify());
}

TEST(OpenedArchive, DirectoryEntriesWithoutTrailingSlashStillReadAsFolders) {
  ziptest::RawEntry folder;
  folder.name = "old\\dir";
  folder.externalAttributes = 0x10;
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", ziptest::BuildArchive({folder}).bytes);
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_TRUE(archive.IsDirectory(0));
  EXPECT_EQ(archive.EntryName(0), "old\\dir");
}

TEST(Growth, AddingTheArchiveItselfReadsOnlyWhatWasThere) {
  // POSIX lets a file be read while it is written; the memory platform does
  // so with sharing off.
  zip::MemoryPlatform platform;
  platform.SetEnforceSharing(false);
  platform.PutFile("a.bin", NoiseBytes(100000, 5));
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("a.bin", "a.bin", 0));
  const std::string before = platform.Contents("block.zip");
  ASSERT_TRUE(archive.AddFile("block.zip", "self.zip", 0));
  ASSERT_TRUE(archive.Verify());
  ASSERT_TRUE(archive.ExtractEntry(1, "self.out"));
  EXPECT_EQ(platform.Contents("self.out"), before);
}

TEST(Growth, TheArchiveItselfCannotBeAddedWhileSharingShutsWritersOut) {
  zip::MemoryPlatform platform;
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  EXPECT_FALSE(archive.AddFile("block.zip", "self.zip", 9));
  EXPECT_EQ(archive.LastError().code, zip::ErrorCode::SourceLocked);
  EXPECT_EQ(archive.EntryCount(), 0u);
}

TEST(Limits, AtMost65535Entries) {
  zip::MemoryPlatform platform;
  platform.PutFile("f", "1");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  for (int i = 0; i < 65535; ++i) ASSERT_TRUE(archive.AddFile("f", "f" + std::to_string(i), 0));
  EXPECT_FALSE(archive.AddFile("f", "one more", 0));
  EXPECT_EQ(archive.LastError().code, zip::ErrorCode::ArchiveFull);
  ASSERT_TRUE(archive.Close());
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_EQ(archive.EntryCount(), 65535u);
  EXPECT_EQ(archive.EntryName(65534), "f65534");
  // Checking every entry and taking the first out stay linear in the entries.
  EXPECT_TRUE(archive.Verify());
  ASSERT_TRUE(archive.RemoveEntry(0));
  ASSERT_TRUE(archive.AddFile("f", "last", 0));
  ASSERT_TRUE(archive.Close());
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_EQ(archive.EntryName(0), "f1");
  EXPECT_EQ(archive.EntryName(65534), "last");
  EXPECT_TRUE(archive.Verify());
}

// Wraps the file at one path, each time it is opened, in a Wrapper made
// from the opened file and a number.
template <class Wrapper>
class OneFileWrapped : public zip::ForwardingPlatform {
 public:
  OneFileWrapped(zip::Platform& inner, std::string path, uint64_t number)
      : ForwardingPlatform(inner), path_(std::move(path)), number_(number) {}
  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      zip::SystemError* systemError) override {
    std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
    if (!file || path != path_) return file;
    return std::make_unique<Wrapper>(std::move(file), number_);
  }

 private:
  std::string path_;
  uint64_t number_;
};

// Claims another size than the file holds: a source that says it is
// gigabytes long without a byte of it in memory.
class ClaimedSizeFile : public zip::ForwardingFile {
 public:
  ClaimedSizeFile(std::unique_ptr<zip::File> inner, uint64_t size)
      : ForwardingFile(std::move(inner)), size_(size) {}
  bool Size(uint64_t* size) override {
    *size = size_;
    return true;
  }

 private:
  uint64_t size_;
};

// A size of all ones is the Zip64 marker, so the largest entry is one byte
// less: the source's size decides before a byte is read (the source holds
// less than it claims, as one that shrinks while it is read).
TEST(Limits, AnEntryStaysBelowFourGiBMinusOneBytes) {
  const struct {
    uint64_t claimed;
    bool added;
  } cases[] = {{0xfffffffe, true}, {0xffffffff, false}, {uint64_t{1} << 32, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    zip::MemoryPlatform platform;
    platform.PutFile("a.txt", "a");
    platform.PutFile("huge.bin", "what the huge file holds");
    {
      zip::ZipArchive archive(platform);
      ASSERT_TRUE(archive.Create("block.zip"));
      ASSERT_TRUE(archive.AddFile("a.txt", "a.txt", 9));
      ASSERT_TRUE(archive.Close());
    }
    const std::string before = platform.Contents("block.zip");
    OneFileWrapped<ClaimedSizeFile> claiming(platform, "huge.bin", c.claimed);
    zip::ZipArchive archive(claiming);
    ASSERT_TRUE(archive.Open("block.zip"));
    const uint64_t mutations = platform.Mutations();
    EXPECT_EQ(archive.AddFile("huge.bin", "huge.bin", 0), c.added);
    if (c.added) continue;
    EXPECT_EQ(archive.LastError().code, zip::ErrorCode::ArchiveFull);
    EXPECT_EQ(archive.EntryCount(), 1u);
    EXPECT_EQ(platform.Mutations(), mutations);
    ASSERT_TRUE(archive.Close());
    EXPECT_EQ(platform.Contents("block.zip"), before);
  }
}

// Shows the layer a file behind `gap` bytes of zeros: a small archive in
// memory, its directory offset moved by the gap, reads as one of about
// 4 GiB. The layer writes to it only at its directory and behind.
class GapFile : public zip::ForwardingFile {
 public:
  GapFile(std::unique_ptr<zip::File> inner, uint64_t gap)
      : ForwardingFile(std::move(inner)), gap_(gap) {}
  bool Seek(uint64_t offset) override {
    position_ = offset;
    return inner().Seek(offset < gap_ ? 0 : offset - gap_);
  }
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t zeros =
        position_ < gap_ ? static_cast<uint32_t>(std::min<uint64_t>(size, gap_ - position_)) : 0;
    std::memset(out, 0, zeros);
    uint32_t read = 0;
    if (zeros < size && !inner().Read(out + zeros, size - zeros, &read)) return false;
    *got = zeros + read;
    position_ += *got;
    return true;
  }
  bool Write(const void* buffer, uint32_t size) override {
    if (position_ < gap_ || !inner().Write(buffer, size)) return false;
    position_ += size;
    return true;
  }
  bool Truncate() override { return position_ >= gap_ && inner().Truncate(); }
  bool Size(uint64_t* size) override {
    if (!inner().Size(size)) return false;
    *size += gap_;
    return true;
  }

 private:
  uint64_t gap_;
  uint64_t position_ = 0;
};

// 32-bit offsets and sizes hold a file of 4 GiB - 1 bytes at the most, and
// no larger maximum lets the layer write past that: an empty block whose
// directory starts at 4 GiB - 256 takes a stored entry of a one-letter name
// and 155 bytes, which fills it to that size, and not one of 156.
TEST(Limits, NoLargerMaximumTakesTheFilePastFourGiBMinusOneBytes) {
  constexpr uint64_t kGap = 0xffffff00;
  for (const size_t size : {size_t{155}, size_t{156}}) {
    SCOPED_TRACE(size);
    zip::MemoryPlatform platform;
    std::string empty = ziptest::BuildArchive({}).bytes;
    ziptest::Put32(&empty, 16, static_cast<uint32_t>(kGap));
    platform.PutFile("block.zip", empty);
    platform.PutFile("n", NoiseBytes(size, 3));
    OneFileWrapped<GapFile> gapped(platform, "block.zip", kGap);
    zip::ZipArchive archive(gapped);
    ASSERT_TRUE(archive.Open("block.zip"));
    archive.SetMaximumFileSize(uint64_t{1} << 40);
    if (size == 156) {
      EXPECT_FALSE(archive.AddFile("n", "n", 0));
      EXPECT_EQ(archive.LastError().code, zip::ErrorCode::ArchiveFull);
      ASSERT_TRUE(archive.Close());
      EXPECT_EQ(platform.Contents("block.zip"), empty);
      continue;
    }
    ASSERT_TRUE(archive.AddFile("n", "n", 0));
    ASSERT_TRUE(archive.Close());
    EXPECT_EQ(platform.Contents("block.zip").size() + kGap, 0xffffffffu);
    ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
    ASSERT_TRUE(archive.ExtractEntry(0, "out"));
    EXPECT_EQ(platform.Contents("out"), NoiseBytes(size, 3));
  }
}

TEST(Limits, ClosedArchiveDoesNothing) {
  zip::MemoryPlatform platform;
  platform.PutFile("a.txt", "a");
  zip::ZipArchive archive(platform);
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_EQ(archive.EntryCount(), 0u);
  EXPECT_EQ(archive.EntryName(0), "");
  EXPECT_FALSE(archive.AddFile("a.txt", "a.txt", 9));
  EXPECT_FALSE(archive.RemoveEntry(0));
  EXPECT_FALSE(archive.ExtractEntry(0, "b.txt"));
  EXPECT_EQ(archive.LastError().code, zip::ErrorCode::Closed);
  EXPECT_TRUE(archive.Close());
  EXPECT_FALSE(platform.Find("b.txt"));
}

// Several entries go in one pass: what lies between and behind them moves
// down once, and every entry left reads back whole after a reopen.
TEST(ArchiveRoundTrip, RemovingSeveralEntriesAtOnceKeepsTheRestWhole) {
  const std::string data[] = {TextBytes(3000), NoiseBytes(70000, 3), "c", TextBytes(140000),
                              NoiseBytes(500, 5)};
  const std::vector<std::vector<size_t>> sets = {{0, 2, 4}, {1, 3},          {4}, {0},
                                                 {3, 1, 3}, {0, 1, 2, 3, 4}, {}};
  for (const std::vector<size_t>& removed : sets) {
    std::string what = "removing";
    for (size_t i : removed) what += " " + std::to_string(i);
    SCOPED_TRACE(what);
    zip::MemoryPlatform platform;
    zip::ZipArchive archive(platform);
    ASSERT_TRUE(archive.Create("block.zip"));
    for (size_t i = 0; i < std::size(data); ++i) {
      platform.PutFile("src" + std::to_string(i), data[i]);
      ASSERT_TRUE(
          archive.AddFile("src" + std::to_string(i), "e" + std::to_string(i), i % 2 ? 0 : 6));
    }
    ASSERT_TRUE(archive.RemoveEntries(removed));
    std::vector<size_t> kept;
    for (size_t i = 0; i < std::size(data); ++i) {
      if (std::find(removed.begin(), removed.end(), i) == removed.end()) kept.push_back(i);
    }
    ASSERT_EQ(archive.EntryCount(), kept.size());
    ASSERT_TRUE(archive.Close());
    ASSERT_TRUE(archive.Open("block.zip"));
    ASSERT_EQ(archive.EntryCount(), kept.size());
    EXPECT_TRUE(archive.Verify());
    for (size_t k = 0; k < kept.size(); ++k) {
      EXPECT_EQ(archive.EntryName(k), "e" + std::to_string(kept[k]));
      ASSERT_TRUE(archive.ExtractEntry(k, "out"));
      EXPECT_EQ(platform.Contents("out"), data[kept[k]]) << "entry " << kept[k];
    }
    ASSERT_TRUE(archive.Close());
  }
}

}  // namespace
