// qbrun: runs a BASIC program through the plug-in, as a game built with the
// host would: the plug-in's command table is the program's vocabulary, the
// stand-in components serve as the host's, and the plug-in's error boxes
// are printed on the console.
//
// usage: qbrun [--plugin PATH] PROGRAM
//
// Relative paths in the program are taken from the current directory.

#include <windows.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "standin/basic/runner.h"
#include "standin/host_record.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"

namespace {

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  const std::string full(path, length);
  return full.substr(0, full.find_last_of('\\') + 1);
}

// The host's components at their offsets of the record. The sound component
// is always there; the others are used when they have been built.
void LoadComponents(standin::HostRecord& record, const std::string& folder) {
  const struct {
    size_t offset;
    const char* file;
  } components[] = {{152, "sound.dll"}, {64, "image.dll"}, {88, "bitmap.dll"}, {100, "object.dll"}};
  for (const auto& component : components) {
    record.SetModule(component.offset, LoadLibraryA((folder + component.file).c_str()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = OwnFolder();
  std::string pluginPath = folder + "Vantrel.dll";
  std::string programPath;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--plugin" && i + 1 < argc) {
      pluginPath = argv[++i];
    } else if (programPath.empty()) {
      programPath = word;
    } else {
      programPath.clear();
      break;
    }
  }
  if (programPath.empty()) {
    std::cerr << "usage: qbrun [--plugin PATH] PROGRAM\n";
    return 2;
  }
  std::ifstream file(programPath, std::ios::binary);
  if (!file) {
    std::cerr << "qbrun: cannot read " << programPath << "\n";
    return 2;
  }
  std::stringstream source;
  source << file.rdbuf();

  standin::Plugin plugin;
  if (!plugin.Load(pluginPath)) {
    std::cerr << "qbrun: " << plugin.error() << "\n";
    return 1;
  }
  if (!standin::SystemWatch::Install(plugin.module())) {
    std::cerr << "qbrun: cannot watch the plug-in's error boxes\n";
    return 1;
  }
  standin::SystemWatch::UseRealRegistry();  // an installed message file words the boxes

  standin::HostRecord record;
  LoadComponents(record, folder);
  basic::Runner runner(plugin, record, std::cout, std::cerr);
  basic::Program program;
  if (!runner.Compile(source.str(), &program)) return 1;
  if (!runner.Start()) return standin::SystemWatch::lastExitCode();
  const basic::Outcome outcome = runner.Execute(program);

  // The host's last call before it unloads the plug-in.
  const auto destructor =
      reinterpret_cast<void (*)()>(reinterpret_cast<void*>(plugin.Resolve("?Destructor@@YAXXZ")));
  if (destructor) destructor();
  return outcome.exitCode;
}
