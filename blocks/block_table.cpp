#include "blocks/block_table.h"

#include <cstring>
#include <memory>
#include <new>

#include "blocks/block_archive.h"

namespace blocks {
namespace {

// Copies name into the slot's field; false when it does not fit.
bool StoreFileName(BlockSlot& slot, const std::string& name) {
  std::memset(slot.fileName, 0, sizeof slot.fileName);
  if (name.size() >= sizeof slot.fileName) return false;
  std::memcpy(slot.fileName, name.data(), name.size());
  return true;
}

const std::string kNoName;

}  // namespace

void BlockTable::Drop(BlockSlot& slot) {
  delete slot.archive;
  slot.archive = nullptr;
}

bool BlockTable::MakeArchive(BlockSlot& slot) {
  slot.archive = new (std::nothrow) BlockArchive(platform_);
  return slot.archive != nullptr;
}

BlockFailure BlockTable::Create(int32_t block, const std::string& fileName) {
  BlockSlot& slot = Slot(block);
  Drop(slot);
  const bool fits = fileName.size() < sizeof slot.fileName;
  if (fits) platform_.RemoveFile(fileName);
  StoreFileName(slot, "");
  slot.compressionLevel = kDefaultCompressionLevel;
  if (!MakeArchive(slot)) return BlockFailure::kNoArchive;
  if (!fits || !slot.archive->Create(fileName)) {
    if (fits) StoreFileName(slot, fileName);
    return BlockFailure::kCannotOpen;
  }
  StoreFileName(slot, fileName);
  return BlockFailure::kNone;
}

BlockFailure BlockTable::Open(int32_t block, const std::string& fileName, const std::string& key) {
  BlockSlot& slot = Slot(block);
  Drop(slot);
  const bool fits = StoreFileName(slot, fileName);
  if (!MakeArchive(slot)) return BlockFailure::kNoArchive;
  if (!fits || !slot.archive->Open(fileName)) return BlockFailure::kCannotOpen;
  slot.archive->SetPassword(key);
  return BlockFailure::kNone;
}

void BlockTable::Save(int32_t block) {
  Slot(block).archive->Close();
}

void BlockTable::Close(int32_t block) {
  BlockSlot& slot = Slot(block);
  if (!slot.archive) return;
  if (!slot.archive->Close()) return;
  Drop(slot);
}

void BlockTable::Delete(int32_t block) {
  Drop(Slot(block));
}

void BlockTable::DiscardAll() {
  for (BlockSlot& slot : slots_) {
    if (slot.archive) slot.archive->Discard();
  }
}

int32_t BlockTable::FileSize(int32_t block) {
  Save(block);
  // Read as a source is: others may read the file too, but not write it.
  const std::unique_ptr<zip::File> file =
      platform_.OpenFile(Slot(block).fileName, zip::Access::SourceRead, nullptr);
  uint64_t size = 0;
  if (!file || !file->Size(&size)) return -1;
  // The host's integer: the low 32 bits, as the system reports them.
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

bool BlockTable::AddFile(int32_t block, const std::string& path) {
  BlockSlot& slot = Slot(block);
  return slot.archive->AddFile(path, slot.compressionLevel, slot.archive->FindEntry(path));
}

bool BlockTable::RemoveEntry(int32_t block, const std::string& name) {
  BlockArchive& archive = *Slot(block).archive;
  return archive.RemoveEntry(archive.FindEntry(name));
}

bool BlockTable::ExtractEntry(int32_t block, const std::string& name, const std::string& folder) {
  BlockArchive& archive = *Slot(block).archive;
  return archive.ExtractEntry(archive.FindEntry(name), folder);
}

bool BlockTable::ExtractEntryTo(int32_t block, const std::string& name,
                                const std::string& destination) {
  BlockArchive& archive = *Slot(block).archive;
  return archive.ExtractEntryTo(archive.FindEntry(name), destination);
}

bool BlockTable::HasEntry(int32_t block, const std::string& name) const {
  return Slot(block).archive->FindEntry(name) >= 0;
}

size_t BlockTable::EntryCount(int32_t block) const {
  return Slot(block).archive->EntryCount();
}

const std::string& BlockTable::EntryName(int32_t block, size_t index) const {
  const BlockArchive& archive = *Slot(block).archive;
  return index < archive.EntryCount() ? archive.EntryName(index) : kNoName;
}

void BlockTable::SetKey(int32_t block, const std::string& key) {
  Slot(block).archive->SetPassword(key);
}

}  // namespace blocks
