// The stand-in image, bitmap and 3D object components as a test sees them:
// loaded into the test process, their assets set up and read back through
// their test exports, and the calls they were given.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PictureData {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
  bool operator==(const PictureData& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};

class AssetComponent {
 public:
  // Loads the DLL of that name (a failure fails the test).
  explicit AssetComponent(const char* fileName);
  HMODULE module() const { return module_; }

  // The calls of the component's own functions since the last clear, one
  // per line ("Save(hero.bmp,5)"; consecutive GetExistEx calls fold into
  // "GetExistEx(1..5)").
  std::vector<std::string> Calls() const;
  void ClearCalls() const;
  // The current directory during the last call that took a file name.
  std::string LastFileFolder() const;

 protected:
  FARPROC Export(const char* name) const;

 private:
  HMODULE module_;
};

class ImageComponent : public AssetComponent {
 public:
  explicit ImageComponent(const char* fileName = "image.dll") : AssetComponent(fileName) {}
  void Make(int32_t image, int32_t width, int32_t height, uint32_t seed) const;
  bool Exists(int32_t image) const;
  PictureData Get(int32_t image) const;
  // Calls the component's Save itself, as the host would.
  bool SaveFile(const std::string& path, int32_t image) const;
  void SetExistAnswers(uint32_t inUse, uint32_t free) const;
  void SetAllImagesExist(bool all) const;
  // Save and Load leave that folder current ("" for none).
  void WanderAfterFileCalls(const std::string& folder) const;
};

class BitmapComponent : public AssetComponent {
 public:
  explicit BitmapComponent(const char* fileName = "bitmap.dll") : AssetComponent(fileName) {}
  void Make(int32_t bitmap, int32_t width, int32_t height, uint32_t seed) const;
  bool Exists(int32_t bitmap) const;
  PictureData Get(int32_t bitmap) const;
};

class ObjectComponent : public AssetComponent {
 public:
  explicit ObjectComponent(const char* fileName = "object.dll") : AssetComponent(fileName) {}
  void Make(int32_t object, int32_t vertices, uint32_t seed) const;
  // The object in the component's file format; empty when there is none.
  std::string Text(int32_t object) const;
};

}  // namespace testing_support
