// What ADD FOLDER TO BLOCK adds: every file and folder below a folder,
// each with the entry name it is stored under.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace blocks {

struct TreeItem {
  std::string path;  // where the file or folder is: the folder as given, "\" and the names
  std::string name;  // its entry name
};

// The name that leads every entry name of a folder's tree: the folder's
// own last name ("saves" for "C:\Game\saves\"). A folder without one of its
// own, a drive or its root ("C:", "C:\", "\"), "." or "..", gives "": its
// tree's names start below it.
std::string TreeLeadingName(const std::string& folder);

// The folder itself (when it has a leading name) and everything below it,
// depth first: a folder comes before what it holds, and the names of one
// folder in sorted order (letter case aside, as the platform compares
// names). Junctions and symbolic links are neither followed nor listed.
// False, with *unreadable naming it, when a folder cannot be read or the
// folder is not one. With `unlisted`, a folder below the first that cannot
// be read is listed without its contents, its path put in *unlisted (in the
// order of the items), and the walk goes on.
bool ListTree(zip::Platform& platform, const std::string& folder, std::vector<TreeItem>* items,
              std::string* unreadable, std::vector<std::string>* unlisted = nullptr);

}  // namespace blocks
