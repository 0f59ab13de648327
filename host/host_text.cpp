#include "host/host_text.h"

#include <windows.h>

namespace host {
namespace {

std::string Convert(const std::string& text, UINT from, UINT to) {
  if (text.empty()) return text;
  const int length = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::string();
  std::wstring units(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, text.data(), length, &units[0], wide);
  // No best fit: a letter the code page lacks becomes "?", never another
  // letter that would name another file.
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = WideCharToMultiByte(to, flags, units.data(), wide, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(to, flags, units.data(), wide, &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string NameOf(HostText text) {
  return Convert(TextOf(text), CP_ACP, CP_UTF8);
}

std::string HostName(const std::string& name) {
  return Convert(name, CP_UTF8, CP_ACP);
}

}  // namespace host
