// Strings handed back to the host live in storage from the host's own
// allocator.
#pragma once

#include <string_view>

namespace host {

// Releases the host's previous result string (when not null) and returns a
// new host string holding text, or null after a runtime error (1: no record,
// 2: the allocator gave no memory).
char* MakeHostString(const char* previous, std::string_view text);

}  // namespace host
