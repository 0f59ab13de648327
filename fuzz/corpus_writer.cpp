// Writes the layer's own seed archives for the archive_read target into a
// folder: each level, with and without the key the target tries (with the
// traditional cipher and with AES), a folder
// entry, names outside ASCII, an archive after a removal, the empty one.
// Made on the in-memory platform, so the bytes are the same on every run.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/memory_platform.h"
#include "zip/archive.h"

namespace {

struct Seed {
  const char* file;
  std::vector<int> levels;  // one entry per level
  const char* key;
  bool folder;
  bool removeFirst;
  zip::Cipher cipher = zip::Cipher::kTraditional;
};

bool Write(const std::string& folder, const Seed& seed) {
  zip::MemoryPlatform platform;
  platform.PutFile("src/text.txt", fuzzing::GeneratedBytes(600, 7, true));
  platform.PutFile("src/noise.bin", fuzzing::GeneratedBytes(200, 9, false));
  platform.PutFile("src/empty.txt", "");
  platform.PutFolder("src/media");
  zip::ZipArchive archive(platform);
  if (!archive.Create("seed.zip")) return false;
  archive.SetPassword(seed.key);
  archive.SetCipher(seed.cipher);
  const char* const sources[] = {"src/text.txt", "src/noise.bin", "src/empty.txt"};
  const char* const names[] = {"text.txt", "media\\noise.bin", "caf\xc3\xa9.txt"};
  for (size_t i = 0; i < seed.levels.size(); ++i) {
    if (!archive.AddFile(sources[i % 3], names[i % 3], seed.levels[i])) return false;
  }
  if (seed.folder && !archive.AddFile("src/media", "media", 0)) return false;
  if (seed.removeFirst && !archive.RemoveEntry(0)) return false;
  if (!archive.Close()) return false;
  std::ofstream(folder + "/" + seed.file, std::ios::binary) << platform.Contents("seed.zip");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_writer FOLDER\n");
    return 2;
  }
  const Seed seeds[] = {
      {"layer-empty.zip", {}, "", false, false},
      {"layer-stored.zip", {0, 0, 0}, "", false, false},
      {"layer-levels.zip", {1, 2, 6}, "", false, false},
      {"layer-maximum.zip", {9, 8, -1}, "", true, false},
      {"layer-keyed-stored.zip", {0, 0, 0}, "fuzz", false, false},
      {"layer-keyed-deflate.zip", {9, 1, 5}, "fuzz", true, false},
      {"layer-after-removal.zip", {9, 0, 9}, "fuzz", true, true},
      {"layer-aes-stored.zip", {0, 0}, "fuzz", false, false, zip::Cipher::kAes256},
      {"layer-aes-deflate.zip", {9, 1, 6}, "fuzz", true, false, zip::Cipher::kAes256},
  };
  for (const Seed& seed : seeds) {
    if (!Write(argv[1], seed)) {
      std::fprintf(stderr, "could not write %s\n", seed.file);
      return 1;
    }
  }
  return 0;
}
