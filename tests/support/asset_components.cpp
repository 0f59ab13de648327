/*
 * Turns the exports of DLLs loaded into the test process into typed C++ calls. The constructor
 * loads the DLL; the methods then look up an export by name through Export on each call, cast it
 * with As and call it. A missing DLL or export fails the test without stopping it, so callers
 * check for null and then do nothing or give an empty or false result.
 */
#include "tests/support/asset_components.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testing_support {
namespace {

template <class Function>
Function As(FARPROC address) {
  // Nothing checks this cast: Function must match the export's real signature and calling
  // convention.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

using SizeFn = int32_t (*)(int32_t, int32_t*, int32_t*);
using PixelsFn = int32_t (*)(int32_t, uint32_t*, int32_t);

PictureData ReadPicture(FARPROC size, FARPROC pixels, int32_t number) {
  PictureData picture;
  if (!size || !pixels || !As<SizeFn>(size)(number, &picture.width, &picture.height)) {
    return picture;
  }
  // With a null buffer and size 0 the export is asked only for its pixel count; the second call
  // fills a buffer of that size. When the size query answers 0, neither call is made and pixels
  // stays empty.
  const int32_t count = As<PixelsFn>(pixels)(number, nullptr, 0);
  picture.pixels.resize(static_cast<size_t>(count));
  As<PixelsFn>(pixels)(number, picture.pixels.data(), count);
  return picture;
}

bool PictureExists(FARPROC size, int32_t number) {
  int32_t width = 0;
  int32_t height = 0;
  return size && As<SizeFn>(size)(number, &width, &height) != 0;
}

}  // namespace

// module_ stays null after a failed load, and Export then hands out null without calling
// GetProcAddress.
AssetComponent::AssetComponent(const char* fileName) : module_(LoadLibraryA(fileName)) {
  EXPECT_NE(module_, nullptr) << "cannot load " << fileName;
}

FARPROC AssetComponent::Export(const char* name) const {
  FARPROC address = module_ ? GetProcAddress(module_, name) : nullptr;
  EXPECT_NE(address, nullptr) << "the component has no export " << name;
  return address;
}

std::vector<std::string> AssetComponent::Calls() const {
  std::vector<std::string> calls;
  FARPROC log = Export("StandinCallLog");
  if (!log) return calls;
  std::istringstream lines(As<const char* (*)()>(log)());
  // A newline at the end of the log adds no empty entry, and an empty log gives an empty list.
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

void AssetComponent::ClearCalls() const {
  if (FARPROC clear = Export("StandinClearCallLog")) As<void (*)()>(clear)();
}

std::string AssetComponent::LastFileFolder() const {
  FARPROC folder = Export("StandinLastFileFolder");
  // The conversion to std::string copies the characters, so the result no longer depends on the
  // component's buffer.
  return folder ? As<const char* (*)()>(folder)() : "";
}

void ImageComponent::Make(int32_t image, int32_t width, int32_t height, uint32_t seed) const {
  if (FARPROC make = Export("StandinMakeImage")) {
    As<void (*)(int32_t, int32_t, int32_t, uint32_t)>(make)(image, width, height, seed);
  }
}

bool ImageComponent::Exists(int32_t image) const {
  return PictureExists(Export("StandinImageSize"), image);
}

PictureData ImageComponent::Get(int32_t image) const {
  return ReadPicture(Export("StandinImageSize"), Export("StandinImagePixels"), image);
}

bool ImageComponent::SaveFile(const std::string& path, int32_t image) const {
  // The decorated C++ name stands for bool __cdecl Save(char*, int), so only that exact signature
  // is found. Its non-const char* is why the path needs the const_cast.
  FARPROC save = Export("?Save@@YA_NPADH@Z");
  return save && As<bool (*)(char*, int32_t)>(save)(const_cast<char*>(path.c_str()), image);
}

void ImageComponent::SetExistAnswers(uint32_t inUse, uint32_t free) const {
  if (FARPROC set = Export("StandinSetExistAnswers")) {
    As<void (*)(uint32_t, uint32_t)>(set)(inUse, free);
  }
}

void ImageComponent::SetAllImagesExist(bool all) const {
  if (FARPROC set = Export("StandinSetAllImagesExist")) As<void (*)(int32_t)>(set)(all ? 1 : 0);
}

void ImageComponent::WanderAfterFileCalls(const std::string& folder) const {
  if (FARPROC set = Export("StandinWanderAfterFileCalls")) {
    As<void (*)(const char*)>(set)(folder.c_str());
  }
}

void BitmapComponent::Make(int32_t bitmap, int32_t width, int32_t height, uint32_t seed) const {
  if (FARPROC make = Export("StandinMakeBitmap")) {
    As<void (*)(int32_t, int32_t, int32_t, uint32_t)>(make)(bitmap, width, height, seed);
  }
}

bool BitmapComponent::Exists(int32_t bitmap) const {
  return PictureExists(Export("StandinBitmapSize"), bitmap);
}

PictureData BitmapComponent::Get(int32_t bitmap) const {
  return ReadPicture(Export("StandinBitmapSize"), Export("StandinBitmapPixels"), bitmap);
}

void ObjectComponent::Make(int32_t object, int32_t vertices, uint32_t seed) const {
  if (FARPROC make = Export("StandinMakeObject")) {
    As<void (*)(int32_t, int32_t, uint32_t)>(make)(object, vertices, seed);
  }
}

std::string ObjectComponent::Text(int32_t object) const {
  FARPROC text = Export("StandinObjectText");
  // A missing export gives the same empty text as a missing object, but Export has failed the test
  // by then.
  return text ? As<const char* (*)(int32_t)>(text)(object) : "";
}

}  // namespace testing_support
