// The commands that start and end a block's life, its two settings and the
// block queries.

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "blocks/block_archive.h"
#include "blocks/block_table.h"
#include "blocks/standard_key.h"
#include "host/export_guard.h"
#include "host/exports.h"
#include "host/guards.h"
#include "host/host_text.h"
#include "host/runtime_error.h"

namespace blocks {
namespace {

constexpr int32_t kCannotOpen = 133;
constexpr int32_t kNoArchive = 11;

void DestroyArchive(BlockSlot& slot) {
  delete slot.archive;
  slot.archive = nullptr;
}

// Copies name into the slot's field; false when it does not fit.
bool StoreFileName(BlockSlot& slot, const std::string& name) {
  std::memset(slot.fileName, 0, sizeof slot.fileName);
  if (name.size() >= sizeof slot.fileName) return false;
  std::memcpy(slot.fileName, name.data(), name.size());
  return true;
}

// A new, closed archive in the slot; error 11 when none can be made.
bool MakeArchive(BlockSlot& slot) {
  slot.archive = new (std::nothrow) BlockArchive;
  if (slot.archive) return true;
  host::ReportRuntimeError(kNoArchive);
  return false;
}

void Create(int32_t block, const std::string& fileName) {
  if (!host::CheckBlockIndex(block)) return;
  BlockSlot& slot = Slot(block);
  DestroyArchive(slot);
  // A name too long for the slot is refused like a file that cannot be
  // created: the number holds a closed archive, and no file is touched.
  const bool fits = fileName.size() < sizeof slot.fileName;
  if (fits) DeleteFileA(fileName.c_str());
  StoreFileName(slot, "");
  slot.compressionLevel = kDefaultCompressionLevel;
  if (!MakeArchive(slot)) return;
  if (!fits || !slot.archive->Create(fileName)) {
    if (fits) StoreFileName(slot, fileName);
    host::ReportRuntimeError(kCannotOpen);
    return;
  }
  StoreFileName(slot, fileName);
}

void Open(const std::string& fileName, int32_t block, const std::string& key) {
  if (!host::CheckBlockIndex(block)) return;
  BlockSlot& slot = Slot(block);
  DestroyArchive(slot);
  const bool fits = StoreFileName(slot, fileName);
  if (!MakeArchive(slot)) return;
  if (!fits || !slot.archive->Open(fileName)) {
    host::ReportRuntimeError(kCannotOpen);
    return;
  }
  slot.archive->SetPassword(key);
}

void Save(int32_t block) {
  if (!host::CheckBlockInUse(block)) return;
  Slot(block).archive->Close();
}

}  // namespace
}  // namespace blocks

using blocks::Slot;

extern "C" {

void CreateFileBlock(int32_t block, HostText fileName) {
  host::RunCommand([&] { blocks::Create(block, host::TextOf(fileName)); });
}

void OpenFileBlock(HostText fileName, int32_t block) {
  host::RunCommand(
      [&] { blocks::Open(host::TextOf(fileName), block, blocks::StandardBlockKey()); });
}

void OpenFileBlockWithKey(HostText fileName, int32_t block, HostText key) {
  host::RunCommand([&] { blocks::Open(host::TextOf(fileName), block, host::TextOf(key)); });
}

void SaveFileBlock(int32_t block) {
  host::RunCommand([&] { blocks::Save(block); });
}

void CloseFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (!host::CheckBlockIndex(block)) return;
    blocks::BlockSlot& slot = Slot(block);
    if (!slot.archive) return;
    // A directory that could not be written keeps the block open, so that
    // a later SAVE or CLOSE can still complete the file.
    if (!slot.archive->Close()) return;
    blocks::DestroyArchive(slot);
  });
}

void DeleteFileBlock(int32_t block) {
  host::RunCommand([&] {
    if (!host::CheckBlockInUse(block)) return;
    blocks::DestroyArchive(Slot(block));
  });
}

void SetFileBlockKey(int32_t block, HostText key) {
  host::RunCommand([&] {
    if (!host::CheckBlockInUse(block)) return;
    Slot(block).archive->SetPassword(host::TextOf(key));
  });
}

void SetFileBlockCompression(int32_t block, int32_t level) {
  host::RunCommand([&] {
    if (!host::CheckBlockInUse(block)) return;
    Slot(block).compressionLevel = level;
  });
}

int32_t GetFileBlockExists(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!host::CheckBlockIndex(block)) return 0;
    return Slot(block).archive ? 1 : 0;
  });
}

int32_t GetFileBlockSize(int32_t block) {
  return host::RunFunction<int32_t>([&]() -> int32_t {
    if (!host::CheckBlockInUse(block)) return 0;
    blocks::Save(block);
    HANDLE file = CreateFileA(Slot(block).fileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return static_cast<int32_t>(size);
  });
}

int32_t GetFileBlockCount(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!host::CheckBlockInUse(block)) return 0;
    return static_cast<int32_t>(Slot(block).archive->EntryCount());
  });
}

int32_t GetFileBlockKey(int32_t block) {
  return host::RunFunction<int32_t>([&] { return host::CheckBlockInUse(block) ? 1 : 0; });
}

int32_t GetFileBlockCompression(int32_t block) {
  return host::RunFunction<int32_t>(
      [&] { return host::CheckBlockInUse(block) ? Slot(block).compressionLevel : 0; });
}

}  // extern "C"
