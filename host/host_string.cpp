/*
 * Copies a result text into a new host block, once the previous result has been released.
 */
#include "host/host_string.h"

#include <cstring>

#include "host/core_data.h"
#include "host/runtime_error.h"

namespace host {

char* MakeHostString(const char* previous, std::string_view text) {
  if (!CoreData()) {
    ReportRuntimeError(kErrorNoCoreData);
    return nullptr;
  }
  // previous is gone even when the allocation below fails, so text must not point into it.
  if (previous) ReleaseHostBlock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(previous)));
  // Empty text still asks for 1 byte, since AllocateHostBlock refuses 0.
  const uint32_t block = AllocateHostBlock(static_cast<uint32_t>(text.size() + 1));
  if (!block) {
    ReportRuntimeError(kErrorNoHostMemory);
    return nullptr;
  }
  char* out = reinterpret_cast<char*>(static_cast<uintptr_t>(block));
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

}  // namespace host
