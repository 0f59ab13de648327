// The host's checklist: three flags, a count and a growable array of 40-byte
// entries inside the core data record, each pointing at a text. Everything in
// it is allocated through the host's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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

// Lists count names in the checklist, nameOf(i) the i-th, after setting its
// three flags; the host's record must have been received. Names longer than
// 255 characters are listed by their first 255. When the host's allocator
// gives no memory, the list ends with the last entry filled.
void FillChecklist(size_t count, const std::function<const std::string&(size_t)>& nameOf);

}  // namespace host
