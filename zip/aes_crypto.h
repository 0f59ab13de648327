// AES entries in the WinZip AES form (AE-1 and AE-2): method 99, with the
// real method in an extra field of id 0x9901; before the data a random salt
// and a 2-byte password verifier, after them the first 10 bytes of an
// HMAC-SHA1 over the encrypted data. The keys come from the UTF-8 password
// and the salt by PBKDF2 with HMAC-SHA1 over 1,000 iterations; the data are
// AES in counter mode with a little-endian counter that starts at 1. AE-1
// stores the CRC-32 of the plain data, AE-2 stores 0 and leaves the check to
// the authentication code.
//
// The AES block function, HMAC-SHA1 and PBKDF2 are the system's (crypto.h);
// only the counter mode and the entry format are built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/crypto.h"
#include "zip/error.h"
#include "zip/records.h"
#include "zip/stream_stages.h"

namespace zip {

constexpr uint16_t kAesExtraId = 0x9901;
constexpr size_t kAesExtraSize = 11;  // id, length and the 7 bytes of the field
constexpr uint16_t kAesVersion1 = 1;  // AE-1: the CRC-32 is stored and checked
constexpr uint16_t kAesVersion2 = 2;  // AE-2: no CRC-32
constexpr uint8_t kAesStrength256 = 3;
constexpr size_t kAesVerifierSize = 2;
constexpr size_t kAesCodeSize = 10;
constexpr size_t kAesMaxSaltSize = 16;
constexpr uint32_t kAesIterations = 1000;
// The version needed to extract an AES entry: 5.1.
constexpr uint16_t kVersionAes = 51;

// What the 0x9901 field says.
struct AesField {
  uint16_t version = kAesVersion2;
  uint8_t strength = kAesStrength256;  // 1, 2, 3: AES-128, -192, -256
  uint16_t method = 0;                 // the method of the data inside
};

enum class AesFieldStatus {
  kFound,
  kMissing,      // no 0x9901 field
  kDamaged,      // a field too short for what it must hold
  kUnsupported,  // another vendor, a version other than 1 and 2, or an unknown strength
};
AesFieldStatus FindAesField(const std::string& extra, AesField* field);
// The whole 11-byte field, id and length included.
std::string AesExtraField(const AesField& field);

inline size_t AesSaltSize(uint8_t strength) {
  return 4 + 4 * size_t{strength};
}
inline size_t AesKeySize(uint8_t strength) {
  return 8 + 8 * size_t{strength};
}
// The bytes before the data (salt and verifier) and after them (the code).
inline size_t AesOverhead(uint8_t strength) {
  return AesSaltSize(strength) + kAesVerifierSize + kAesCodeSize;
}

// The keys of one entry, made from its salt: the cipher, the authentication
// code's state and the verifier.
class AesEntryKeys {
 public:
  // False, with Unsupported, when the system's cryptography cannot make
  // them. `password` is in UTF-8.
  bool Derive(Crypto& crypto, const std::string& password, uint8_t strength, const uint8_t* salt,
              Error* error);
  const uint8_t* verifier() const { return verifier_; }
  BlockCipher& cipher() { return *cipher_; }
  Mac& mac() { return *mac_; }

 private:
  std::unique_ptr<BlockCipher> cipher_;
  std::unique_ptr<Mac> mac_;
  uint8_t verifier_[kAesVerifierSize] = {};
};

// AES in the format's counter mode: the counter block is the block number,
// from 1, as a little-endian integer. Many counter blocks go to the cipher
// in one call, since a system call per block would cost more than the AES.
class AesCounterMode {
 public:
  explicit AesCounterMode(BlockCipher& cipher);
  // Encrypts or decrypts (the same thing) `size` bytes from `from` to `to`,
  // which may be `from`; false when the cipher fails.
  bool Apply(const uint8_t* from, uint8_t* to, size_t size);

 private:
  bool Refill(size_t blocks);

  BlockCipher& cipher_;
  uint64_t counter_ = 0;  // the last block number used
  ChunkBuffer counters_;
  ChunkBuffer stream_;
  size_t streamAt_ = 0;
  size_t streamEnd_ = 0;
};

// The AES stage of an entry's pipeline. Encrypting, it encrypts, takes the
// authentication code over what it hands on, and at Finish appends the
// code's 10 bytes; decrypting, it takes the code over what it is given and
// decrypts, and CodeMatches compares the code read after the data.
class AesSink : public Sink {
 public:
  enum class Direction { kEncrypt, kDecrypt };
  AesSink(AesEntryKeys& keys, Direction direction, Sink& next, Error* error)
      : keys_(keys), mode_(keys.cipher()), direction_(direction), next_(next), error_(error) {}
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override;
  // Decrypting: whether the stored code is the one the data give.
  bool CodeMatches(const uint8_t stored[kAesCodeSize]);

 private:
  AesEntryKeys& keys_;
  AesCounterMode mode_;
  Direction direction_;
  Sink& next_;
  Error* error_;
  ChunkBuffer buffer_;
};

}  // namespace zip
