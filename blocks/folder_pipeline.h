// Reading ahead of ADD FOLDER TO BLOCK and EXTRACT ALL FROM BLOCK, so that
// the other processors deflate and inflate while the program's thread reads
// and writes. The loops of those commands stay as they were: each asks here,
// in its own order, for what was read and encoded ahead of item i, and hands
// it to the same add or extraction it always made. Every file and platform
// call stays on the program's thread, in command order as far as it touches
// the block or draws random bytes; the workers only turn held buffers into
// buffers. The threads start with the pipeline and are joined when it goes,
// before the command returns. Of ADD FOLDER's threads the program's is one:
// when the file in turn is not ready it deflates it, or small queued ones,
// itself rather than wait, after reading the next files for the workers.
//
// Memory: the items held ahead (a file's data and room for what they
// deflate to, or an entry's data and what they inflate to) take at most
// kWorkerBudget bytes per thread that deflates (the program's included) or
// per worker that inflates, kTotalBudget in all, in at most kJobsPerWorker
// jobs per worker; each worker adds its zlib state and three chunk buffers
// (under 0.5 MiB). A file or entry that would take more than the whole budget goes
// through the program's thread as it always did, in its turn. When memory
// for a buffer cannot be had, the item goes that way too; a worker that
// cannot have memory stops, and the program's thread does the jobs the
// workers cannot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/folder_tree.h"
#include "zip/archive.h"
#include "zip/worker_pool.h"

namespace blocks {

class BlockArchive;

// Two files of a few tens of MiB in a row hold half of it while they are
// deflated; the rest keeps the other threads busy meanwhile.
constexpr uint64_t kWorkerBudget = 48u << 20;
// And at most this much in all, however many processors there are: the
// host may be a 32-bit process.
constexpr uint64_t kTotalBudget = 192u << 20;
// Inflating is a small part of an extraction, whose time goes on making
// and writing files on the program's thread: two workers keep up with it,
// and more would only add wake-ups, each a round trip to the system.
constexpr unsigned kMostExtractWorkers = 2;
// Each held file stays open until its add: the jobs ahead are bounded so
// that the handles are, and generously, since a run of small files passes
// many jobs quickly.
constexpr size_t kJobsPerWorker = 64;
// While the file in turn is still being deflated, the program's thread
// first reads the next files for the workers, then deflates queued files of
// at most this size or the size of the file in turn, whichever is larger
// (any size once every file is read): long enough to be worth the while,
// short enough not to keep the block's writing waiting.
constexpr uint64_t kHelpBytes = 1u << 20;
// Items met that may wait for room (each an open file) before the meeting of
// later ones stops. One: a large file waits for the room it needs rather
// than the smaller ones behind it taking it, so that a worker, not the
// program's thread, compresses it.
constexpr size_t kMostWaiting = 1;

// How many threads ADD FOLDER and EXTRACT ALL deflate or inflate on: the
// processor count, at most `cap` when cap is positive. One is the program's
// own thread alone, as the commands ran before workers were added.
unsigned PipelineThreads(int32_t cap);

class AddPipeline {
 public:
  // Starts `threads` workers for the items of a folder walk; fewer than two
  // threads, or fewer than two files, start none and read nothing ahead.
  AddPipeline(BlockArchive& archive, const std::vector<TreeItem>& items, int32_t level,
              unsigned threads);
  ~AddPipeline();
  AddPipeline(const AddPipeline&) = delete;
  AddPipeline& operator=(const AddPipeline&) = delete;

  // What was met ahead of items[i], ready for the add; null to add it from
  // its path. Asked in increasing order of i.
  zip::SourceAhead* Take(size_t i);
  unsigned Workers() const { return workers_; }

 private:
  struct Item;
  void Meet(size_t i);
  // Reads a met item's data and queues them when they fit in the memory
  // left; false when it has to wait for room.
  bool Hold(size_t i);
  // Meets the next item and holds it, or lets it wait for room.
  void MeetNext();
  bool Feed();
  size_t MaxJobs() const { return static_cast<size_t>(workers_) * kJobsPerWorker; }
  void Settle(Item& item);

  BlockArchive& archive_;
  const std::vector<TreeItem>& items_;
  int32_t level_;
  std::vector<std::unique_ptr<Item>> slots_;
  size_t met_ = 0;               // the first item not yet met
  std::vector<size_t> waiting_;  // met items waiting for room, in order
  size_t taken_ = 0;             // the first item not yet taken
  uint64_t budget_ = 0;
  uint64_t holding_ = 0;  // bytes held by items met and not taken
  size_t inFlight_ = 0;
  unsigned workers_ = 0;
  std::unique_ptr<zip::WorkerPool> pool_;  // last: joined before the items go
};

class ExtractPipeline {
 public:
  // For every entry of the archive, extracted below folder in directory
  // order; as AddPipeline with fewer than two threads.
  ExtractPipeline(BlockArchive& archive, const std::string& folder, unsigned threads);
  ~ExtractPipeline();
  ExtractPipeline(const ExtractPipeline&) = delete;
  ExtractPipeline& operator=(const ExtractPipeline&) = delete;

  zip::EntryAhead* Take(size_t index);
  unsigned Workers() const { return workers_; }

 private:
  struct Item;
  bool Read(size_t index);  // as AddPipeline::Hold

  BlockArchive& archive_;
  const std::string& folder_;
  std::vector<std::unique_ptr<Item>> slots_;
  size_t next_ = 0;  // the first entry not yet read or passed over
  std::vector<size_t> waiting_;
  size_t taken_ = 0;
  uint64_t budget_ = 0;
  uint64_t holding_ = 0;
  size_t inFlight_ = 0;
  unsigned workers_ = 0;
  std::unique_ptr<zip::WorkerPool> pool_;
};

}  // namespace blocks
