// The system's cryptography on Windows: CNG (bcrypt.dll, Vista and later).
// CNG has no counter mode; the layer builds it over AES in ECB, which is
// why the cipher here encrypts whole runs of blocks in one call.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <memory>
#include <new>

#include "platform/system_crypto.h"

namespace zip {
namespace {

// An algorithm provider, opened at first use and kept for the process:
// opening one costs far more than using it.
class Provider {
 public:
  Provider(const wchar_t* algorithm, ULONG flags, bool ecb) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) {
      handle_ = nullptr;
      return;
    }
    if (ecb && !BCRYPT_SUCCESS(BCryptSetProperty(
                   handle_, BCRYPT_CHAINING_MODE,
                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                   sizeof BCRYPT_CHAIN_MODE_ECB, 0))) {
      BCryptCloseAlgorithmProvider(handle_, 0);
      handle_ = nullptr;
    }
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class CngAes : public BlockCipher {
 public:
  explicit CngAes(BCRYPT_KEY_HANDLE key) : key_(key) {}
  ~CngAes() override { BCryptDestroyKey(key_); }
  CngAes(const CngAes&) = delete;
  CngAes& operator=(const CngAes&) = delete;
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) override {
    // A call takes at most a ULONG of bytes; counter mode asks far less.
    const size_t most = (ULONG_MAX / kAesBlockSize) * kAesBlockSize;
    size_t bytes = blocks * kAesBlockSize;
    while (bytes > 0) {
      const ULONG piece = static_cast<ULONG>(bytes < most ? bytes : most);
      ULONG written = 0;
      if (!BCRYPT_SUCCESS(BCryptEncrypt(key_, const_cast<PUCHAR>(in), piece, nullptr, nullptr, 0,
                                        out, piece, &written, 0)) ||
          written != piece)
        return false;
      in += piece;
      out += piece;
      bytes -= piece;
    }
    return true;
  }

 private:
  BCRYPT_KEY_HANDLE key_;
};

class CngHmac : public Mac {
 public:
  explicit CngHmac(BCRYPT_HASH_HANDLE hash) : hash_(hash) {}
  ~CngHmac() override { BCryptDestroyHash(hash_); }
  CngHmac(const CngHmac&) = delete;
  CngHmac& operator=(const CngHmac&) = delete;
  bool Update(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const ULONG piece = static_cast<ULONG>(size < (1u << 30) ? size : (1u << 30));
      if (!BCRYPT_SUCCESS(BCryptHashData(hash_, const_cast<PUCHAR>(data), piece, 0))) return false;
      data += piece;
      size -= piece;
    }
    return true;
  }
  bool Finish(uint8_t code[kSha1Size]) override {
    return BCRYPT_SUCCESS(BCryptFinishHash(hash_, code, kSha1Size, 0));
  }

 private:
  BCRYPT_HASH_HANDLE hash_;
};

class CngCrypto : public Crypto {
 public:
  std::unique_ptr<BlockCipher> NewAes(const uint8_t* key, size_t keySize) override {
    if (!aes_.get() || (keySize != 16 && keySize != 24 && keySize != 32)) return nullptr;
    BCRYPT_KEY_HANDLE handle = nullptr;
    // No key object buffer: CNG (Windows 7 and later, and Wine) keeps its own.
    if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aes_.get(), &handle, nullptr, 0,
                                                   const_cast<PUCHAR>(key),
                                                   static_cast<ULONG>(keySize), 0)))
      return nullptr;
    std::unique_ptr<BlockCipher> cipher(new (std::nothrow) CngAes(handle));
    if (!cipher) BCryptDestroyKey(handle);
    return cipher;
  }
  std::unique_ptr<Mac> NewHmacSha1(const uint8_t* key, size_t keySize) override {
    if (!hmac_.get()) return nullptr;
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(hmac_.get(), &handle, nullptr, 0, const_cast<PUCHAR>(key),
                                         static_cast<ULONG>(keySize), 0)))
      return nullptr;
    std::unique_ptr<Mac> mac(new (std::nothrow) CngHmac(handle));
    if (!mac) BCryptDestroyHash(handle);
    return mac;
  }
  bool Pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                      size_t saltSize, uint32_t iterations, uint8_t* out, size_t outSize) override {
    if (!hmac_.get() || iterations == 0) return false;
    return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(
        hmac_.get(), const_cast<PUCHAR>(password), static_cast<ULONG>(passwordSize),
        const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize), iterations, out,
        static_cast<ULONG>(outSize), 0));
  }

 private:
  Provider aes_{BCRYPT_AES_ALGORITHM, 0, true};
  Provider hmac_{BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG, false};
};

}  // namespace

Crypto& SystemCrypto() {
  static CngCrypto crypto;
  return crypto;
}

}  // namespace zip
