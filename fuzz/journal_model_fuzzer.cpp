// A crash-safe block driven through a sequence of operations decoded from
// the input, beside a model of its last committed state: add generated files
// (a name seen before replaces its entry), remove, commit (in place, or by
// closing and opening), roll back (drop the changes and open), and crash or
// lose power (torn) at the n-th change of the next operation. After a crash
// or a power loss the block is opened again, as the next program would: it
// must hold exactly the last committed state (or the one a commit under way
// was writing, once past its commit point), every entry with its bytes, and
// no journal.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/memory_platform.h"
#include "tests/blocks/crashing_platform.h"
#include "zip/archive.h"

namespace {

using fuzzing::InputBytes;

constexpr char kBlock[] = "block.zip";
constexpr char kJournal[] = "block.zip-journal";
constexpr size_t kMaxSteps = 40;
constexpr size_t kMaxGeneratedBytes = 1 << 20;

struct Entry {
  std::string name;
  std::string data;
};
using State = std::vector<Entry>;  // in directory order

class Run {
 public:
  explicit Run(InputBytes& in) : in_(in) {
    disk_.PutFolder("out");
    Restart(0, 0);
    FUZZ_CHECK(archive_->Create(kBlock, kJournal));
  }
  ~Run() {
    archive_.reset();
    crashing_.reset();
  }

  void Step();
  bool done() const { return in_.empty() || steps_ >= kMaxSteps; }

 private:
  void Restart(uint64_t crashAt, uint64_t tearSeed) {
    archive_.reset();
    crashing_ = std::make_unique<blocktest::CrashingPlatform>(disk_, crashAt, tearSeed);
    archive_ = std::make_unique<zip::ZipArchive>(*crashing_);
  }
  void Add();
  void Remove();
  void Commit();
  void Rollback();
  void Reopen(const std::vector<const State*>& allowed);
  bool Holds(const State& state);

  InputBytes& in_;
  zip::MemoryPlatform disk_;
  std::unique_ptr<blocktest::CrashingPlatform> crashing_;
  std::unique_ptr<zip::ZipArchive> archive_;
  State committed_;
  State live_;
  size_t steps_ = 0;
  size_t generated_ = 0;
  int sources_ = 0;
};

void Run::Step() {
  ++steps_;
  const uint32_t op = in_.Below(6);
  fuzzing::Trace("step %zu: op %u, %zu entries live, %zu committed", steps_, op, live_.size(),
                 committed_.size());
  if (op >= 4) {
    // The next operation crashes (4) or loses power (5) at its n-th change.
    const uint64_t n = 1 + in_.Below(64);
    const uint64_t tear = op == 5 ? 1 + in_.Word() : 0;
    archive_->RollBackAndClose();  // the same state as a reopen, with the new platform
    Restart(n, tear);
    FUZZ_CHECK(archive_->Open(kBlock, kJournal));
    live_ = committed_;
    const State before = committed_;
    const uint32_t next = in_.Below(4);
    fuzzing::Trace("  crash at change %llu (tear %llu) in op %u",
                   static_cast<unsigned long long>(n), static_cast<unsigned long long>(tear), next);
    const State* pending = nullptr;
    switch (next) {
      case 0: Add(); break;
      case 1: Remove(); break;
      case 2:
        pending = &live_;
        Commit();
        break;
      default: Rollback(); break;
    }
    if (!crashing_->Dead()) {
      crashing_->Disarm();  // the operation ended before the crash
      return;
    }
    // The process is gone: nothing more reaches the disk. Start anew.
    State pendingState = pending ? *pending : State();
    Restart(0, 0);
    std::vector<const State*> allowed = {&before};
    if (pending) allowed.push_back(&pendingState);
    Reopen(allowed);
    return;
  }
  switch (op) {
    case 0: Add(); break;
    case 1: Remove(); break;
    case 2: Commit(); break;
    default: Rollback(); break;
  }
}

void Run::Add() {
  static const char* const kNames[] = {"a", "b", "dir\\c", "d.bin", "e"};
  const std::string name = kNames[in_.Below(5)];
  const size_t size = in_.Below(8) == 0 ? 65534 + in_.Below(80000) : in_.Below(3000);
  if (generated_ + size > kMaxGeneratedBytes) return;
  generated_ += size;
  const std::string data = fuzzing::GeneratedBytes(size, in_.Word(), in_.Below(2) == 0);
  const std::string source = "src/" + std::to_string(++sources_);
  disk_.PutFile(source, data);
  // As a block adds: the new entry first, then the one it replaces goes.
  size_t replaced = live_.size();
  for (size_t i = 0; i < live_.size(); ++i)
    if (live_[i].name == name) replaced = i;
  const int level = static_cast<int>(in_.Below(11)) - 1;
  const bool added = archive_->AddFile(source, name, level, replaced < live_.size());
  if (!crashing_->Dead()) FUZZ_CHECK(added);
  if (added) {
    live_.push_back({name, data});
    if (replaced < live_.size() - 1) {
      const bool removed = archive_->RemoveEntry(replaced);
      if (!crashing_->Dead()) FUZZ_CHECK(removed);
      if (removed) live_.erase(live_.begin() + static_cast<ptrdiff_t>(replaced));
    }
  }
  disk_.RemoveFile(source);
}

void Run::Remove() {
  if (live_.empty()) return;
  const size_t index = in_.Below(static_cast<uint32_t>(live_.size()));
  const bool removed = archive_->RemoveEntry(index);
  if (!crashing_->Dead()) FUZZ_CHECK(removed);
  if (removed) live_.erase(live_.begin() + static_cast<ptrdiff_t>(index));
}

void Run::Commit() {
  // Half the commits keep the block open for the changes that follow.
  const bool keepOpen = in_.Below(2) == 0;
  const bool committed = keepOpen ? archive_->Commit() : archive_->Close();
  if (crashing_->Dead()) return;
  FUZZ_CHECK(committed);
  FUZZ_CHECK(disk_.Find(kJournal) == nullptr);
  committed_ = live_;
  if (!keepOpen) Reopen({&committed_});
}

void Run::Rollback() {
  archive_->RollBackAndClose();
  if (crashing_->Dead()) return;
  FUZZ_CHECK(disk_.Find(kJournal) == nullptr);
  Reopen({&committed_});
}

void Run::Reopen(const std::vector<const State*>& allowed) {
  // The crash was meant for the operation, not for these checks.
  crashing_->Disarm();
  archive_.reset();
  archive_ = std::make_unique<zip::ZipArchive>(*crashing_);
  FUZZ_CHECK(archive_->Open(kBlock, kJournal));
  FUZZ_CHECK(disk_.Find(kJournal) == nullptr);
  for (const State* state : allowed) {
    if (!Holds(*state)) continue;
    committed_ = *state;
    live_ = *state;
    return;
  }
  FUZZ_CHECK(!"the reopened block holds no state it was committed with");
}

bool Run::Holds(const State& state) {
  if (archive_->EntryCount() != state.size()) return false;
  for (size_t i = 0; i < state.size(); ++i) {
    if (archive_->EntryName(i) != state[i].name) return false;
    if (!archive_->ExtractEntry(i, "out/check")) return false;
    const bool same = disk_.Contents("out/check") == state[i].data;
    FUZZ_CHECK(disk_.RemoveFile("out/check"));
    if (!same) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  Run run(in);
  while (!run.done()) run.Step();
  return 0;
}
