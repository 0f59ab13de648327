// The exports of the commands that act on the entries of a block. On a saved
// block they find nothing and change nothing; apart from the guards they
// raise no error: what they came to is the block's result. Names and paths
// go in as UTF-8.

#include <string>

#include "blockcommands/block_exports.h"
#include "blockcommands/block_guards.h"
#include "blocks/block_table.h"
#include "host/export_guard.h"
#include "host/host_string.h"
#include "host/host_text.h"

using blocks::Blocks;
using blocks::CheckBlockInUse;

extern "C" {

// The path is converted inside the lambda and only after the guard has passed, so a bad number or
// an empty slot ends the command before the text is read. The other commands here that take text
// do the same.
void AddFileToBlock(int32_t block, HostText path) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFile(block, host::NameOf(path));
  });
}

void RemoveFileFromBlock(int32_t block, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().RemoveEntry(block, host::NameOf(name));
  });
}

void RemoveFolderFromBlock(int32_t block, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().RemoveFolder(block, host::NameOf(folder));
  });
}

void ExtractFileFromBlock(int32_t block, HostText name, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block))
      Blocks().ExtractEntry(block, host::NameOf(name), host::NameOf(folder));
  });
}

void AddFileToBlockAs(int32_t block, HostText path, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFileAs(block, host::NameOf(path), host::NameOf(name));
  });
}

void AddFolderToBlock(int32_t block, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFolder(block, host::NameOf(folder));
  });
}

void ExtractAllFromBlock(int32_t block, HostText folder) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().ExtractAll(block, host::NameOf(folder));
  });
}

// The content goes through TextOf and only the entry's name through NameOf, so the two must not be
// swapped.
void AddStringToBlock(int32_t block, HostText text, HostText name) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddString(block, host::TextOf(text), host::NameOf(name));
  });
}

// The string stays empty when the guard fails, and the host still gets a string made from previous
// on that path. The content is returned without HostName, matching the TextOf it went in by.
HostResult GetFileBlockString(HostText previous, int32_t block, HostText name) {
  return host::RunFunction<HostResult>([&] {
    std::string text;
    if (CheckBlockInUse(block)) Blocks().EntryString(block, host::NameOf(name), &text);
    return host::MakeHostString(previous, text);
  });
}

// Any nonzero goOn counts as yes, so -1 works like 1. AddFolderToBlock makes the same call but
// leaves this argument at its default.
void AddFolderToBlockGoingOn(int32_t block, HostText folder, int32_t goOn) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().AddFolder(block, host::NameOf(folder), goOn != 0);
  });
}

// Like the RESULT functions, which it goes with: no error, and the result
// of the folder command it counts for stays.
int32_t GetFileBlockSkipped(int32_t block) {
  return host::RunFunction<int32_t>([&] {
    // Tests the slot directly because CheckBlockInUse would report an error and overwrite the
    // result with "no block". The number is tested first, so InUse is never asked about one
    // outside 0..255.
    if (!blocks::BlockTable::ValidNumber(block) || !Blocks().InUse(block)) return 0;
    return Blocks().Skipped(block);
  });
}

// The comment is converted by NameOf just as the name is, so it is stored as UTF-8 and the getter
// has to turn it back.
void SetFileBlockEntryComment(int32_t block, HostText name, HostText comment) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block))
      Blocks().SetEntryComment(block, host::NameOf(name), host::NameOf(comment));
  });
}

HostResult GetFileBlockEntryComment(HostText previous, int32_t block, HostText name) {
  return host::RunFunction<HostResult>([&] {
    std::string comment;
    if (CheckBlockInUse(block)) Blocks().EntryComment(block, host::NameOf(name), &comment);
    // HostName brings the comment back to the host's code page, the reverse of the NameOf in the
    // setter. An empty comment comes back both when the guard fails and when the lookup leaves the
    // string untouched.
    return host::MakeHostString(previous, host::HostName(comment));
  });
}

void SetFileBlockComment(int32_t block, HostText comment) {
  host::RunCommand([&] {
    if (CheckBlockInUse(block)) Blocks().SetBlockComment(block, host::NameOf(comment));
  });
}

// Follows the entry comment getter, with the same conversion on the way out, but needs no name
// since the comment belongs to the whole block.
HostResult GetFileBlockComment(HostText previous, int32_t block) {
  return host::RunFunction<HostResult>([&] {
    std::string comment;
    if (CheckBlockInUse(block)) Blocks().BlockComment(block, &comment);
    return host::MakeHostString(previous, host::HostName(comment));
  });
}

int32_t GetFileBlockDataExists(int32_t block, HostText name) {
  return host::RunFunction<int32_t>([&] {
    // A 0 can mean a failed guard as well as an absent entry; the guard has then reported its
    // error, and HasEntry is not called.
    return CheckBlockInUse(block) && Blocks().HasEntry(block, host::NameOf(name)) ? 1 : 0;
  });
}

}  // extern "C"
