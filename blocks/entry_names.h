// How file paths become entry names, and where an entry is extracted to.
// Plain string rules: "\" and "/" both separate path parts.
#pragma once

#include <string>

namespace blocks {

// Entry names have one plain form (zip/plain_names.h): parts separated by
// one "\", no drive, no leading separator, no empty, "." or ".." part, no
// part ending in "." or " ". Every name the program gives is made plain
// before it is stored or looked up, so that "saves/slot1.sav",
// "\saves\slot1.sav", "C:\saves\slot1.sav" and ".\saves\slot1.sav" are
// one entry, "saves\slot1.sav", in every session.

// The name a two-argument add stores a file under: the path made plain,
// without a closing separator (a folder's entry gets its own). "C:\" gives
// "", which nothing can be stored under.
std::string MakeEntryName(const std::string& path);

// The form a look-up compares: the name made plain, one closing separator
// kept, so that "saves\" looks for a folder only.
std::string LookUpName(const std::string& name);

// The file an entry is extracted to below folder: the folder without its
// trailing backslashes, "\", then the entry's plain name as it is (a
// leading dot of a real name, ".config", stays). False when that place is
// not a plain name below the folder: a part that is not plain, a device
// name such as CON or NUL, a ":" (a stream or a drive), or characters no
// file name may hold. A directory entry may name the folder itself; a file
// entry must name something below it.
bool ExtractionDestination(const std::string& folder, const std::string& entryName,
                           bool isDirectory, std::string* destination);

// A name chosen for an entry rather than made from a path, made plain
// under stricter rules: a drive or any other ":", a "." or ".." part, or a
// part ending in "." or " " refuse it (each would make it name something
// else than it says), and so does a name with nothing in it. Leading and
// repeated separators go. *entryName: the plain name, without a closing
// separator; *trailing: the name ended in one (a folder's name only).
bool ChosenEntryName(const std::string& name, std::string* entryName, bool* trailing);

// True when path, resolved against a folder, names a file below that
// folder by the same rules: no drive, ":" or leading separator (so no UNC
// or device prefix either), no ".." that climbs above the folder, no device
// name or character no file name may hold, and something left once "." and
// ".." parts are resolved.
bool StaysBelowFolder(const std::string& path);

}  // namespace blocks
