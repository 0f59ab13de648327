// Numbered runtime errors: a message box worded by the message file when one
// was read, then a request to the host to end the program.
#pragma once

#include <cstdint>

namespace host {

// The runtime error numbers the plug-in reports. The message file words
// each by its number, so the numbers never change.
enum RuntimeError : int32_t {
  kErrorNoCoreData = 1,         // the host's record was not received
  kErrorNoHostMemory = 2,       // the host's allocator gave no memory
  kErrorNoSoundLookup = 2,      // the sound component lacks its interface function
  kErrorNoSoundInterface = 3,   // the sound component gave no interface
  kErrorNumberOutOfRange = 7,   // a block or file map number outside 0 to 255
  kErrorBlockNotInUse = 11,     // no block has the number, or none could be made
  kErrorCannotOpenBlock = 133,  // the block file cannot be made, opened or read
};

void ReportRuntimeError(int32_t code);

// Reads the message file of the host's installation into the message table.
void LoadMessageTable();

// The text the error box shows for a code, and its caption (tests, tools).
const char* MessageText(int32_t code);
const char* MessageCaption();
bool MessagesLoaded();

}  // namespace host
