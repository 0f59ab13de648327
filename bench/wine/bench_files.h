// Files of the bench: the corpus list and plain Win32 helpers for the work
// folder. Paths are relative to the bench folder, which the program makes
// current, so that entry names come out as "corpus\text\...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The corpus files the add and extract figures use, with "\" separators.
std::vector<std::string> ReadFileList(const std::string& listPath, const std::string& prefix);

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes);
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes);
uint64_t FileSize(const std::string& path);  // 0 when there is no such file
// Every missing folder of path, the last part included.
bool MakeFolders(const std::string& path);
// The folder of a file path: everything before the last "\".
std::string FolderOf(const std::string& path);
void RemoveTree(const std::string& path);

// Sets the process's peak resident size back to the present one, where
// the system allows it (under Wine); false elsewhere.
bool ResetPeak();

}  // namespace bench
