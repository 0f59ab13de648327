// Folders packed and unpacked with worker threads: the block, the files and
// every result are those of the one-thread commands, whatever the tree, its
// names, the key and its cipher, the level, a file that cannot be read (the
// command stopping or going on) or one too large to hold.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "blocks/folder_pipeline.h"
#include "platform/memory_platform.h"
#include "tests/zip/archive_builder.h"
#include "zip/worker_pool.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockTable;

constexpr uint64_t kSeed = 0x5eed;

// More than two threads hold at once, less than four do: ADD FOLDER on two
// threads compresses it on the program's thread in its turn, on four ahead;
// EXTRACT ALL, with two workers at most, always on the program's thread.
constexpr uint64_t kHuge = 34u << 20;

struct Tree {
  size_t files = 0;
  size_t hugeAt = SIZE_MAX;  // this file holds kHuge bytes that do not compress
};

// Files of many sizes and kinds below "tree", some folders among them.
void Fill(zip::MemoryPlatform& disk, const Tree& tree) {
  disk.SetRandomSeed(kSeed);
  for (size_t i = 0; i < tree.files; ++i) {
    const std::string folder = "tree/d" + std::to_string(i % 13) + "/s" + std::to_string(i % 3);
    const std::string path = folder + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin");
    std::string data;
    if (i == tree.hugeAt)
      data = ziptest::NoiseBytes(kHuge, 7);
    else if (i % 2)
      data = ziptest::TextBytes((i * 37) % 5000);
    else
      data = ziptest::NoiseBytes((i * 53) % 3000, static_cast<uint32_t>(i));
    disk.PutFile(path, data, zip::MemoryPlatform::kDefaultDosTime + static_cast<uint32_t>(i % 60));
  }
  disk.PutFolder("tree/empty");
  // Names beyond any code page, stored in UTF-8, and one made plain.
  disk.PutFile("tree/d1/\xC3\x89t\xC3\xA9.txt", ziptest::TextBytes(900));
  disk.PutFile("tree/d2/\xE6\x97\xA5\xE6\x9C\xAC.bin", ziptest::NoiseBytes(700, 3));
  disk.PutFile("tree/d3/notes.", ziptest::TextBytes(300));
}

struct Packed {
  std::string block;  // the block file once closed
  std::string line;   // the ADD FOLDER's result
  size_t entries = 0;
  bool operator==(const Packed& o) const {
    return block == o.block && line == o.line && entries == o.entries;
  }
};

std::string Line(const BlockTable& table, int32_t block) {
  return blocks::ResultLine(table.Slot(block).result, table.Slot(block).resultSubject);
}

struct Packing {
  std::string key;
  int32_t level = 6;
  zip::Cipher cipher = zip::Cipher::kTraditional;
  std::string locked;  // a file another holder keeps from being read
  bool again = false;  // added twice: the second replaces every entry
  bool goOn = false;   // the form that skips what it cannot add
};

Packed Pack(const Tree& tree, int32_t threads, const Packing& how) {
  zip::MemoryPlatform disk;
  Fill(disk, tree);
  BlockTable table(disk);
  table.SetThreadCap(threads);
  Packed packed;
  if (table.Create(1, "pack.pak") != BlockFailure::kNone) return packed;
  table.Slot(1).compressionLevel = how.level;
  table.SetKey(1, how.key);
  table.SetCipher(1, how.cipher);
  std::unique_ptr<zip::File> holder;
  if (!how.locked.empty()) holder = disk.OpenFile(how.locked, zip::Access::ExtractWrite, nullptr);
  table.AddFolder(1, "tree", how.goOn);
  if (how.again) table.AddFolder(1, "tree", how.goOn);
  packed.line = Line(table, 1) + ", skipped " + std::to_string(table.Skipped(1));
  packed.entries = table.EntryCount(1);
  table.Close(1);
  packed.block = disk.Contents("pack.pak");
  return packed;
}

