// The exported display and memory queries and file dialogs; the host calls
// them by the decorated names of resources/command_table.h.
#pragma once

#include <cstdint>

#include "host/exports.h"

extern "C" {

// Display and memory queries.
int32_t GetDisplayWidth();
int32_t GetDisplayHeight();
int32_t GetDisplayDepth();
int32_t GetDisplayRefreshRate();
int32_t GetInstalledMemory(int32_t unit);
int32_t GetMemoryAvailable(int32_t unit);
int32_t GetMemoryPercentUsed();
int32_t GetMemoryPercentFree();

// File dialogs.
HostResult OpenFileDialog(HostText previous, HostText directory, HostText filter, HostText title);
HostResult SaveFileDialog(HostText previous, HostText directory, HostText filter, HostText title);

}  // extern "C"
