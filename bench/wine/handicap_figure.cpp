// Wine's own cost: CopyFileA of the corpus's small files and of its large
// ones, each tree into an empty folder. The driver copies the same trees
// natively with cp -r and sets the two side by side.

#include <windows.h>

#include <set>

#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"

namespace bench {
namespace {

double CopyTree(const std::vector<std::string>& files, const std::string& target, bool* ok) {
  RemoveTree(target);
  const double start = Now();
  std::set<std::string> made;
  for (const std::string& file : files) {
    const std::string copy = target + "\\" + file;
    const std::string folder = FolderOf(copy);
    if (made.insert(folder).second && !MakeFolders(folder)) *ok = false;
    if (!CopyFileA(file.c_str(), copy.c_str(), TRUE)) *ok = false;
  }
  return Now() - start;
}

}  // namespace

void MeasureHandicap(Context& context) {
  for (const char* tree : {"small", "large"}) {
    const std::string prefix = std::string("corpus\\") + tree + "\\";
    std::vector<std::string> files;
    for (const std::string& file : context.files) {
      if (file.compare(0, prefix.size(), prefix) == 0) files.push_back(file);
    }
    std::vector<double> seconds;
    bool ok = !files.empty();
    for (int r = 0; r < context.repetitions; ++r)
      seconds.push_back(CopyTree(files, "work\\handicap", &ok));
    RemoveTree("work\\handicap");
    Record record(std::string("handicap_") + tree);
    record.Samples("wine", seconds).Number("files", static_cast<double>(files.size()));
    if (!ok) record.Text("failed", "copy");
    context.results.Write(record);
  }
}

}  // namespace bench
