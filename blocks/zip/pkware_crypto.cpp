#include "blocks/zip/pkware_crypto.h"

#include <zlib.h>

namespace zip {
namespace {

// One step of the CRC-32 register without zlib's pre- and post-inversion,
// which is what the key schedule uses.
inline uint32_t CrcStep(const z_crc_t* table, uint32_t crc, uint8_t byte) {
  return static_cast<uint32_t>(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
}

// The three keys while a run of bytes passes, held in locals: the bytes are
// written through a pointer that could alias the members, which would make
// the compiler load and store every key for every byte.
struct Keys {
  uint32_t k0, k1, k2;
  const z_crc_t* table;

  uint8_t StreamByte() const {
    const uint32_t temp = (k2 | 2) & 0xffff;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
  }
  void Update(uint8_t plain) {
    k0 = CrcStep(table, k0, plain);
    k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
    k2 = CrcStep(table, k2, static_cast<uint8_t>(k1 >> 24));
  }
};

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
  Keys keys{key0_, key1_, key2_, get_crc_table()};
  keys.Update(plain);
  key0_ = keys.k0;
  key1_ = keys.k1;
  key2_ = keys.k2;
}

// Encryption and decryption differ only in which byte goes into the key
// update: the plain one, which is the input when encrypting and the output
// when decrypting. The direction is a template argument so that the loop
// stays as tight as two hand-written ones.
template <bool kDecrypt>
void PkwareKeys::Run(const uint8_t* from, uint8_t* to, size_t size) {
  Keys keys{key0_, key1_, key2_, get_crc_table()};
  for (size_t i = 0; i < size; ++i) {
    const uint8_t in = from[i];
    const uint8_t out = in ^ keys.StreamByte();
    to[i] = out;
    keys.Update(kDecrypt ? out : in);
  }
  key0_ = keys.k0;
  key1_ = keys.k1;
  key2_ = keys.k2;
}

void PkwareKeys::Encrypt(const uint8_t* from, uint8_t* to, size_t size) {
  Run<false>(from, to, size);
}

void PkwareKeys::Decrypt(const uint8_t* from, uint8_t* to, size_t size) {
  Run<true>(from, to, size);
}

}  // namespace zip
