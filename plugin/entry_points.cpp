// The three entry points of the plug-in protocol that are not commands.

#include <windows.h>

#include "blockcommands/block_guards.h"
#include "host/component_function.h"
#include "host/core_data.h"
#include "host/export_guard.h"
#include "host/runtime_error.h"
#include "plugin/entry_points.h"

namespace host {
namespace {

constexpr char kGetSoundInterface[] = "?GetSoundInterface@@YAPAUIDirectSound8@@XZ";
constexpr char kGetSoundBuffer[] = "?GetSoundBuffer@@YAPAUIDirectSound3DBuffer@@H@Z";

// Kept for the host's sound component; no command uses them.
uint32_t g_soundInterface = 0;
uint32_t g_soundBufferProc = 0;

void LookUpSoundComponent() {
  if (!CoreData()) {
    ReportRuntimeError(kErrorNoCoreData);
    return;
  }
  const uint32_t module = ComponentModule(offsets::kSoundModule);
  const auto getInterface =
      reinterpret_cast<uint32_t (*)()>(FindComponentFunction(module, kGetSoundInterface));
  if (!getInterface) {
    ReportRuntimeError(kErrorNoSoundLookup);
    return;
  }
  g_soundInterface = getInterface();
  g_soundBufferProc = static_cast<uint32_t>(
      reinterpret_cast<uintptr_t>(FindComponentFunction(module, kGetSoundBuffer)));
  if (g_soundInterface == 0 || g_soundBufferProc == 0) ReportRuntimeError(kErrorNoSoundInterface);
}

}  // namespace
}  // namespace host

extern "C" {

void ReceiveCoreDataPtr(void* record) {
  host::RunCommand([&] {
    host::SetCoreData(record);
    if (!record) {
      host::ReportRuntimeError(host::kErrorNoCoreData);
      return;
    }
    host::LoadMessageTable();
    host::LookUpSoundComponent();
  });
}

int32_t GetAssociatedDLLs() {
  return 2;
}

// The host unloads the plug-in at the program's end. A block still open
// keeps its last saved content: its unsaved changes are rolled back and it
// is left saved. Nothing else is released or changed, and no error box is
// shown.
void Destructor() {
  host::RunCommand([] { blocks::RollBackOpenBlocks(); });
}

}  // extern "C"
