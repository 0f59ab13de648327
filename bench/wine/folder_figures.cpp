// ADD FOLDER and EXTRACT ALL of the whole corpus on every processor, against
// the same commands on one thread and against their bare loops; beside them,
// what Wine's server allows a plain multi-threaded create-and-write loop.

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "bench/wine/bare_loops.h"
#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"

namespace bench {
namespace {

constexpr int32_t kBlock = 2;
const char kTree[] = "work\\tree";  // holds corpus\..., as the file list names them
const char kFolder[] = "work\\tree\\corpus";
const char kFolderBlock[] = "work\\folder.blk";
const char kOut[] = "work\\folder_out";

std::string InTree(const std::string& file) {
  return std::string(kTree) + "\\" + file;
}

void MakeFoldersOf(const std::vector<std::string>& paths) {
  std::set<std::string> made;
  for (const std::string& path : paths) {
    const std::string folder = FolderOf(path);
    if (made.insert(folder).second) MakeFolders(folder);
  }
}

// ADD FOLDER of the corpus into a new block on `threads` threads (0: the
// processor count); only the command is timed.
double AddFolder(const Context& context, int32_t threads, int level, bool* ok) {
  const Commands& run = context.host.commands();
  run.setFileBlockThreads(threads);
  run.createFileBlock(kBlock, kFolderBlock);
  run.setFileBlockCompression(kBlock, level);
  const double start = Now();
  run.addFolderToBlock(kBlock, kFolder);
  const double seconds = Now() - start;
  if (run.getFileBlockCount(kBlock) <= static_cast<int32_t>(context.files.size())) *ok = false;
  run.closeFileBlock(kBlock);
  return seconds;
}

// EXTRACT ALL of the block kFolderBlock holds into an empty folder.
double ExtractAll(const Context& context, int32_t threads) {
  const Commands& run = context.host.commands();
  run.setFileBlockThreads(threads);
  RemoveTree(kOut);
  run.openFileBlock(kFolderBlock, kBlock, "");
  const double start = Now();
  run.extractAllFromBlock(kBlock, kOut);
  const double seconds = Now() - start;
  run.closeFileBlock(kBlock);
  return seconds;
}

// Each of `threads` threads creates and writes its share of the files (every
// threads-th), from memory, into folders made beforehand: how fast Wine lets
// files be made at all.
double CreateAndWrite(const std::vector<std::string>& paths,
                      const std::vector<std::vector<uint8_t>>& contents, unsigned threads,
                      bool* ok) {
  RemoveTree(kOut);
  MakeFoldersOf(paths);
  std::vector<char> failed(threads, 0);
  const auto work = [&](unsigned t) {
    for (size_t i = t; i < paths.size(); i += threads) {
      HANDLE file = CreateFileA(paths[i].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        failed[t] = 1;
        continue;
      }
      const std::vector<uint8_t>& data = contents[i];
      for (size_t at = 0; at < data.size(); at += kOutputChunk) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(kOutputChunk, data.size() - at));
        DWORD written = 0;
        if (!WriteFile(file, data.data() + at, piece, &written, nullptr) || written != piece)
          failed[t] = 1;
      }
      CloseHandle(file);
    }
  };
  const double start = Now();
  std::vector<std::thread> running;
  for (unsigned t = 1; t < threads; ++t) running.emplace_back(work, t);
  work(0);
  for (std::thread& thread : running) thread.join();
  const double seconds = Now() - start;
  for (char f : failed) *ok = *ok && !f;
  return seconds;
}

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

// The tree ADD FOLDER walks: the corpus's listed files and nothing else.
// Their paths in the tree; `bytes` gets their total size.
std::vector<std::string> CopyTree(const Context& context, uint64_t* bytes, bool* ok) {
  RemoveTree(kTree);
  std::vector<std::string> copies;
  for (const std::string& file : context.files) copies.push_back(InTree(file));
  MakeFoldersOf(copies);
  *bytes = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!CopyFileA(context.files[i].c_str(), copies[i].c_str(), FALSE)) *ok = false;
    *bytes += FileSize(copies[i]);
  }
  return copies;
}

