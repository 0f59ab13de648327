#include "platform/win32_platform.h"

#include <windows.h>
// windows.h first: ntsecapi.h needs its types.
#include <ntsecapi.h>
#undef ReplaceFile  // a macro of windows.h; Platform's method of that name is meant

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system_crypto.h"
#include "platform/win32_error_numbers.h"
#include "platform/win32_handles.h"

namespace zip {
namespace {

class Win32File : public File {
 public:
  // `createdNew`: the handle made the file, so it holds the attributes the
  // system gives a new file.
  Win32File(HANDLE handle, bool createdNew) : handle_(handle), createdNew_(createdNew) {}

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
        error_ = FromWin32Number(ERROR_DISK_FULL);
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
  SystemError LastSystemError() const override { return error_; }
  bool MoveOver(const std::string& path) override;

 private:
  bool Failed() {
    error_ = FromWin32Number(GetLastError());
    return false;
  }
  win32::OwnedHandle handle_;
  bool createdNew_;
  SystemError error_;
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

// Paths and names are UTF-8 inside; the system is asked through its
// wide-character functions, so that no letter is lost to a code page.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], size);
  return wide;
}

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

std::string Utf8(const std::wstring& text) {
  return Utf8(text.data(), static_cast<int>(text.size()));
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
  // ChangeTime 0: left to the system. A file this handle made has the
  // archive attribute alone, as the system gives every new file; asked for
  // just that, its attributes are left as they are (0), which spares the
  // system setting them again (under Wine a chmod and an extended
  // attribute's removal, for every file extracted).
  const DWORD wanted = SettableAttributes(attributes);
  basic.FileAttributes = createdNew_ && wanted == FILE_ATTRIBUTE_ARCHIVE ? 0 : wanted;
  return SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic) || Failed();
}

// A path too long for the ANSI calls (MAX_PATH characters and more, such as
// the journal of a block whose own path nearly fills MAX_PATH) in the wide
// long-path form, which the system takes up to its own limit of about
// 32,767 characters. False for a path the ANSI calls take.
bool LongWidePath(const std::string& path, std::wstring* wide) {
  if (path.size() < MAX_PATH) return false;
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return false;
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &text[0], length);
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (text.rfind(L"\\\\?\\", 0) == 0) {
    *wide = text;
    return true;
  }
  const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(text.c_str(), needed, &full[0], nullptr);
  if (got == 0 || got >= needed) return false;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) {
    *wide = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *wide = L"\\\\?\\" + full;
  }
  return true;
}

// A path as the system's wide calls take it: the long form where the path
// reaches MAX_PATH, else as it stands.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide;
  return LongWidePath(path, &wide) ? wide : Wide(path);
}

// Through the handle: the system renames the file it already has open,
// where MoveFileEx would open it once more by its name. The handle was
// opened with the right to delete (that is, rename) it.
bool Win32File::MoveOver(const std::string& path) {
  std::wstring wide;
  if (!LongWidePath(path, &wide)) {
    const std::wstring text = Wide(path);
    if (text.empty()) return false;
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    wide.assign(needed, L'\0');
    const DWORD got = GetFullPathNameW(text.c_str(), needed, &wide[0], nullptr);
    if (got == 0 || got >= needed) return false;
    wide.resize(got);
  }
  const size_t bytes = wide.size() * sizeof(wchar_t);
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, wide.data(), bytes);
  return SetFileInformationByHandle(handle_.get(), FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) ||
         Failed();
}

}  // namespace

std::unique_ptr<File> Win32Platform::OpenFile(const std::string& path, Access access,
                                              SystemError* systemError) {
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
      // DELETE: the finished file is renamed through this handle.
      desired = GENERIC_WRITE | DELETE;
      disposition = CREATE_NEW;
      break;
    case Access::JournalNew: disposition = CREATE_NEW; break;
    case Access::SharedRead: desired = GENERIC_READ; break;
  }
  // Every mode but the shared read lets others read and shuts their writes out.
  const DWORD share = access == Access::SharedRead
                          ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                          : FILE_SHARE_READ;
  HANDLE handle =
      CreateFileW(SystemPath(path).c_str(), desired, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (systemError) *systemError = FromWin32Number(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32File>(handle, disposition == CREATE_NEW);
}

bool Win32Platform::GetInfo(const std::string& path, FileInfo* info) {
  // Attributes, time and size in one look-up, without opening the file,
  // which a writer may hold. A path the extended query does not answer for
  // (a device name, say) still gets its attributes.
  WIN32_FILE_ATTRIBUTE_DATA data;
  info->dosTime = kEarliestDosTime;
  info->size = 0;
  const std::wstring wide = SystemPath(path);
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    info->attributes = data.dwFileAttributes;
    info->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    FILETIME local;
    WORD date = 0, time = 0;
    if (UtcToLocal(data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time))
      info->dosTime = (uint32_t{date} << 16) | time;
  } else {
    info->attributes = GetFileAttributesW(wide.c_str());
    if (info->attributes == INVALID_FILE_ATTRIBUTES) return false;
  }
  info->isDirectory = (info->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool Win32Platform::ListFolder(const std::string& path, std::vector<FolderItem>* items) {
  std::wstring pattern = Wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderItem item;
    item.name = Utf8(name);
    item.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    items->push_back(std::move(item));
  } while (FindNextFileW(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return complete;
}

bool Win32Platform::CreateFolder(const std::string& path) {
  return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
}

bool Win32Platform::RemoveFolder(const std::string& path) {
  return RemoveDirectoryW(Wide(path).c_str()) != 0;
}

bool Win32Platform::RemoveFile(const std::string& path) {
  return DeleteFileW(SystemPath(path).c_str()) != 0;
}

bool Win32Platform::ReplaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  replaceError_ = FromWin32Number(GetLastError());
  return false;
}

bool Win32Platform::SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(Wide(path).c_str(), SettableAttributes(attributes)) != 0;
}

bool Win32Platform::SetModificationTime(const std::string& path, uint32_t dosTime) {
  FILETIME written;
  if (!WrittenTime(dosTime, &written)) return false;
  // Backup semantics let the same call reach a folder.
  win32::OwnedHandle handle(CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return SetFileTime(handle.get(), &now, &now, &written) != 0;
}

std::string Win32Platform::ToStoredName(const std::string& name, bool* utf8) {
  *utf8 = false;
  const std::wstring wide = Wide(name);
  if (wide.empty()) return name;
  // Names the OEM code page holds are stored in it, as they always were;
  // one with a letter it lacks (a euro sign, "ł", "日") is stored as UTF-8,
  // as other tools store such names.
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                       0, nullptr, &lossy);
  if (size > 0 && !lossy) {
    std::string oem(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &oem[0], size, nullptr,
                        &lossy);
    if (!lossy && FromStoredName(oem, false) == name) return oem;
  }
  *utf8 = true;
  return name;
}

std::string Win32Platform::FromStoredName(const std::string& stored, bool utf8) {
  if (stored.empty()) return stored;
  const int length = static_cast<int>(stored.size());
  // Not valid UTF-8 after all: read it as the OEM name it most likely is.
  if (utf8 &&
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored.data(), length, nullptr, 0) > 0)
    return stored;
  const int size = MultiByteToWideChar(CP_OEMCP, 0, stored.data(), length, nullptr, 0);
  if (size <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, stored.data(), length, &wide[0], size);
  return Utf8(wide);
}

