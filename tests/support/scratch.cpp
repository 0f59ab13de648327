/*
 * Makes, reads and removes files under a folder of the test's own, and records the state of a
 * whole tree so that two moments can be compared. ScratchFolder clears its path before use and
 * again at its end, both through RemoveTree, which converts the path to wide characters once and
 * then recurses. StateOfTree walks a tree into a map, and Without takes one subtree out of such a
 * map, for a test that expects changes there.
 */
#include "tests/support/scratch.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace testing_support {

ScratchFolder::ScratchFolder() {
  static int counter = 0;
  char name[64];
  // The process id keeps test programs running at once apart, the counter keeps folders within one
  // process apart: p1234-1, then p1234-2.
  std::snprintf(name, sizeof name, "C:\\vantrel-tests\\p%lu-%d\\", GetCurrentProcessId(),
                ++counter);
  CreateDirectoryA("C:\\vantrel-tests", nullptr);
  path_ = name;
  // Process ids are reused, so a run that ended without its destructors may have left this very
  // folder behind, and CreateDirectoryA below fails on a folder that exists.
  RemoveTree(path_);
  if (!CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot make " + path_);
}

ScratchFolder::~ScratchFolder() {
  RemoveTree(path_);
}

void WriteFile(const std::string& path, const std::string& content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

bool ReadFile(const std::string& path, std::string* content) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // Cleared only once the file is open: on failure the caller's string stays as it was, and an
  // empty file gives true with an empty string.
  content->clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content->append(buffer, got);
  std::fclose(file);
  return true;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Through the wide functions: a tree may hold names that the ANSI code page
// cannot spell, which the ANSI functions would list as "?" and never find.
void RemoveWideTree(std::wstring folder) {
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // A read-only attribute would make the delete below fail.
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(folder.c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") RemoveWideTree(folder + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

void RemoveTree(const std::string& path) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  // An empty path gives length 0 and removes nothing. The length counts no terminator, because the
  // size passed in leaves it out.
  if (length <= 0) return;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], length);
  RemoveWideTree(wide);
}

}  // namespace testing_support

namespace testing_support {

std::vector<std::string> ListFolder(const std::string& folder) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support

namespace testing_support {
namespace {

void AddState(const std::string& root, const std::string& relative, TreeState* state) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((root + relative + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // Descending into "." would recurse into the same folder again, and ".." would climb out of
    // the tree.
    if (name == "." || name == "..") continue;
    const std::string path = relative + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*state)[path] = "folder";
      AddState(root, path + "\\", state);
      continue;
    }
    std::string bytes;
    ReadFile(root + path, &bytes);
    // A 32-bit FNV-1a hash, to show a rewrite that kept both size and write time. The cast
    // matters: a plain char from 0x80 up may be negative and would disturb the upper bits too.
    uint32_t hash = 2166136261u;
    for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    char text[96];
    std::snprintf(text, sizeof text, "%zu bytes, written %08lx%08lx, hash %08x", bytes.size(),
                  found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime, hash);
    (*state)[path] = text;
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

TreeState StateOfTree(const std::string& folder) {
  std::string root = folder;
  if (!root.empty() && root.back() != '\\') root += '\\';
  TreeState state;
  AddState(root, "", &state);
  return state;
}

TreeState Without(TreeState state, const std::string& relative) {
  for (auto it = state.begin(); it != state.end();) {
    // A bare prefix is not enough: for "a", both "a" and "a\b" go, but "ab" stays, since the
    // character after the prefix is no backslash.
    const bool inside =
        it->first == relative || (it->first.size() > relative.size() &&
                                  it->first.compare(0, relative.size(), relative) == 0 &&
                                  it->first[relative.size()] == '\\');
    it = inside ? state.erase(it) : std::next(it);
  }
  return state;
}

}  // namespace testing_support
