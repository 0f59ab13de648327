#include "blocks/zip/pkware_crypto.h"

#include <zlib.h>

namespace zip {
namespace {

// One step of the CRC-32 register without zlib's pre- and post-inversion,
// which is what the key schedule uses.
inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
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
  key1_ = (key1_ + (key0_ & 0xff)) * 134775813u + 1;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

uint8_t PkwareKeys::StreamByte() const {
  uint32_t temp = (key2_ | 2) & 0xffff;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void PkwareKeys::Encrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t plain = data[i];
    data[i] = plain ^ StreamByte();
    Update(plain);
  }
}

void PkwareKeys::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t plain = data[i] ^ StreamByte();
    data[i] = plain;
    Update(plain);
  }
}

}  // namespace zip
