// The working set while a huge file goes into a block at level 6 and comes
// out again. The layer holds a chunk or two at a time, whatever the file's
// size, so the peak should hardly move.

#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"

namespace bench {
namespace {

constexpr int32_t kBlock = 6;
const char kBlockFile[] = "work\\memory.blk";
const char kOut[] = "work\\memory_out";

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

}  // namespace

void MeasureMemory(Context& context) {
  const Commands& run = context.host.commands();
  RemoveTree(kOut);
  run.createFileBlock(kBlock, kBlockFile);
  run.setFileBlockCompression(kBlock, 6);
  const bool reset = ResetPeak();
  const PROCESS_MEMORY_COUNTERS before = Counters();
  run.addFileToBlock(kBlock, context.hugeFile.c_str());
  const PROCESS_MEMORY_COUNTERS added = Counters();
  run.extractFileFromBlock(kBlock, context.hugeFile.c_str(), kOut);
  const PROCESS_MEMORY_COUNTERS extracted = Counters();
  const bool ok =
      run.getFileBlockCount(kBlock) == 1 &&
      FileSize(std::string(kOut) + "\\" + context.hugeFile) == FileSize(context.hugeFile);
  run.closeFileBlock(kBlock);

  Record record("memory");
  record.Number("before", static_cast<double>(before.WorkingSetSize))
      .Number("peak_before", static_cast<double>(before.PeakWorkingSetSize))
      .Number("peak_add", static_cast<double>(added.PeakWorkingSetSize))
      .Number("peak_extract", static_cast<double>(extracted.PeakWorkingSetSize))
      .Number("peak_reset", reset ? 1 : 0)
      .Number("bytes", static_cast<double>(FileSize(context.hugeFile)));
  if (!ok) record.Text("failed", "add or extract");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  RemoveTree(kOut);
  DeleteFileA(kBlockFile);
}

}  // namespace bench
