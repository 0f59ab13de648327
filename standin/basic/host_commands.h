// Commands of the host itself that a program needs beside the plug-in's:
// reading the checklist that a checklist-filling command leaves in the host
// record, making and comparing assets, and starting another program (a peer
// that shares a file map).
//
//   CHECKLIST QUANTITY()         number of valid checklist entries
//   CHECKLIST TEXT$(index)       the text of entry index, 0 first
//   MAKE IMAGE number, width, height   MAKE OBJECT number, vertices
//                                an asset with generated content, made by the
//                                stand-in image or 3D object component
//   IMAGE CHECKSUM(number)       OBJECT CHECKSUM(number)
//                                a checksum of the asset's content, 0 when
//                                there is no such asset
//   START PROGRAM file$, arguments$
//                                starts a program without waiting for it; a
//                                bare file name is looked for beside the runner
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standin/host_record.h"
#include "standin/plugin.h"

namespace basic {

struct HostCommand {
  std::string keyword;
  char result;             // "L", "F", "S", or 0 for a command without a value
  std::string parameters;  // one letter per parameter, as in the plug-in's rows
  // Throws std::runtime_error with a message for the program's author.
  std::function<standin::Value(const std::vector<standin::Value>&)> run;
};

std::vector<HostCommand> MakeHostCommands(standin::HostRecord& record);

}  // namespace basic
