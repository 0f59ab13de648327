// A stand-in for the host's 3D object component: objects kept in memory as
// lists of vertices, saved to and loaded from a small text format:
//
//   standin object
//   vertices N
//   x y z          (N lines, each coordinate as a float)

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standin/components/call_log.h"

namespace {

using standin_components::Args;

constexpr char kMagic[] = "standin object";
constexpr size_t kMaximumVertices = 1 << 20;

struct Object {
  std::vector<float> coordinates;  // x, y, z of each vertex
};

std::map<int32_t, Object> g_objects;
standin_components::CallLog& g_log = standin_components::ComponentLog();
std::string g_text;

std::string Text(const Object& object) {
  std::string text =
      std::string(kMagic) + "\nvertices " + std::to_string(object.coordinates.size() / 3) + "\n";
  for (size_t i = 0; i < object.coordinates.size(); i += 3) {
    char line[96];
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", object.coordinates[i],
                  object.coordinates[i + 1], object.coordinates[i + 2]);
    text += line;
  }
  return text;
}

bool Parse(std::istream& in, Object* object) {
  std::string magic;
  std::getline(in, magic);
  std::string word;
  size_t count = 0;
  if (magic != kMagic || !(in >> word >> count) || word != "vertices" || count > kMaximumVertices) {
    return false;
  }
  Object parsed;
  parsed.coordinates.resize(count * 3);
  for (float& c : parsed.coordinates) {
    if (!(in >> c)) return false;
  }
  if (in >> word) return false;  // nothing may follow
  *object = std::move(parsed);
  return true;
}

const char* Name(uint32_t fileName) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(fileName));
}

}  // namespace

extern "C" {

void ObjectSave(uint32_t fileName, int32_t object) {
  g_log.RecordFileCall(Args("Save", {std::string(Name(fileName)), std::to_string(object)}));
  const auto found = g_objects.find(object);
  if (found == g_objects.end()) return;
  std::ofstream out(Name(fileName), std::ios::binary);
  out << Text(found->second);
}

void ObjectLoad(uint32_t fileName, int32_t object) {
  g_log.RecordFileCall(Args("Load", {std::string(Name(fileName)), std::to_string(object)}));
  std::ifstream in(Name(fileName), std::ios::binary);
  Object loaded;
  if (in && Parse(in, &loaded)) g_objects[object] = std::move(loaded);
}

// For the tests.

void StandinMakeObject(int32_t object, int32_t vertices, uint32_t seed) {
  Object made;
  uint32_t state = seed * 2654435761u + 7;
  for (int32_t i = 0; i < 3 * vertices; ++i) {
    state = state * 1664525u + 1013904223u;
    // Fractions that a short decimal form would not carry exactly.
    made.coordinates.push_back(static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) /
                               4099.0f);
  }
  g_objects[object] = std::move(made);
}

// The object as its file holds it, or "" when there is no such object.
const char* StandinObjectText(int32_t object) {
  const auto found = g_objects.find(object);
  g_text = found == g_objects.end() ? "" : Text(found->second);
  return g_text.c_str();
}

}  // extern "C"
