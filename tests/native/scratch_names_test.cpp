// Which names the asset bridge accepts for its scratch file: only those that
// stay below the temp folder they are resolved against.

#include <gtest/gtest.h>

#include "blocks/entry_names.h"

namespace {

TEST(StaysBelowFolder, AcceptsOnlyNamesThatStayBelow) {
  const struct {
    const char* name;
    bool stays;
  } cases[] = {
      {"hero.bmp", true},
      {"gfx\\hero.bmp", true},
      {"gfx/hero.bmp", true},
      {"gfx\\..\\hero.bmp", true},  // comes back down before it leaves
      {".\\hero.bmp", true},
      {"..hero.bmp", true},  // dots inside a name are no climb
      {"C:\\temp\\hero.bmp", false},
      {"C:hero.bmp", false},
      {"\\hero.bmp", false},
      {"/hero.bmp", false},
      {"\\\\server\\share\\hero.bmp", false},
      {"\\\\?\\C:\\hero.bmp", false},
      {"..\\hero.bmp", false},
      {"gfx\\..\\..\\hero.bmp", false},
      {"gfx/../../hero.bmp", false},
      {"...\\hero.bmp", false},  // the system would trim it to something else
      {"hero.bmp:stream", false},
      {"CON", false},
      {"gfx\\nul.bmp", false},
      {"hero?.bmp", false},
      {"", false},
      {".", false},
      {"gfx\\..", false},  // the folder itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks::StaysBelowFolder(c.name), c.stays) << '"' << c.name << '"';
  }
}

}  // namespace
