#include "platform/win32_platform.h"

#include <windows.h>
// windows.h first: ntsecapi.h needs its types.
#include <ntsecapi.h>
#undef ReplaceFile  // a macro of windows.h; Platform's method of that name is meant

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32_handles.h"

namespace zip {
namespace {

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    while (*got < size) {
      DWORD n = 0;
      if (!ReadFile(handle_.get(), static_cast<char*>(buffer) + *got, size - *got, &n, nullptr))
        return Failed();
      if (n == 0) break;  // end of file
      *got += n;
    }
    return true;
  }
  bool Write(const void* buffer, uint32_t size) override {
    uint32_t done = 0;
    while (done < size) {
      DWORD n = 0;
      if (!WriteFile(handle_.get(), static_cast<const char*>(buffer) + done, size - done, &n,
                     nullptr))
        return Failed();
      // A full disk can answer TRUE with fewer bytes written (Wine does).
      if (n == 0) {
        error_ = ERROR_DISK_FULL;
        return false;
      }
      done += n;
    }
    return true;
  }
  bool Seek(uint64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_.get(), distance, nullptr, FILE_BEGIN) || Failed();
  }
  bool Truncate() override { return SetEndOfFile(handle_.get()) || Failed(); }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override;
  bool Size(uint64_t* size) override {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle_.get(), &value)) return Failed();
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  bool Flush() override { return FlushFileBuffers(handle_.get()) || Failed(); }
  bool Identity(FileIdentity* identity) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_.get(), &information)) return Failed();
    identity->volume = information.dwVolumeSerialNumber;
    identity->file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
  }
  uint32_t LastSystemError() const override { return error_; }

 private:
  bool Failed() {
    error_ = GetLastError();
    return false;
  }
  win32::OwnedHandle handle_;
  uint32_t error_ = 0;
};

// MS-DOS times are local times, of the moment they stand for: a file
// written in July is stored in summer time even when it is added in winter,
// as other tools store it. So the conversions use the zone's rules for the
// year of that moment (where the system keeps rules by year), not the
// offset in force now.
//
// Two local times are not one moment each. The hour that autumn repeats is
// taken as its first occurrence, still in summer time; a time in the hour
// that spring skips is taken in standard time (02:30 becomes 03:30 summer
// time).
constexpr int64_t kTicksPerMinute = 600000000;

// Asking the system for a year's rules reads the registry, a round trip to
// the server under Wine, for every file added or extracted; the rules of a
// year are asked once per process. (A zone changed while the game runs is
// seen by the next game.)
TIME_ZONE_INFORMATION ZoneForYear(WORD year) {
  static std::mutex guard;
  static std::map<WORD, TIME_ZONE_INFORMATION> known;
  const std::lock_guard<std::mutex> lock(guard);
  const auto found = known.find(year);
  if (found != known.end()) return found->second;
  TIME_ZONE_INFORMATION zone{};
  if (!GetTimeZoneInformationForYear(year, nullptr, &zone) &&
      GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
    zone = TIME_ZONE_INFORMATION{};
  known.emplace(year, zone);
  return zone;
}

int64_t Ticks(const FILETIME& t) {
  return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return t;
}

bool UtcToLocal(const FILETIME& utc, FILETIME* local) {
  SYSTEMTIME universal, here;
  if (!FileTimeToSystemTime(&utc, &universal)) return false;
  TIME_ZONE_INFORMATION zone = ZoneForYear(universal.wYear);
  return SystemTimeToTzSpecificLocalTime(&zone, &universal, &here) &&
         SystemTimeToFileTime(&here, local);
}

bool LocalToUtc(const FILETIME& local, FILETIME* utc) {
  SYSTEMTIME here, universal;
  if (!FileTimeToSystemTime(&local, &here)) return false;
  TIME_ZONE_INFORMATION zone = ZoneForYear(here.wYear);
  if (!TzSpecificLocalTimeToSystemTime(&zone, &here, &universal) ||
      !SystemTimeToFileTime(&universal, utc))
    return false;
  FILETIME back;
  if (!UtcToLocal(*utc, &back)) return true;
  if (Ticks(back) != Ticks(local)) {
    // In the skipped hour: standard time.
    *utc = FromTicks(Ticks(local) + (zone.Bias + zone.StandardBias) * kTicksPerMinute);
    return true;
  }
  // In the repeated hour, an hour earlier shows the same local time: that
  // is the first occurrence.
  const FILETIME earlier = FromTicks(Ticks(*utc) - 60 * kTicksPerMinute);
  if (UtcToLocal(earlier, &back) && Ticks(back) == Ticks(local)) *utc = earlier;
  return true;
}

// The last write time a DOS time (local time) stands for.
bool WrittenTime(uint32_t dosTime, FILETIME* written) {
  FILETIME local;
  return DosDateTimeToFileTime(static_cast<WORD>(dosTime >> 16), static_cast<WORD>(dosTime),
                               &local) &&
         LocalToUtc(local, written);
}

constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// 1980-01-01 00:00, the first moment MS-DOS time can hold.
constexpr uint32_t kEarliestDosTime = (1u << 21) | (1u << 16);

// Attributes that can be set; with none of them, the file is normal.
DWORD SettableAttributes(uint32_t attributes) {
  const DWORD settable = attributes & kSettableAttributes;
  return settable ? settable : FILE_ATTRIBUTE_NORMAL;
}

// Times and attributes in one call on the handle that wrote the file. A
// time set explicitly through a handle is not overwritten when that handle
// is closed.
bool Win32File::Stamp(uint32_t dosTime, uint32_t attributes) {
  FILE_BASIC_INFO basic{};
  FILETIME now, written;
  if (!WrittenTime(dosTime, &written)) return false;
  GetSystemTimeAsFileTime(&now);
  const auto quad = [](const FILETIME& t) {
    LARGE_INTEGER value;
    value.LowPart = t.dwLowDateTime;
    value.HighPart = static_cast<LONG>(t.dwHighDateTime);
    return value;
  };
  basic.CreationTime = quad(now);
  basic.LastAccessTime = quad(now);
  basic.LastWriteTime = quad(written);
  basic.FileAttributes = SettableAttributes(attributes);  // ChangeTime 0: left to the system
  return SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic) || Failed();
}

}  // namespace

