// The archive layer's platform on Windows: files through CreateFileA with
// the share modes blocks need, attributes and times through the system's
// own conversions, names through the OEM and ANSI code pages, and random
// bytes from the system's cryptographic generator. Link with advapi32.
#pragma once

#include "blocks/zip/platform.h"

namespace zip {

class Win32Platform : public Platform {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                 uint32_t* systemError) override;
  bool GetInfo(const std::string& path, FileInfo* info) override;
  bool ListFolder(const std::string& path, std::vector<FolderItem>* items) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool ReplaceFile(const std::string& from, const std::string& to) override;
  // Sets the bits a file can carry; the others (the directory bit, or a Unix
  // mode in the high word of an entry made elsewhere) are left out.
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override;
  std::string ToStoredName(const std::string& name, bool* utf8) override;
  std::string FromStoredName(const std::string& stored, bool utf8) override;
  void RandomBytes(uint8_t* out, size_t count) override;
  // GetFullPathNameA, then GetLongPathNameA.
  bool FullPath(const std::string& path, std::string* full) override;
  // The user locale's sort key and lstrcmpiA.
  std::string NameKey(const std::string& name) override;
  bool SameName(const std::string& a, const std::string& b) override;
};

}  // namespace zip
