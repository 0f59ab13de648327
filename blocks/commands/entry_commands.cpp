// The exports of the commands that act on the entries of a block. On a saved
// block they find nothing and change nothing; apart from the guards they
// raise no error: what they came to is the block's result.

#include <string>

#include "blocks/block_table.h"
#include "blocks/commands/block_guards.h"
#include "host/export_guard.h"
#include "host/exports.h"
#include "host/host_string.h"
#include "host/host_text.h"

using blocks::Blocks;
using blocks::CheckBlockInUse;

extern "C" {

// The guard is asked before the path is converted and AddFile called, so a refused number goes no
// further. The lambda captures by reference: it has to run before this export returns, since block
// and path are its parameters.
void AddFileToBlock(int32_t block, HostText path) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFile(block, host::TextOf(path));
  });
}

void RemoveFileFromBlock(int32_t block, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().RemoveEntry(block, host::TextOf(name));
  });
}

void ExtractFileFromBlock(int32_t block, HostText name, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block))
      Blocks().ExtractEntry(block, host::TextOf(name), host::TextOf(folder));
  });
}

void AddFileToBlockAs(int32_t block, HostText path, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFileAs(block, host::TextOf(path), host::TextOf(name));
  });
}

// Passes no flag for going on, so what AddFolder does without one applies; AddFolderToBlockGoingOn
// is the form that sets it.
void AddFolderToBlock(int32_t block, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFolder(block, host::TextOf(folder));
  });
}

void ExtractAllFromBlock(int32_t block, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().ExtractAll(block, host::TextOf(folder));
  });
}

void AddStringToBlock(int32_t block, HostText text, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddString(block, host::TextOf(text), host::TextOf(name));
  });
}

HostResult GetFileBlockString(HostText previous, int32_t block, HostText name) {
  return host::RunFunction<HostResult>([&] {
    // Stays empty when the guard refuses. The result is made from it all the same, so previous
    // reaches MakeHostString whether or not the block was in use.
    std::string text;
    if (CheckBlockInUse(block)) Blocks().EntryString(block, host::TextOf(name), &text);
    return host::MakeHostString(previous, text);
  });
}

void AddFolderToBlockGoingOn(int32_t block, HostText folder, int32_t goOn) {
  host::RunCommand([&] {
    // Any nonzero goOn counts as true, -1 as well as 1.
    if (CheckBlockInUse(block)) Blocks().AddFolder(block, host::TextOf(folder), goOn != 0);
  });
}

// Like the RESULT functions, which it goes with: no error, and the result
// of the folder command it counts for stays.
int32_t GetFileBlockSkipped(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    // The number is tested first, so InUse is asked about valid ones only. A 0 can therefore mean
    // a number out of range, a block not in use or nothing skipped.
    if (!blocks::BlockTable::ValidNumber(block) || !Blocks().InUse(block)) return 0;
    return Blocks().Skipped(block);
  });
}

void SetFileBlockEntryComment(int32_t block, HostText name, HostText comment) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block))
      Blocks().SetEntryComment(block, host::TextOf(name), host::TextOf(comment));
  });
}

HostResult GetFileBlockEntryComment(HostText previous, int32_t block, HostText name) {
  return host::RunFunction<HostResult>([&] {
    // Empty unless EntryComment fills it, so a caller cannot tell a refused block from an empty
    // comment by the string alone.
    std::string comment;
    if (CheckBlockInUse(block)) Blocks().EntryComment(block, host::TextOf(name), &comment);
    return host::MakeHostString(previous, comment);
  });
}

void SetFileBlockComment(int32_t block, HostText comment) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().SetBlockComment(block, host::TextOf(comment));
  });
}

HostResult GetFileBlockComment(HostText previous, int32_t block) {
  return host::RunFunction<HostResult>([&] {
    std::string comment;
    if (CheckBlockInUse(block)) Blocks().BlockComment(block, &comment);
    return host::MakeHostString(previous, comment);
  });
}

int32_t GetFileBlockDataExists(int32_t block, HostText name) {
  return host::RunFunction<int32_t>([&] {
    // The && binds before the ?:, so a refused block gives 0 just as a missing entry does, and
    // HasEntry is not asked about it.
    return CheckBlockInUse(block) && Blocks().HasEntry(block, host::TextOf(name)) ? 1 : 0;
  });
}

}  // extern "C"
