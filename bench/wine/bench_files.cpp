/*
 * Reads the corpus list, moves whole files between disk and memory, and makes and clears the
 * folders the figures work in. Failure comes back as false, 0 or an empty list, while RemoveTree
 * reports nothing. Folders are split at backslashes alone, so ReadFileList converts forward
 * slashes first and FolderOf and MakeFolders can then take its entries apart.
 */
#include "bench/wine/bench_files.h"

#include <windows.h>

#include <algorithm>
#include <fstream>

namespace bench {

std::vector<std::string> ReadFileList(const std::string& listPath, const std::string& prefix) {
  std::vector<std::string> files;
  std::ifstream list(listPath);
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Only the line is converted; the prefix goes in front as given. "corpus/text/a.txt" becomes
    // "corpus\text\a.txt".
    std::replace(line.begin(), line.end(), '/', '\\');
    files.push_back(prefix + line);
  }
  return files;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1ll << 30);
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < bytes->size()) {
      DWORD got = 0;
      // At most 16 MiB is asked for at a time, so a 40 MiB file takes reads of 16, 16 and 8 when
      // each is filled.
      const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1u << 24));
      // A read of 0 bytes means the file ended before the size taken above; without that test the
      // loop would never finish.
      ok = ReadFile(file, bytes->data() + done, want, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(file);
  return ok;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                              &written, nullptr) &&
                                    written == bytes.size());
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(file) && ok;
}

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift: high 1 and low 0 give 4294967296.
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool MakeFolders(const std::string& path) {
  // For "work\tree\corpus" this creates "work", "work\tree" and then the whole path, parents
  // first. An empty path, as FolderOf gives for a bare file name, creates nothing and succeeds.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.back() == ':') continue;  // a drive
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileA refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // RemoveDirectoryA takes only an empty folder, hence the contents go first and the search handle
  // is closed before this.
  RemoveDirectoryA(path.c_str());
}

// Under Wine the process is a Linux process, and its peak resident size can
// be set back to the present one; then the peak that follows belongs to the
// work alone. Elsewhere this fails and the peak is that of the whole run.
bool ResetPeak() {
  HANDLE file =
      CreateFileA("/proc/self/clear_refs", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, "5", 1, &written, nullptr) && written == 1;
  CloseHandle(file);
  return ok;
}

}  // namespace bench
