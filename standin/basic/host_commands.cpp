/*
 * Builds the table of host commands, each a keyword phrase with kind letters and a lambda that
 * does the work. The checklist commands read the host record through a captured reference, so the
 * record must outlive the table. The asset commands look up functions by name in component modules
 * that the process has already loaded, and call them through a cast pointer. Failures found here
 * leave as std::runtime_error, which the interpreter turns into an error with a line number.
 */
#include "standin/basic/host_commands.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace basic {
namespace {

using standin::Value;

// The host's checklist fields and the layout of one entry.
constexpr size_t kChecklistQuantity = 836;
constexpr size_t kChecklistCapacity = 840;
constexpr size_t kChecklistEntries = 844;
constexpr size_t kEntrySize = 40;
constexpr size_t kEntryText = 4;

std::string ChecklistText(const standin::HostRecord& record, int32_t index) {
  const int32_t quantity = record.Read<int32_t>(kChecklistQuantity);
  const uint32_t capacity = record.Read<uint32_t>(kChecklistCapacity);
  const uint32_t entries = record.Read<uint32_t>(kChecklistEntries);
  // Everything is tested before an address is formed. The negative case comes first, so the cast
  // to unsigned in the last test cannot turn a negative index into a large one.
  if (index < 0 || index >= quantity || entries == 0 || static_cast<uint32_t>(index) >= capacity)
    throw std::runtime_error("the checklist holds no entry " + std::to_string(index) + " (" +
                             std::to_string(quantity) + " entries)");
  uint32_t text;
  // The record keeps addresses as 32-bit numbers, so pointers must be 32 bits wide. The text
  // pointer of entry 2 lies at entries + 2 * 40 + 4, that is entries + 84.
  std::memcpy(&text, reinterpret_cast<const uint8_t*>(entries) + index * kEntrySize + kEntryText,
              sizeof text);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::string BesideTheRunner(const std::string& file) {
  // A name with a slash, a backslash or a colon already says where the file is and is used as
  // given.
  if (file.find_first_of("\\/:") != std::string::npos) return file;
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means that the path was cut short; the bare name is then used, as on
  // failure.
  if (length == 0 || length >= MAX_PATH) return file;
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + file;
}

void StartProgram(const std::string& file, const std::string& arguments) {
  const std::string path = BesideTheRunner(file);
  // The quotes keep a path with spaces together as the first argument. CreateProcessA takes this
  // text as a non-const buffer, hence the std::string of its own.
  std::string commandLine = "\"" + path + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    throw std::runtime_error("cannot start " + path + " (error " + std::to_string(GetLastError()) +
                             ")");
  // Closing the handles does not stop the started program; leaving them open would leak two
  // handles per start.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// A function of a stand-in asset component, found by name in the process.
FARPROC ComponentFunction(const char* module, const char* name) {
  // GetModuleHandleA finds a module only when it is loaded already and does not load it.
  HMODULE handle = GetModuleHandleA(module);
  FARPROC function = handle ? GetProcAddress(handle, name) : nullptr;
  if (!function) throw std::runtime_error(std::string("the host has no ") + module);
  return function;
}

template <class Function>
Function* As(FARPROC function) {
  // Nothing checks Function against the real signature; each caller must spell out the parameters
  // and result exactly as the component defines them.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(function));
}

// FNV-1a over bytes, folded to a positive BASIC integer.
int32_t Checksum(const void* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
  return static_cast<int32_t>(hash & 0x7fffffff);
}

int32_t ImageChecksum(int32_t image) {
  int32_t width = 0, height = 0;
  // A zero result counts as no such image and gives checksum 0 before width and height are used to
  // size the buffer.
  if (!As<int32_t(int32_t, int32_t*, int32_t*)>(ComponentFunction("image.dll", "StandinImageSize"))(
          image, &width, &height))
    return 0;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  As<int32_t(int32_t, uint32_t*, int32_t)>(ComponentFunction("image.dll", "StandinImagePixels"))(
      image, pixels.data(), static_cast<int32_t>(pixels.size()));
  return Checksum(pixels.data(), pixels.size() * sizeof(uint32_t));
}

int32_t ObjectChecksum(int32_t object) {
  const char* text =
      As<const char*(int32_t)>(ComponentFunction("object.dll", "StandinObjectText"))(object);
  return text && *text ? Checksum(text, std::strlen(text)) : 0;
}

}  // namespace

// The lambdas index args without looking at its size, so a caller must have matched the argument
// count and kinds against the parameter letters first.
std::vector<HostCommand> MakeHostCommands(standin::HostRecord& record) {
  return {
      {"CHECKLIST QUANTITY", 'L', "",
       [&record](const std::vector<Value>&) {
         return Value::Int(record.Read<int32_t>(kChecklistQuantity));
       }},
      {"CHECKLIST TEXT$", 'S', "L",
       [&record](const std::vector<Value>& args) {
         return Value::Str(ChecklistText(record, args[0].integer));
       }},
      // The host's own asset commands, as far as the tour needs them: the
      // stand-in components make an image or an object with generated
      // content, and tell their content by a checksum (0: no such asset).
      {"MAKE IMAGE", 0, "LLL",
       [](const std::vector<Value>& args) {
         As<void(int32_t, int32_t, int32_t, uint32_t)>(ComponentFunction(
             "image.dll", "StandinMakeImage"))(args[0].integer, args[1].integer, args[2].integer,
                                               static_cast<uint32_t>(args[0].integer));
         return Value::Int(0);
       }},
      {"MAKE OBJECT", 0, "LL",
       [](const std::vector<Value>& args) {
         As<void(int32_t, int32_t, uint32_t)>(ComponentFunction("object.dll", "StandinMakeObject"))(
             args[0].integer, args[1].integer, static_cast<uint32_t>(args[0].integer));
         return Value::Int(0);
       }},
      {"IMAGE CHECKSUM", 'L', "L",
       [](const std::vector<Value>& args) { return Value::Int(ImageChecksum(args[0].integer)); }},
      {"OBJECT CHECKSUM", 'L', "L",
       [](const std::vector<Value>& args) { return Value::Int(ObjectChecksum(args[0].integer)); }},
      {"START PROGRAM", 0, "SS",
       [](const std::vector<Value>& args) {
         StartProgram(args[0].text, args[1].text);
         return Value::Int(0);
       }},
  };
}

}  // namespace basic
