// Writes one entry's data: reads the source in chunks, takes the CRC-32,
// deflates, encrypts and appends to the archive at its current position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zip/aes_crypto.h"
#include "zip/error.h"
#include "zip/pkware_crypto.h"

namespace zip {

struct EntryEncoding {
  bool deflate = false;
  int deflateLevel = 6;  // zlib's level, 1..9 (or -1) when deflate is set
  // Encrypts when set; `encryptionHeader` then holds the 12 plain header bytes.
  const std::string* password = nullptr;
  uint8_t encryptionHeader[kEncryptionHeaderSize] = {};
  // AES instead: the entry's keys, and the salt and verifier that go before
  // the data (`aesHeaderSize` bytes of `aesHeader`).
  AesEntryKeys* aes = nullptr;
  uint8_t aesHeader[kAesMaxSaltSize + kAesVerifierSize] = {};
  size_t aesHeaderSize = 0;
  uint64_t outputLimit = 0;  // the most bytes the data may take in the archive
};

struct EntryData {
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;  // as written, encryption header (and AES code) included
  uint64_t uncompressedSize = 0;
};

// Copies at most `length` bytes of `source` (fewer if it ends sooner), so a
// source that grows while it is read, the archive itself included, ends.
bool WriteEntryData(File& source, uint64_t length, File& archive, const EntryEncoding& encoding,
                    EntryData* result, Error* error);

// The last stages of WriteEntryData for data another thread has already
// taken the CRC of and deflated (`plain` says what they came to): the
// encryption and the archive. The same bytes reach the archive, and
// `failure`, what that thread's pipeline met after them, if anything,
// comes last as it would have.
bool WriteEncodedData(const std::vector<uint8_t>& encoded, const EntryData& plain,
                      const Error& failure, File& archive, const EntryEncoding& encoding,
                      EntryData* result, Error* error);

}  // namespace zip
