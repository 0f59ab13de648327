// Names of parameterised test cases, made from each case's description, for
// the native tests and the tests under Wine alike (no Windows header).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testing_support {

// The letters and digits of a description, the characters a test name may
// hold: "cut in the comment" names the case "cutinthecomment".
inline std::string CaseName(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases that describe
// themselves in a member `what`.
struct CaseNameFromWhat {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.what);
  }
};

}  // namespace testing_support
