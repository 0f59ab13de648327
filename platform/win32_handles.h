// Owners of Win32 kernel objects: a handle that is closed, and a mapped view
// that is unmapped, when the owner lets go. Releasing is explicit as well, so
// that an object holding several can release them in the order it chooses
// rather than in the order of its members.
#pragma once

#include <windows.h>

namespace win32 {

class OwnedHandle {
 public:
  OwnedHandle() = default;
  // INVALID_HANDLE_VALUE (what CreateFile gives on failure) is held as no
  // handle, like null (what CreateMutex and the like give).
  explicit OwnedHandle(HANDLE handle) { reset(handle); }
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (handle_) CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

class MappedView {
 public:
  MappedView() = default;
  explicit MappedView(void* base) : base_(base) {}
  ~MappedView() { reset(); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  void* get() const { return base_; }
  explicit operator bool() const { return base_ != nullptr; }
  void reset(void* base = nullptr) {
    if (base_) UnmapViewOfFile(base_);
    base_ = base;
  }

 private:
  void* base_ = nullptr;
};

}  // namespace win32
