// The exported block commands; the host calls them by the decorated names
// of resources/command_table.h.
#pragma once

#include <cstdint>

#include "host/exports.h"

extern "C" {

// Block lifecycle.
void CreateFileBlock(int32_t block, HostText fileName);
void OpenFileBlock(HostText fileName, int32_t block);
void OpenFileBlockWithKey(HostText fileName, int32_t block, HostText key);
void OpenFileBlockToRead(HostText fileName, int32_t block);
void SaveFileBlock(int32_t block);
void CloseFileBlock(int32_t block);
void DeleteFileBlock(int32_t block);
void SetFileBlockKey(int32_t block, HostText key);
void SetFileBlockCompression(int32_t block, int32_t level);
int32_t GetFileBlockExists(int32_t block);
int32_t GetFileBlockSize(int32_t block);
int32_t GetFileBlockCount(int32_t block);
int32_t GetFileBlockKey(int32_t block);
int32_t GetFileBlockCompression(int32_t block);

// Block entries and the checklist.
void AddFileToBlock(int32_t block, HostText path);
void RemoveFileFromBlock(int32_t block, HostText name);
void RemoveFolderFromBlock(int32_t block, HostText folder);
void ExtractFileFromBlock(int32_t block, HostText name, HostText folder);
int32_t GetFileBlockDataExists(int32_t block, HostText name);
void PerformCheckListForFileBlockData(int32_t block);

// What the last block command came to, and the entries by index.
int32_t GetFileBlockResult(int32_t block);
HostResult GetFileBlockResultText(HostText previous, int32_t block);
HostResult GetFileBlockEntryName(HostText previous, int32_t block, int32_t index);
int32_t GetFileBlockEntrySize(int32_t block, int32_t index);
int32_t GetFileBlockEntryPackedSize(int32_t block, int32_t index);
int32_t GetFileBlockEntryFolder(int32_t block, int32_t index);
int32_t GetFileBlockEntryKeyed(int32_t block, int32_t index);
HostResult GetFileBlockEntryTime(HostText previous, int32_t block, int32_t index);
int32_t GetFileBlockEntryIndex(int32_t block, HostText name);

// Whole folders and blocks, commits and checks.
void AddFileToBlockAs(int32_t block, HostText path, HostText name);
void AddFolderToBlock(int32_t block, HostText folder);
void ExtractAllFromBlock(int32_t block, HostText folder);
void CommitFileBlock(int32_t block);
int32_t CheckFileBlock(int32_t block);
int32_t CheckFileBlockFile(HostText fileName);
int32_t CheckFileBlockToRead(HostText fileName);
void SetFileBlockCipher(int32_t block, int32_t cipher);

// Asset bridge.
void AddObjectToBlock(int32_t block, int32_t object, HostText fileName);
void AddImageToBlock(int32_t block, int32_t image, HostText fileName);
void AddBitmapToBlock(int32_t block, int32_t bitmap, HostText fileName);
void LoadObjectFromBlock(int32_t block, HostText fileName, int32_t object);
void LoadImageFromBlock(int32_t block, HostText fileName, int32_t image);
void LoadBitmapFromBlock(int32_t block, HostText fileName, int32_t bitmap);

// Entries from and into strings, folders that go on, comments.
void AddStringToBlock(int32_t block, HostText text, HostText name);
HostResult GetFileBlockString(HostText previous, int32_t block, HostText name);
void AddFolderToBlockGoingOn(int32_t block, HostText folder, int32_t goOn);
int32_t GetFileBlockSkipped(int32_t block);
void SetFileBlockEntryComment(int32_t block, HostText name, HostText comment);
HostResult GetFileBlockEntryComment(HostText previous, int32_t block, HostText name);
void SetFileBlockComment(int32_t block, HostText comment);
HostResult GetFileBlockComment(HostText previous, int32_t block);

// How many threads the folder commands deflate and inflate on.
void SetFileBlockThreads(int32_t threads);

}  // extern "C"
