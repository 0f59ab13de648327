// Scratch folders and files for tests, inside the Wine prefix's drive C:.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A fresh, empty folder for this test process ("C:\...\" with a trailing
// backslash), removed with its contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
bool ReadFile(const std::string& path, std::string* content);
bool FileExists(const std::string& path);
void RemoveTree(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);

// Everything below a folder, by path relative to it: a folder as "folder",
// a file as its size, last-write time and a hash of its bytes. Two states
// differ when anything below was made, removed or written.
using TreeState = std::map<std::string, std::string>;
TreeState StateOfTree(const std::string& folder);
// The state without the given path and everything below it.
TreeState Without(TreeState state, const std::string& relative);

}  // namespace testing_support
