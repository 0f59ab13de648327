// The exports that tell what the last command on a block came to, and what
// the block's entries are. None changes a block; the two RESULT functions
// leave the result as it was and raise no error of their own.

#include <cstdio>
#include <string>

#include "blockcommands/block_exports.h"
#include "blockcommands/block_guards.h"
#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "host/export_guard.h"
#include "host/host_string.h"
#include "host/host_text.h"

namespace blocks {
namespace {

// The entry at index of a block in use, or null with the result saying why.
const zip::CentralRecord* EntryAt(int32_t block, int32_t index, bool* isFolder) {
  if (!CheckBlockInUse(block)) return nullptr;
  return Blocks().Entry(block, index, isFolder);
}

// "YYYY-MM-DD hh:mm:ss" from the MS-DOS date and time, which hold local
// time: the fields as they are, without a conversion.
std::string DosTimeText(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9),
                (date >> 5) & 15u, date & 31u, time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}

// A size field as the host's integer: the low 32 bits.
int32_t HostInteger(uint32_t value) {
  return static_cast<int32_t>(value);
}

}  // namespace
}  // namespace blocks

using blocks::BlockResult;
using blocks::Blocks;

extern "C" {

int32_t GetFileBlockResult(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    if (!blocks::BlockTable::ValidNumber(block))
      return static_cast<int32_t>(BlockResult::kBadNumber);
    return static_cast<int32_t>(Blocks().Slot(block).result);
  });
}

HostResult GetFileBlockResultText(HostText previous, int32_t block) {
  return host::RunFunction<HostResult>([&] {
    if (!blocks::BlockTable::ValidNumber(block)) {
      return host::MakeHostString(
          previous, blocks::ResultLine(BlockResult::kBadNumber, std::to_string(block)));
    }
    const blocks::BlockSlot& slot = Blocks().Slot(block);
    return host::MakeHostString(
        previous, host::HostName(blocks::ResultLine(slot.result, slot.resultSubject)));
  });
}

HostResult GetFileBlockEntryName(HostText previous, int32_t block, int32_t index) {
  return host::RunFunction<HostResult>([&] {
    bool isFolder = false;
    std::string name;
    if (blocks::EntryAt(block, index, &isFolder)) {
      name = Blocks().EntryName(block, static_cast<size_t>(index));
      // A folder reads the same whether it was added now or read from the
      // file: with one closing "\".
      if (isFolder && (name.empty() || (name.back() != '\\' && name.back() != '/'))) name += '\\';
    }
    // "?" for a letter the host's code page lacks: such an entry is reached
    // by its index, or by EXTRACT ALL.
    return host::MakeHostString(previous, host::HostName(name));
  });
}

int32_t GetFileBlockEntrySize(int32_t block, int32_t index) {
  return host::RunFunction<int32_t>([&] {
    bool isFolder = false;
    const zip::CentralRecord* record = blocks::EntryAt(block, index, &isFolder);
    return record && !isFolder ? blocks::HostInteger(record->uncompressedSize) : 0;
  });
}

int32_t GetFileBlockEntryPackedSize(int32_t block, int32_t index) {
  return host::RunFunction<int32_t>([&] {
    bool isFolder = false;
    const zip::CentralRecord* record = blocks::EntryAt(block, index, &isFolder);
    return record ? blocks::HostInteger(record->compressedSize) : 0;
  });
}

int32_t GetFileBlockEntryFolder(int32_t block, int32_t index) {
  return host::RunFunction<int32_t>([&] {
    bool isFolder = false;
    return blocks::EntryAt(block, index, &isFolder) && isFolder ? 1 : 0;
  });
}

int32_t GetFileBlockEntryKeyed(int32_t block, int32_t index) {
  return host::RunFunction<int32_t>([&] {
    bool isFolder = false;
    const zip::CentralRecord* record = blocks::EntryAt(block, index, &isFolder);
    // A value per cipher: 1 traditional (and any other the layer cannot
    // read), 2 AES.
    if (!record || !(record->flags & zip::kFlagEncrypted)) return 0;
    return record->method == zip::kMethodAes ? 2 : 1;
  });
}

HostResult GetFileBlockEntryTime(HostText previous, int32_t block, int32_t index) {
  return host::RunFunction<HostResult>([&] {
    bool isFolder = false;
    const zip::CentralRecord* record = blocks::EntryAt(block, index, &isFolder);
    return host::MakeHostString(
        previous, record ? blocks::DosTimeText(record->modDate, record->modTime) : std::string());
  });
}

int32_t GetFileBlockEntryIndex(int32_t block, HostText name) {
  return host::RunFunction<int32_t>([&] {
    return blocks::CheckBlockInUse(block) ? Blocks().FindEntry(block, host::NameOf(name)) : -1;
  });
}

}  // extern "C"
