// The plug-in's figures under Wine: loads Vantrel.dll from this program's
// folder through the stand-in host and measures each named group against
// its limit in this same process.
//
// usage: plugin_bench --root FOLDER --out FILE [--repetitions N] [--quick] GROUP...
//   FOLDER holds corpus\ (made by the corpus generator) and work\; FILE gets
//   one JSON record a line. Groups: throughput scale remove memory filemap
//   handicap folders, and the extraction figures alone: extract (those of
//   throughput) and folder-extract (those of folders). Run memory, folders
//   and folder-extract each in a process of its own.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/wine/bench_files.h"
#include "bench/wine/bench_host.h"
#include "bench/wine/figures.h"
#include "bench/wine/measure.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return bench::FolderOf(std::string(path, length));
}

int Usage() {
  std::fprintf(stderr,
               "usage: plugin_bench --root FOLDER --out FILE [--repetitions N] [--quick] "
               "GROUP...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, out;
  int repetitions = 5;
  bool quick = false;
  std::vector<std::string> groups;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (word == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (word == "--repetitions" && i + 1 < argc) {
      repetitions = std::atoi(argv[++i]);
    } else if (word == "--quick") {
      quick = true;
    } else {
      groups.push_back(word);
    }
  }
  if (root.empty() || out.empty() || groups.empty() || repetitions < 1) return Usage();

  bench::BenchHost host;
  std::string error;
  if (!host.Start(ProgramFolder() + "\\Vantrel.dll", &error)) {
    std::fprintf(stderr, "plugin_bench: %s\n", error.c_str());
    return 1;
  }
  bench::Results results(out);
  if (!results.ok() || !SetCurrentDirectoryA(root.c_str()) || !bench::MakeFolders("work")) {
    std::fprintf(stderr, "plugin_bench: cannot use %s or %s\n", root.c_str(), out.c_str());
    return 1;
  }
  bench::Context context{host,
                         results,
                         repetitions,
                         quick,
                         bench::ReadFileList("corpus\\files.txt", "corpus\\"),
                         "corpus\\huge\\world.pak"};
  if (context.files.empty() || bench::FileSize(context.hugeFile) == 0) {
    std::fprintf(stderr, "plugin_bench: no corpus below %s\n", root.c_str());
    return 1;
  }

  const std::map<std::string, void (*)(bench::Context&)> measures = {
      {"throughput", bench::MeasureThroughput},
      {"scale", bench::MeasureScale},
      {"remove", bench::MeasureRemove},
      {"memory", bench::MeasureMemory},
      {"filemap", bench::MeasureFileMap},
      {"handicap", bench::MeasureHandicap},
      {"folders", bench::MeasureFolders},
      {"extract", bench::MeasureExtractions},
      {"folder-extract", bench::MeasureFolderExtract}};
  for (const std::string& group : groups) {
    const auto measure = measures.find(group);
    if (measure == measures.end()) return Usage();
    std::fprintf(stderr, "plugin_bench: %s\n", group.c_str());
    measure->second(context);
  }
  return 0;
}
