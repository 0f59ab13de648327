// Builds the release ZIP with the project's own archive layer: the DLL, the
// install note, the command reference and the example programs, all below
// one folder named for the version.
//
// usage: vantrel-package SOURCE_DIR DLL OUTPUT_DIR
// Writes OUTPUT_DIR/Vantrel-<version>.zip and prints its path.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "blocks/zip/archive.h"
#include "platform/posix_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLevel = 9;

// Source file and entry name of everything the package holds.
std::vector<std::pair<fs::path, std::string>> Contents(const fs::path& source, const fs::path& dll,
                                                       const std::string& top) {
  std::vector<std::pair<fs::path, std::string>> files = {
      {dll, top + "Vantrel.dll"},
      {source / "docs" / "INSTALL.txt", top + "INSTALL.txt"},
      {source / "docs" / "commands.md", top + "commands.md"},
  };
  std::vector<fs::path> examples;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / "examples")) {
    if (entry.is_regular_file()) examples.push_back(entry.path());
  }
  std::sort(examples.begin(), examples.end());  // the same order on every machine
  for (const fs::path& file : examples) {
    files.emplace_back(
        file, top + "examples/" + fs::relative(file, source / "examples").generic_string());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vantrel-package SOURCE_DIR DLL OUTPUT_DIR\n";
    return 2;
  }
  const std::string name = std::string("Vantrel-") + VANTREL_VERSION;
  const fs::path output = fs::path(argv[3]) / (name + ".zip");
  try {
    const auto files = Contents(argv[1], argv[2], name + "/");
    zip::PosixPlatform platform;
    zip::ZipArchive archive(platform);
    if (!archive.Create(output.string())) {
      std::cerr << "vantrel-package: cannot create " << output.string() << "\n";
      return 1;
    }
    for (const auto& [file, entry] : files) {
      if (!fs::is_regular_file(file) || !archive.AddFile(file.string(), entry, kLevel)) {
        std::cerr << "vantrel-package: cannot add " << file.string() << "\n";
        return 1;
      }
    }
    if (!archive.Close()) {
      std::cerr << "vantrel-package: cannot finish " << output.string() << "\n";
      return 1;
    }
  } catch (const fs::filesystem_error& error) {
    std::cerr << "vantrel-package: " << error.what() << "\n";
    return 1;
  }
  std::cout << output.string() << "\n";
  return 0;
}
