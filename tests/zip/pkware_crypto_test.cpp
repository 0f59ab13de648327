// The cipher of keyed entries: in place or from one buffer into another,
// cut into runs of any length.
#include "blocks/zip/pkware_crypto.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive_builder.h"

namespace {

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  const std::string bytes = ziptest::NoiseBytes(size, seed);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(PkwareCrypto, FromOneBufferIntoAnotherGivesWhatInPlaceGives) {
  const std::vector<uint8_t> data = Noise(5000, 4);
  for (bool decrypt : {false, true}) {
    zip::PkwareKeys inPlaceKeys("pass word"), apartKeys("pass word");
    std::vector<uint8_t> inPlace = data, apart(data.size(), 0);
    const std::vector<uint8_t> source = data;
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

}  // namespace
