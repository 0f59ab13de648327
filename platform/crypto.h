// The cryptography the archive layer takes from the system: the AES block
// function, HMAC-SHA1 and PBKDF2 with HMAC-SHA1. The layer builds its
// counter mode and its entry format over these; nothing of AES or SHA-1
// itself is written here. Each platform hands out one implementation (the
// system's CNG on Windows, a native library elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip {

constexpr size_t kAesBlockSize = 16;
constexpr size_t kSha1Size = 20;

// AES encryption of whole blocks under one key, each block on its own (ECB):
// the building block of counter mode.
class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  // Encrypts `blocks` 16-byte blocks from `in` to `out`, which may be `in`.
  virtual bool EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) = 0;
};

// HMAC-SHA1 over the bytes given, in as many pieces as wanted.
class Mac {
 public:
  virtual ~Mac() = default;
  virtual bool Update(const uint8_t* data, size_t size) = 0;
  // The 20-byte code; the object is spent afterwards.
  virtual bool Finish(uint8_t code[kSha1Size]) = 0;
};

class Crypto {
 public:
  virtual ~Crypto() = default;
  // keySize 16, 24 or 32; null when the system cannot.
  virtual std::unique_ptr<BlockCipher> NewAes(const uint8_t* key, size_t keySize) = 0;
  virtual std::unique_ptr<Mac> NewHmacSha1(const uint8_t* key, size_t keySize) = 0;
  // PBKDF2 (RFC 8018) with HMAC-SHA1 as its function.
  virtual bool Pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                              size_t saltSize, uint32_t iterations, uint8_t* out,
                              size_t outSize) = 0;
};

}  // namespace zip
