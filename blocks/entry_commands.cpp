// The commands that act on the entries of an open block. On a saved block
// they find nothing and change nothing; apart from the guards they report
// nothing.

#include <string>

#include "blocks/block_archive.h"
#include "blocks/block_table.h"
#include "host/export_guard.h"
#include "host/exports.h"
#include "host/guards.h"
#include "host/host_text.h"

namespace blocks {
namespace {

// The archive of a block that passes both guards, or null.
BlockArchive* InUse(int32_t block) {
  return host::CheckBlockInUse(block) ? Slot(block).archive : nullptr;
}

}  // namespace
}  // namespace blocks

extern "C" {

void AddFileToBlock(int32_t block, HostText path) {
  host::RunCommand([&] {
    blocks::BlockArchive* archive = blocks::InUse(block);
    if (!archive) return;
    const std::string file = host::TextOf(path);
    // The entry the unchanged path names is replaced, once the new one is
    // complete.
    archive->AddFile(file, blocks::Slot(block).compressionLevel, archive->FindEntry(file));
  });
}

void RemoveFileFromBlock(int32_t block, HostText name) {
  host::RunCommand([&] {
    blocks::BlockArchive* archive = blocks::InUse(block);
    if (archive) archive->RemoveEntry(archive->FindEntry(host::TextOf(name)));
  });
}

void ExtractFileFromBlock(int32_t block, HostText name, HostText folder) {
  host::RunCommand([&] {
    blocks::BlockArchive* archive = blocks::InUse(block);
    if (archive)
      archive->ExtractEntry(archive->FindEntry(host::TextOf(name)), host::TextOf(folder));
  });
}

int32_t GetFileBlockDataExists(int32_t block, HostText name) {
  return host::RunFunction<int32_t>([&] {
    blocks::BlockArchive* archive = blocks::InUse(block);
    return archive && archive->FindEntry(host::TextOf(name)) >= 0 ? 1 : 0;
  });
}

}  // extern "C"
