/*
 * Builds byte buffers of made-up game data from a seeded Random that the caller passes by
 * reference. The text generators draw a fresh Vocabulary and pile up lines, the mesh and height
 * map ones sample sine waves on a grid, and Media copies raw draws. Each result is cut, padded or
 * allocated to exactly `size` bytes. They all advance the caller's Random, so one draw more or
 * fewer shifts whatever is generated from it later; kLayoutVersion in corpus_generator.cpp has to
 * be raised then.
 */
#include "bench/corpus/synthetic_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace corpus {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

template <class T>
void AppendValue(Bytes& out, T value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// One vocabulary per seed; word i is drawn with a weight that falls with i,
// so a few words are common and most are rare, as in real text.
class Vocabulary {
 public:
  // Takes at least 8,192 draws, a length and one or more syllables for each word, even when the
  // file to fill is only 100 bytes long.
  explicit Vocabulary(Random& random) {
    static const char* const kSyllables[] = {
        "ka", "ro", "mi",  "tha", "el",  "dun", "vor", "is",  "an",  "gre", "lo",  "ith", "shu",
        "ne", "ra", "bel", "or",  "qua", "sel", "te",  "um",  "wyn", "ar",  "fen", "dra", "ol",
        "ny", "zu", "cor", "ei",  "mar", "hal", "ve",  "sta", "pe",  "gul", "ri",  "ten"};
    constexpr size_t kCount = sizeof kSyllables / sizeof kSyllables[0];
    words_.reserve(4096);
    for (size_t i = 0; i < 4096; ++i) {
      std::string word;
      // The first 64 words get one or two syllables and the rest one to four, so the words picked
      // most are short. A syllable has at most three letters, hence a word at most 12.
      const size_t syllables = 1 + random.Below(i < 64 ? 2 : 4);
      for (size_t s = 0; s < syllables; ++s) word += kSyllables[random.Below(kCount)];
      words_.push_back(word);
    }
  }
  const std::string& Pick(Random& random) const {
    // u^4 puts most picks on the first words of the list.
    const double u = random.Unit();
    // u = 0.5 gives 0.0625 * 4096 = 256, so half of the picks fall on the first 256 words. Unit()
    // stays below 1, which keeps the index inside the list.
    return words_[static_cast<size_t>(u * u * u * u * static_cast<double>(words_.size()))];
  }

 private:
  std::vector<std::string> words_;
};

std::string Sentence(Random& random, const Vocabulary& vocabulary) {
  std::string sentence;
  const size_t words = 3 + random.Below(12);
  for (size_t w = 0; w < words; ++w) {
    std::string word = vocabulary.Pick(random);
    // Every syllable starts with a lower-case ASCII letter, so the shift is valid. `word` is a
    // copy; the vocabulary keeps its lower-case form.
    if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    sentence += word;
    if (w + 1 < words) sentence += random.Below(8) == 0 ? ", " : " ";
  }
  static const char* const kEnds[] = {".", ".", ".", "!", "?", "..."};
  return sentence + kEnds[random.Below(6)];
}

// Smooth value noise in [0, 1): a sum of a few sine waves with random
// directions and phases.
class Hills {
 public:
  explicit Hills(Random& random) {
    for (Wave& wave : waves_) {
      const double angle = random.Unit() * 2 * kPi;
      // Radians per unit of distance, 0.002 to 0.022: a wave repeats after roughly 286 to 3,142
      // units.
      const double frequency = 0.002 + random.Unit() * 0.02;
      wave = {std::cos(angle) * frequency, std::sin(angle) * frequency, random.Unit() * 2 * kPi,
              0.3 + random.Unit()};
    }
  }
  double At(double x, double y) const {
    double sum = 0, weight = 0;
    for (const Wave& wave : waves_) {
      sum += wave.amplitude * std::sin(wave.fx * x + wave.fy * y + wave.phase);
      weight += wave.amplitude;
    }
    // Dividing by the summed amplitudes brings the sum into -1 to 1 whatever was drawn. The weight
    // is at least 6 * 0.3 = 1.8, so it cannot be zero.
    return 0.5 + 0.5 * sum / weight;
  }

 private:
  struct Wave {
    double fx, fy, phase, amplitude;
  };
  Wave waves_[6];
};

}  // namespace

