#include "host/checklist.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/core_data.h"

namespace host {
namespace {

constexpr uint32_t kTextCapacityField = 0;
constexpr uint32_t kTextField = 4;
constexpr uint32_t kListedNameLength = 255;

uint8_t* Pointer(uint32_t address) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

uint32_t EntryField(uint32_t array, uint32_t index, uint32_t field) {
  uint32_t value;
  std::memcpy(&value, Pointer(array) + index * kChecklistEntrySize + field, sizeof value);
  return value;
}

void SetEntryField(uint32_t array, uint32_t index, uint32_t field, uint32_t value) {
  std::memcpy(Pointer(array) + index * kChecklistEntrySize + field, &value, sizeof value);
}

// A zeroed array of capacity entries whose entries from first on are fresh
// (figure 2, a 2-byte buffer holding the empty text). On failure everything
// it allocated is released again and 0 returned.
uint32_t AllocateArray(uint32_t capacity, uint32_t first) {
  if (capacity > UINT32_MAX / kChecklistEntrySize) return 0;
  const uint32_t array = AllocateHostBlock(capacity * kChecklistEntrySize);
  if (!array) return 0;
  std::memset(Pointer(array), 0, capacity * kChecklistEntrySize);
  for (uint32_t j = first; j < capacity; ++j) {
    const uint32_t text = AllocateHostBlock(kFreshTextSize);
    if (!text) {
      for (uint32_t k = first; k < j; ++k) ReleaseHostBlock(EntryField(array, k, kTextField));
      ReleaseHostBlock(array);
      return 0;
    }
    *Pointer(text) = '\0';
    SetEntryField(array, j, kTextCapacityField, kFreshTextSize);
    SetEntryField(array, j, kTextField, text);
  }
  return array;
}

bool EnsureArray(uint32_t index) {
  uint32_t array = ReadField<uint32_t>(offsets::kChecklistEntries);
  if (array == 0) {
    array = AllocateArray(kChecklistFirstCapacity, 0);
    if (!array) return false;
    WriteField<uint32_t>(offsets::kChecklistCapacity, kChecklistFirstCapacity);
    WriteField<uint32_t>(offsets::kChecklistEntries, array);
  }
  const uint32_t capacity = ReadField<uint32_t>(offsets::kChecklistCapacity);
  // The array grows one entry before it is full. An array the host made
  // with fewer than two entries would wrap the test and could not double
  // from 0, so it is grown to the first capacity instead.
  const bool tiny = capacity < 2;
  if (tiny || index > capacity - 2) {
    if (!tiny && capacity > UINT32_MAX / 2) return index < capacity;
    const uint32_t grown = tiny ? kChecklistFirstCapacity : 2 * capacity;
    const uint32_t larger = AllocateArray(grown, capacity);
    if (!larger) return false;
    // Only the figure and the text pointer travel; the host bytes start at zero.
    for (uint32_t k = 0; k < capacity; ++k) {
      SetEntryField(larger, k, kTextCapacityField, EntryField(array, k, kTextCapacityField));
      SetEntryField(larger, k, kTextField, EntryField(array, k, kTextField));
    }
    ReleaseHostBlock(array);
    WriteField<uint32_t>(offsets::kChecklistCapacity, grown);
    WriteField<uint32_t>(offsets::kChecklistEntries, larger);
  }
  return index < ReadField<uint32_t>(offsets::kChecklistCapacity);
}

}  // namespace

bool PrepareChecklistEntry(uint32_t index, uint32_t minChars) {
  if (!CoreData() || !EnsureArray(index)) return false;
  const uint32_t array = ReadField<uint32_t>(offsets::kChecklistEntries);
  const uint32_t figure = EntryField(array, index, kTextCapacityField);
  if (minChars <= figure) return true;
  if (minChars == UINT32_MAX) return false;
  const uint32_t buffer = AllocateHostBlock(minChars + 1);
  if (!buffer) return false;
  // The old buffer holds figure + 1 bytes at most (a fresh one 2); its text
  // is carried over, never more than the new buffer takes.
  const uint32_t old = EntryField(array, index, kTextField);
  size_t length = 0;
  if (old) {
    const char* text = reinterpret_cast<const char*>(Pointer(old));
    const size_t limit = figure + 1 < minChars ? figure + 1 : minChars;
    while (length < limit && text[length] != '\0') ++length;
    std::memcpy(Pointer(buffer), text, length);
  }
  Pointer(buffer)[length] = '\0';
  SetEntryField(array, index, kTextCapacityField, minChars);
  if (old) ReleaseHostBlock(old);
  SetEntryField(array, index, kTextField, buffer);
  return true;
}

void SetChecklistText(uint32_t index, const char* text) {
  const uint32_t array = ReadField<uint32_t>(offsets::kChecklistEntries);
  std::strcpy(reinterpret_cast<char*>(Pointer(EntryField(array, index, kTextField))), text);
}

void FillChecklist(size_t count, const std::function<const std::string&(size_t)>& nameOf) {
  for (size_t flag = 0; flag < 3; ++flag) WriteField<uint8_t>(offsets::kChecklistFlags + flag, 1);
  WriteField<int32_t>(offsets::kChecklistQuantity, static_cast<int32_t>(count));
  for (int32_t i = 0; i < ReadField<int32_t>(offsets::kChecklistQuantity); ++i) {
    if (static_cast<size_t>(i) >= count ||
        !PrepareChecklistEntry(static_cast<uint32_t>(i), kListedNameLength)) {
      // Out of host memory: the list ends with the last entry filled.
      WriteField<int32_t>(offsets::kChecklistQuantity, i);
      return;
    }
    // A name longer than the buffer is listed by its first 255 characters.
    SetChecklistText(static_cast<uint32_t>(i),
                     nameOf(static_cast<size_t>(i)).substr(0, kListedNameLength).c_str());
  }
}

}  // namespace host
