// Scratch folders and files for tests, inside the Wine prefix's drive C:.
#pragma once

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

}  // namespace testing_support