// The state steps by an odd constant and so passes through all 2^64 values before it repeats; the
// shifts and multiplications then scramble it. Overflow is intended and wraps.
uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Interpolates between the logarithms, so `low` must be above zero. For 100 to 6,144 a Unit() of
// 0.5 gives the geometric mean, 783, not the midpoint 3,122.
size_t Random::Size(size_t low, size_t high) {
  const double logLow = std::log(static_cast<double>(low));
  const double logHigh = std::log(static_cast<double>(high));
  return static_cast<size_t>(std::exp(logLow + Unit() * (logHigh - logLow)));
}

Bytes Dialogue(Random& random, size_t size) {
  Vocabulary vocabulary(random);
  static const char* const kSpeakers[] = {"GUARD", "MERCHANT", "ELDER", "HERO",
                                          "SMITH", "WITCH",    "CHILD", "CAPTAIN"};
  Bytes out;
  // The extra room is for the last line, which usually runs past `size`; the vector still grows if
  // a line needs more.
  out.reserve(size + 256);
  char line[64];
  size_t scene = 1;
  while (out.size() < size) {
    if (random.Below(40) == 0) {
      std::snprintf(line, sizeof line, "\n[scene %zu]\n", scene++);
      Append(out, line);
    }
    std::snprintf(line, sizeof line, "%s_%02u: \"", kSpeakers[random.Below(8)],
                  static_cast<unsigned>(random.Below(20)));
    Append(out, line);
    const size_t sentences = 1 + random.Below(3);
    for (size_t s = 0; s < sentences; ++s)
      Append(out, (s ? " " : "") + Sentence(random, vocabulary));
    Append(out, "\"\n");
  }
  // Cuts the last line wherever `size` falls, even inside a word.
  out.resize(size);
  return out;
}

Bytes Settings(Random& random, size_t size) {
  Vocabulary vocabulary(random);
  Bytes out;
  out.reserve(size + 256);
  // Long enough for the widest line: a key of 12 + 1 + 12 characters and a quoted word of 12.
  char line[160];
  while (out.size() < size) {
    if (random.Below(12) == 0) Append(out, "\n[" + vocabulary.Pick(random) + "]\n");
    const std::string key = vocabulary.Pick(random) + "_" + vocabulary.Pick(random);
    switch (random.Below(3)) {
      case 0:
        std::snprintf(line, sizeof line, "%s = %u\n", key.c_str(),
                      static_cast<unsigned>(random.Below(1000)));
        break;
      case 1:
        std::snprintf(line, sizeof line, "%s = %.3f\n", key.c_str(), random.Unit() * 100);
        break;
      default:
        std::snprintf(line, sizeof line, "%s = \"%s\"\n", key.c_str(),
                      vocabulary.Pick(random).c_str());
    }
    Append(out, line);
  }
  out.resize(size);
  return out;
}

