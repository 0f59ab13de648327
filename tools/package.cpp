// Builds the release ZIP with the project's own archive layer: the DLL, its
// message file, the install note, the command reference and the example
// programs, all below one folder named for the version.
//
// usage: vantrel-package SOURCE_DIR DLL OUTPUT_DIR
// Writes OUTPUT_DIR/Vantrel-<version>.zip and prints its path.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "zip/archive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLevel = 9;

// A text that a Windows user opens in an editor (the install note, the
// message file) travels with Windows line ends; the sources keep the
// repository's. Everything else goes in byte for byte.
enum class Form { kAsIs, kWindowsLines };

struct Item {
  fs::path source;
  std::string entry;
  Form form;
};

// Everything the package holds, under its entry names.
std::vector<Item> Contents(const fs::path& source, const fs::path& dll, const std::string& top) {
  std::vector<Item> items = {
      {dll, top + "Vantrel.dll", Form::kAsIs},
      {source / "resources" / "Vantrels.loc", top + "Vantrels.loc", Form::kWindowsLines},
      {source / "docs" / "INSTALL.txt", top + "INSTALL.txt", Form::kWindowsLines},
      {source / "docs" / "commands.md", top + "commands.md", Form::kAsIs},
  };
  std::vector<fs::path> examples;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / "examples")) {
    if (entry.is_regular_file()) examples.push_back(entry.path());
  }
  std::sort(examples.begin(), examples.end());  // the same order on every machine
  for (const fs::path& file : examples) {
    items.push_back({file,
                     top + "examples/" + fs::relative(file, source / "examples").generic_string(),
                     Form::kAsIs});
  }
  return items;
}

// Every line feed that has no carriage return before it gets one.
std::string WithWindowsLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The file to add for an item: the source itself, or a copy in the work
// folder with Windows line ends. Empty when the source cannot be read or
// the copy cannot be written.
fs::path Prepared(const Item& item, const fs::path& work) {
  if (!fs::is_regular_file(item.source)) return {};
  if (item.form == Form::kAsIs) return item.source;
  std::ifstream in(item.source, std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  const fs::path copy = work / item.source.filename();
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out << WithWindowsLines(text);
  out.close();
  return out ? copy : fs::path();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vantrel-package SOURCE_DIR DLL OUTPUT_DIR\n";
    return 2;
  }
  const std::string name = std::string("Vantrel-") + VANTREL_VERSION;
  const fs::path output = fs::path(argv[3]) / (name + ".zip");
  const fs::path work = fs::path(argv[3]) / (name + ".texts");
  int status = 0;
  try {
    fs::remove_all(work);
    fs::create_directories(work);
    zip::PosixPlatform platform;
    zip::ZipArchive archive(platform);
    if (!archive.Create(output.string())) {
      std::cerr << "vantrel-package: cannot create " << output.string() << "\n";
      status = 1;
    }
    for (const Item& item : Contents(argv[1], argv[2], name + "/")) {
      if (status != 0) break;
      const fs::path file = Prepared(item, work);
      if (file.empty() || !archive.AddFile(file.string(), item.entry, kLevel)) {
        std::cerr << "vantrel-package: cannot add " << item.source.string() << "\n";
        status = 1;
      }
    }
    if (status == 0 && !archive.Close()) {
      std::cerr << "vantrel-package: cannot finish " << output.string() << "\n";
      status = 1;
    }
    fs::remove_all(work);
  } catch (const fs::filesystem_error& error) {
    std::cerr << "vantrel-package: " << error.what() << "\n";
    status = 1;
  }
  if (status == 0) std::cout << output.string() << "\n";
  return status;
}