TEST(ParallelFolders, AFolderPackedOnWorkersIsTheBlockOneThreadWrites) {
  const zip::Cipher aes = zip::Cipher::kAes256;
  const char* const locked = "tree/d5/s2/f200.bin";
  const struct {
    const char* what;
    Tree tree;
    Packing how;
  } cases[] = {
      {"thousands of files", {3000}, {}},
      {"thousands of files with a key", {3000}, {"secret", 9}},
      {"a thousand files with an AES key", {1000}, {"secret", 9, aes}},
      {"level 1", {400}, {"", 1}},
      {"stored", {400}, {"k", 0}},
      {"stored, AES", {400}, {"k", 0, aes}},
      {"added twice: every entry replaced", {400}, {"k", 6, aes, "", true}},
      {"a locked file in the middle", {600}, {"", 6, {}, locked}},
      {"a locked file in the middle, with a key", {600}, {"k", 6, {}, locked}},
      {"a locked file skipped", {600}, {"k", 6, aes, locked, false, true}},
      {"a huge file among small ones", {40, 17}, {"k", 6}},
      {"a huge file among small ones, AES", {40, 17}, {"k", 6, aes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Packed alone = Pack(c.tree, 1, c.how);
    ASSERT_FALSE(alone.block.empty());
    for (int32_t threads : {2, 4}) {
      const Packed together = Pack(c.tree, threads, c.how);
      EXPECT_EQ(together.line, alone.line) << threads << " threads";
      EXPECT_EQ(together.entries, alone.entries) << threads << " threads";
      EXPECT_TRUE(together.block == alone.block) << threads << " threads: the blocks differ";
    }
    if (!c.how.locked.empty()) {
      EXPECT_EQ(alone.line, std::string("the file is locked or cannot be read: tree\\") +
                                "d5\\s2\\f200.bin, skipped " + (c.how.goOn ? "1" : "0"));
    }
  }
}

// EXTRACT ALL writes the same files, times and attributes, and skips the
// same entries, whatever the thread count.
TEST(ParallelFolders, EverythingExtractedOnWorkersIsWhatOneThreadWrites) {
  std::vector<ziptest::RawEntry> hostile = {
      {"good/one.txt", "one"}, {"../escape.txt", "x"}, {"CON", "x"}, {"two.txt", "two"}};
  ziptest::RawEntry damaged{"bad.txt", "stored data"};
  damaged.plain = "other data!";
  hostile.insert(hostile.begin() + 2, damaged);
  const std::string hostileBlock = ziptest::BuildArchive(hostile).bytes;
  const Packed keyed = Pack({500, 99}, 1, {"k", 6});
  const Packed aesKeyed = Pack({500, 99}, 1, {"k", 6, zip::Cipher::kAes256});
  // A byte changed in the data: an entry whose code no longer checks out.
  std::string aesChanged = aesKeyed.block;
  aesChanged[aesChanged.size() / 3] ^= 0x20;

  const struct {
    const char* what;
    std::string block;
    const char* key;
  } cases[] = {
      {"a block of hundreds of entries", Pack({500}, 1, {}).block, ""},
      {"keyed, with a huge entry", keyed.block, "k"},
      {"keyed, opened with the wrong key", keyed.block, "wrong"},
      {"AES, with a huge entry", aesKeyed.block, "k"},
      {"AES, opened with the wrong key", aesKeyed.block, "wrong"},
      {"AES, a byte changed", aesChanged, "k"},
      {"names that leave the folder and a damaged entry", hostileBlock, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zip::MemoryPlatform::Snapshot first;
    std::string firstLine;
    for (int32_t threads : {1, 2, 4}) {
      zip::MemoryPlatform disk;
      disk.PutFile("in.pak", c.block);
      disk.PutFile("out/tree/d1/s1/f1.txt", "an older file, replaced");
      BlockTable table(disk);
      table.SetThreadCap(threads);
      ASSERT_EQ(table.Open(1, "in.pak", c.key), BlockFailure::kNone);
      table.ExtractAll(1, "out");
      const std::string line = Line(table, 1);
      table.Close(1);
      if (threads == 1) {
        first = disk.TakeSnapshot();
        firstLine = line;
        continue;
      }
      EXPECT_EQ(line, firstLine) << threads << " threads";
      EXPECT_TRUE(disk.TakeSnapshot() == first) << threads << " threads: the files differ";
    }
  }
}

// A job that cannot have its memory on a worker ends that worker and comes
// back to the caller; with no worker left, nothing more is queued.
TEST(WorkerPool, AWorkerOutOfMemoryGivesItsJobBackAndStops) {
  struct Job : zip::PoolJob {
    bool fail = false;
    std::atomic<int> runs{0};
    void Run() override {
      ++runs;
      if (fail) throw std::bad_alloc();
    }
  };
  zip::WorkerPool pool(2);
  ASSERT_EQ(pool.Workers(), 2u);
  Job fine, failing, failingToo, last;
  failing.fail = failingToo.fail = true;
  ASSERT_TRUE(pool.Submit(&fine));
  EXPECT_TRUE(pool.Wait(&fine));
  ASSERT_TRUE(pool.Submit(&failing));
  EXPECT_FALSE(pool.Wait(&failing)) << "given back, for the caller to run";
  EXPECT_EQ(pool.Workers(), 1u);
  ASSERT_TRUE(pool.Submit(&failingToo));
  EXPECT_FALSE(pool.Wait(&failingToo));
  EXPECT_EQ(pool.Workers(), 0u);
  EXPECT_FALSE(pool.Submit(&last)) << "no worker is left to run it";
  EXPECT_FALSE(pool.Wait(&last)) << "a job never queued is the caller's";
  EXPECT_EQ(last.runs, 0);
}

// A job that can be held running until another releases it, and tells
// which thread ran it.
struct SteppedJob : zip::PoolJob {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, released = false;
  bool blocks = false;
  SteppedJob* releases = nullptr;
  std::thread::id ranOn;
  int runs = 0;
  void Run() override {
    std::unique_lock<std::mutex> lock(mutex);
    ++runs;
    ranOn = std::this_thread::get_id();
    started = true;
    changed.notify_all();
    if (blocks) changed.wait(lock, [this] { return released; });
    lock.unlock();
    if (releases) releases->Release();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  void AwaitStart() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return started; });
  }
};

// The caller waiting for a job does not sit idle: a job not yet started
// comes back to it unrun, and while a worker runs the awaited one the caller
// runs the small jobs queued behind it, not the large.
TEST(WorkerPool, ACallerWaitingRunsQueuedSmallJobsItself) {
  zip::WorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  SteppedJob running, notStarted, small, large;
  running.blocks = true;
  small.releases = &running;
  small.bytes = 100;
  large.bytes = 1000;
  ASSERT_TRUE(pool.Submit(&running));
  pool.Wake();
  running.AwaitStart();
  ASSERT_TRUE(pool.Submit(&notStarted));
  EXPECT_FALSE(pool.WaitHelping(&notStarted, 0)) << "taken back for the caller to run";
  EXPECT_EQ(notStarted.runs, 0);
  ASSERT_TRUE(pool.Submit(&small));
  ASSERT_TRUE(pool.Submit(&large));
  // Only the small job, run here, lets the running one end.
  EXPECT_TRUE(pool.WaitHelping(&running, 500));
  EXPECT_TRUE(pool.Wait(&small));
  EXPECT_EQ(small.ranOn, std::this_thread::get_id());
  EXPECT_TRUE(pool.Wait(&large));
  EXPECT_NE(large.ranOn, std::this_thread::get_id()) << "too large for the caller to take";
  EXPECT_EQ(small.runs + large.runs + running.runs, 3);
}

// While the awaited job runs and the queue holds fewer jobs than there are
// workers, the caller is first asked to queue more, without the pool's lock
// (the feed queues a job itself), until it says it has no more.
TEST(WorkerPool, ACallerWaitingQueuesMoreBeforeAWorkerRunsDry) {
  zip::WorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  SteppedJob running, fed;
  running.blocks = true;
  fed.releases = &running;
  fed.bytes = 100;
  ASSERT_TRUE(pool.Submit(&running));
  pool.Wake();
  running.AwaitStart();
  int calls = 0, callsAfterNo = 0;
  bool saidNo = false;
  const auto feed = [&] {
    ++calls;
    if (saidNo) ++callsAfterNo;
    if (calls == 1) return pool.Submit(&fed);
    saidNo = true;
    return false;
  };
  EXPECT_TRUE(pool.WaitHelping(&running, 500, feed));
  EXPECT_TRUE(pool.Wait(&fed));
  EXPECT_EQ(fed.ranOn, std::this_thread::get_id()) << "the fed job, small, ran here";
  EXPECT_GE(calls, 1);
  EXPECT_EQ(callsAfterNo, 0) << "asked again after it had nothing more";
}

TEST(WorkerPool, TheThreadCountFollowsTheProcessorsUnderItsCap) {
  const unsigned processors = zip::ProcessorCount();
  EXPECT_GE(processors, 1u);
  EXPECT_EQ(blocks::PipelineThreads(0), processors);
  EXPECT_EQ(blocks::PipelineThreads(-3), processors);
  EXPECT_EQ(blocks::PipelineThreads(1), 1u);
  EXPECT_EQ(blocks::PipelineThreads(1000), processors);
}

}  // namespace
