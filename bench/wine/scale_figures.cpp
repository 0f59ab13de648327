// The cost of one more ADD, GET FILE BLOCK DATA EXISTS and EXTRACT of a
// small file in a block of 65,535 entries against one of 1,000. The driver
// makes the two blocks beforehand (work\many_999.blk, work\many_65534.blk:
// entries many\f00000.txt and on); the probe's add makes the 1,000th and
// the 65,535th entry.

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"

namespace bench {
namespace {

const char kProbe[] = "work\\probe.txt";
const char kProbeOut[] = "work\\probe_out";
constexpr int kLookupsPerSample = 200;

struct Block {
  int32_t slot;
  int32_t entries;                 // before the probe is added
  std::vector<std::string> names;  // existing entries spread over the directory
  std::vector<double> add, exists, extract;
};

void Sample(const Commands& run, Block& block, int round, bool* ok) {
  double start = Now();
  run.addFileToBlock(block.slot, kProbe);
  block.add.push_back(Now() - start);
  if (run.getFileBlockCount(block.slot) != block.entries + 1) *ok = false;

  int found = 0;
  start = Now();
  for (const std::string& name : block.names)
    found += run.getFileBlockDataExists(block.slot, name.c_str());
  block.exists.push_back((Now() - start) / static_cast<double>(block.names.size()));
  if (found != static_cast<int>(block.names.size())) *ok = false;

  const std::string& name = block.names[static_cast<size_t>(round) % block.names.size()];
  start = Now();
  run.extractFileFromBlock(block.slot, name.c_str(), kProbeOut);
  block.extract.push_back(Now() - start);

  run.removeFileFromBlock(block.slot, kProbe);
}

}  // namespace

void MeasureScale(Context& context) {
  const Commands& run = context.host.commands();
  bool ok = WriteWhole(kProbe, std::vector<uint8_t>(1500, 'p'));
  RemoveTree(kProbeOut);
  Block small{3, 999, {}, {}, {}, {}};
  Block large{4, 65534, {}, {}, {}, {}};
  for (Block* block : {&small, &large}) {
    const std::string path = "work\\many_" + std::to_string(block->entries) + ".blk";
    run.openFileBlock(path.c_str(), block->slot, "");
    if (run.getFileBlockCount(block->slot) != block->entries) ok = false;
    // Names from all over the directory, in no order.
    char name[32];
    for (int k = 0; k < kLookupsPerSample; ++k) {
      const int index = static_cast<int>((k * 7919LL + 13) % block->entries);
      std::snprintf(name, sizeof name, "many\\f%05d.txt", index);
      block->names.push_back(name);
    }
  }
  const int samples = context.quick ? 30 : 100;
  int round = 0;
  Rounds(samples,
         {[&] { Sample(run, small, round++, &ok); }, [&] { Sample(run, large, round++, &ok); }});
  run.closeFileBlock(small.slot);
  run.closeFileBlock(large.slot);
  const std::vector<int> errors = context.host.TakeErrors();

  const struct {
    const char* id;
    std::vector<double> Block::*samples;
  } figures[] = {
      {"nth_add", &Block::add}, {"nth_exists", &Block::exists}, {"nth_extract", &Block::extract}};
  for (const auto& figure : figures) {
    Record record(figure.id);
    record.Samples("ours", large.*figure.samples).Samples("peer", small.*figure.samples);
    if (!ok) record.Text("failed", "entry counts or look-ups");
    context.results.Write(record.Errors(errors));
  }
  RemoveTree(kProbeOut);
  DeleteFileA(kProbe);
}

}  // namespace bench
