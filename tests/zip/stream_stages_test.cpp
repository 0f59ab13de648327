// The entry pipeline's pieces fed in pieces as small as one byte, so that
// every chunk boundary is crossed.
#include "zip/stream_stages.h"

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "zip/pkware_crypto.h"

namespace {

using ziptest::NoiseBytes;
using ziptest::TextBytes;

// The end of a chain of stages: it keeps what reaches it and notes whether Finish arrived. Neither
// method ever returns false, so a failure seen by Feed comes from a stage in front of it.
class StringSink : public zip::Sink {
 public:
  bool Put(const uint8_t* data, size_t size) override {
    text.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool Finish() override {
    finished = true;
    return true;
  }
  std::string text;
  bool finished = false;
};

// Puts `data` through `sink` in pieces of `step` bytes.
bool Feed(zip::Sink& sink, const std::string& data, size_t step) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
  // `step` must not be zero, or the loop would not advance. The last piece is whatever is left: 15
  // bytes in steps of 2 go as seven pairs and a single byte. Empty data makes no Put at all, only
  // the Finish.
  for (size_t at = 0; at < data.size(); at += step) {
    // A refused Put ends the feed without a Finish, so a false result means that either some piece
    // or the end of the input was turned down.
    if (!sink.Put(p + at, std::min(step, data.size() - at))) return false;
  }
  return sink.Finish();
}

std::string Deflated(const std::string& data, int level, size_t step) {
  zip::Error error;
  StringSink out;
  zip::DeflateSink deflate(level, out, &error);
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
  // cannot stand in a function that returns a string.
  EXPECT_TRUE(Feed(deflate, data, step));
  return out.text;
}

TEST(StreamStages, DeflateOutputDoesNotDependOnHowInputIsCut) {
  const std::string data = TextBytes(200000);
  const std::string whole = ziptest::RawDeflate(data, 9);
  // For 200,000 bytes, steps of 65,535 leave a last piece of 3,395 bytes and steps of 65,536 one
  // of 3,392; the last step gives everything in a single Put.
  for (size_t step : {size_t{1}, size_t{7}, size_t{65535}, size_t{65536}, data.size()}) {
    EXPECT_EQ(Deflated(data, 9, step), whole) << "step " << step;
  }
}

TEST(StreamStages, InflateInTinyPiecesGivesTheDataBack) {
  const std::string data = TextBytes(150000) + NoiseBytes(70000, 3);
  const std::string compressed = ziptest::RawDeflate(data, 6);
  for (size_t step : {size_t{1}, size_t{3}, size_t{65535}, compressed.size()}) {
    zip::Error error;
    StringSink out;
    // The chain is built from its end, since each stage is handed the next one, while the data
    // runs inflate, check, out. The check stands behind the inflater, so it is given the size and
    // CRC of the unpacked data.
    zip::CheckSink check(data.size(), ziptest::Crc(data), &out, &error);
    zip::InflateSink inflate(check, &error);
    EXPECT_TRUE(Feed(inflate, compressed, step)) << "step " << step;
    EXPECT_EQ(out.text, data) << "step " << step;
    // Finish is called on the inflater only, so this shows that it was passed on through both
    // stages to the end.
    EXPECT_TRUE(out.finished);
  }
}

TEST(StreamStages, BrokenDeflateStreamsAreDamaged) {
  const std::string data = TextBytes(5000);
  const std::string compressed = ziptest::RawDeflate(data, 6);
  struct Case {
    const char* what;
    std::string stream;
  } cases[] = {
      {"cut short", compressed.substr(0, compressed.size() / 2)},
      {"bytes after the end", compressed + "xx"},
      {"not deflate", std::string(40, '\xff')},
  };
  for (const Case& c : cases) {
    zip::Error error;
    StringSink out;
    zip::CheckSink check(data.size(), ziptest::Crc(data), &out, &error);
    zip::InflateSink inflate(check, &error);
    // The failure may come from a Put or from Finish. A stream cut short is valid as far as it
    // goes, so only the end of the input can give it away, whereas 0xff opens with block type 3,
    // which deflate reserves.
    EXPECT_FALSE(Feed(inflate, c.stream, 5)) << c.what;
    EXPECT_EQ(error.code, zip::ErrorCode::EntryDamaged) << c.what;
  }
}

TEST(StreamStages, OutputStopsAtTheDeclaredSize) {
  // Ten megabytes of zeros deflate to about ten kilobytes; declared as 1,000
  // bytes, no more than those 1,000 may reach the destination.
  const std::string bomb = ziptest::RawDeflate(std::string(10 << 20, '\0'), 9);
  zip::Error error;
  StringSink out;
  // The data unpacks to 10,485,760 bytes, so the declared size is wrong whatever the CRC, and 0
  // will do for it.
  zip::CheckSink check(1000, 0, &out, &error);
  zip::InflateSink inflate(check, &error);
  EXPECT_FALSE(Feed(inflate, bomb, 65535));
  EXPECT_EQ(error.code, zip::ErrorCode::EntryDamaged);
  // An upper bound, not an exact count: the check may drop the whole chunk that crosses the limit
  // or pass on the part that fits.
  EXPECT_LE(out.text.size(), 1000u);
}

TEST(StreamStages, CheckSinkCatchesSizeAndCrcFaults) {
  const std::string data = "some entry data";
  struct Case {
    const char* what;
    uint64_t size;
    uint32_t crc;
    zip::ErrorCode expected;
  } cases[] = {
      {"right", data.size(), ziptest::Crc(data), zip::ErrorCode::None},
      {"wrong crc", data.size(), ziptest::Crc(data) ^ 1, zip::ErrorCode::EntryDamaged},
      {"fewer bytes than declared", data.size() + 1, ziptest::Crc(data),
       zip::ErrorCode::EntryDamaged},
      {"more bytes than declared", data.size() - 1, ziptest::Crc(data),
       zip::ErrorCode::EntryDamaged},
  };
  for (const Case& c : cases) {
    zip::Error error;
    // With no next sink, the check only gives its verdict. The data is 15 bytes: declared as 14,
    // the eighth piece of the feed goes past the size; declared as 16, the missing byte shows only
    // at Finish.
    zip::CheckSink check(c.size, c.crc, nullptr, &error);
    EXPECT_EQ(Feed(check, data, 2), c.expected == zip::ErrorCode::None) << c.what;
    EXPECT_EQ(error.code, c.expected) << c.what;
  }
}

TEST(StreamStages, EncryptionRoundTripsAndIsStreamed) {
  const std::string data = NoiseBytes(70000, 9);
  StringSink whole;
  {
    // The keys change with every byte they process, so each pass starts with a new set made from
    // the same password; reusing this one would give other bytes.
    zip::PkwareKeys keys("secret");
    zip::CipherSink encrypt(keys, zip::CipherSink::Direction::kEncrypt, whole);
    ASSERT_TRUE(Feed(encrypt, data, data.size()));
  }
  EXPECT_NE(whole.text, data);
  StringSink bytewise;
  {
    zip::PkwareKeys keys("secret");
    zip::CipherSink encrypt(keys, zip::CipherSink::Direction::kEncrypt, bytewise);
    ASSERT_TRUE(Feed(encrypt, data, 1));
  }
  EXPECT_EQ(bytewise.text, whole.text);

  StringSink plain;
  zip::PkwareKeys keys("secret");
  zip::CipherSink decrypt(keys, zip::CipherSink::Direction::kDecrypt, plain);
  // Pieces of 3 match neither way the data was encrypted, so decryption cannot lean on the cuts
  // made then.
  ASSERT_TRUE(Feed(decrypt, whole.text, 3));
  EXPECT_EQ(plain.text, data);
}

TEST(StreamStages, FileSinkRefusesToPassItsLimit) {
  // A file that stores nothing and only adds up the sizes written to it. Every write succeeds, so
  // a refusal has to come from the sink.
  class CountingFile : public zip::File {
   public:
    bool Read(void*, uint32_t, uint32_t* got) override { return *got = 0, true; }
    bool Write(const void*, uint32_t size) override { return written += size, true; }
    bool Seek(uint64_t) override { return true; }
    bool Truncate() override { return true; }
    bool Size(uint64_t* size) override { return *size = written, true; }
    bool Flush() override { return true; }
    bool Identity(zip::FileIdentity*) override { return false; }
    uint64_t written = 0;
  } file;
  zip::Error error;
  zip::FileSink sink(file, 10, &error);
  const std::string data(8, 'x');
  EXPECT_TRUE(sink.Put(reinterpret_cast<const uint8_t*>(data.data()), 8));
  // 8 bytes are in and 3 more would make 11, past the limit of 10.
  EXPECT_FALSE(sink.Put(reinterpret_cast<const uint8_t*>(data.data()), 3));
  EXPECT_EQ(error.code, zip::ErrorCode::ArchiveFull);
  // Still 8: the refused Put wrote nothing, not even the 2 bytes that would have fitted.
  EXPECT_EQ(file.written, 8u);
}

}  // namespace
