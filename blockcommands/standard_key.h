// The key the two-argument OPEN FILE BLOCK opens a block with.
#pragma once

#include <string>

namespace blocks {

// The build's value ("nominal" unless configured otherwise with
// -DVANTREL_STANDARD_BLOCK_KEY=...), unless the environment variable
// VANTREL_STANDARD_BLOCK_KEY is set: it is read once, when first needed.
const std::string& StandardBlockKey();

}  // namespace blocks