uint32_t Win32Platform::DosTimeNow() {
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  WORD date = 0, time = 0;
  if (!UtcToLocal(now, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return kEarliestDosTime;
  return (static_cast<uint32_t>(date) << 16) | time;
}

bool Win32Platform::FinalPath(const std::string& path, std::string* final) {
  if (!FullPath(path, final)) return false;
  // No access asked and every sharing allowed: a file another program holds
  // (or this one) still answers.
  win32::OwnedHandle file(CreateFileW(SystemPath(*final).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return true;
  std::wstring wide(MAX_PATH + 8, L'\0');
  DWORD got = GetFinalPathNameByHandleW(file.get(), &wide[0], static_cast<DWORD>(wide.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got >= wide.size()) {
    wide.assign(got + 1, L'\0');
    got = GetFinalPathNameByHandleW(file.get(), &wide[0], static_cast<DWORD>(wide.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (got == 0 || got >= wide.size()) return true;
  wide.resize(got);
  std::string text = Utf8(wide);
  // "\\?\C:\..." and "\\?\UNC\server\..." in their usual forms; a path
  // that needs the long form keeps it (the platform's calls take it).
  if (text.rfind("\\\\?\\UNC\\", 0) == 0 && text.size() - 6 < MAX_PATH) {
    text = "\\\\" + text.substr(8);
  } else if (text.rfind("\\\\?\\", 0) == 0 && text.size() - 4 < MAX_PATH) {
    text = text.substr(4);
  }
  *final = text;
  return true;
}

bool Win32Platform::FullPath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  const std::wstring wide = Wide(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring absolute(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, &absolute[0], nullptr);
  if (length == 0 || length >= needed) return false;
  absolute.resize(length);
  // Short aliases (PROGRA~1) become long names. The file itself may not
  // exist yet: then its folder's path is made long and the name kept.
  const auto lengthen = [](const std::wstring& in, std::wstring* out) {
    const DWORD size = GetLongPathNameW(in.c_str(), nullptr, 0);
    if (size == 0) return false;
    std::wstring text(size, L'\0');
    const DWORD got = GetLongPathNameW(in.c_str(), &text[0], size);
    if (got == 0 || got >= size) return false;
    text.resize(got);
    *out = text;
    return true;
  };
  std::wstring longPath;
  if (lengthen(absolute, &longPath)) {
    *full = Utf8(longPath);
    return true;
  }
  const size_t slash = absolute.find_last_of(L"\\/");
  std::wstring folder;
  if (slash != std::wstring::npos && slash > 0 && lengthen(absolute.substr(0, slash), &folder)) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    *full = Utf8(folder + absolute.substr(slash + 1));
    return true;
  }
  *full = Utf8(absolute);
  return true;
}

std::string Win32Platform::NameKey(const std::string& name) {
  // The sort key ignoring case: names that SameName finds equal have equal
  // keys.
  const std::wstring wide = Wide(name);
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int length = static_cast<int>(wide.size());
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, flags, wide.c_str(), length, nullptr, 0);
  if (size <= 0) return name;
  // A sort key is bytes, though the call counts them in its wide buffer.
  std::string key(static_cast<size_t>(size), '\0');
  LCMapStringW(LOCALE_USER_DEFAULT, flags, wide.c_str(), length,
               reinterpret_cast<wchar_t*>(&key[0]), size);
  return key;
}

bool Win32Platform::SameName(const std::string& a, const std::string& b) {
  return lstrcmpiW(Wide(a).c_str(), Wide(b).c_str()) == 0;
}

Crypto& Win32Platform::Cryptography() {
  return SystemCrypto();
}

std::string Win32Platform::AnsiToUtf8(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return text;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], size);
  return Utf8(wide);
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
