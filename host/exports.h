// The functions the plug-in exports. The host calls them by the decorated
// names of resources/command_table.h; host/export_signatures.cpp checks each
// signature against its decoration at compile time.
//
// Integers are 32 bits ("H" signed, "K" unsigned), a float parameter is a
// 32-bit float ("M"), a string parameter or result is the address of a
// NUL-terminated 8-bit string ("K"). A string function takes the host's
// previous result string first.
#pragma once

#include <cstdint>

using HostText = const char*;  // a string argument: owned by the host
using HostResult = char*;      // a string result: a new host string

extern "C" {

// Entry points of the plug-in protocol.
void ReceiveCoreDataPtr(void* record);
int32_t GetAssociatedDLLs();
void Destructor();

// Display and memory queries.
int32_t GetDisplayWidth();
int32_t GetDisplayHeight();
int32_t GetDisplayDepth();
int32_t GetDisplayRefreshRate();
int32_t GetInstalledMemory(int32_t unit);
int32_t GetMemoryAvailable(int32_t unit);
int32_t GetMemoryPercentUsed();
int32_t GetMemoryPercentFree();

// File dialogs.
HostResult OpenFileDialog(HostText previous, HostText directory, HostText filter, HostText title);
HostResult SaveFileDialog(HostText previous, HostText directory, HostText filter, HostText title);

// Block lifecycle.
void CreateFileBlock(int32_t block, HostText fileName);
void OpenFileBlock(HostText fileName, int32_t block);
void OpenFileBlockWithKey(HostText fileName, int32_t block, HostText key);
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
void SetFileBlockThreads(int32_t threads);

// Asset bridge.
void AddObjectToBlock(int32_t block, int32_t object, HostText fileName);
void AddImageToBlock(int32_t block, int32_t image, HostText fileName);
void AddBitmapToBlock(int32_t block, int32_t bitmap, HostText fileName);
void LoadObjectFromBlock(int32_t block, HostText fileName, int32_t object);
void LoadImageFromBlock(int32_t block, HostText fileName, int32_t image);
void LoadBitmapFromBlock(int32_t block, HostText fileName, int32_t bitmap);

// File maps.
void CreateFileMap(int32_t map, HostText name, uint32_t dataSize);
void OpenFileMap(int32_t map, HostText name);
void CloseFileMap(int32_t map);
void DestroyFileMap(int32_t map);
void SetFileMapDWORD(int32_t map, uint32_t offset, uint32_t value);
void SetFileMapString(int32_t map, uint32_t offset, HostText text);
void SetFileMapFloat(int32_t map, uint32_t offset, float value);
uint32_t GetFileMapDWORD(int32_t map, uint32_t offset);
HostResult GetFileMapString(HostText previous, int32_t map, uint32_t offset);
uint32_t GetFileMapFloat(int32_t map, uint32_t offset);
void SetEventAndWait(int32_t map);
void SetFileMapEvent(int32_t map);
int32_t FileMapEvent(int32_t map, int32_t milliseconds);
int32_t GetFileMapCreated(int32_t map);
int32_t GetFileMapSize(int32_t map);

}  // extern "C"
