// The plug-in loaded through the stand-in host, as a game loads it, with the
// commands the figures call looked up once in its command table. A timed
// loop calls them through plain cdecl pointers, which is what the host's
// compiled code does: no argument conversion of the stand-in's own is timed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/host_record.h"
#include "standin/plugin.h"

namespace bench {

using Text = const char*;

struct Commands {
  void (*createFileBlock)(int32_t block, Text file) = nullptr;
  void (*openFileBlock)(Text file, int32_t block, Text key) = nullptr;
  void (*closeFileBlock)(int32_t block) = nullptr;
  void (*setFileBlockKey)(int32_t block, Text key) = nullptr;
  void (*setFileBlockCompression)(int32_t block, int32_t level) = nullptr;
  void (*setFileBlockCipher)(int32_t block, int32_t cipher) = nullptr;
  int32_t (*getFileBlockCount)(int32_t block) = nullptr;
  void (*addFileToBlock)(int32_t block, Text file) = nullptr;
  void (*removeFileFromBlock)(int32_t block, Text name) = nullptr;
  void (*extractFileFromBlock)(int32_t block, Text name, Text folder) = nullptr;
  int32_t (*getFileBlockDataExists)(int32_t block, Text name) = nullptr;
  void (*addFolderToBlock)(int32_t block, Text folder) = nullptr;
  void (*extractAllFromBlock)(int32_t block, Text folder) = nullptr;
  void (*setFileBlockThreads)(int32_t threads) = nullptr;
  void (*createFileMap)(int32_t map, Text name, uint32_t size) = nullptr;
  void (*destroyFileMap)(int32_t map) = nullptr;
  void (*setFileMapDword)(int32_t map, uint32_t offset, uint32_t value) = nullptr;
  uint32_t (*getFileMapDword)(int32_t map, uint32_t offset) = nullptr;
};

class BenchHost {
 public:
  // Loads the DLL, hands it the core data record and resolves the commands;
  // false with *error set when any of that fails.
  bool Start(const std::string& dllPath, std::string* error);
  const Commands& commands() const { return commands_; }
  // The runtime errors shown since the last call. A figure during which the
  // plug-in reported one measured something else than the work it names.
  std::vector<int> TakeErrors();

 private:
  template <class F>
  bool Find(const char* keyword, const char* parameterTypes, F* function, std::string* error);

  standin::Plugin plugin_;
  standin::HostRecord record_;
  Commands commands_;
};

}  // namespace bench
