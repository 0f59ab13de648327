// The cipher of keyed entries: in place or from one buffer into another,
// cut into runs of any length, against the cipher written out plainly.
#include "zip/pkware_crypto.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive_builder.h"

namespace {

// The three keys the plain way, a byte at a time over zlib's CRC table.
class PlainKeys {
 public:
  explicit PlainKeys(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  void Run(std::vector<uint8_t>* data, bool decrypt) {
    for (uint8_t& byte : *data) {
      const uint32_t temp = (k2_ | 2) & 0xffff;
      const uint8_t in = byte;
      byte = static_cast<uint8_t>(in ^ ((temp * (temp ^ 1)) >> 8));
      Update(decrypt ? byte : in);
    }
  }

 private:
  void Update(uint8_t plain) {
    k0_ = table_[(k0_ ^ plain) & 0xff] ^ (k0_ >> 8);
    k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
    k2_ = table_[(k2_ ^ (k1_ >> 24)) & 0xff] ^ (k2_ >> 8);
  }
  const z_crc_t* table_ = get_crc_table();
  uint32_t k0_ = 305419896u, k1_ = 591751049u, k2_ = 878082192u;
};

// The layer's cipher over all of `data`, in place.
void RunLayer(zip::PkwareKeys& keys, std::vector<uint8_t>* data, bool decrypt) {
  if (decrypt)
    keys.Decrypt(data->data(), data->size());
  else
    keys.Encrypt(data->data(), data->size());
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  const std::string bytes = ziptest::NoiseBytes(size, seed);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(PkwareCrypto, FromOneBufferIntoAnotherGivesWhatInPlaceGives) {
  const std::vector<uint8_t> data = Noise(5000, 4);
  for (bool decrypt : {false, true}) {
    zip::PkwareKeys inPlaceKeys("pass word"), apartKeys("pass word");
    std::vector<uint8_t> inPlace = data, apart(data.size(), 0);
    const std::vector<uint8_t>& source = data;
    // Runs of several lengths, so that the keys carry from one to the next.
    size_t at = 0;
    for (size_t run : {size_t{1}, size_t{7}, size_t{992}, size_t{4000}}) {
      if (decrypt) {
        inPlaceKeys.Decrypt(inPlace.data() + at, run);
        apartKeys.Decrypt(source.data() + at, apart.data() + at, run);
      } else {
        inPlaceKeys.Encrypt(inPlace.data() + at, run);
        apartKeys.Encrypt(source.data() + at, apart.data() + at, run);
      }
      at += run;
    }
    ASSERT_EQ(at, data.size());
    EXPECT_EQ(apart, inPlace) << (decrypt ? "decrypt" : "encrypt");
    EXPECT_EQ(source, data) << (decrypt ? "decrypt" : "encrypt") << ": the source was written";
  }
}

// Passwords of several lengths, high bytes among them, and runs of many
// lengths up to a few hundred, then a long one, in both directions, each
// run going on from the keys the one before left.
TEST(PkwareCrypto, GivesThePlainCiphersBytesInBothDirections) {
  const std::string passwords[] = {"", "k", "pass word", "\xff\x80\x01 high bytes",
                                   std::string(300, 'x')};
  for (const std::string& password : passwords) {
    for (bool decrypt : {false, true}) {
      zip::PkwareKeys keys(password);
      PlainKeys plain(password);
      uint32_t seed = 1;
      for (size_t run = 0; run < 300; run += 1 + run / 8) {
        std::vector<uint8_t> ours = Noise(run, seed++);
        std::vector<uint8_t> theirs = ours;
        RunLayer(keys, &ours, decrypt);
        plain.Run(&theirs, decrypt);
        ASSERT_EQ(ours, theirs) << "password of " << password.size() << " bytes, "
                                << (decrypt ? "decrypting" : "encrypting") << " a run of " << run;
      }
      std::vector<uint8_t> ours = Noise(200000, seed), theirs = ours;
      RunLayer(keys, &ours, decrypt);
      plain.Run(&theirs, decrypt);
      EXPECT_EQ(ours, theirs) << "password of " << password.size() << " bytes, a long run";
    }
  }
}

TEST(PkwareCrypto, DecryptingGivesBackWhatWasEncrypted) {
  const std::vector<uint8_t> data = Noise(70000, 11);
  std::vector<uint8_t> encrypted(data.size()), decrypted(data.size());
  zip::PkwareKeys encrypting("key"), decrypting("key");
  encrypting.Encrypt(data.data(), encrypted.data(), data.size());
  EXPECT_NE(encrypted, data);
  decrypting.Decrypt(encrypted.data(), decrypted.data(), encrypted.size());
  EXPECT_EQ(decrypted, data);
}

}  // namespace
