/*
 * Turns a folder on disk into a flat list of paths and entry names. ListTree checks the starting
 * folder, takes the leading name from it, then walks down with its own stack of sorted levels.
 * Each child's path and name are built from its parent's: the path grows from the folder as given,
 * the name from the leading name. Nothing is kept between calls, and the disk is reached only
 * through the platform passed in.
 */
#include "blocks/folder_tree.h"

#include <algorithm>
#include <utility>

namespace blocks {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  return path;
}

// The path of a name inside folder.
std::string Inside(const std::string& folder, const std::string& name) {
  // "C:" gets no separator: "C:saves" is relative to the drive's current folder, while "C:\saves"
  // would start at its root.
  if (folder.empty() || IsSeparator(folder.back()) || folder.back() == ':') return folder + name;
  return folder + "\\" + name;
}

std::string InsideName(const std::string& leading, const std::string& name) {
  return leading.empty() ? name : leading + "\\" + name;
}

}  // namespace

std::string TreeLeadingName(const std::string& folder) {
  const std::string bare = WithoutTrailingSeparators(folder);
  // For "C:\Game\saves", 13 characters, start backs up to 8, just past the separator. For "C:" it
  // stays at 2, the size, and the name comes out empty.
  size_t start = bare.size();
  while (start > 0 && !IsSeparator(bare[start - 1]) && bare[start - 1] != ':') --start;
  std::string last = bare.substr(start);
  if (last == "." || last == "..") return std::string();
  return last;
}

bool ListTree(zip::Platform& platform, const std::string& folder, std::vector<TreeItem>* items,
              std::string* unreadable, std::vector<std::string>* unlisted) {
  zip::FileInfo info;
  if (!platform.GetInfo(folder, &info) || !info.isDirectory) {
    *unreadable = folder;
    return false;
  }
  // One level of the walk: a folder's names in order, and how far the walk
  // has come through them. A stack of them rather than recursion, so that
  // no depth of folders runs the thread's stack out.
  struct Level {
    std::vector<std::pair<TreeItem, bool>> names;  // the item, and whether it is a folder
    size_t next = 0;
  };
  const auto list = [&](const TreeItem& at, Level* level) {
    std::vector<zip::FolderItem> found;
    if (!platform.ListFolder(at.path, &found)) {
      *unreadable = at.path;
      return false;
    }
    std::vector<std::pair<std::string, zip::FolderItem>> sorted;
    for (zip::FolderItem& item : found) {
      if (item.isLink) continue;
      std::string key = platform.NameKey(item.name);
      sorted.emplace_back(std::move(key), std::move(item));
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      // Equal keys fall back to the exact name, so the order does not hang on how the platform
      // lists them.
      return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    for (const auto& [key, item] : sorted) {
      level->names.push_back(
          {{Inside(at.path, item.name), InsideName(at.name, item.name)}, item.isDirectory});
    }
    return true;
  };

  const TreeItem top{folder, TreeLeadingName(folder)};
  if (!top.name.empty()) items->push_back(top);
  std::vector<Level> walk(1);
  if (!list(top, &walk.back())) return false;
  while (!walk.empty()) {
    Level& level = walk.back();
    if (level.next == level.names.size()) {
      walk.pop_back();
      continue;
    }
    // next moves on before the folder is pushed, so the walk resumes behind it. The push may move
    // the stack, so level must not be used after it.
    const std::pair<TreeItem, bool> item = level.names[level.next++];
    items->push_back(item.first);
    if (!item.second) continue;
    Level inside;
    if (!list(item.first, &inside)) {
      // list has set *unreadable by now, so it can hold a path even when the walk returns true.
      if (!unlisted) return false;
      unlisted->push_back(item.first.path);
      continue;
    }
    walk.push_back(std::move(inside));
  }
  return true;
}

}  // namespace blocks
