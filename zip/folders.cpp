#include "zip/folders.h"

namespace zip {

CreatedFolders::~CreatedFolders() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) platform_.RemoveFolder(*it);
}

bool CreatedFolders::CreateMissing(const std::string& path, bool includeLast) {
  // Every folder on the way down: the prefixes that end just before a
  // separator, except empty parts and a bare drive ("C:").
  std::vector<std::string> levels;
  for (size_t i = 1; i < path.size(); ++i) {
    if (IsSeparator(path[i]) && !IsSeparator(path[i - 1]) && path[i - 1] != ':')
      levels.push_back(path.substr(0, i));
  }
  if (includeLast && !path.empty() && !IsSeparator(path.back())) levels.push_back(path);

  // Look up from the deepest level: usually only the last one or two are
  // missing, and a root or share may not answer at all.
  size_t firstMissing = 0;
  for (size_t k = levels.size(); k-- > 0;) {
    FileInfo info;
    if (platform_.GetInfo(levels[k], &info)) {
      if (!info.isDirectory) return false;
      firstMissing = k + 1;
      break;
    }
  }
  for (size_t k = firstMissing; k < levels.size(); ++k) {
    if (!platform_.CreateFolder(levels[k])) return false;
    created_.push_back(levels[k]);
  }
  return true;
}

}  // namespace zip
