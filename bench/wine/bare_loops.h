// Bare loops of Win32 calls and zlib that do an add's or an extraction's
// work without the format: the limits the plug-in's figures are set beside.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/zip/pkware_crypto.h"

namespace bench {

constexpr uInt kOutputChunk = 65535;  // what the plug-in hands on at a time

// Attributes, open, read a chunk, CRC-32, deflate, write, close for every
// file, with one deflate stream reset for each: an add's cost if the layer
// cost nothing. Seconds.
double PipelineAll(const std::vector<std::string>& files, int level, bool* ok);

// The keys of an entry that a bare loop decrypts a chunk at a time, each
// into `scratch` just before it is inflated, as if reading the entry from
// its file; `seconds` adds up the time the decryption takes.
struct Decryption {
  Decryption(const char* key, uint8_t* scratch) : keys(key), scratch(scratch) {}
  const uint8_t* Run(const uint8_t* data, size_t size);

  zip::PkwareKeys keys;
  uint8_t* scratch;  // kOutputChunk bytes
  double seconds = 0;
};

// Inflates an entry's data, already in memory, into a new file in the
// plug-in's chunks; `stream` is an inflate stream that is reset here. With
// a decryption (else null) the data go to zlib a chunk at a time, each
// decrypted first.
bool InflateToFile(z_stream& stream, const uint8_t* data, size_t size, Decryption* decryption,
                   const std::string& path, uint8_t* buffer);

// Raw Deflate of the whole input at once.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& input, int level);

}  // namespace bench
