// The exported file map commands; the host calls them by the decorated
// names of resources/command_table.h.
#pragma once

#include <cstdint>

#include "host/exports.h"

extern "C" {

// The number's old map is released first, even when the new one then fails to attach.
void CreateFileMap(int32_t map, HostText name, uint32_t dataSize);
void OpenFileMap(int32_t map, HostText name);
void CloseFileMap(int32_t map);
void DestroyFileMap(int32_t map);
void SetFileMapDWORD(int32_t map, uint32_t offset, uint32_t value);
void SetFileMapString(int32_t map, uint32_t offset, HostText text);
void SetFileMapFloat(int32_t map, uint32_t offset, float value);
uint32_t GetFileMapDWORD(int32_t map, uint32_t offset);
HostResult GetFileMapString(HostText previous, int32_t map, uint32_t offset);
uint32_t GetFileMapFloat(int32_t map, uint32_t offset);
// Clears the event rather than setting it, then blocks for up to 5000 ms; a time-out also leaves
// the result at done.
void SetEventAndWait(int32_t map);
void SetFileMapEvent(int32_t map);
int32_t FileMapEvent(int32_t map, int32_t milliseconds);
int32_t GetFileMapCreated(int32_t map);
// Whole pages less the 8-byte header: with 4096-byte pages, a newly made 100-byte map answers
// 4088.
int32_t GetFileMapSize(int32_t map);
int32_t GetFileMapResult(int32_t map);
HostResult GetFileMapResultText(HostText previous, int32_t map);

}  // extern "C"
