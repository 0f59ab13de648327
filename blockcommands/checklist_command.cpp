// PERFORM CHECKLIST FOR FILE BLOCK DATA: the entry names of a block in the
// host's checklist.

#include "blockcommands/block_exports.h"
#include "blockcommands/block_guards.h"
#include "blocks/block_table.h"
#include "host/checklist.h"
#include "host/core_data.h"
#include "host/export_guard.h"
#include "host/host_text.h"
#include "host/runtime_error.h"

extern "C" {

void PerformCheckListForFileBlockData(int32_t block) {
  host::RunCommand([&] {
    if (!blocks::CheckBlockInUse(block)) return;
    if (!host::CoreData()) {
      host::ReportRuntimeError(host::kErrorNoCoreData);
      return;
    }
    blocks::BlockTable& table = blocks::Blocks();
    // A saved block lists nothing.
    table.SetResult(
        block, table.Saved(block) ? blocks::BlockResult::kSaved : blocks::BlockResult::kDone, "");
    // In the host's code page, each name read once.
    std::string listed;
    host::FillChecklist(table.EntryCount(block), [&](size_t i) -> const std::string& {
      listed = host::HostName(table.EntryName(block, i));
      return listed;
    });
  });
}

}  // extern "C"
