// The call log of a stand-in asset component and the exports the tests
// read it through. Built into each component DLL, so that each keeps a log
// of its own.

#include "standin/components/call_log.h"

namespace standin_components {

CallLog& ComponentLog() {
  static CallLog log;
  return log;
}

}  // namespace standin_components

extern "C" {

const char* StandinCallLog() {
  return standin_components::ComponentLog().Text();
}

void StandinClearCallLog() {
  standin_components::ComponentLog().Clear();
}

const char* StandinLastFileFolder() {
  return standin_components::ComponentLog().LastFileFolder();
}

}  // extern "C"
