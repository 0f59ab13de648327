// The host's checklist: three flags, a count and a growable array of 40-byte
// entries inside the core data record, each pointing at a text. Everything in
// it is allocated through the host's allocator.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t kChecklistEntrySize = 40;
constexpr uint32_t kChecklistFirstCapacity = 256;
constexpr uint32_t kFreshTextSize = 2;

// Makes sure the array exists and reaches index, and that entry index has
// room for minChars characters and the NUL. False when the host's allocator
// gave no memory; the record is then as it was before the call.
bool PrepareChecklistEntry(uint32_t index, uint32_t minChars);

// Copies text, NUL included, into entry index's buffer, which must have been
// prepared for at least its length.
void SetChecklistText(uint32_t index, const char* text);

}  // namespace host
