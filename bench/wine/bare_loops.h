// Bare loops of Win32 calls and zlib that do an add's or an extraction's
// work without the format: the limits the plug-in's figures are set beside.
#pragma once

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/pkware_crypto.h"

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
// a decryption (else null: any of the kind) the data go to zlib a chunk at
// a time, each decrypted first by its Run(data, size), which gives where
// the plain bytes are.
template <class Decrypting>
bool InflateToFile(z_stream& stream, const uint8_t* data, size_t size, Decrypting* decryption,
                   const std::string& path, uint8_t* buffer) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  inflateReset(&stream);
  const size_t step = decryption ? kOutputChunk : size;
  int result = Z_OK;
  bool ok = true;
  for (size_t at = 0; at < size && result == Z_OK && ok; at += step) {
    const size_t piece = std::min(step, size - at);
    stream.next_in = const_cast<Bytef*>(decryption ? decryption->Run(data + at, piece) : data + at);
    stream.avail_in = static_cast<uInt>(piece);
    do {
      stream.next_out = buffer;
      stream.avail_out = kOutputChunk;
      result = inflate(&stream, Z_NO_FLUSH);
      const DWORD produced = kOutputChunk - stream.avail_out;
      DWORD written = 0;
      if (produced > 0)
        ok = WriteFile(file, buffer, produced, &written, nullptr) && written == produced;
    } while (result == Z_OK && ok && stream.avail_out == 0);
    // The output filled the buffer just as the piece ran out: zlib wants more.
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  return CloseHandle(file) && ok && result == Z_STREAM_END;
}

// Raw Deflate of the whole input at once.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& input, int level);

}  // namespace bench
