// The process's handle count and private memory, for the long runs. Where
// the system leaves the usual figures empty (Wine answers 0 for
// GetProcessHandleCount and for PrivateUsage), the same figures come from
// the system's handle list and the paging-file usage, which Windows reports
// equal to PrivateUsage.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

struct ProcessFigures {
  unsigned long handles = 0;
  size_t privateBytes = 0;
  std::string ToString() const;
};

ProcessFigures MeasureProcess();

}  // namespace testing_support
