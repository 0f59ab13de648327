// The archive layer built natively, over its POSIX platform, doing what the
// plug-in does under Wine, so that it can be timed against the native ZIP
// tools on the same data.
//
// usage: native_bench add ARCHIVE LEVEL LIST [KEY [aes]]  add every file of LIST
//        native_bench extract ARCHIVE FOLDER [KEY]   extract every entry
//        native_bench open ARCHIVE REPETITIONS        time opening, median
//        native_bench make-many ARCHIVE COUNT SOURCE  COUNT entries of SOURCE
//        native_bench deflate LEVEL LIST              time zlib alone
//        native_bench cipher SAMPLES                  time the key's cipher
//        native_bench derive COUNT                    time COUNT AES key derivations
//
// add and extract report nothing but failures and are timed from outside,
// like the tools; open prints the median seconds of one open and close;
// deflate prints the seconds zlib's raw Deflate of every file of LIST takes
// with the files already in memory, the least an add at that level costs.
// cipher prints two lines, "decrypt" and "encrypt", each with the median
// MB/s of the layer's cipher and of a plain loop of the three keys over the
// same chunks; the two must give the same bytes. derive prints the seconds
// that COUNT derivations of an AES-256 entry's keys take (PBKDF2 with
// HMAC-SHA1, 1,000 iterations, 66 bytes), the work each AES entry needs
// whatever its size.

#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "zip/aes_crypto.h"
#include "zip/archive.h"
#include "zip/pkware_crypto.h"
#include "zip/stream_stages.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int Fail(const zip::ZipArchive& archive, const std::string& what) {
  std::fprintf(stderr, "native_bench: %s failed (error %d, system %u)\n", what.c_str(),
               static_cast<int>(archive.LastError().code), archive.LastError().systemError);
  return 1;
}

int Add(const std::string& path, int level, const std::string& list, const std::string& key,
        zip::Cipher cipher) {
  zip::PosixPlatform platform;
  zip::ZipArchive archive(platform);
  if (!archive.Create(path)) return Fail(archive, "create " + path);
  archive.SetPassword(key);
  archive.SetCipher(cipher);
  std::ifstream names(list);
  std::string name;
  while (std::getline(names, name)) {
    if (!name.empty() && !archive.AddFile(name, name, level)) return Fail(archive, "add " + name);
  }
  return archive.Close() ? 0 : Fail(archive, "close");
}

int Extract(const std::string& path, const std::string& folder, const std::string& key) {
  zip::PosixPlatform platform;
  zip::ZipArchive archive(platform);
  if (!archive.Open(path)) return Fail(archive, "open " + path);
  archive.SetPassword(key);
  for (size_t i = 0; i < archive.EntryCount(); ++i) {
    std::string name = archive.EntryName(i);
    std::replace(name.begin(), name.end(), '\\', '/');
    // The corpus is ours, but a name that climbs out is still not followed.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
      return Fail(archive, "name " + name);
    if (!archive.ExtractEntry(i, folder + "/" + name)) return Fail(archive, "extract " + name);
  }
  return archive.Close() ? 0 : Fail(archive, "close");
}

int Open(const std::string& path, int repetitions) {
  zip::PosixPlatform platform;
  std::vector<double> seconds;
  for (int r = 0; r < repetitions; ++r) {
    zip::ZipArchive archive(platform);
    const double start = Now();
    if (!archive.Open(path)) return Fail(archive, "open " + path);
    const size_t entries = archive.EntryCount();
    archive.Close();
    seconds.push_back(Now() - start);
    if (entries == 0) return Fail(archive, "count");
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.9f\n", seconds[seconds.size() / 2]);
  return 0;
}

int MakeMany(const std::string& path, size_t count, const std::string& source) {
  zip::PosixPlatform platform;
  zip::ZipArchive archive(platform);
  if (!archive.Create(path)) return Fail(archive, "create " + path);
  char name[32];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "many/f%05zu.txt", i);
    if (!archive.AddFile(source, name, 6)) return Fail(archive, std::string("add ") + name);
  }
  return archive.Close() ? 0 : Fail(archive, "close");
}

int DeflateOnly(int level, const std::string& list) {
  std::ifstream names(list);
  std::string name;
  std::vector<char> input;
  std::vector<unsigned char> output(65535);
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
  double seconds = 0;
  while (std::getline(names, name)) {
    std::ifstream file(name, std::ios::binary);
    input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const double start = Now();
    deflateReset(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    while (result == Z_OK) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      result = deflate(&stream, Z_FINISH);
    }
    seconds += Now() - start;
    if (result != Z_STREAM_END) return 1;
  }
  deflateEnd(&stream);
  std::printf("%.9f\n", seconds);
  return 0;
}

