// The system's cryptography on the native platforms: Nettle.
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

#include <memory>
#include <new>

#include "platform/system_crypto.h"

namespace zip {
namespace {

// Key state overwritten before its memory goes back.
void Wipe(void* data, size_t size) {
  // The volatile pointer makes each store count as a visible effect. Without it the compiler may
  // drop the loop, since the memory is not read again before it is released.
  volatile uint8_t* bytes = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// The key size picks the member of the union, in the constructor and again at each encryption, so
// keySize_ must not change once the key is set. The default branches mean 32 bytes: NewAes lets no
// size but 16, 24 and 32 come this far.
class NettleAes : public BlockCipher {
 public:
  NettleAes(const uint8_t* key, size_t keySize) : keySize_(keySize) {
    switch (keySize) {
      case 16: aes128_set_encrypt_key(&key_.k128, key); break;
      case 24: aes192_set_encrypt_key(&key_.k192, key); break;
      default: aes256_set_encrypt_key(&key_.k256, key); break;
    }
  }
  ~NettleAes() override { Wipe(&key_, sizeof key_); }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override {
    const size_t bytes = blocks * kAesBlockSize;
    switch (keySize_) {
      case 16: aes128_encrypt(&key_.k128, bytes, out, in); break;
      case 24: aes192_encrypt(&key_.k192, bytes, out, in); break;
      default: aes256_encrypt(&key_.k256, bytes, out, in); break;
    }
    return true;
  }

 private:
  size_t keySize_;
  union {
    aes128_ctx k128;
    aes192_ctx k192;
    aes256_ctx k256;
  } key_;
};

class NettleHmac : public Mac {
 public:
  NettleHmac(const uint8_t* key, size_t keySize) { hmac_sha1_set_key(&state_, keySize, key); }
  ~NettleHmac() override { Wipe(&state_, sizeof state_); }
  bool Update(const uint8_t* data, size_t size) override {
    hmac_sha1_update(&state_, size, data);
    return true;
  }
  bool Finish(uint8_t code[kSha1Size]) override {
    // Nettle also resets the state here, with the key kept, so a later Update begins a new
    // message.
    hmac_sha1_digest(&state_, kSha1Size, code);
    return true;
  }

 private:
  hmac_sha1_ctx state_;
};

class NettleCrypto : public Crypto {
 public:
  std::unique_ptr<BlockCipher> NewAes(const uint8_t* key, size_t keySize) override {
    // Checked before construction, since the constructor would read 32 bytes from a key of any
    // other size.
    if (keySize != 16 && keySize != 24 && keySize != 32) return nullptr;
    return std::unique_ptr<BlockCipher>(new (std::nothrow) NettleAes(key, keySize));
  }
  std::unique_ptr<Mac> NewHmacSha1(const uint8_t* key, size_t keySize) override {
    return std::unique_ptr<Mac>(new (std::nothrow) NettleHmac(key, keySize));
  }
  bool Pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                      size_t saltSize, uint32_t iterations, uint8_t* out, size_t outSize) override {
    // PBKDF2 is defined for one round or more, so a count of zero is refused before Nettle sees
    // it.
    if (iterations == 0) return false;
    pbkdf2_hmac_sha1(passwordSize, password, iterations, saltSize, salt, outSize, out);
    return true;
  }
};

}  // namespace

Crypto& SystemCrypto() {
  // Built on the first call, under the language's guard against two threads building it at once.
  // The object has no fields, so callers share no state through it.
  static NettleCrypto crypto;
  return crypto;
}

}  // namespace zip
