// Any file handed to the layer as a block. Opening it either fails without
// a byte written, or gives a directory whose every entry extracts, with or
// without the password, or is refused with nothing left behind; no
// extraction writes more than the entry declares, the layer's own check
// agrees with what extracted, closing unchanged writes nothing, and a
// removal and an add on the opened file keep every other entry as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/output_watch.h"
#include "platform/memory_platform.h"
#include "zip/archive.h"
#include "zip/directory.h"

namespace {

using fuzzing::Outside;

constexpr char kBlock[] = "block.zip";
// The key the seed archives were encrypted with, so that the fuzzer starts
// with entries it can decrypt.
constexpr char kPassword[] = "fuzz";

// The uncompressed sizes the central records declare, in directory order,
// read without the layer from a file the layer has opened.
std::vector<uint32_t> DeclaredSizes(const std::string& b) {
  auto u16 = [&](size_t at) -> uint32_t {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
  };
  auto u32 = [&](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
  auto u64 = [&](size_t at) -> uint64_t { return u32(at) | uint64_t{u32(at + 4)} << 32; };
  std::vector<uint32_t> sizes;
  if (b.size() < 22) return sizes;
  const size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
  for (size_t pos = b.size() - 22 + 1; pos-- > lowest;) {
    if (u32(pos) != 0x06054b50 || pos + 22 + u16(pos + 20) != b.size()) continue;
    uint64_t count = u16(pos + 10);
    uint64_t at = u32(pos + 16);
    // Where the directory does not reach the end record, a Zip64 locator
    // before it gives the Zip64 end record, which holds the count and the
    // directory's place.
    const bool reaches =
        u32(pos + 12) != 0xffffffff && at != 0xffffffff && at + u32(pos + 12) == pos;
    if (!reaches && pos >= 20 && u32(pos - 20) == 0x07064b50 && b.size() >= 56 &&
        u64(pos - 12) <= b.size() - 56) {
      const size_t zip64 = static_cast<size_t>(u64(pos - 12));
      count = u64(zip64 + 32);
      at = u64(zip64 + 48);
    }
    for (uint64_t i = 0; i < count && at + 46 <= b.size(); ++i) {
      uint32_t size = u32(at + 24);
      const size_t extra = at + 46 + u16(at + 28);
      const size_t end = extra + u16(at + 30);
      // A marked size stands in the Zip64 extra field (0x0001), first.
      for (size_t x = extra; size == 0xffffffff && x + 4 <= end && x + 4 <= b.size();
           x += 4 + u16(x + 2)) {
        if (u16(x) == 1 && x + 12 <= b.size()) size = static_cast<uint32_t>(u64(x + 4));
      }
      sizes.push_back(size);
      at = end + u16(at + 32);
    }
    break;
  }
  return sizes;
}

struct Outcome {
  bool extracted = false;
  bool folder = false;
  std::string data;
  bool operator==(const Outcome& o) const {
    return extracted == o.extracted && folder == o.folder && data == o.data;
  }
};

// Extracts every entry to folder/<index>.
std::vector<Outcome> ExtractAll(zip::ZipArchive& archive, zip::MemoryPlatform& platform,
                                fuzzing::OutputWatch& watch, const std::string& folder,
                                const std::vector<uint32_t>& declared) {
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < archive.EntryCount(); ++i) {
    const auto before = Outside(platform, kBlock);
    const std::string destination = folder + "/" + std::to_string(i);
    watch.Reset();
    Outcome outcome;
    outcome.extracted = archive.ExtractEntry(i, destination);
    FUZZ_CHECK(archive.IsOpen());
    FUZZ_CHECK(watch.largestOutput() <= declared[i]);
    if (outcome.extracted) {
      const zip::MemoryPlatform::Node* node = platform.Find(destination);
      FUZZ_CHECK(node != nullptr);
      FUZZ_CHECK(node->isDirectory == archive.IsDirectory(i));
      outcome.folder = node->isDirectory;
      outcome.data = node->data;
      if (!outcome.folder) FUZZ_CHECK(outcome.data.size() == declared[i]);
    } else {
      FUZZ_CHECK(Outside(platform, kBlock) == before);
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

uint32_t Hash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zip::MemoryPlatform platform;
  platform.PutFile(kBlock, bytes);
  platform.PutFolder("out");
  fuzzing::OutputWatch watch(platform);
  zip::ZipArchive archive(watch);

  if (!archive.Open(kBlock)) {
    FUZZ_CHECK(!archive.IsOpen());
    FUZZ_CHECK(archive.EntryCount() == 0);
    FUZZ_CHECK(platform.Mutations() == 0);
    FUZZ_CHECK(platform.Contents(kBlock) == bytes);
    return 0;
  }
  const std::vector<uint32_t> declared = DeclaredSizes(bytes);
  FUZZ_CHECK(declared.size() == archive.EntryCount());
  std::vector<std::string> names;
  for (size_t i = 0; i < archive.EntryCount(); ++i) names.push_back(archive.EntryName(i));

  const std::vector<Outcome> plain = ExtractAll(archive, platform, watch, "out/plain", declared);
  archive.SetPassword(kPassword);
  std::vector<Outcome> keyed = ExtractAll(archive, platform, watch, "out/keyed", declared);
  bool everyFile = true;
  for (size_t i = 0; i < keyed.size(); ++i) {
    // An entry that needs no key extracts the same whatever the key.
    if (plain[i].extracted) FUZZ_CHECK(keyed[i] == plain[i]);
    if (!keyed[i].folder && !keyed[i].extracted) everyFile = false;
  }
  FUZZ_CHECK(archive.Verify() == everyFile);

  const uint64_t mutations = platform.Mutations();
  FUZZ_CHECK(archive.Close());
  FUZZ_CHECK(platform.Mutations() == mutations);
  FUZZ_CHECK(platform.Contents(kBlock) == bytes);

  // Edit the file the layer accepted: remove an entry, add one, or both.
  const uint32_t h = Hash(data, size);
  FUZZ_CHECK(archive.Open(kBlock));
  std::vector<uint32_t> sizes = declared;
  if (!names.empty() && size % 3 != 1) {
    const size_t removed = h % names.size();
    FUZZ_CHECK(archive.RemoveEntry(removed));
    names.erase(names.begin() + static_cast<ptrdiff_t>(removed));
    keyed.erase(keyed.begin() + static_cast<ptrdiff_t>(removed));
    sizes.erase(sizes.begin() + static_cast<ptrdiff_t>(removed));
  }
  if (size % 3 != 2 && names.size() < zip::kMaxEntries) {
    Outcome added{true, false, fuzzing::GeneratedBytes(h % 3000, h, (h & 1) != 0)};
    platform.PutFile("src/added.txt", added.data);
    FUZZ_CHECK(archive.AddFile("src/added.txt", "added.txt", static_cast<int>(h % 11) - 1));
    names.push_back("added.txt");
    keyed.push_back(added);
    sizes.push_back(static_cast<uint32_t>(added.data.size()));
  }
  FUZZ_CHECK(archive.Close());
  FUZZ_CHECK(archive.Open(kBlock));
  FUZZ_CHECK(archive.EntryCount() == names.size());
  for (size_t i = 0; i < names.size(); ++i) FUZZ_CHECK(archive.EntryName(i) == names[i]);
  FUZZ_CHECK(ExtractAll(archive, platform, watch, "out/again", sizes) == keyed);
  return 0;
}
