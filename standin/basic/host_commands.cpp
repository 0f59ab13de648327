#include "standin/basic/host_commands.h"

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
  if (index < 0 || index >= quantity || entries == 0 || static_cast<uint32_t>(index) >= capacity)
    throw std::runtime_error("the checklist holds no entry " + std::to_string(index) + " (" +
                             std::to_string(quantity) + " entries)");
  uint32_t text;
  std::memcpy(&text, reinterpret_cast<const uint8_t*>(entries) + index * kEntrySize + kEntryText,
              sizeof text);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::string BesideTheRunner(const std::string& file) {
  if (file.find_first_of("\\/:") != std::string::npos) return file;
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return file;
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + file;
}

void StartProgram(const std::string& file, const std::string& arguments) {
  const std::string path = BesideTheRunner(file);
  std::string commandLine = "\"" + path + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    throw std::runtime_error("cannot start " + path + " (error " + std::to_string(GetLastError()) +
                             ")");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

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
      {"START PROGRAM", 0, "SS",
       [](const std::vector<Value>& args) {
         StartProgram(args[0].text, args[1].text);
         return Value::Int(0);
       }},
  };
}

}  // namespace basic
