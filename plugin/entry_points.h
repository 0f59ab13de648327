// The entry points of the plug-in protocol that are not commands: the
// host calls them by the names of resources/command_table.h.
#pragma once

#include <cstdint>

#include "host/exports.h"

extern "C" {

void ReceiveCoreDataPtr(void* record);
int32_t GetAssociatedDLLs();
void Destructor();

}  // extern "C"
