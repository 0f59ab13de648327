// The temp folder through which the asset bridge hands files between a block
// and the host's components, and a stay in it as the current directory.
#pragma once

#include <optional>
#include <string>

#include "host/current_directory.h"

namespace blocks {

// The Windows directory followed by "\temp\", built once on first use by
// BuildTempFolderPath; empty while the Windows directory cannot be read.
const std::string& TempFolderPath();
void BuildTempFolderPath();

// Makes the temp folder the current directory for the life of the object
// and puts the directory it found back when it ends, however long that is.
class TempFolderStay {
 public:
  TempFolderStay() = default;
  ~TempFolderStay() { LeaveTempFolder(); }
  TempFolderStay(const TempFolderStay&) = delete;
  TempFolderStay& operator=(const TempFolderStay&) = delete;

  // Saves the current directory and enters the temp folder, creating it
  // when it is missing. False, with the current directory unchanged, when
  // the directory cannot be saved or the folder cannot be entered: a name
  // would then resolve against some other folder.
  bool EnterTempFolder();
  void LeaveTempFolder() { saved_.reset(); }
  // Makes the temp folder current again after host code ran, in case it
  // changed the directory; false when it cannot.
  bool ReturnToTempFolder() const;

 private:
  std::optional<host::CurrentDirectoryGuard> saved_;
};

}  // namespace blocks
