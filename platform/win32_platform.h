// The archive layer's platform on Windows: paths and names in UTF-8, handed
// to the system's wide-character functions (files through CreateFileW with
// the share modes blocks need), attributes and times through the system's
// own conversions, stored names in the OEM code page or UTF-8, and random
// bytes from the system's cryptographic generator. Link with advapi32.
#pragma once

#include "platform/platform.h"

namespace zip {

class Win32Platform : public Platform {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                 SystemError* systemError) override;
  bool GetInfo(const std::string& path, FileInfo* info) override;
  bool ListFolder(const std::string& path, std::vector<FolderItem>* items) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool ReplaceFile(const std::string& from, const std::string& to) override;
  SystemError LastReplaceError() const override { return replaceError_; }
  // Sets the bits a file can carry; the others (the directory bit, or a Unix
  // mode in the high word of an entry made elsewhere) are left out.
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override;
  std::string ToStoredName(const std::string& name, bool* utf8) override;
  std::string FromStoredName(const std::string& stored, bool utf8) override;
  uint32_t DosTimeNow() override;
  void RandomBytes(uint8_t* out, size_t count) override;
  Crypto& Cryptography() override;
  std::string AnsiToUtf8(const std::string& text) override;
  // GetFullPathNameW, then GetLongPathNameW.
  bool FullPath(const std::string& path, std::string* full) override;
  // GetFinalPathNameByHandleW of the file opened for no access at all.
  bool FinalPath(const std::string& path, std::string* final) override;
  // The user locale's sort key and lstrcmpiW.
  std::string NameKey(const std::string& name) override;
  bool SameName(const std::string& a, const std::string& b) override;

 private:
  SystemError replaceError_;
};

}  // namespace zip
