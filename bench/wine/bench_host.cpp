/*
 * Brings the plug-in up in a fixed order and fills the table of command pointers the figures call.
 * Start loads the DLL, installs the watch on its system calls, passes it the core data record and
 * then has Find look up each command by keyword and parameter types. TakeErrors later drains what
 * the watch recorded, so each batch covers the time since the previous one.
 */
#include "bench/wine/bench_host.h"

#include <cstdlib>

#include "standin/system_watch.h"

namespace bench {

// One keyword can have several rows, so the parameter types choose among them: "SLS" is text,
// integer, text, as openFileBlock takes them. F comes from the field passed in and is not checked
// against that string, so the two must be changed together. A matching row whose export does not
// resolve is passed over for the next.
template <class F>
bool BenchHost::Find(const char* keyword, const char* parameterTypes, F* function,
                     std::string* error) {
  for (const standin::CommandRow* row : plugin_.RowsNamed(keyword)) {
    if (row->parameterTypes() != parameterTypes) continue;
    *function = reinterpret_cast<F>(reinterpret_cast<void*>(plugin_.Resolve(row->exportName)));
    if (*function) return true;
  }
  *error = std::string("no command ") + keyword;
  return false;
}

bool BenchHost::Start(const std::string& dllPath, std::string* error) {
  if (!plugin_.Load(dllPath)) {
    *error = plugin_.error();
    return false;
  }
  // Error boxes are recorded, not shown; the registry names no installation,
  // so the boxes carry the error numbers.
  if (!standin::SystemWatch::Install(plugin_.module())) {
    *error = "cannot watch the plug-in's system calls";
    return false;
  }
  const auto receive = reinterpret_cast<void (*)(void*)>(
      reinterpret_cast<void*>(plugin_.Resolve("?ReceiveCoreDataPtr@@YAXPAX@Z")));
  if (!receive) {
    *error = "no ReceiveCoreDataPtr";
    return false;
  }
  // The plug-in gets a pointer into a member of this object, so the host has to outlive the
  // plug-in's use of it.
  receive(record_.data());
  standin::SystemWatch::ClearErrors();

  Commands& c = commands_;
  // The chain stops at the first command not found; *error names that one and the pointers after
  // it stay null.
  return Find("CREATE FILE BLOCK", "LS", &c.createFileBlock, error) &&
         Find("OPEN FILE BLOCK", "SLS", &c.openFileBlock, error) &&
         Find("CLOSE FILE BLOCK", "L", &c.closeFileBlock, error) &&
         Find("SET FILE BLOCK KEY", "LS", &c.setFileBlockKey, error) &&
         Find("SET FILE BLOCK COMPRESSION", "LL", &c.setFileBlockCompression, error) &&
         Find("SET FILE BLOCK CIPHER", "LL", &c.setFileBlockCipher, error) &&
         Find("GET FILE BLOCK COUNT", "L", &c.getFileBlockCount, error) &&
         Find("ADD FILE TO BLOCK", "LS", &c.addFileToBlock, error) &&
         Find("REMOVE FILE FROM BLOCK", "LS", &c.removeFileFromBlock, error) &&
         Find("EXTRACT FILE FROM BLOCK", "LSS", &c.extractFileFromBlock, error) &&
         Find("GET FILE BLOCK DATA EXISTS", "LS", &c.getFileBlockDataExists, error) &&
         Find("ADD FOLDER TO BLOCK", "LS", &c.addFolderToBlock, error) &&
         Find("EXTRACT ALL FROM BLOCK", "LS", &c.extractAllFromBlock, error) &&
         Find("SET FILE BLOCK THREADS", "L", &c.setFileBlockThreads, error) &&
         Find("CREATE FILE MAP", "LSL", &c.createFileMap, error) &&
         Find("DESTROY FILE MAP", "L", &c.destroyFileMap, error) &&
         Find("SET FILE MAP DWORD", "LLL", &c.setFileMapDword, error) &&
         Find("GET FILE MAP DWORD", "LL", &c.getFileMapDword, error);
}

std::vector<int> BenchHost::TakeErrors() {
  std::vector<int> codes;
  for (const standin::ErrorBox& box : standin::SystemWatch::errorBoxes())
    codes.push_back(std::atoi(box.text.c_str()));
  standin::SystemWatch::ClearErrors();
  return codes;
}

}  // namespace bench
