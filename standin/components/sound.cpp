// A stand-in for the host's sound component. Built three times: the good
// one, one without GetSoundInterface, and one whose GetSoundInterface
// returns no interface.

#include <cstdint>

namespace {
// Any non-zero address will do: the plug-in keeps it and never calls into it.
[[maybe_unused]] uint32_t g_interface[4];
}  // namespace

extern "C" {

#ifndef SOUND_WITHOUT_INTERFACE
uint32_t GetSoundInterface() {
#ifdef SOUND_NULL_INTERFACE
  return 0;
#else
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_interface));
#endif
}
#endif

uint32_t GetSoundBuffer(int32_t) {
  return 0;
}

}  // extern "C"
