/*
 * Resolves the host component functions that one asset kind needs, and finds a free image number.
 * The lookup takes the module handles from the host's record, gives up with an empty result if a
 * needed one is zero, and otherwise fills in just the pointers that kind uses. The number search
 * then works through a pointer found that way.
 */
#include "blockcommands/asset_functions.h"

#include "host/component_function.h"
#include "host/core_data.h"

namespace blocks {
namespace {

// A decorated name encodes its signature: this one is a cdecl function returning void and taking
// an unsigned long and an int. Name and function type must change together.
constexpr char kObjectSave[] = "?Save@@YAXKH@Z";
constexpr char kObjectLoad[] = "?Load@@YAXKH@Z";
constexpr char kImageSave[] = "?Save@@YA_NPADH@Z";
constexpr char kImageLoad[] = "?Load@@YA_NPADH@Z";
constexpr char kGrabImageEx[] = "?GrabImageEx@@YAXHHHHHH@Z";
constexpr char kDeleteEx[] = "?DeleteEx@@YAXH@Z";
constexpr char kGetExistEx[] = "?GetExistEx@@YAHH@Z";
constexpr char kLoadBitmap[] = "?LoadBitmapA@@YAXPADH@Z";
constexpr char kBitmapWidth[] = "?BitmapWidth@@YAHH@Z";
constexpr char kBitmapHeight[] = "?BitmapHeight@@YAHH@Z";

constexpr int32_t kImageSearchLimit = 22000000;

}  // namespace

AssetFunctions LookUpAssetFunctions(AssetKind kind) {
  using host::ComponentFunction;
  AssetFunctions found;
  const uint32_t image = host::ComponentModule(host::offsets::kImageModule);
  switch (kind) {
    case AssetKind::kObject: {
      const uint32_t object = host::ComponentModule(host::offsets::kObjectModule);
      // Leaves componentsLoaded false and every pointer null.
      if (object == 0) return found;
      found.objectSave = ComponentFunction<ObjectFileFn>(object, kObjectSave);
      found.objectLoad = ComponentFunction<ObjectFileFn>(object, kObjectLoad);
      break;
    }
    case AssetKind::kImage:
      if (image == 0) return found;
      found.imageSave = ComponentFunction<ImageFileFn>(image, kImageSave);
      found.imageLoad = ComponentFunction<ImageFileFn>(image, kImageLoad);
      break;
    case AssetKind::kBitmap: {
      const uint32_t bitmap = host::ComponentModule(host::offsets::kBitmapModule);
      if (bitmap == 0 || image == 0) return found;
      found.loadBitmap = ComponentFunction<LoadBitmapFn>(bitmap, kLoadBitmap);
      found.bitmapWidth = ComponentFunction<BitmapQueryFn>(bitmap, kBitmapWidth);
      found.bitmapHeight = ComponentFunction<BitmapQueryFn>(bitmap, kBitmapHeight);
      found.imageSave = ComponentFunction<ImageFileFn>(image, kImageSave);
      found.grabImageEx = ComponentFunction<GrabImageExFn>(image, kGrabImageEx);
      found.deleteEx = ComponentFunction<ImageNumberFn>(image, kDeleteEx);
      found.getExistEx = ComponentFunction<ImageQueryFn>(image, kGetExistEx);
      break;
    }
  }
  // Tells only that the modules are there: a single function may still be null.
  found.componentsLoaded = true;
  return found;
}

// Calls the pointer untested, so it must not be null. An answer of 0x100 has a low byte of 0 and
// counts as free.
int32_t FindFreeImage(ImageQueryFn getExistEx) {
  // The host's answer is a bool widened to an int: only its low byte counts.
  for (int32_t n = 1; n < kImageSearchLimit; ++n) {
    if ((getExistEx(n) & 0xFF) == 0) return n;
  }
  return 0;
}

}  // namespace blocks
