// Folders that extraction creates above a destination, remembered so that a
// failed extraction can take them away again.
#pragma once

#include <memory>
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
  // Opens a file at or beside `path` through `open`, which gives the file,
  // or none and the system's number in *systemError. Only when that fails
  // because something on the way is missing are the folders above `path`
  // made (as CreateMissing makes them) and the file opened once more: where
  // the folder is there already, as for every file after the first in it,
  // no look-up comes before the opening. None and *systemError empty when a
  // folder cannot be made or a file stands in the way.
  template <typename Open>
  std::unique_ptr<File> OpenMakingFolders(const std::string& path, SystemError* systemError,
                                          Open open) {
    std::unique_ptr<File> file = open();
    if (file || systemError->cause != SystemCause::Missing) return file;
    if (!CreateMissing(path, false)) {
      *systemError = {};
      return nullptr;
    }
    return open();
  }
  void Keep() { created_.clear(); }

 private:
  Platform& platform_;
  std::vector<std::string> created_;  // in the order made
};

}  // namespace zip
