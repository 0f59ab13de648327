// The layer writes each golden block byte for byte as committed under
// tests/zip/golden/ (see golden_blocks.cpp for what each holds): stored,
// deflated at levels 1 and 9, keyed with a fixed random seed, and with
// folder entries. The field-by-field checks of entry_format_test.cpp say
// what the bytes mean; these catch any byte that moves.
//
// A change that means to write other bytes regenerates the files on
// purpose: run this test with VANTREL_UPDATE_GOLDEN=1 in the environment,
// and it writes each file instead of comparing (and reports the test as
// skipped), then commit them with the change. The Deflate data are zlib's:
// a zlib that deflates the same input to other bytes calls for the same.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "golden_blocks.h"

namespace {

bool Updating() {
  const char* value = std::getenv("VANTREL_UPDATE_GOLDEN");
  return value && std::string(value) == "1";
}

std::string Hex(uint8_t byte) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// Where two blocks part, in words, or empty when they are the same.
std::string FirstDifference(const std::string& expected, const std::string& written) {
  const size_t common = std::min(expected.size(), written.size());
  size_t at = 0;
  while (at < common && expected[at] == written[at]) ++at;
  if (at == common && expected.size() == written.size()) return std::string();
  std::string text = "the first difference is at byte offset " + std::to_string(at) + ": ";
  if (at == common) {
    text += "one block ends there";
  } else {
    text += "expected " + Hex(static_cast<uint8_t>(expected[at])) + ", written " +
            Hex(static_cast<uint8_t>(written[at]));
  }
  return text + " (" + std::to_string(expected.size()) + " bytes expected, " +
         std::to_string(written.size()) + " written, zlib " + zlibVersion() + ")";
}

class Golden : public testing::TestWithParam<ziptest::GoldenBlock> {};

TEST_P(Golden, TheLayerWritesTheCommittedBytes) {
  const ziptest::GoldenBlock& block = GetParam();
  const std::string written = ziptest::WriteGoldenBlock(block);
  const std::string path = ziptest::GoldenPath(block);
  if (Updating()) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << written;
    GTEST_SKIP() << "wrote " << block.file << " (VANTREL_UPDATE_GOLDEN=1)";
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << block.file << " is missing; VANTREL_UPDATE_GOLDEN=1 writes it";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const std::string difference = FirstDifference(expected, written);
  EXPECT_TRUE(difference.empty()) << block.file << ": " << difference;
}

INSTANTIATE_TEST_SUITE_P(Blocks, Golden, testing::ValuesIn(ziptest::GoldenBlocks()),
                         [](const testing::TestParamInfo<ziptest::GoldenBlock>& info) {
                           std::string name;
                           for (const char* p = info.param.file; *p && *p != '.'; ++p)
                             if (isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
                           return name;
                         });

}  // namespace
