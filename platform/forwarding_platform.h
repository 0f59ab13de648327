// A platform and a file that pass every call on to another one: the base of
// the wrappers that tests and fuzz targets put around a real platform to
// fail, count or watch some of its calls.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zip {

// Owns the file it wraps, so closing the wrapper closes that file too. A subclass overrides just
// the calls it wants to change; the rest reach the wrapped file with the same arguments and give
// back its result.
class ForwardingFile : public File {
 public:
  // The pointer must not be null, since every call dereferences it without a check.
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    return inner_->Read(buffer, size, got);
  }
  bool Write(const void* buffer, uint32_t size) override { return inner_->Write(buffer, size); }
  bool Seek(uint64_t offset) override { return inner_->Seek(offset); }
  bool Truncate() override { return inner_->Truncate(); }
  bool Size(uint64_t* size) override { return inner_->Size(size); }
  bool Flush() override { return inner_->Flush(); }
  bool Identity(FileIdentity* identity) override { return inner_->Identity(identity); }
  // This is the wrapped file's error. A subclass that fails a call by itself, without passing it
  // on, has to override this as well, or its caller reads an error from some other call.
  SystemError LastSystemError() const override { return inner_->LastSystemError(); }
  bool PrepareOverwrite(uint64_t offset) override { return inner_->PrepareOverwrite(offset); }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    return inner_->Stamp(dosTime, attributes);
  }

 protected:
  // Lets an override reach the wrapped file directly, without coming back through the subclass's
  // own methods.
  File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

// Borrows the platform it wraps, unlike the file wrapper above, which owns its file.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                 SystemError* systemError) override {
    // The file comes back as the inner platform made it, not in a ForwardingFile. To watch or fail
    // reads and writes, a subclass overrides this and wraps the result when it is not null.
    return inner_.OpenFile(path, access, systemError);
  }
  bool GetInfo(const std::string& path, FileInfo* info) override {
    return inner_.GetInfo(path, info);
  }
  bool ListFolder(const std::string& path, std::vector<FolderItem>* items) override {
    return inner_.ListFolder(path, items);
  }
  bool CreateFolder(const std::string& path) override { return inner_.CreateFolder(path); }
  bool RemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path); }
  bool RemoveFile(const std::string& path) override { return inner_.RemoveFile(path); }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return inner_.ReplaceFile(from, to);
  }
  // Goes with ReplaceFile: a subclass that makes a replace fail by itself must answer here too.
  SystemError LastReplaceError() const override { return inner_.LastReplaceError(); }
  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override {
    return inner_.SetModificationTime(path, dosTime);
  }
  std::string ToStoredName(const std::string& name, bool* utf8) override {
    return inner_.ToStoredName(name, utf8);
  }
  std::string FromStoredName(const std::string& stored, bool utf8) override {
    return inner_.FromStoredName(stored, utf8);
  }
  uint32_t DosTimeNow() override { return inner_.DosTimeNow(); }
  void RandomBytes(uint8_t* out, size_t count) override { inner_.RandomBytes(out, count); }
  Crypto& Cryptography() override { return inner_.Cryptography(); }
  std::string AnsiToUtf8(const std::string& text) override { return inner_.AnsiToUtf8(text); }
  bool FullPath(const std::string& path, std::string* full) override {
    return inner_.FullPath(path, full);
  }
  bool FinalPath(const std::string& path, std::string* final) override {
    return inner_.FinalPath(path, final);
  }
  std::string NameKey(const std::string& name) override { return inner_.NameKey(name); }
  bool SameName(const std::string& a, const std::string& b) override {
    return inner_.SameName(a, b);
  }

 protected:
  Platform& inner() { return inner_; }

 private:
  // Not owned, so the platform must outlive this wrapper.
  Platform& inner_;
};

}  // namespace zip
