// The functions of the host's image, bitmap and 3D object components that
// the asset bridge calls, looked up by decorated name afresh at every
// command: a component the host loads later is used from then on.
#pragma once

#include <cstdint>

namespace blocks {

enum class AssetKind { kObject, kImage, kBitmap };

// cdecl, like the plug-in's own exports. The bool results of the image
// Save and Load are never read.
using ObjectFileFn = void(__cdecl*)(uint32_t fileName, int32_t object);
using ImageFileFn = bool(__cdecl*)(char* fileName, int32_t image);
using GrabImageExFn = void(__cdecl*)(int32_t image, int32_t x, int32_t y, int32_t width,
                                     int32_t height, int32_t flag);
using ImageNumberFn = void(__cdecl*)(int32_t image);
using ImageQueryFn = int32_t(__cdecl*)(int32_t image);
using LoadBitmapFn = void(__cdecl*)(char* fileName, int32_t bitmap);
using BitmapQueryFn = int32_t(__cdecl*)(int32_t bitmap);

// What one command found; a function its component does not export is
// null, and its call is skipped.
struct AssetFunctions {
  // False when a component the kind needs is not loaded (a bitmap needs the
  // image component as well): the command then does nothing at all.
  bool componentsLoaded = false;
  ObjectFileFn objectSave = nullptr;
  ObjectFileFn objectLoad = nullptr;
  ImageFileFn imageSave = nullptr;
  ImageFileFn imageLoad = nullptr;
  GrabImageExFn grabImageEx = nullptr;
  ImageNumberFn deleteEx = nullptr;
  ImageQueryFn getExistEx = nullptr;
  LoadBitmapFn loadBitmap = nullptr;
  BitmapQueryFn bitmapWidth = nullptr;
  BitmapQueryFn bitmapHeight = nullptr;
};

// Reads the component handles from the host's record, which must be there.
AssetFunctions LookUpAssetFunctions(AssetKind kind);

// The first image number from 1 whose GetExistEx answers 0 in its low byte,
// below 22,000,000; 0 when every one of them is in use.
int32_t FindFreeImage(ImageQueryFn getExistEx);

}  // namespace blocks
