// A stand-in for the host's bitmap component: bitmaps kept in memory and
// loaded from BMP files. The host grabs images from its current bitmap;
// here the current one is the bitmap whose width or height was asked last,
// published to the image component through StandinDrawingSurface.

#include <cstdint>
#include <map>
#include <string>

#include "standin/components/call_log.h"
#include "standin/components/picture.h"

namespace {

using standin_components::Args;
using standin_components::Picture;

std::map<int32_t, Picture> g_bitmaps;
standin_components::CallLog& g_log = standin_components::ComponentLog();
int32_t g_current = -1;

Picture* Find(int32_t bitmap) {
  const auto found = g_bitmaps.find(bitmap);
  return found == g_bitmaps.end() ? nullptr : &found->second;
}

}  // namespace

extern "C" {

void BitmapLoad(char* fileName, int32_t bitmap) {
  g_log.RecordFileCall(Args("LoadBitmapA", {std::string(fileName), std::to_string(bitmap)}));
  Picture picture;
  if (standin_components::LoadBmp(fileName, &picture)) g_bitmaps[bitmap] = std::move(picture);
}

int32_t BitmapWidth(int32_t bitmap) {
  g_log.Record(Args("BitmapWidth", {bitmap}));
  g_current = bitmap;
  const Picture* picture = Find(bitmap);
  return picture ? picture->width : 0;
}

int32_t BitmapHeight(int32_t bitmap) {
  g_log.Record(Args("BitmapHeight", {bitmap}));
  g_current = bitmap;
  const Picture* picture = Find(bitmap);
  return picture ? picture->height : 0;
}

// For the image component: the current bitmap's pixels (rows from the top,
// 0x00RRGGBB) and size, or null when there is none.
const uint32_t* StandinDrawingSurface(int32_t* width, int32_t* height) {
  const Picture* picture = Find(g_current);
  return standin_components::CopySize(picture, width, height) ? picture->pixels.data() : nullptr;
}

// For the tests.

void StandinMakeBitmap(int32_t bitmap, int32_t width, int32_t height, uint32_t seed) {
  g_bitmaps[bitmap] = standin_components::MakePattern(width, height, seed);
}

// 1 with the bitmap's size, or 0 when there is no such bitmap.
int32_t StandinBitmapSize(int32_t bitmap, int32_t* width, int32_t* height) {
  return standin_components::CopySize(Find(bitmap), width, height);
}

int32_t StandinBitmapPixels(int32_t bitmap, uint32_t* out, int32_t capacity) {
  return standin_components::CopyPixels(Find(bitmap), out, capacity);
}

}  // extern "C"
