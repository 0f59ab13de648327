#include "blocks/folder_pipeline.h"

#include <algorithm>
#include <new>

#include "blocks/block_archive.h"

namespace blocks {
namespace {

void Release(std::vector<uint8_t>* bytes) {
  std::vector<uint8_t>().swap(*bytes);
}

std::unique_ptr<zip::WorkerPool> StartPool(unsigned threads, unsigned* workers) {
  *workers = 0;
  std::unique_ptr<zip::WorkerPool> pool;
  try {
    pool = std::make_unique<zip::WorkerPool>(threads);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  *workers = pool->Workers();
  if (*workers == 0) pool.reset();
  return pool;
}

}  // namespace

unsigned PipelineThreads(int32_t cap) {
  const unsigned processors = zip::ProcessorCount();
  return cap > 0 ? std::min(processors, static_cast<unsigned>(cap)) : processors;
}

struct AddPipeline::Item : zip::PoolJob {
  zip::SourceAhead ahead;
  uint64_t cost = 0;
  bool submitted = false;
  void Run() override { ahead.Encode(); }
};

AddPipeline::AddPipeline(BlockArchive& archive, const std::vector<TreeItem>& items, int32_t level,
                         unsigned threads)
    : archive_(archive), items_(items), level_(level) {
  if (threads < 2 || items.size() < 2) return;
  try {
    slots_.resize(items.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  // The program's thread deflates too, whenever it would otherwise wait:
  // the workers beside it make up the count.
  pool_ = StartPool(threads - 1, &workers_);
  budget_ = std::min(uint64_t{workers_ + 1} * kWorkerBudget, kTotalBudget);
}

AddPipeline::~AddPipeline() {
  pool_.reset();  // joined first: no worker touches an item that goes
}

void AddPipeline::Meet(size_t i) {
  const TreeItem& tree = items_[i];
  if (archive_.IsOwnFile(tree.path)) return;  // the walk leaves it out
  std::unique_ptr<Item> item(new (std::nothrow) Item);
  if (!item) return;  // added from its path in its turn
  archive_.MeetSource(tree.path, level_, &item->ahead);
  slots_[i] = std::move(item);
}

bool AddPipeline::Hold(size_t i) {
  Item* item = slots_[i].get();
  if (!item || !item->ahead.file || item->ahead.openFailure.code != zip::ErrorCode::None)
    return true;
  const uint64_t cost = zip::SourceAhead::HoldCost(item->ahead.length);
  if (cost > budget_) return true;  // compressed in its turn, on the program's thread
  if (holding_ + cost > budget_) return false;
  try {
    if (zip::ZipArchive::ReadAheadData(&item->ahead, budget_)) {
      item->cost = item->ahead.Cost();
      holding_ += item->cost;
      item->bytes = item->ahead.length;
      item->submitted = pool_->Submit(item);
      if (item->submitted) ++inFlight_;
    }
  } catch (const std::bad_alloc&) {
    // Not held: the add reads it from its file, as it would without workers.
    Release(&item->ahead.data);
    Release(&item->ahead.output);
  }
  return true;
}

// One more item met, or one that waited for room held, while the program's
// thread would otherwise wait for the item in turn: false once the room,
// the jobs or the items run out.
void AddPipeline::MeetNext() {
  Meet(met_);
  if (!Hold(met_)) waiting_.push_back(met_);
  ++met_;
}

bool AddPipeline::Feed() {
  if (inFlight_ >= MaxJobs()) return false;
  if (!waiting_.empty()) {
    if (!Hold(waiting_.front())) return false;
    waiting_.erase(waiting_.begin());
    return true;
  }
  if (met_ >= items_.size()) return false;
  MeetNext();
  return true;
}

// Makes the item's encoded form ready, on this thread when no worker did.
void AddPipeline::Settle(Item& item) {
  zip::SourceAhead& ahead = item.ahead;
  if (!ahead.held) return;
  // A queued file no larger than the one in turn, which a worker started
  // earlier, keeps this thread away for about as long as that file takes;
  // once every file is read there is nothing else for it to do.
  const uint64_t helpBytes = met_ == items_.size() ? UINT64_MAX : std::max(kHelpBytes, item.bytes);
  const bool ran =
      item.submitted && pool_->WaitHelping(&item, helpBytes, [this] { return Feed(); });
  if (item.submitted) --inFlight_;
  item.submitted = false;
  if (!ran) {
    try {
      ahead.Encode();
    } catch (const std::bad_alloc&) {
      // Read from its file after all, from the start.
      Release(&ahead.data);
      Release(&ahead.output);
      ahead.held = false;
      ahead.readFailed = false;
      if (!ahead.file->Seek(0)) ahead.openFailure.SetFromSource(ahead.file->LastSystemError());
    }
  }
  holding_ -= item.cost;
  item.cost = 0;
}

zip::SourceAhead* AddPipeline::Take(size_t i) {
  if (slots_.empty() || i >= items_.size()) return nullptr;
  for (; taken_ < i; ++taken_) {
    if (slots_[taken_]) Settle(*slots_[taken_]);
    slots_[taken_].reset();
  }
  while (met_ <= i) MeetNext();
  // The room taken items left goes to those that waited for it, in order,
  // then to later items, while there are jobs to spare. Should an item's
  // turn come while it still does not fit, the program's thread compresses
  // it as the workers compress the others.
  // In batches: once half the jobs are done, up to all of them again.
  const size_t maxJobs = MaxJobs();
  if (inFlight_ <= maxJobs / 2) {
    for (size_t k = 0; k < waiting_.size() && inFlight_ < maxJobs;) {
      if (Hold(waiting_[k]))
        waiting_.erase(waiting_.begin() + static_cast<ptrdiff_t>(k));
      else
        ++k;
    }
    while (met_ < items_.size() && inFlight_ < maxJobs && waiting_.size() < kMostWaiting)
      MeetNext();
    pool_->Wake();
  }
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), i), waiting_.end());
  if (!slots_[i]) return nullptr;
  Settle(*slots_[i]);
  return &slots_[i]->ahead;
}

struct ExtractPipeline::Item : zip::PoolJob {
  zip::EntryAhead ahead;
  uint64_t cost = 0;
  bool submitted = false;
  void Run() override { ahead.Decode(); }
};

ExtractPipeline::ExtractPipeline(BlockArchive& archive, const std::string& folder, unsigned threads)
    : archive_(archive), folder_(folder) {
  if (threads < 2 || archive.EntryCount() < 2) return;
  threads = std::min(threads - 1, kMostExtractWorkers);
  try {
    slots_.resize(archive.EntryCount());
  } catch (const std::bad_alloc&) {
    return;
  }
  pool_ = StartPool(threads, &workers_);
  budget_ = std::min(uint64_t{workers_} * kWorkerBudget, kTotalBudget);
}

ExtractPipeline::~ExtractPipeline() {
  pool_.reset();
}

bool ExtractPipeline::Read(size_t index) {
  const zip::CentralRecord* record = archive_.Record(index);
  const uint64_t cost =
      record ? uint64_t{record->compressedSize} + record->uncompressedSize : UINT64_MAX;
  if (cost > budget_) return true;  // extracted in its turn, on the program's thread
  if (holding_ + cost > budget_) return false;
  std::unique_ptr<Item> item(new (std::nothrow) Item);
  if (!item) return true;
  try {
    if (!archive_.ReadEntryAhead(index, folder_, budget_, &item->ahead)) return true;
  } catch (const std::bad_alloc&) {
    return true;  // extracted from the block in its turn, as without workers
  }
  if (item->ahead.opened) {
    item->cost = item->ahead.Cost();
    holding_ += item->cost;
    item->bytes = record->uncompressedSize;
    item->submitted = pool_->Submit(item.get());
    if (item->submitted) ++inFlight_;
  }
  slots_[index] = std::move(item);
  return true;
}

zip::EntryAhead* ExtractPipeline::Take(size_t index) {
  if (slots_.empty() || index >= slots_.size()) return nullptr;
  for (; taken_ < index; ++taken_) slots_[taken_].reset();
  const auto read = [this] {
    if (!Read(next_)) waiting_.push_back(next_);
    ++next_;
  };
  while (next_ <= index) read();
  // As AddPipeline::Take: waiting entries first, then later ones.
  const size_t maxJobs = static_cast<size_t>(workers_) * kJobsPerWorker;
  if (inFlight_ <= maxJobs / 2) {
    for (size_t k = 0; k < waiting_.size() && inFlight_ < maxJobs;) {
      if (Read(waiting_[k]))
        waiting_.erase(waiting_.begin() + static_cast<ptrdiff_t>(k));
      else
        ++k;
    }
    while (next_ < slots_.size() && inFlight_ < maxJobs && waiting_.size() < kMostWaiting) read();
    pool_->Wake();
  }
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), index), waiting_.end());
  Item* item = slots_[index].get();
  if (!item) return nullptr;
  zip::EntryAhead& ahead = item->ahead;
  if (!ahead.opened) return &ahead;  // the failure its extraction reports
  // An entry no worker has started yet is inflated here at once; one
  // under way is waited for, since this thread's own work (making and
  // writing the files) is what the command's time goes on.
  const bool ran = item->submitted && pool_->WaitHelping(item, 0);
  if (item->submitted) --inFlight_;
  item->submitted = false;
  holding_ -= item->cost;
  item->cost = 0;
  if (!ran) {
    try {
      ahead.Decode();
    } catch (const std::bad_alloc&) {
      return nullptr;  // extracted from the block instead
    }
  }
  return &ahead;
}

}  // namespace blocks
