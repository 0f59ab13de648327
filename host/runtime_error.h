// Numbered runtime errors: a message box worded by the message file when one
// was read, then a request to the host to end the program.
#pragma once

#include <cstdint>

namespace host {

void ReportRuntimeError(int32_t code);

// Reads the message file of the host's installation into the message table.
void LoadMessageTable();

// The text the error box shows for a code, and its caption (tests, tools).
const char* MessageText(int32_t code);
const char* MessageCaption();
bool MessagesLoaded();

}  // namespace host
