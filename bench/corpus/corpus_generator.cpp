// Writes the benchmark corpus: a tree of files shaped like a game's data
// (text, meshes, images, sounds, many small files, a few large ones) and a
// single huge file for the figures that need one, all from one seed.
//
// usage: corpus_generator FOLDER SCALE HUGE_MIB
//   SCALE divides the number of files and the size of the large ones (1 for
//   the full corpus, 8 for the quick one). FOLDER/files.txt lists the files
//   that the add and extract figures use, one relative path a line; the huge
//   file is huge/world.pak. Nothing is rewritten when FOLDER/stamp.txt shows
//   the same settings.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus/synthetic_data.h"

namespace {

constexpr uint64_t kSeed = 0x5eed2024;
constexpr int kLayoutVersion = 1;  // raise when the layout or a generator changes

bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

class Writer {
 public:
  explicit Writer(std::string root) : root_(std::move(root)) {}

  // Writes one file; `listed` files go into files.txt.
  bool Put(const std::string& relative, const corpus::Bytes& bytes, bool listed = true) {
    const std::string path = root_ + "/" + relative;
    if (!MakeFolders(path.substr(0, path.rfind('/')))) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !ok) return false;
    if (listed) {
      listed_.push_back(relative);
      bytes_ += bytes.size();
    }
    return true;
  }
  const std::vector<std::string>& listed() const { return listed_; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::string root_;
  std::vector<std::string> listed_;
  uint64_t bytes_ = 0;
};

std::string Numbered(const char* pattern, size_t n) {
  char name[96];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

bool WriteTree(Writer& writer, size_t scale) {
  using corpus::Bytes;
  using corpus::Random;
  Random random(kSeed);
  const auto count = [&](size_t full) { return std::max<size_t>(2, full / scale); };
  const std::string png("\x89PNG\r\n\x1a\n", 8);

  struct Group {
    const char* pattern;
    size_t files;
    size_t low, high;
    std::function<Bytes(Random&, size_t)> make;
  };
  const Group groups[] = {
      {"text/dialogue_%02zu.txt", 24, 128 << 10, 2 << 20, corpus::Dialogue},
      {"text/quests_%02zu.ini", 8, 32 << 10, 512 << 10, corpus::Settings},
      {"meshes/model_%02zu.obj", 12, 512 << 10, 4 << 20, corpus::TextMesh},
      {"meshes/model_%02zu.msh", 10, 256 << 10, 3 << 20, corpus::BinaryMesh},
      {"images/tex_%02zu.png", 40, 32 << 10, 2 << 20,
       [&](Random& r, size_t n) { return corpus::Media(r, n, png); }},
      {"sounds/sfx_%02zu.ogg", 16, 64 << 10, 4 << 20,
       [](Random& r, size_t n) { return corpus::Media(r, n, "OggS"); }},
  };
  for (const Group& group : groups) {
    for (size_t i = 0; i < count(group.files); ++i) {
      const size_t size = random.Size(group.low, group.high);
      if (!writer.Put(Numbered(group.pattern, i), group.make(random, size))) return false;
    }
  }

  // Many small files, a hundred to a folder: scripts, settings and icons.
  for (size_t i = 0; i < count(2000); ++i) {
    const std::string folder = Numbered("small/d%02zu/", i / 100);
    Bytes bytes;
    std::string name;
    switch (random.Below(4)) {
      case 0:
      case 1:
        bytes = corpus::Dialogue(random, random.Size(100, 6 << 10));
        name = Numbered("script_%04zu.txt", i);
        break;
      case 2:
        bytes = corpus::Settings(random, random.Size(100, 4 << 10));
        name = Numbered("unit_%04zu.cfg", i);
        break;
      default:
        bytes = corpus::Media(random, random.Size(100, 4 << 10), png);
        name = Numbered("icon_%04zu.png", i);
    }
    if (!writer.Put(folder + name, bytes)) return false;
  }

  // A few large ones.
  if (!writer.Put("large/terrain.raw", corpus::HeightMap(random, (24 << 20) / scale))) return false;
  if (!writer.Put("large/intro.bik", corpus::Media(random, (24 << 20) / scale, "BIKi")))
    return false;

  return true;
}

// The huge file: text and media in turns, a mebibyte at a time, so that the
// generator holds one piece at a time.
bool WriteHuge(const std::string& root, size_t hugeMiB) {
  corpus::Random random(kSeed ^ 0x4855474555ull);
  if (!MakeFolders(root + "/huge")) return false;
  std::FILE* file = std::fopen((root + "/huge/world.pak").c_str(), "wb");
  if (!file) return false;
  bool ok = true;
  for (size_t m = 0; m < hugeMiB && ok; ++m) {
    const corpus::Bytes piece =
        m % 2 == 0 ? corpus::Dialogue(random, 1 << 20) : corpus::Media(random, 1 << 20, "PAK");
    ok = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
  }
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corpus_generator FOLDER SCALE HUGE_MIB\n");
    return 2;
  }
  const std::string root = argv[1];
  const size_t scale = std::strtoul(argv[2], nullptr, 10);
  const size_t hugeMiB = std::strtoul(argv[3], nullptr, 10);
  if (scale == 0 || hugeMiB == 0) {
    std::fprintf(stderr, "corpus_generator: SCALE and HUGE_MIB must be positive\n");
    return 2;
  }

  std::ostringstream stamp;
  stamp << "seed " << kSeed << " layout " << kLayoutVersion << " scale " << scale << " huge "
        << hugeMiB << "\n";
  {
    std::ifstream previous(root + "/stamp.txt");
    std::stringstream seen;
    seen << previous.rdbuf();
    if (previous && seen.str() == stamp.str()) return 0;
  }
  std::remove((root + "/stamp.txt").c_str());

  Writer writer(root);
  if (!MakeFolders(root) || !WriteTree(writer, scale) || !WriteHuge(root, hugeMiB)) {
    std::fprintf(stderr, "corpus_generator: cannot write below %s\n", root.c_str());
    return 1;
  }
  std::ofstream list(root + "/files.txt");
  for (const std::string& name : writer.listed()) list << name << "\n";
  std::ofstream(root + "/stamp.txt") << stamp.str();
  std::printf("corpus: %zu files, %.1f MB, and a %zu MiB file\n", writer.listed().size(),
              writer.bytes() / 1e6, hugeMiB);
  return list ? 0 : 1;
}
