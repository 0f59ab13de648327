// Folders that extraction creates above a destination, remembered so that a
// failed extraction can take them away again.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace zip {

inline bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

class CreatedFolders {
 public:
  explicit CreatedFolders(Platform& platform) : platform_(platform) {}
  // Removes every folder made through this object unless Keep was called.
  ~CreatedFolders();
  CreatedFolders(const CreatedFolders&) = delete;
  CreatedFolders& operator=(const CreatedFolders&) = delete;

  // Creates every missing folder above `path` ("\" and "/" both separate),
  // and `path` itself when `includeLast`. False when one cannot be made or a
  // file stands in the way.
  bool CreateMissing(const std::string& path, bool includeLast);
  void Keep() { created_.clear(); }

 private:
  Platform& platform_;
  std::vector<std::string> created_;  // in the order made
};

}  // namespace zip
