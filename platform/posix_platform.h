// The archive layer's platform on POSIX systems, for the native tests and
// fuzzing. "\" in paths is taken as "/"; names are stored as they are (the
// system's own encoding stands in for both code pages); sharing is an
// advisory flock, which is enough to shut out this process's own handles.
#pragma once

#include "platform/native_names.h"
#include "platform/platform.h"

namespace zip {

class PosixPlatform : public Platform {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                 SystemError* systemError) override;
  bool GetInfo(const std::string& path, FileInfo* info) override;
  bool ListFolder(const std::string& path, std::vector<FolderItem>* items) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool ReplaceFile(const std::string& from, const std::string& to) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override;
  // Names are UTF-8, stored as they are and flagged so when they are not
  // plain ASCII.
  std::string ToStoredName(const std::string& name, bool* utf8) override {
    *utf8 = false;
    for (char c : name) *utf8 = *utf8 || static_cast<unsigned char>(c) >= 0x80;
    return name;
  }
  std::string FromStoredName(const std::string& stored, bool) override { return stored; }
  // Names here are bytes as they are; so is their UTF-8 form.
  uint32_t DosTimeNow() override;
  void RandomBytes(uint8_t* out, size_t count) override;
  Crypto& Cryptography() override;
  // The system's own encoding stands in for the ANSI code page: UTF-8.
  std::string AnsiToUtf8(const std::string& text) override { return text; }
  bool FullPath(const std::string& path, std::string* full) override;
  std::string NameKey(const std::string& name) override { return Latin1NameKey(name); }
  bool SameName(const std::string& a, const std::string& b) override {
    return SameLatin1Name(a, b);
  }
};

// MS-DOS date and time (date << 16 | time) from and to a time_t, in local
// time. Dates before 1980 become 1980-01-01 00:00.
uint32_t DosTimeFromUnix(long long seconds);
long long UnixFromDosTime(uint32_t dosTime);

// An errno value as the platform reports it, with its cause.
SystemError FromErrno(int number);

}  // namespace zip