// EXTRACT ALL on every processor against one thread and its bare loop, and
// the plain create-and-write loop beside them.
void MeasureExtractAll(Context& context, const std::vector<std::string>& copies, uint64_t bytes,
                       bool ok) {
  const Commands& run = context.host.commands();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const int repetitions = std::min(context.repetitions, 3);
  // The block to extract from at level 6, and its entries' data in memory
  // for the bare loop, which gets its folders made beforehand.
  AddFolder(context, 0, 6, &ok);
  std::vector<std::vector<uint8_t>> plain(copies.size()), deflated(copies.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!ReadWhole(copies[i], &plain[i])) ok = false;
    deflated[i] = Deflated(plain[i], 6);
  }
  std::vector<std::string> outputs;
  for (const std::string& file : context.files) outputs.push_back(std::string(kOut) + "\\" + file);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kOutputChunk]);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) ok = false;
  std::vector<double> many, one, loop, createMany, createOne;
  Rounds(repetitions,
         {[&] { many.push_back(ExtractAll(context, 0)); },
          [&] { one.push_back(ExtractAll(context, 1)); },
          [&] {
            RemoveTree(kOut);
            MakeFoldersOf(outputs);
            const double start = Now();
            for (size_t i = 0; i < outputs.size(); ++i) {
              if (!InflateToFile(stream, deflated[i].data(), deflated[i].size(),
                                 static_cast<Decryption*>(nullptr), outputs[i], buffer.get()))
                ok = false;
            }
            loop.push_back(Now() - start);
          },
          [&] { createMany.push_back(CreateAndWrite(outputs, plain, threads, &ok)); },
          [&] { createOne.push_back(CreateAndWrite(outputs, plain, 1, &ok)); }});
  inflateEnd(&stream);
  ExtractAll(context, 0);
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (FileSize(outputs[i]) != plain[i].size()) ok = false;
  }
  Record record("folder_extract");
  record.Samples("ours", many)
      .Samples("peer", one)
      .Samples("loop", loop)
      .Number("bytes", static_cast<double>(bytes))
      .Number("threads", threads);
  if (!ok) record.Text("failed", "extract all");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  context.results.Write(Record("create_write")
                            .Samples("ours", createMany)
                            .Samples("peer", createOne)
                            .Number("bytes", static_cast<double>(bytes))
                            .Number("threads", threads));
  run.setFileBlockThreads(0);
  RemoveTree(kOut);
}

void CleanUp() {
  RemoveTree(kOut);
  RemoveTree(kTree);
  DeleteFileA(kFolderBlock);
}

}  // namespace

void MeasureFolders(Context& context) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bool ok = true;
  uint64_t bytes = 0;
  const std::vector<std::string> copies = CopyTree(context, &bytes, &ok);

  // First, in a process where nothing else ran yet: the peak resident size
  // of an ADD FOLDER at level 9 and an EXTRACT ALL on every processor.
  const bool reset = ResetPeak();
  const size_t before = PeakWorkingSet();
  AddFolder(context, 0, 9, &ok);
  ExtractAll(context, 0);
  const size_t peak = PeakWorkingSet();
  context.results.Write(Record("folder_memory")
                            .Number("before", static_cast<double>(before))
                            .Number("peak", static_cast<double>(peak))
                            .Number("peak_reset", reset ? 1 : 0)
                            .Number("threads", threads)
                            .Errors(context.host.TakeErrors()));

  const int repetitions = std::min(context.repetitions, 3);
  for (int level : {1, 6, 9}) {
    std::vector<double> many, one, loop;
    Rounds(repetitions, {[&] { many.push_back(AddFolder(context, 0, level, &ok)); },
                         [&] { one.push_back(AddFolder(context, 1, level, &ok)); },
                         [&] { loop.push_back(PipelineAll(copies, level, &ok)); }});
    Record record("folder_add_l" + std::to_string(level));
    record.Samples("ours", many)
        .Samples("peer", one)
        .Samples("loop", loop)
        .Number("bytes", static_cast<double>(bytes))
        .Number("threads", threads);
    if (!ok) record.Text("failed", "add folder");
    context.results.Write(record.Errors(context.host.TakeErrors()));
  }

  MeasureExtractAll(context, copies, bytes, ok);
  CleanUp();
}

void MeasureFolderExtract(Context& context) {
  bool ok = true;
  uint64_t bytes = 0;
  const std::vector<std::string> copies = CopyTree(context, &bytes, &ok);
  MeasureExtractAll(context, copies, bytes, ok);
  CleanUp();
}

}  // namespace bench
