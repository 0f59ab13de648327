// A stand-in for the host's image component: images kept in memory, saved
// to and loaded from 24-bit BMP files, and grabbed from the current drawing
// surface. Built several times, each variant lacking one export (see the
// .def files).
//
// The drawing surface is what the host grabs from. Here it is the bitmap
// component's: this component finds it as "bitmap.dll" in the process and
// asks its export StandinDrawingSurface for the bitmap whose width or height
// was asked last.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "standin/components/call_log.h"
#include "standin/components/picture.h"

namespace {

using standin_components::Args;
using standin_components::Picture;

using DrawingSurfaceFn = const uint32_t* (*)(int32_t* width, int32_t* height);

std::map<int32_t, Picture> g_images;
standin_components::CallLog& g_log = standin_components::ComponentLog();
uint32_t g_inUseAnswer = 1;
uint32_t g_freeAnswer = 0;
bool g_allExist = false;
std::string g_wanderTo;

// A host component may leave the current directory elsewhere.
void Wander() {
  if (!g_wanderTo.empty()) SetCurrentDirectoryA(g_wanderTo.c_str());
}

Picture* Find(int32_t image) {
  const auto found = g_images.find(image);
  return found == g_images.end() ? nullptr : &found->second;
}

// The current drawing surface's pixel at (x, y); black outside it or when
// there is none.
uint32_t SurfacePixel(const uint32_t* pixels, int32_t width, int32_t height, int64_t x, int64_t y) {
  if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
}

}  // namespace

extern "C" {

bool ImageSave(char* fileName, int32_t image) {
  g_log.RecordFileCall(Args("Save", {std::string(fileName), std::to_string(image)}));
  const Picture* picture = Find(image);
  const bool saved = picture && standin_components::SaveBmp(fileName, *picture);
  Wander();
  return saved;
}

bool ImageLoad(char* fileName, int32_t image) {
  g_log.RecordFileCall(Args("Load", {std::string(fileName), std::to_string(image)}));
  Picture picture;
  const bool loaded = standin_components::LoadBmp(fileName, &picture);
  if (loaded) g_images[image] = std::move(picture);
  Wander();
  return loaded;
}

void GrabImageEx(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag) {
  g_log.Record(Args("GrabImageEx", {image, x, y, width, height, flag}));
  if (width <= 0 || height <= 0 || int64_t{width} * height > (int64_t{1} << 26)) return;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  const uint32_t* surface = nullptr;
  if (HMODULE bitmaps = GetModuleHandleA("bitmap.dll")) {
    const auto drawingSurface = reinterpret_cast<DrawingSurfaceFn>(
        reinterpret_cast<void*>(GetProcAddress(bitmaps, "StandinDrawingSurface")));
    if (drawingSurface) surface = drawingSurface(&surfaceWidth, &surfaceHeight);
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t j = 0; j < height; ++j) {
    for (int32_t i = 0; i < width; ++i) {
      picture.pixels[static_cast<size_t>(j) * width + i] =
          SurfacePixel(surface, surfaceWidth, surfaceHeight, int64_t{x} + i, int64_t{y} + j);
    }
  }
  g_images[image] = std::move(picture);
}

void DeleteEx(int32_t image) {
  g_log.Record(Args("DeleteEx", {image}));
  g_images.erase(image);
}

int32_t GetExistEx(int32_t image) {
  g_log.RecordCounted("GetExistEx", image);
  const bool exists = g_allExist || g_images.count(image) != 0;
  return static_cast<int32_t>(exists ? g_inUseAnswer : g_freeAnswer);
}

// For the tests.

void StandinMakeImage(int32_t image, int32_t width, int32_t height, uint32_t seed) {
  g_images[image] = standin_components::MakePattern(width, height, seed);
}

// 1 with the image's size, or 0 when there is no such image.
int32_t StandinImageSize(int32_t image, int32_t* width, int32_t* height) {
  return standin_components::CopySize(Find(image), width, height);
}

int32_t StandinImagePixels(int32_t image, uint32_t* out, int32_t capacity) {
  return standin_components::CopyPixels(Find(image), out, capacity);
}

// What GetExistEx answers for an image that exists and for one that does
// not (1 and 0 unless set): a host may leave garbage above the low byte.
void StandinSetExistAnswers(uint32_t inUse, uint32_t free) {
  g_inUseAnswer = inUse;
  g_freeAnswer = free;
}

// Makes Save and Load leave that folder current when they return ("" for
// none).
void StandinWanderAfterFileCalls(const char* folder) {
  g_wanderTo = folder;
}

// Makes GetExistEx answer "in use" for every number.
void StandinSetAllImagesExist(int32_t all) {
  g_allExist = all != 0;
}

}  // extern "C"