// The traditional cipher written the plain way, a byte at a time, with the
// keys copied into a local while a run of bytes passes (the bytes could
// alias the members): the yardstick of the layer's own routine.
class PlainCipher {
 public:
  explicit PlainCipher(const std::string& key) {
    for (char c : key) keys_.Update(static_cast<uint8_t>(c));
  }
  template <bool kDecrypt>
  void Run(uint8_t* data, size_t size) {
    Keys keys = keys_;
    for (size_t i = 0; i < size; ++i) {
      const uint8_t in = data[i];
      const uint8_t out = in ^ keys.StreamByte();
      data[i] = out;
      keys.Update(kDecrypt ? out : in);
    }
    keys_ = keys;
  }

 private:
  struct Keys {
    uint32_t k0 = 305419896u, k1 = 591751049u, k2 = 878082192u;
    const z_crc_t* table = get_crc_table();

    uint8_t StreamByte() const {
      const uint32_t temp = (k2 | 2) & 0xffff;
      return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    }
    void Update(uint8_t plain) {
      k0 = table[(k0 ^ plain) & 0xff] ^ (k0 >> 8);
      k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
      k2 = table[(k2 ^ (k1 >> 24)) & 0xff] ^ (k2 >> 8);
    }
  };
  Keys keys_;
};

// Each sample passes a chunk of noise, in the layer's chunk size, 64 times
// through the layer's cipher and then 64 times through the plain loop. Each
// pass works on what the one before left, the same bytes for both, and the
// two must agree at the end.
int Cipher(int samples) {
  constexpr size_t kChunks = 64;
  const std::string key = "bench key";
  std::vector<uint8_t> ours(zip::kChunkSize), theirs(zip::kChunkSize);
  uint32_t x = 2463534242u;
  for (uint8_t& byte : ours) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<uint8_t>(x);
  }
  theirs = ours;
  for (bool decrypt : {true, false}) {
    zip::PkwareKeys layer(key);
    PlainCipher plain(key);
    std::vector<double> layerSeconds, plainSeconds;
    for (int s = 0; s < samples; ++s) {
      double start = Now();
      for (size_t c = 0; c < kChunks; ++c) {
        if (decrypt)
          layer.Decrypt(ours.data(), ours.size());
        else
          layer.Encrypt(ours.data(), ours.size());
      }
      layerSeconds.push_back(Now() - start);
      start = Now();
      for (size_t c = 0; c < kChunks; ++c) {
        if (decrypt)
          plain.Run<true>(theirs.data(), theirs.size());
        else
          plain.Run<false>(theirs.data(), theirs.size());
      }
      plainSeconds.push_back(Now() - start);
    }
    if (ours != theirs) {
      std::fprintf(stderr, "native_bench: the layer's cipher and the plain loop differ\n");
      return 1;
    }
    const double bytes = static_cast<double>(kChunks * ours.size());
    std::sort(layerSeconds.begin(), layerSeconds.end());
    std::sort(plainSeconds.begin(), plainSeconds.end());
    std::printf("%s %.1f %.1f\n", decrypt ? "decrypt" : "encrypt",
                bytes / layerSeconds[layerSeconds.size() / 2] / 1e6,
                bytes / plainSeconds[plainSeconds.size() / 2] / 1e6);
  }
  return 0;
}

int Derive(int count) {
  zip::PosixPlatform platform;
  uint8_t salt[zip::kAesMaxSaltSize] = {};
  const double start = Now();
  for (int i = 0; i < count; ++i) {
    salt[0] = static_cast<uint8_t>(i);
    zip::AesEntryKeys keys;
    zip::Error error;
    if (!keys.Derive(platform.Cryptography(), "bench key", zip::kAesStrength256, salt, &error))
      return 1;
  }
  std::printf("%.9f\n", Now() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 4 && args.size() <= 6 && args[0] == "add")
    return Add(
        args[1], std::atoi(args[2].c_str()), args[3], args.size() > 4 ? args[4] : "",
        args.size() > 5 && args[5] == "aes" ? zip::Cipher::kAes256 : zip::Cipher::kTraditional);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "extract")
    return Extract(args[1], args[2], args.size() > 3 ? args[3] : "");
  if (args.size() == 3 && args[0] == "open") return Open(args[1], std::atoi(args[2].c_str()));
  if (args.size() == 4 && args[0] == "make-many")
    return MakeMany(args[1], std::strtoul(args[2].c_str(), nullptr, 10), args[3]);
  if (args.size() == 3 && args[0] == "deflate")
    return DeflateOnly(std::atoi(args[1].c_str()), args[2]);
  if (args.size() == 2 && args[0] == "cipher" && std::atoi(args[1].c_str()) > 0)
    return Cipher(std::atoi(args[1].c_str()));
  if (args.size() == 2 && args[0] == "derive" && std::atoi(args[1].c_str()) > 0)
    return Derive(std::atoi(args[1].c_str()));
  std::fprintf(
      stderr,
      "usage: native_bench add ARCHIVE LEVEL LIST [KEY [aes]] | extract ARCHIVE FOLDER [KEY] |\n"
      "       open ARCHIVE REPETITIONS | make-many ARCHIVE COUNT SOURCE |\n"
      "       deflate LEVEL LIST | cipher SAMPLES | derive COUNT\n");
  return 2;
}