Bytes TextMesh(Random& random, size_t size) {
  // About 120 bytes of text per grid vertex with its face lines.
  const size_t side = std::max<size_t>(8, static_cast<size_t>(std::sqrt(size / 120.0)));
  const double ripple = 0.05 + random.Unit() * 0.2;
  Bytes out;
  out.reserve(size + 256);
  char line[128];
  std::snprintf(line, sizeof line, "# mesh %zux%zu\no surface\n", side, side);
  Append(out, line);
  // The size is tested once a row, so a row is finished even if it overshoots. This loop and the
  // next two must walk the grid in the same order, since a face uses one index for position,
  // texture coordinate and normal.
  for (size_t i = 0; i < side && out.size() < size; ++i) {
    for (size_t j = 0; j < side; ++j) {
      const double u = static_cast<double>(i) / side, v = static_cast<double>(j) / side;
      const double h =
          ripple * std::sin(u * 9 * kPi) * std::cos(v * 7 * kPi) + (random.Unit() - 0.5) * 0.001;
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", u * 10 - 5, h, v * 10 - 5);
      Append(out, line);
    }
  }
  for (size_t i = 0; i < side && out.size() < size; ++i) {
    for (size_t j = 0; j < side; ++j) {
      std::snprintf(line, sizeof line, "vt %.5f %.5f\n", static_cast<double>(i) / side,
                    static_cast<double>(j) / side);
      Append(out, line);
    }
  }
  for (size_t i = 0; i < side && out.size() < size; ++i) {
    for (size_t j = 0; j < side; ++j) {
      // The normals are random, not computed from the heights: nearly upright, with x and z within
      // 0.1 of zero.
      const double a = (random.Unit() - 0.5) * 0.2;
      std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", a, std::sqrt(1 - a * a), -a);
      Append(out, line);
    }
  }
  // Stops at the last row but one, because a cell also needs the row after it, and starts over at
  // row 0 if there is still space to fill.
  for (size_t i = 0; out.size() < size; i = (i + 1) % (side - 1)) {
    for (size_t j = 0; j + 1 < side && out.size() < size; ++j) {
      // Corners of one grid cell, counted from 1 as the format does. With side 66, i = 1 and j = 2
      // they are 69, 70, 135 and 136; the two triangles share the diagonal from a to d.
      const size_t a = i * side + j + 1, b = a + 1, c = a + side, d = c + 1;
      std::snprintf(line, sizeof line, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b,
                    d, d, d);
      Append(out, line);
      std::snprintf(line, sizeof line, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, d, d, d,
                    c, c, c);
      Append(out, line);
    }
  }
  out.resize(size);
  return out;
}

Bytes BinaryMesh(Random& random, size_t size) {
  Bytes out;
  out.reserve(size + 64);
  Append(out, "MESH");
  // A vertex takes 32 bytes, so a 48th of the size leaves about a third for indices: 262,144 bytes
  // give 5,461 vertices and 43,692 indices.
  const uint32_t vertices = static_cast<uint32_t>(size / 48);
  AppendValue(out, vertices);
  const size_t side = std::max<size_t>(2, static_cast<size_t>(std::sqrt(vertices)));
  Hills hills(random);
  for (uint32_t k = 0; k < vertices && out.size() + 32 <= size; ++k) {
    const double x = static_cast<double>(k % side), z = static_cast<double>(k / side);
    const double y = hills.At(x * 8, z * 8) * 40;
    const float values[8] = {static_cast<float>(x * 0.5),
                             static_cast<float>(y),
                             static_cast<float>(z * 0.5),
                             0.0f,
                             1.0f,
                             0.0f,
                             static_cast<float>(x / side),
                             static_cast<float>(z / side)};
    for (float value : values) AppendValue(out, value);
  }
  // Adding on the left avoids an unsigned subtraction that would wrap when `size` is smaller than
  // the 8-byte header.
  for (uint32_t k = 0; out.size() + 2 <= size; ++k) {
    // A repeating pattern rather than real triangles: it starts 0, 1, 2, 4 and stays below twice
    // the side.
    AppendValue(out, static_cast<uint16_t>(k % side + (k / 3) % side));
  }
  out.resize(size);
  return out;
}

Bytes HeightMap(Random& random, size_t size) {
  Bytes out;
  out.reserve(size + 2);
  const size_t width = 2048;
  Hills hills(random);
  for (size_t k = 0; out.size() + 2 <= size; ++k) {
    const double h = hills.At(static_cast<double>(k % width), static_cast<double>(k / width));
    // At most 12,000 + 3, well inside 16 bits. The 0 to 3 added is fine noise on the smooth slope.
    AppendValue(out, static_cast<uint16_t>(h * 12000 + random.Below(4)));
  }
  // Adds a zero byte when `size` is odd.
  out.resize(size);
  return out;
}

Bytes Media(Random& random, size_t size, const std::string& magic) {
  Bytes out(size);
  size_t k = 0;
  // Whole 8-byte draws first, then one draw a byte: 100 bytes take 12 draws for 96 bytes and four
  // more for the tail.
  for (; k + 8 <= size; k += 8) {
    const uint64_t value = random.Next();
    std::memcpy(&out[k], &value, 8);
  }
  for (; k < size; ++k) out[k] = static_cast<uint8_t>(random.Next());
  // Comes after the fill, which would otherwise overwrite it; a magic longer than the buffer is
  // cut.
  std::memcpy(out.data(), magic.data(), std::min(magic.size(), size));
  return out;
}

}  // namespace corpus
