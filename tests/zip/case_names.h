// Names for the cases of a table in the names of the tests they become:
// the letters and digits of each case's `what`.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace ziptest {

struct NamedByWhat {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
      if (isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
    return name;
  }
};

}  // namespace ziptest
