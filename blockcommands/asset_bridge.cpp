// The six commands that move the host's assets through a block. Apart from
// the guards (and error 1 when the host gave no record) they report
// nothing: a component that is not loaded, or a function it does not
// export, leaves its part of the command undone.

#include "blockcommands/asset_bridge.h"

#include <windows.h>

#include <string>
#include <vector>

#include "blockcommands/block_exports.h"
#include "blockcommands/block_guards.h"
#include "blockcommands/temp_folder.h"
#include "blocks/block_table.h"
#include "blocks/entry_names.h"
#include "host/core_data.h"
#include "host/export_guard.h"
#include "host/host_text.h"
#include "host/runtime_error.h"

namespace blocks {
namespace {

// The scratch file of a name that stays below the temp folder. It is
// removed by its full path, so that not even a component that changed the
// current directory could make a deletion fall elsewhere; so are the
// folders of its name that did not exist when the command began, once
// empty, so that the temp folder is left as it was.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) : path_(TempFolderPath() + name) {
    for (size_t at = name.find_first_of("\\/"); at != std::string::npos;
         at = name.find_first_of("\\/", at + 1)) {
      const std::string folder = TempFolderPath() + name.substr(0, at);
      if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        newFolders_.push_back(folder);
    }
  }
  // However the command ends.
  ~ScratchFile() { Delete(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  // Makes the folders of the name that are not there, so that a component
  // can save under it; they go again with the scratch file. False when one
  // cannot be made.
  bool MakeFolders() const {
    for (const std::string& folder : newFolders_) {
      if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
    return true;
  }

  bool Exists() const { return GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Read-only or not.
  void Delete() const {
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path_.c_str());
    for (auto folder = newFolders_.rbegin(); folder != newFolders_.rend(); ++folder)
      RemoveDirectoryA(folder->c_str());
  }

 private:
  const std::string path_;
  std::vector<std::string> newFolders_;  // outermost first
};

void SaveBitmapPicture(const AssetFunctions& f, char* fileName, int32_t bitmap) {
  if (!f.grabImageEx || !f.deleteEx || !f.getExistEx || !f.bitmapWidth || !f.bitmapHeight ||
      !f.imageSave) {
    return;
  }
  const int32_t image = FindFreeImage(f.getExistEx);
  const int32_t width = f.bitmapWidth(bitmap);
  const int32_t height = f.bitmapHeight(bitmap);
  f.grabImageEx(image, 0, 0, width, height, 1);
  f.imageSave(fileName, image);
  f.deleteEx(image);  // the copy exists only for the save
}

// The component's part; the file name is the very text the program passed.
void CallHost(const AssetFunctions& f, AssetKind kind, Direction direction, HostText fileName,
              int32_t number) {
  // The components take the text by a non-const pointer; none writes it.
  char* text = const_cast<char*>(fileName);
  const bool add = direction == Direction::kAdd;
  switch (kind) {
    case AssetKind::kObject:
      if (ObjectFileFn call = add ? f.objectSave : f.objectLoad) {
        call(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fileName)), number);
      }
      break;
    case AssetKind::kImage:
      if (ImageFileFn call = add ? f.imageSave : f.imageLoad) call(text, number);
      break;
    case AssetKind::kBitmap:
      if (add) {
        SaveBitmapPicture(f, text, number);
      } else if (f.loadBitmap) {
        f.loadBitmap(text, number);
      }
      break;
  }
}

}  // namespace

void TransferAsset(int32_t block, int32_t number, HostText fileName, AssetKind kind,
                   Direction direction) {
  if (!CheckBlockInUse(block)) return;
  if (!host::CoreData()) {
    host::ReportRuntimeError(host::kErrorNoCoreData);
    return;
  }
  // The scratch file is the very text the program passed, in the host's
  // code page, as the component opens it; the block sees its name in
  // UTF-8, as every name.
  const std::string hostName = host::TextOf(fileName);
  const std::string name = host::NameOf(fileName);
  const AssetFunctions functions = LookUpAssetFunctions(kind);
  if (!functions.componentsLoaded) {
    Blocks().SetResult(block, BlockResult::kNoComponent, name);
    return;
  }
  // A name that would put the scratch file outside the temp folder is
  // refused: the bridge deletes and writes nothing anywhere else.
  if (!StaysBelowFolder(name)) {
    Blocks().SetResult(block, BlockResult::kNameRefused, name);
    return;
  }

  TempFolderStay stay;
  if (!stay.EnterTempFolder()) {
    Blocks().SetResult(block, BlockResult::kCannotMakeDestination, name);
    return;
  }
  const ScratchFile scratch(hostName);
  if (direction == Direction::kLoad) {
    // A leftover file must not stand in for the entry.
    scratch.Delete();
    // To the temp folder plus the name exactly as given, leading dots
    // included (".dot.bmp", ".cache\\hero.bmp"): the component looks for
    // that file, and the clean-up removes that very file. The name was
    // checked to stay below the folder above.
    Blocks().ExtractEntryTo(block, name, host::NameOf(scratch.path().c_str()));
  } else {
    // Only what the component writes now is added: a file of the name that
    // stands in the shared temp folder (another program's, or one an
    // earlier run left) is deleted first, and one that cannot be deleted
    // stops the command rather than be stored as the asset. The folders of
    // the name are made, as the component saves into none that is missing.
    scratch.Delete();
    if (scratch.Exists() || !scratch.MakeFolders()) {
      Blocks().SetResult(block, BlockResult::kCannotMakeDestination, name);
      return;
    }
  }
  CallHost(functions, kind, direction, fileName, number);
  if (direction == Direction::kLoad) return;
  if (!stay.ReturnToTempFolder()) {
    if (Blocks().InUse(block)) Blocks().SetResult(block, BlockResult::kSourceMissing, name);
    return;
  }
  // The component ran host code: look the block up again rather than trust
  // what was seen before. As ADD FILE TO BLOCK: the entry the unchanged
  // name finds is replaced, and kept when no scratch file was written.
  if (Blocks().InUse(block)) Blocks().AddFile(block, name);
}

}  // namespace blocks

extern "C" {

void AddObjectToBlock(int32_t block, int32_t object, HostText fileName) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, object, fileName, blocks::AssetKind::kObject,
                          blocks::Direction::kAdd);
  });
}

void AddImageToBlock(int32_t block, int32_t image, HostText fileName) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, image, fileName, blocks::AssetKind::kImage,
                          blocks::Direction::kAdd);
  });
}

void AddBitmapToBlock(int32_t block, int32_t bitmap, HostText fileName) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, bitmap, fileName, blocks::AssetKind::kBitmap,
                          blocks::Direction::kAdd);
  });
}

void LoadObjectFromBlock(int32_t block, HostText fileName, int32_t object) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, object, fileName, blocks::AssetKind::kObject,
                          blocks::Direction::kLoad);
  });
}

void LoadImageFromBlock(int32_t block, HostText fileName, int32_t image) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, image, fileName, blocks::AssetKind::kImage,
                          blocks::Direction::kLoad);
  });
}

void LoadBitmapFromBlock(int32_t block, HostText fileName, int32_t bitmap) {
  host::RunCommand([&] {
    blocks::TransferAsset(block, bitmap, fileName, blocks::AssetKind::kBitmap,
                          blocks::Direction::kLoad);
  });
}

}  // extern "C"
