// How file paths become entry names, and where an entry is extracted to.
// Plain string rules: "\" and "/" both separate path parts.
#pragma once

#include <string>

namespace blocks {

// The name an add stores a file under: the path without its drive ("C:")
// and without the backslashes that lead its folder part. A leading "/", "."
// or ".." stays. "C:\Games\tex.bmp" gives "Games\tex.bmp"; "C:\" gives "".
std::string MakeEntryName(const std::string& path);

// The file an entry is extracted to below folder: the folder without its
// trailing backslashes, "\", then the entry's name without its leading dots
// made into an entry name. False when that place is not a plain name below
// the folder: a ".." part that climbs above it, a drive, UNC or device
// prefix, a device name such as CON or NUL, a ":" (a stream or a drive), or
// characters no file name may hold. A directory entry may name the folder
// itself; a file entry must name something below it.
bool ExtractionDestination(const std::string& folder, const std::string& entryName,
                           bool isDirectory, std::string* destination);

// True for a name chosen for an entry rather than made from a path: no
// drive or other ":", which MakeEntryName would drop or keep unseen ("a:b"
// would be stored as "b"), and no "." or ".." part, which extraction
// resolves, so that the entry is found and written under the very name
// given.
bool IsPlainEntryName(const std::string& name);

// True when path, resolved against a folder, names a file below that
// folder by the same rules: no drive, ":" or leading separator (so no UNC
// or device prefix either), no ".." that climbs above the folder, no device
// name or character no file name may hold, and something left once "." and
// ".." parts are resolved.
bool StaysBelowFolder(const std::string& path);

}  // namespace blocks
