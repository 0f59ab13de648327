// The system's cryptography against published vectors: AES (FIPS-197,
// appendix C), HMAC-SHA1 (RFC 2202) and PBKDF2 with HMAC-SHA1 (RFC 6070).
// The same program runs natively over Nettle and under Wine over CNG, so
// both are held to the same answers; under Wine it also writes the AES
// golden block over CNG and compares it with the one Nettle wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system_crypto.h"
#include "tests/zip/golden_blocks.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Two digits make one byte, so "0011" gives 0x00 and 0x11; an odd digit at the end is dropped.
  // Testing `i + 1` against the size, rather than `i` against the size less one, keeps an empty
  // string from wrapping round.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Bytes 0, 1, 2 and so on, the pattern of the keys in the AES vectors: the first 16, 24 or 32 of
// them make the three key sizes.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(SystemCrypto, AesMatchesFips197) {
  struct Case {
    size_t keySize;
    const char* cipher;
  };
  const Case cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        {32, "8ea2b7ca516745bfeafc49904b496089"}};
  const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    SCOPED_TRACE("AES-" + std::to_string(c.keySize * 8));
    const std::vector<uint8_t> key = Counting(c.keySize);
    auto aes = zip::SystemCrypto().NewAes(key.data(), key.size());
    ASSERT_TRUE(aes);
    // Three blocks in one call, the middle one the vector's, in place.
    std::vector<uint8_t> blocks(48, 0);
    // The vector fills bytes 16 to 31; the blocks on both sides stay zero.
    std::copy(plain.begin(), plain.end(), blocks.begin() + 16);
    ASSERT_TRUE(aes->EncryptBlocks(blocks.data(), blocks.data(), 3));
    EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + 16, blocks.begin() + 32), FromHex(c.cipher));
    // The outer blocks hold the same zeros, so they must come out equal if each block is encrypted
    // by itself. Any chaining from one block to the next would make the third differ from the
    // first.
    EXPECT_EQ(std::vector<uint8_t>(blocks.begin(), blocks.begin() + 16),
              std::vector<uint8_t>(blocks.begin() + 32, blocks.end()));
  }
  // AES takes keys of 16, 24 or 32 bytes; for 20 the call must return null rather than pad or cut
  // the key.
  const std::vector<uint8_t> odd = Counting(20);
  EXPECT_FALSE(zip::SystemCrypto().NewAes(odd.data(), odd.size()));
}

TEST(SystemCrypto, HmacSha1MatchesRfc2202) {
  struct Case {
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* code;
  };
  // The last key, 80 bytes, is longer than SHA-1's 64-byte block, so HMAC hashes it down to 20
  // bytes before use; the other keys are used as they are.
  const Case cases[] = {
      {std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {std::vector<uint8_t>(80, 0xaa),
       Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto mac = zip::SystemCrypto().NewHmacSha1(c.key.data(), c.key.size());
    ASSERT_TRUE(mac);
    // In two pieces, split unevenly.
    const size_t half = c.data.size() / 3;
    // "Hi There" goes in as 2 and 6 bytes, the 50-byte message as 16 and 34. The code must be the
    // one for the joined message, so the state has to carry over between updates.
    ASSERT_TRUE(mac->Update(c.data.data(), half));
    ASSERT_TRUE(mac->Update(c.data.data() + half, c.data.size() - half));
    uint8_t code[zip::kSha1Size];
    ASSERT_TRUE(mac->Finish(code));
    EXPECT_EQ(std::vector<uint8_t>(code, code + sizeof code), FromHex(c.code));
  }
}

TEST(SystemCrypto, Pbkdf2HmacSha1MatchesRfc6070) {
  struct Case {
    std::string password;
    std::string salt;
    uint32_t iterations;
    const char* key;
  };
  // The last case gives its lengths, 9 and 5, because a string made from the bare literal would
  // end at the zero byte inside it.
  const Case cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The expected key sets the length asked for: 20 bytes in the first three cases, then 25,
    // which takes a second SHA-1 output cut to 5 bytes, and 16, which is less than one output.
    std::vector<uint8_t> key(FromHex(c.key).size());
    ASSERT_TRUE(zip::SystemCrypto().Pbkdf2HmacSha1(
        reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(),
        reinterpret_cast<const uint8_t*>(c.salt.data()), c.salt.size(), c.iterations, key.data(),
        key.size()));
    EXPECT_EQ(key, FromHex(c.key));
  }
}

TEST(SystemCrypto, WritesTheAesGoldenBlockByteForByte) {
  for (const ziptest::GoldenBlock& block : ziptest::GoldenBlocks()) {
    // Blocks are picked by file name; those without "aes" in it are passed over here.
    if (std::string(block.file).find("aes") == std::string::npos) continue;
    SCOPED_TRACE(block.file);
    std::ifstream in(ziptest::GoldenPath(block), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, so a missing golden block stops the
    // test here.
    ASSERT_FALSE(expected.empty());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two binary archives into the
    // log, as EXPECT_EQ would.
    EXPECT_TRUE(ziptest::WriteGoldenBlock(block) == expected);
  }
}

}  // namespace
