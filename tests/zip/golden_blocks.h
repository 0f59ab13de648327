// The blocks whose every byte is committed under tests/zip/golden/: each
// written by the layer on the in-memory platform from fixed sources (their
// bytes, DOS times and attributes), with a fixed random seed where a key
// needs random header bytes. golden_test.cpp writes each and compares it
// with its file; the interop test has `unzip` check the committed files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "zip/archive.h"

namespace ziptest {

struct GoldenBlock {
  const char* file;  // the file's name under tests/zip/golden/
  const char* key;   // the key its entries are encrypted with; empty: none
  // Puts the sources on the platform and adds them to the created archive.
  void (*write)(zip::MemoryPlatform& platform, zip::ZipArchive& archive);
  bool aes = false;  // its keyed entries are AES entries
};

inline void PrintTo(const GoldenBlock& block, std::ostream* out) {
  *out << block.file;
}

std::vector<GoldenBlock> GoldenBlocks();

// The committed file's path in the source tree.
std::string GoldenPath(const GoldenBlock& block);

// The block as the layer writes it now.
std::string WriteGoldenBlock(const GoldenBlock& block);

}  // namespace ziptest
