#include "zip/pkware_crypto.h"

namespace zip {
namespace {

constexpr uint32_t kKey1Multiplier = 134775813u;

// The key schedule's CRC-32 table (the reflected polynomial 0xedb88320, the
// same as zlib's), and three tables made from it that shorten the cipher's
// chain of dependent steps (see PkwareKeys::Run).
struct CipherTables {
  uint32_t crc[256];
  uint32_t crcLowByte[256];  // crc & 0xff
  uint32_t odd[256];         // crc | 3
  uint32_t even[256];        // (crc | 3) ^ 1
};

constexpr CipherTables MakeCipherTables() {
  CipherTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    tables.crc[i] = crc;
    tables.crcLowByte[i] = crc & 0xff;
    tables.odd[i] = crc | 3;
    tables.even[i] = (crc | 3) ^ 1;
  }
  return tables;
}

constexpr CipherTables kTables = MakeCipherTables();

// One step of the CRC-32 register without zlib's pre- and post-inversion,
// which is what the key schedule uses.
inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  return kTables.crc[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

}  // namespace

PkwareKeys::PkwareKeys(const std::string& password)
    : key0_(305419896u), key1_(591751049u), key2_(878082192u) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

PkwareKeys::~PkwareKeys() {
  volatile uint32_t* keys[] = {&key0_, &key1_, &key2_};
  for (volatile uint32_t* k : keys) *k = 0;
}

void PkwareKeys::Update(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xff)) * kKey1Multiplier + 1;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

// For each byte: out = in ^ bits 8..15 of t * (t ^ 1), t = key2 | 2; then
// the plain byte (the input when encrypting, the output when decrypting)
// goes into key0 = CrcStep(key0, plain), key1 = (key1 + (key0 & 0xff)) * M
// + 1 and key2 = CrcStep(key2, key1 >> 24). Both loops below are that
// schedule with their chains of dependent steps made short; locals hold
// the keys, as the output could alias the members.
//
// Encrypting, no key waits for the output: key0, key1 and key2 each run
// along a chain of their own, a byte a step, overlapped by the processor.
// The CRC steps of key0 and key2 are the longest; the low byte each needs
// for its next index is carried beside it, read from the table of the CRC
// table's low bytes with the same index, one step sooner than from the new
// key.
void PkwareKeys::Encrypt(const uint8_t* from, uint8_t* to, size_t size) {
  const CipherTables& t = kTables;
  uint32_t key0 = key0_, key0Low = key0_ & 0xff;
  uint32_t key1 = key1_;
  uint32_t key2 = key2_, key2Low = key2_ & 0xff;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t in = from[i];
    const uint32_t temp = key2 | 2;
    to[i] = static_cast<uint8_t>(in ^ ((temp * (temp ^ 1)) >> 8));

    const uint32_t index0 = key0Low ^ in;
    const uint32_t rest0 = key0 >> 8;
    key0 = t.crc[index0] ^ rest0;
    key0Low = t.crcLowByte[index0] ^ (rest0 & 0xff);

    key1 = key1 * kKey1Multiplier + (key0Low * kKey1Multiplier + 1);

    const uint32_t index2 = key2Low ^ (key1 >> 24);
    const uint32_t rest2 = key2 >> 8;
    key2 = t.crc[index2] ^ rest2;
    key2Low = t.crcLowByte[index2] ^ (rest2 & 0xff);
  }
  key0_ = key0;
  key1_ = key1;
  key2_ = key2;
}

// Decrypting, the plain byte waits for key2, so each byte waits for the one
// before it, around one chain: key2, stream byte, key0, key1, key2. Its
// links are made short:
// - t and t ^ 1 are the pair key2 | 3 and (key2 | 3) ^ 1, and key2 is a
//   table entry xor its old value >> 8, so both factors are read from
//   tables of their own (odd, even) with key2's index, beside key2, and the
//   product is taken at once; only it is carried to the next byte.
// - key0's index, (key0 ^ plain) & 0xff, is byte 1 of product ^ ((key0 ^
//   in) << 8), of which the second half is ready early.
// - key0's new low byte, all that key1 takes from it, comes from the table
//   of low bytes; key1 itself is kept a step ahead as key1 * M + 1, so that
//   only that byte's multiple is added to it.
void PkwareKeys::Decrypt(const uint8_t* from, uint8_t* to, size_t size) {
  const CipherTables& t = kTables;
  uint32_t key0 = key0_;
  uint32_t key1 = key1_, key1Ahead = key1_ * kKey1Multiplier + 1;
  uint32_t key2 = key2_;
  uint32_t product = (key2_ | 3) * ((key2_ | 3) ^ 1);
  for (size_t i = 0; i < size; ++i) {
    const uint32_t in = from[i];
    to[i] = static_cast<uint8_t>(in ^ (product >> 8));

    const uint32_t index0 = ((product ^ ((key0 ^ in) << 8)) >> 8) & 0xff;
    const uint32_t rest0 = key0 >> 8;
    key0 = t.crc[index0] ^ rest0;
    const uint32_t key0Low = t.crcLowByte[index0] ^ (rest0 & 0xff);

    key1 = key1Ahead + key0Low * kKey1Multiplier;
    key1Ahead = key1 * kKey1Multiplier + 1;

    const uint32_t index2 = (key2 & 0xff) ^ (key1 >> 24);
    const uint32_t rest2 = key2 >> 8;
    key2 = t.crc[index2] ^ rest2;
    product = (t.odd[index2] ^ (rest2 & ~3u)) * (t.even[index2] ^ (rest2 & ~3u));
  }
  key0_ = key0;
  key1_ = key1;
  key2_ = key2;
}

}  // namespace zip
