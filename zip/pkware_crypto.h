// Traditional PKWARE encryption: the three-key stream cipher of the APPNOTE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zip/records.h"

namespace zip {

constexpr size_t kEncryptionHeaderSize = 12;

class PkwareKeys {
 public:
  explicit PkwareKeys(const std::string& password);
  ~PkwareKeys();  // wipes the key state
  PkwareKeys(const PkwareKeys&) = delete;
  PkwareKeys& operator=(const PkwareKeys&) = delete;

  // Reads `size` bytes at `from` and writes them, encrypted or decrypted,
  // at `to`, which may be `from` itself: a stage that hands its output to
  // the next one passes its input through in one pass, without a copy.
  void Encrypt(const uint8_t* from, uint8_t* to, size_t size);
  void Decrypt(const uint8_t* from, uint8_t* to, size_t size);
  void Encrypt(uint8_t* data, size_t size) { Encrypt(data, data, size); }
  void Decrypt(uint8_t* data, size_t size) { Decrypt(data, data, size); }

 private:
  void Update(uint8_t plain);

  uint32_t key0_;
  uint32_t key1_;
  uint32_t key2_;
};

// The byte an encryption header ends with, which a reader compares after
// decrypting the header: the high byte of the CRC-32, or, for an entry whose
// CRC follows in a data descriptor, the high byte of the DOS time word.
inline uint8_t EncryptionCheckByte(uint16_t flags, uint32_t crc32, uint16_t dosTimeWord) {
  return (flags & kFlagDataDescriptor) ? static_cast<uint8_t>(dosTimeWord >> 8)
                                       : static_cast<uint8_t>(crc32 >> 24);
}

}  // namespace zip