std::unique_ptr<File> Win32Platform::OpenFile(const std::string& path, Access access,
                                              uint32_t* systemError) {
  DWORD desired = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (access) {
    case Access::ArchiveCreate: disposition = CREATE_ALWAYS; break;
    case Access::ArchiveOpen: break;
    case Access::SourceRead:
      desired = GENERIC_READ;
      flags |= FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case Access::ExtractWrite:
      desired = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Access::ExtractNew:
      desired = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case Access::JournalNew: disposition = CREATE_NEW; break;
  }
  // Every mode lets others read and shuts their writes out.
  HANDLE handle =
      CreateFileA(path.c_str(), desired, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (systemError) *systemError = GetLastError();
    return nullptr;
  }
  return std::make_unique<Win32File>(handle);
}

bool Win32Platform::GetInfo(const std::string& path, FileInfo* info) {
  // Attributes, time and size in one look-up, without opening the file,
  // which a writer may hold. A path the extended query does not answer for
  // (a device name, say) still gets its attributes.
  WIN32_FILE_ATTRIBUTE_DATA data;
  info->dosTime = kEarliestDosTime;
  info->size = 0;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    info->attributes = data.dwFileAttributes;
    info->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    FILETIME local;
    WORD date = 0, time = 0;
    if (UtcToLocal(data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time))
      info->dosTime = (uint32_t{date} << 16) | time;
  } else {
    info->attributes = GetFileAttributesA(path.c_str());
    if (info->attributes == INVALID_FILE_ATTRIBUTES) return false;
  }
  info->isDirectory = (info->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool Win32Platform::ListFolder(const std::string& path, std::vector<FolderItem>* items) {
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    FolderItem item;
    item.name = name;
    item.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    items->push_back(std::move(item));
  } while (FindNextFileA(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return complete;
}

bool Win32Platform::CreateFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool Win32Platform::RemoveFolder(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

bool Win32Platform::RemoveFile(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool Win32Platform::ReplaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Win32Platform::SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesA(path.c_str(), SettableAttributes(attributes)) != 0;
}

bool Win32Platform::SetModificationTime(const std::string& path, uint32_t dosTime) {
  FILETIME written;
  if (!WrittenTime(dosTime, &written)) return false;
  // Backup semantics let the same call reach a folder.
  win32::OwnedHandle handle(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return SetFileTime(handle.get(), &now, &now, &written) != 0;
}

namespace {

// Text from one code page to another through UTF-16; false when the text is
// not valid in the first (MB_ERR_INVALID_CHARS) or is empty.
bool Convert(const std::string& text, UINT from, UINT to, std::string* out) {
  const int length = static_cast<int>(text.size());
  const DWORD strict = from == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int wide = MultiByteToWideChar(from, strict, text.data(), length, nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> units(static_cast<size_t>(wide));
  MultiByteToWideChar(from, strict, text.data(), length, units.data(), wide);
  const int size = WideCharToMultiByte(to, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(to, 0, units.data(), wide, &(*out)[0], size, nullptr, nullptr);
  return true;
}

}  // namespace

std::string Win32Platform::ToStoredName(const std::string& name, bool* utf8) {
  *utf8 = false;
  if (name.empty()) return name;
  std::string oem(name.size(), '\0');
  CharToOemBuffA(name.data(), &oem[0], static_cast<DWORD>(name.size()));
  std::string back(oem.size(), '\0');
  OemToCharBuffA(oem.data(), &back[0], static_cast<DWORD>(oem.size()));
  // Names the OEM code page holds are stored in it, as they always were;
  // one with a letter it lacks ("\x80", "\x9C" in code page 1252 against
  // 437) would come back mangled, so it is stored as UTF-8, as other tools
  // store such names.
  std::string text;
  if (back == name || !Convert(name, CP_ACP, CP_UTF8, &text)) return oem;
  *utf8 = true;
  return text;
}

std::string Win32Platform::FromStoredName(const std::string& stored, bool utf8) {
  if (stored.empty()) return stored;
  std::string out;
  // Not valid UTF-8 after all: read it as the OEM name it most likely is.
  if (utf8 && Convert(stored, CP_UTF8, CP_ACP, &out)) return out;
  out.assign(stored.size(), '\0');
  OemToCharBuffA(stored.data(), &out[0], static_cast<DWORD>(stored.size()));
  return out;
}

bool Win32Platform::FullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::string absolute(needed, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed, &absolute[0], nullptr);
  if (length == 0 || length >= needed) return false;
  absolute.resize(length);
  // Short aliases (PROGRA~1) become long names. The file itself may not
  // exist yet: then its folder's path is made long and the name kept.
  const auto lengthen = [](const std::string& in, std::string* out) {
    const DWORD size = GetLongPathNameA(in.c_str(), nullptr, 0);
    if (size == 0) return false;
    std::string text(size, '\0');
    const DWORD got = GetLongPathNameA(in.c_str(), &text[0], size);
    if (got == 0 || got >= size) return false;
    text.resize(got);
    *out = text;
    return true;
  };
  std::string longPath;
  if (lengthen(absolute, &longPath)) {
    *full = longPath;
    return true;
  }
  const size_t slash = absolute.find_last_of("\\/");
  std::string folder;
  if (slash != std::string::npos && slash > 0 && lengthen(absolute.substr(0, slash), &folder)) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    *full = folder + absolute.substr(slash + 1);
    return true;
  }
  *full = absolute;
  return true;
}

std::string Win32Platform::NameKey(const std::string& name) {
  // The sort key ignoring case: names that lstrcmpiA finds equal have
  // equal keys.
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int length = static_cast<int>(name.size());
  const int size = LCMapStringA(LOCALE_USER_DEFAULT, flags, name.c_str(), length, nullptr, 0);
  if (size <= 0) return name;
  std::string key(static_cast<size_t>(size), '\0');
  LCMapStringA(LOCALE_USER_DEFAULT, flags, name.c_str(), length, &key[0], size);
  return key;
}

bool Win32Platform::SameName(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

void Win32Platform::RandomBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    ULONG piece = static_cast<ULONG>(std::min<size_t>(count, 1u << 20));
    if (!RtlGenRandom(out, piece)) {
      // Without the generator the header bytes need only differ from run
      // to run; they guard no secret of their own.
      LARGE_INTEGER counter;
      QueryPerformanceCounter(&counter);
      uint64_t x = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetTickCount()} << 32);
      for (ULONG i = 0; i < piece; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        out[i] = static_cast<uint8_t>(x >> 56);
      }
    }
    out += piece;
    count -= piece;
  }
}

}  // namespace zip
