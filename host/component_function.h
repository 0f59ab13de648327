// Functions of the host's components, found by their decorated export names
// in the module handles the host publishes in its core data record.
#pragma once

#include <cstdint>

namespace host {

// The address of the named export, or null when the module does not export
// it or the handle is 0 (a null handle would search the host's executable).
void* FindComponentFunction(uint32_t module, const char* decoratedName);

// The same, typed as the function the caller knows it to be.
template <class Function>
Function ComponentFunction(uint32_t module, const char* decoratedName) {
  return reinterpret_cast<Function>(FindComponentFunction(module, decoratedName));
}

}  // namespace host
