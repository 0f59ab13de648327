// The asset bridge: moves the host's 3D objects, images and bitmaps between
// its components and a block, through a scratch file in the temp folder.
#pragma once

#include <cstdint>

#include "blockcommands/asset_functions.h"
#include "host/exports.h"

namespace blocks {

enum class Direction { kAdd, kLoad };

// The one routine behind the six commands. Add: the component saves the
// asset to the scratch file, which is then stored under the file name.
// Load: the entry is extracted to the scratch file and the component loads
// it. Either way the scratch file is deleted and the current directory put
// back afterwards.
void TransferAsset(int32_t block, int32_t number, HostText fileName, AssetKind kind,
                   Direction direction);

}  // namespace blocks
