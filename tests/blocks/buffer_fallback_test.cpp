// When the program's thread cannot have the buffer that would hold a file
// (or an entry) for the workers, ADD FOLDER adds that file from its path on
// the program's thread and EXTRACT ALL extracts that entry from the block,
// as the commands do on one thread: the block, the files and the results
// are the same. The allocations are refused by a replaced operator new, in
// a program of its own so that no other test runs under it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/zip/archive_builder.h"
#include "zip/archive.h"
#include "zip/worker_pool.h"

namespace {

// An allocation of exactly this many bytes made on the refusing thread
// fails; 0 refuses nothing.
std::atomic<size_t> g_refusedSize{0};
std::atomic<std::thread::id> g_refusingThread{};
std::atomic<int> g_refusals{0};

void* Allocate(size_t size) {
  if (size != 0 && size == g_refusedSize.load() &&
      std::this_thread::get_id() == g_refusingThread.load()) {
    ++g_refusals;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

// Refuses allocations of `size` bytes on this thread while it lives.
struct Refusing {
  explicit Refusing(size_t size) {
    g_refusals = 0;
    g_refusingThread = std::this_thread::get_id();
    g_refusedSize = size;
  }
  ~Refusing() { g_refusedSize = 0; }
};

}  // namespace

void* operator new(size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using blocks::BlockFailure;
using blocks::BlockTable;

// A size no other buffer of either command has.
constexpr size_t kOdd = 77777;

void Fill(zip::MemoryPlatform& disk) {
  disk.SetRandomSeed(0xfa11);
  for (size_t i = 0; i < 60; ++i) {
    const std::string path = "tree/d" + std::to_string(i % 5) + "/f" + std::to_string(i);
    disk.PutFile(path, i % 2 ? ziptest::TextBytes(i * 97 % 4000)
                             : ziptest::NoiseBytes(i * 61 % 3000, static_cast<uint32_t>(i)));
  }
  disk.PutFile("tree/d2/odd.bin", ziptest::NoiseBytes(kOdd, 9));
}

std::string Line(const BlockTable& table) {
  return blocks::ResultLine(table.Slot(1).result, table.Slot(1).resultSubject);
}

struct Packed {
  std::string block, line;
};

Packed Pack(int32_t threads, const std::string& key, size_t refused) {
  zip::MemoryPlatform disk;
  Fill(disk);
  BlockTable table(disk);
  table.SetThreadCap(threads);
  EXPECT_EQ(table.Create(1, "pack.pak"), BlockFailure::kNone);
  table.SetKey(1, key);
  {
    Refusing refusing(refused);
    table.AddFolder(1, "tree");
  }
  Packed packed{"", Line(table)};
  table.Close(1);
  packed.block = disk.Contents("pack.pak");
  return packed;
}

// A job the queue has no room for stays the caller's, unqueued: Submit
// says so rather than throw, and Wait gives it back at once.
TEST(BufferFallback, AJobTheQueueHasNoRoomForStaysTheCallers) {
  struct Job : zip::PoolJob {
    std::atomic<int> runs{0};
    void Run() override { ++runs; }
  };
  zip::WorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  std::vector<Job> jobs(300);
  std::vector<char> queued(jobs.size());
  int refused = 0;
  {
    // The size of a block of the queue's storage, wherever it falls due.
    Refusing refusing(512);
    for (size_t i = 0; i < jobs.size(); ++i) queued[i] = pool.Submit(&jobs[i]);
    refused = g_refusals;
  }
  pool.Wake();
  EXPECT_GT(refused, 0) << "the queue never asked for a block";
  int unqueued = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(pool.Wait(&jobs[i]), static_cast<bool>(queued[i])) << i;
    EXPECT_EQ(jobs[i].runs, queued[i] ? 1 : 0) << i;
    unqueued += queued[i] ? 0 : 1;
  }
  EXPECT_EQ(unqueued, refused);
}

TEST(BufferFallback, AFileWithoutABufferIsAddedOnTheProgramsThreadInTheSameBlock) {
  if (zip::ProcessorCount() < 2) GTEST_SKIP() << "one processor: no workers to hand files to";
  const struct {
    const char* what;
    size_t refused;
  } buffers[] = {
      {"the file's data", kOdd},
      {"room for what they deflate to", zip::SourceAhead::HoldCost(kOdd) - kOdd},
  };
  for (const char* key : {"", "k3y"}) {
    const Packed alone = Pack(1, key, 0);
    ASSERT_FALSE(alone.block.empty());
    for (const auto& buffer : buffers) {
      SCOPED_TRACE(std::string(buffer.what) + (*key ? ", with a key" : ""));
      const Packed together = Pack(4, key, buffer.refused);
      EXPECT_EQ(g_refusals.load(), 1) << "the buffer was asked for once, and refused";
      EXPECT_EQ(together.line, alone.line);
      EXPECT_TRUE(together.block == alone.block) << "the blocks differ";
    }
  }
}

TEST(BufferFallback, AnEntryWithoutABufferIsExtractedFromTheBlockAsOneThreadDoes) {
  if (zip::ProcessorCount() < 2) GTEST_SKIP() << "one processor: no workers to hand entries to";
  const std::string block = Pack(1, "k3y", 0).block;
  const auto extract = [&](int32_t threads, size_t refused, std::string* line) {
    zip::MemoryPlatform disk;
    disk.PutFile("in.pak", block);
    BlockTable table(disk);
    table.SetThreadCap(threads);
    EXPECT_EQ(table.Open(1, "in.pak", "k3y"), BlockFailure::kNone);
    {
      Refusing refusing(refused);
      table.ExtractAll(1, "out");
    }
    *line = Line(table);
    table.Close(1);
    return disk.TakeSnapshot();
  };
  std::string aloneLine, line;
  const zip::MemoryPlatform::Snapshot alone = extract(1, 0, &aloneLine);
  // The inflated form of the odd file: the output buffer read ahead.
  const zip::MemoryPlatform::Snapshot together = extract(4, kOdd, &line);
  EXPECT_EQ(g_refusals.load(), 1) << "the buffer was asked for once, and refused";
  EXPECT_EQ(line, aloneLine);
  EXPECT_TRUE(together == alone) << "the files differ";
}

}  // namespace
