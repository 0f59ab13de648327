// Reads one entry's data back: from the archive at its current position,
// in chunks, through decryption and inflation, checked against the entry's
// size and CRC-32, into an optional destination file.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "zip/aes_crypto.h"
#include "zip/error.h"
#include "zip/pkware_crypto.h"

namespace zip {

// Reads the 12-byte encryption header through `keys` and compares its last
// byte with `checkByte`: false (WrongKey) when the key is wrong.
bool PassEncryptionHeader(File& archive, PkwareKeys& keys, uint8_t checkByte, Error* error);

struct EntryDataLayout {
  uint16_t method = 0;    // stored or Deflate
  uint64_t dataSize = 0;  // bytes in the archive after any encryption header
  uint32_t uncompressedSize = 0;
  uint32_t crc32 = 0;
  bool checkCrc = true;  // false for AE-2, which stores none
  // An AES entry's keys, with the file past its salt and verifier; its
  // authentication code follows the `dataSize` bytes.
  AesEntryKeys* aes = nullptr;
};

// `keys` is null for an unencrypted (or AES) entry, else the keys just past
// the header. `destination` may be null to check only. Whatever reaches the
// destination is only whole, and an AES entry's data only authentic, when
// this returns true.
bool ReadEntryData(File& archive, const EntryDataLayout& layout, PkwareKeys* keys,
                   File* destination, Error* error);

}  // namespace zip
