// The one form of an entry name that every reader and writer of the layer
// agrees on: a plain relative name whose parts are separated by one "\".
#pragma once

#include <string>
#include <vector>

namespace zip {

// The parts of name split at "\" and "/", with the path rules applied: a
// drive ("C:") dropped, empty and "." parts gone, ".." resolved against
// the part before it and dropped where none is left to climb out of, and
// the trailing dots and blanks of each part gone, as the file system drops
// them when it opens a path. *trailing (may be null): name ended in a
// separator.
std::vector<std::string> PlainNameParts(const std::string& name, bool* trailing);

// The parts joined with "\", and one closing "\" when name ended in a
// separator and something is left: "C:\Game\.\saves\" gives "Game\saves\",
// "/a/../b//c. " gives "b\c", "..\.." gives "".
std::string PlainName(const std::string& name);

}  // namespace zip
