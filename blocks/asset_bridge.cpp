// The asset bridge. (Being built: for now each command does nothing.)

#include "host/exports.h"

extern "C" {
void AddObjectToBlock(int32_t, int32_t, HostText) {}
void AddImageToBlock(int32_t, int32_t, HostText) {}
void AddBitmapToBlock(int32_t, int32_t, HostText) {}
void LoadObjectFromBlock(int32_t, HostText, int32_t) {}
void LoadImageFromBlock(int32_t, HostText, int32_t) {}
void LoadBitmapFromBlock(int32_t, HostText, int32_t) {}
}
