// REMOVE FILE FROM BLOCK of a block's first entry, with the huge file
// behind it: every byte of the huge entry moves down, and before that the
// committed bytes the move overwrites are kept in the block's journal and
// flushed, so that a crash cannot lose them. The limit is copying those
// bytes once and flushing the copy (CopyFileA of the huge file, then
// FlushFileBuffers); a bare loop that moves them down in the same file in
// chunks of 65,535 bytes, without a journal, is recorded beside it.

#include <windows.h>

#include <memory>

#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"

namespace bench {
namespace {

constexpr int32_t kBlock = 5;
const char kPristine[] = "work\\remove_src.blk";
const char kBlockFile[] = "work\\remove.blk";
const char kCopy[] = "work\\remove_copy.bin";
const char kFirst[] = "work\\first.txt";

// Moves `size` bytes at `from` down to offset 0 of the same file.
bool MoveDownInPlace(const char* path, uint64_t from, uint64_t size) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kChunk = 65535;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
  bool ok = true;
  for (uint64_t done = 0; ok && done < size;) {
    const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(kChunk, size - done));
    LARGE_INTEGER at;
    DWORD moved = 0;
    at.QuadPart = static_cast<LONGLONG>(from + done);
    ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         ReadFile(file, buffer.get(), piece, &moved, nullptr) && moved == piece;
    at.QuadPart = static_cast<LONGLONG>(done);
    ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         WriteFile(file, buffer.get(), piece, &moved, nullptr) && moved == piece;
    done += piece;
  }
  ok = SetEndOfFile(file) && ok;
  return CloseHandle(file) && ok;
}

}  // namespace

void MeasureRemove(Context& context) {
  const Commands& run = context.host.commands();
  bool ok = WriteWhole(kFirst, std::vector<uint8_t>(4000, 'f'));
  run.createFileBlock(kBlock, kPristine);
  run.setFileBlockCompression(kBlock, 0);
  run.addFileToBlock(kBlock, kFirst);
  run.addFileToBlock(kBlock, context.hugeFile.c_str());
  if (run.getFileBlockCount(kBlock) != 2) ok = false;
  run.closeFileBlock(kBlock);
  const uint64_t blockSize = FileSize(kPristine);
  const uint64_t hugeSize = FileSize(context.hugeFile);
  // The bytes behind the first entry: the huge entry with its header (the
  // directory is written anew at closing, not moved).
  const uint64_t firstEntry = 30 + (sizeof kFirst - 1) + 4000;
  const uint64_t behind = 30 + context.hugeFile.size() + hugeSize;

  std::vector<double> removed, copied, inPlace;
  Rounds(context.repetitions,
         {[&] {
            DeleteFileA(kCopy);
            const double start = Now();
            if (!CopyFileA(context.hugeFile.c_str(), kCopy, FALSE)) ok = false;
            HANDLE copy = CreateFileA(kCopy, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (copy == INVALID_HANDLE_VALUE || !FlushFileBuffers(copy)) ok = false;
            if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
            copied.push_back(Now() - start);
          },
          [&] {
            if (!CopyFileA(kPristine, kBlockFile, FALSE)) ok = false;
            const double start = Now();
            if (!MoveDownInPlace(kBlockFile, firstEntry, behind)) ok = false;
            inPlace.push_back(Now() - start);
          },
          [&] {
            if (!CopyFileA(kPristine, kBlockFile, FALSE)) ok = false;
            run.openFileBlock(kBlockFile, kBlock, "");
            const double start = Now();
            run.removeFileFromBlock(kBlock, kFirst);
            removed.push_back(Now() - start);
            if (run.getFileBlockCount(kBlock) != 1) ok = false;
            run.closeFileBlock(kBlock);
            if (FileSize(kBlockFile) != blockSize - firstEntry - 46 - (sizeof kFirst - 1))
              ok = false;
          }});
  Record record("remove_first");
  record.Samples("ours", removed)
      .Samples("peer", copied)
      .Samples("in_place", inPlace)
      .Number("bytes", static_cast<double>(behind));
  if (!ok) record.Text("failed", "block sizes or copies");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  DeleteFileA(kCopy);
  DeleteFileA(kBlockFile);
  DeleteFileA(kPristine);
  DeleteFileA(kFirst);
}

}  // namespace bench
