/*
 * Reads and writes the AES extra field, derives an entry's keys, and runs its data through counter
 * mode and the authentication code. Derive has to succeed before an AesSink is built, because the
 * sink's constructor takes a reference to the cipher that Derive makes. The sink and its keys
 * share one running authentication code, which Put feeds and which is closed by Finish when
 * encrypting or by CodeMatches when decrypting. Data pass through the sink's own buffer piece by
 * piece, so the caller's bytes are never altered.
 */
#include "zip/aes_crypto.h"

#include <algorithm>
#include <cstring>

#include "zip/records.h"

namespace zip {
namespace {

constexpr uint16_t kAesFieldDataSize = 7;
// Counter blocks handed to the cipher in one call: a chunk's worth.
constexpr size_t kBatchBlocks = 4096;
constexpr size_t kBatchBytes = kBatchBlocks * kAesBlockSize;

}  // namespace

// Walks the id-and-length blocks and lets the first AES block decide the result. `field` is filled
// before its values are judged, so it also holds what was read when the answer is kUnsupported.
AesFieldStatus FindAesField(const std::string& extra, AesField* field) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(extra.data());
  size_t at = 0;
  // `at` never passes extra.size(), since a block's size is checked before the advance, so this
  // unsigned subtraction cannot wrap.
  while (extra.size() - at >= 4) {
    const uint16_t id = Load16(bytes + at);
    const size_t size = Load16(bytes + at + 2);
    if (size > extra.size() - at - 4) break;  // a block cut short: nothing more to find
    if (id == kAesExtraId) {
      if (size < kAesFieldDataSize) return AesFieldStatus::kDamaged;
      const uint8_t* data = bytes + at + 4;
      field->version = Load16(data);
      field->strength = data[4];
      field->method = Load16(data + 5);
      if (data[2] != 'A' || data[3] != 'E') return AesFieldStatus::kUnsupported;
      if (field->version != kAesVersion1 && field->version != kAesVersion2)
        return AesFieldStatus::kUnsupported;
      if (field->strength < 1 || field->strength > 3) return AesFieldStatus::kUnsupported;
      return AesFieldStatus::kFound;
    }
    at += 4 + size;
  }
  return AesFieldStatus::kMissing;
}

std::string AesExtraField(const AesField& field) {
  uint8_t bytes[kAesExtraSize];
  Store16(bytes, kAesExtraId);
  Store16(bytes + 2, kAesFieldDataSize);
  Store16(bytes + 4, field.version);
  bytes[6] = 'A';
  bytes[7] = 'E';
  bytes[8] = field.strength;
  Store16(bytes + 9, field.method);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

bool AesEntryKeys::Derive(Crypto& crypto, const std::string& password, uint8_t strength,
                          const uint8_t* salt, Error* error) {
  // The AES key, then the key of the authentication code, then the verifier.
  const size_t keySize = AesKeySize(strength);
  // Room for the largest strength: 3 gives a keySize of 32 and 66 derived bytes, with the cipher
  // key at 0, the code's key at 32 and the verifier at 64. A strength above 3 would overrun it, so
  // callers must check first.
  uint8_t derived[2 * 32 + kAesVerifierSize];
  const size_t derivedSize = 2 * keySize + kAesVerifierSize;
  bool ok =
      crypto.Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                            salt, AesSaltSize(strength), kAesIterations, derived, derivedSize);
  if (ok) {
    cipher_ = crypto.NewAes(derived, keySize);
    mac_ = crypto.NewHmacSha1(derived + keySize, keySize);
    std::memcpy(verifier_, derived + 2 * keySize, kAesVerifierSize);
    ok = cipher_ && mac_;
  }
  // Overwrite the key bytes before letting them go.
  volatile uint8_t* wipe = derived;
  // The volatile pointer keeps the compiler from dropping these writes to an array that is not
  // read again.
  for (size_t i = 0; i < sizeof derived; ++i) wipe[i] = 0;
  return ok || error->Set(ErrorCode::Unsupported);
}

AesCounterMode::AesCounterMode(BlockCipher& cipher)
    : cipher_(cipher), counters_(kBatchBytes), stream_(kBatchBytes) {
  // Refill writes only the low 8 bytes of each block, so this one clearing has to last for the
  // object's life.
  std::memset(counters_.data(), 0, kBatchBytes);
}

bool AesCounterMode::Refill(size_t blocks) {
  uint8_t* counter = counters_.data();
  for (size_t i = 0; i < blocks; ++i, counter += kAesBlockSize) {
    // The upper 8 bytes stay 0: no entry comes near 2^64 blocks.
    Store64(counter, ++counter_);
  }
  streamAt_ = 0;
  streamEnd_ = blocks * kAesBlockSize;
  return cipher_.EncryptBlocks(counters_.data(), stream_.data(), blocks);
}

bool AesCounterMode::Apply(const uint8_t* from, uint8_t* to, size_t size) {
  while (size > 0) {
    if (streamAt_ == streamEnd_) {
      // Rounded up to whole blocks: 100 bytes take 7 blocks, or 112 bytes of key stream, and the
      // 12 left over serve the next call. The result therefore doesn't depend on how the data are
      // split between calls.
      const size_t blocks = std::min(kBatchBlocks, (size + kAesBlockSize - 1) / kAesBlockSize);
      if (!Refill(blocks)) return false;
    }
    const size_t piece = std::min(size, streamEnd_ - streamAt_);
    const uint8_t* stream = stream_.data() + streamAt_;
    // Eight bytes at a time (memcpy keeps it free of alignment and aliasing
    // rules), the rest one by one.
    size_t i = 0;
    // Both loads come before the store, which lets `to` be the same buffer as `from`.
    for (; i + 8 <= piece; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, from + i, 8);
      std::memcpy(&b, stream + i, 8);
      a ^= b;
      std::memcpy(to + i, &a, 8);
    }
    for (; i < piece; ++i) to[i] = static_cast<uint8_t>(from[i] ^ stream[i]);
    streamAt_ += piece;
    from += piece;
    to += piece;
    size -= piece;
  }
  return true;
}

bool AesSink::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t piece = std::min(size, buffer_.size());
    if (direction_ == Direction::kDecrypt && !keys_.mac().Update(data, piece))
      return error_->Set(ErrorCode::Unsupported);
    if (!mode_.Apply(data, buffer_.data(), piece)) return error_->Set(ErrorCode::Unsupported);
    if (direction_ == Direction::kEncrypt && !keys_.mac().Update(buffer_.data(), piece))
      return error_->Set(ErrorCode::Unsupported);
    if (!next_.Put(buffer_.data(), piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

// When decrypting, this compares nothing; the caller has to ask CodeMatches.
bool AesSink::Finish() {
  if (direction_ == Direction::kEncrypt) {
    uint8_t code[kSha1Size];
    if (!keys_.mac().Finish(code)) return error_->Set(ErrorCode::Unsupported);
    if (!next_.Put(code, kAesCodeSize)) return false;
  }
  return next_.Finish();
}

bool AesSink::CodeMatches(const uint8_t stored[kAesCodeSize]) {
  uint8_t code[kSha1Size];
  if (!keys_.mac().Finish(code)) return error_->Set(ErrorCode::Unsupported);
  uint8_t difference = 0;  // every byte compared, whichever differs
  for (size_t i = 0; i < kAesCodeSize; ++i) difference |= code[i] ^ stored[i];
  return difference == 0 || error_->Set(ErrorCode::EntryDamaged);
}

}  // namespace zip
