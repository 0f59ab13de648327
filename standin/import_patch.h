// Replaces a function that a loaded module imports by name, in that
// module's import address table only: the rest of the process keeps calling
// the real one. This is how the stand-in host watches the plug-in talk to
// the system (message boxes, the quit request, registry, dialogs).
#pragma once

#include <windows.h>

namespace standin {

// Returns the function the table held before, or null when the module does
// not import that function from that library.
void* PatchImport(HMODULE module, const char* library, const char* function, void* replacement);

}  // namespace standin
