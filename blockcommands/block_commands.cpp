// The exports of the commands that start and end a block's life, its two
// settings and the block queries.

#include <string>

#include "blockcommands/block_exports.h"
#include "blockcommands/block_guards.h"
#include "blockcommands/standard_key.h"
#include "blocks/block_table.h"
#include "host/export_guard.h"
#include "host/host_text.h"
#include "host/runtime_error.h"

namespace blocks {
namespace {

void Report(BlockFailure failure) {
  switch (failure) {
    case BlockFailure::kNone: break;
    case BlockFailure::kNoArchive: host::ReportRuntimeError(host::kErrorBlockNotInUse); break;
    case BlockFailure::kCannotOpen: host::ReportRuntimeError(host::kErrorCannotOpenBlock); break;
  }
}

void Open(const std::string& fileName, int32_t block, const std::string& key) {
  if (CheckBlockIndex(block)) Report(Blocks().Open(block, fileName, key));
}

}  // namespace
}  // namespace blocks

using blocks::Blocks;
using blocks::CheckBlockIndex;
using blocks::CheckBlockInUse;

extern "C" {

void CreateFileBlock(int32_t block, HostText fileName) {
  host::RunCommand([&] {
    if (CheckBlockIndex(block)) blocks::Report(Blocks().Create(block, host::NameOf(fileName)));
  });
}

void OpenFileBlock(HostText fileName, int32_t block) {
  host::RunCommand(
      [&] { blocks::Open(host::NameOf(fileName), block, blocks::StandardBlockKey()); });
}

void OpenFileBlockWithKey(HostText fileName, int32_t block, HostText key) {
  host::RunCommand([&] { blocks::Open(host::NameOf(fileName), block, host::TextOf(key)); });
}

// A file that cannot be read raises no error, unlike OPEN: a launcher
// meets a game in the middle of a change as a matter of course, and the
// result says so; only a bad number (7) and memory (11) end the program.
void OpenFileBlockToRead(HostText fileName, int32_t block) {
  host::RunCommand([&] {
    if (!CheckBlockIndex(block)) return;
    if (Blocks().OpenToRead(block, host::NameOf(fileName), blocks::StandardBlockKey()) ==
        blocks::BlockFailure::kNoArchive)
      host::ReportRuntimeError(host::kErrorBlockNotInUse);
  });
}

void SaveFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().Save(block);
  });
}

void CloseFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (CheckBlockIndex(block)) Blocks().Close(block);
  });
}

void DeleteFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().FreeWithoutSaving(block);
  });
}

void SetFileBlockKey(int32_t block, HostText key) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().SetKey(block, host::TextOf(key));
  });
}

void SetFileBlockCompression(int32_t block, int32_t level) {
  host::RunCommand([&] {
    if (!CheckBlockInUse(block)) return;
    Blocks().Slot(block).compressionLevel = level;
    blocks::SetResultDone(block);
  });
}

// 1 the traditional cipher, 2 AES-256; other values are clamped into that
// range, as the level is, so that a program asking for "256" gets AES.
void SetFileBlockCipher(int32_t block, int32_t cipher) {
  host::RunCommand([&] {
    if (!CheckBlockInUse(block)) return;
    Blocks().SetCipher(block, cipher >= 2 ? zip::Cipher::kAes256 : zip::Cipher::kTraditional);
  });
}

void CommitFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().Commit(block);
  });
}

int32_t CheckFileBlock(int32_t block) {
  return host::RunFunction<int32_t>(
      [&] { return CheckBlockInUse(block) && Blocks().Check(block) ? 1 : 0; });
}

// Raises no error, not even for a name too long: the reason is the answer.
int32_t CheckFileBlockFile(HostText fileName) {
  return host::RunFunction<int32_t>(
      [&] { return static_cast<int32_t>(Blocks().CheckFile(host::NameOf(fileName))); });
}

int32_t CheckFileBlockToRead(HostText fileName) {
  return host::RunFunction<int32_t>(
      [&] { return static_cast<int32_t>(Blocks().CheckFileToRead(host::NameOf(fileName))); });
}

// For every block and every later command: no number to check.
void SetFileBlockThreads(int32_t threads) {
  host::RunCommand([&] { Blocks().SetThreadCap(threads); });
}

int32_t GetFileBlockExists(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!CheckBlockIndex(block)) return 0;
    const bool inUse = Blocks().InUse(block);
    Blocks().SetResult(block, inUse ? blocks::BlockResult::kDone : blocks::BlockResult::kNoBlock,
                       "");
    return inUse ? 1 : 0;
  });
}

int32_t GetFileBlockSize(int32_t block) {
  return host::RunFunction<int32_t>(
      [&] { return CheckBlockInUse(block) ? Blocks().FileSize(block) : 0; });
}

int32_t GetFileBlockCount(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!CheckBlockInUse(block)) return 0;
    return static_cast<int32_t>(Blocks().Count(block));
  });
}

int32_t GetFileBlockKey(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!CheckBlockInUse(block)) return 0;
    blocks::SetResultDone(block);
    return 1;
  });
}

int32_t GetFileBlockCompression(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!CheckBlockInUse(block)) return 0;
    blocks::SetResultDone(block);
    return Blocks().Slot(block).compressionLevel;
  });
}

}  // extern "C"
