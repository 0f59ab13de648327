// The host checklist. (Being built: for now the command does nothing.)

#include "host/exports.h"

extern "C" {
void PerformCheckListForFileBlockData(int32_t) {}
}
