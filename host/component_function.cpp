/*
 * Looks up an export through GetProcAddress, after widening the 32-bit handle to pointer size.
 */
#include "host/component_function.h"

#include <windows.h>

namespace host {

void* FindComponentFunction(uint32_t module, const char* decoratedName) {
  if (module == 0) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(module)), decoratedName));
}

}  // namespace host
