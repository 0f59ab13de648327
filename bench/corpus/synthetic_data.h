// Seeded generators of data that looks like a game's: dialogue and script
// text, meshes as text and as vertex buffers, height maps, and the
// incompressible bytes of images and sounds that are already compressed.
// The same seed gives the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, n).
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Log-uniform in [low, high]: many small sizes, a few large ones.
  size_t Size(size_t low, size_t high);

 private:
  uint64_t state_;
};

using Bytes = std::vector<uint8_t>;

// Lines of dialogue and script in an invented language with a skewed word
// frequency, so that it compresses about as well as real text.
Bytes Dialogue(Random& random, size_t size);
// Key = value settings in sections.
Bytes Settings(Random& random, size_t size);
// A Wavefront-style text mesh: vertices of a rippled surface, texture
// coordinates, normals and faces.
Bytes TextMesh(Random& random, size_t size);
// A binary vertex buffer: positions, normals and texture coordinates as
// floats, then 16-bit indices.
Bytes BinaryMesh(Random& random, size_t size);
// A 16-bit height map of smooth hills.
Bytes HeightMap(Random& random, size_t size);
// Compressed media: a short header, then bytes Deflate cannot shrink.
Bytes Media(Random& random, size_t size, const std::string& magic);

}  // namespace corpus
