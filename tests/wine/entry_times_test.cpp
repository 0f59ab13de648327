// Entry times are the local time of the file's own moment, in the zone's
// rules for that moment: run with the zone set to Central Europe (CTest sets
// TZ for this program), a file written on a July noon UTC is stored as
// 14:00 and one written on a January noon UTC as 13:00, whenever it is
// added, and extraction gives each its moment back.

#include <windows.h>

#include "tests/support/block_fixture.h"

namespace {

using testing_support::BlockTest;
using testing_support::InspectedArchive;

FILETIME Utc(WORD year, WORD month, WORD day, WORD hour) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  FILETIME file;
  SystemTimeToFileTime(&time, &file);
  return file;
}

uint16_t DosTime(int hour, int minute) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5));
}

uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

bool SetWritten(const std::string& path, const FILETIME& written) {
  HANDLE file =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
  CloseHandle(file);
  return set;
}

FILETIME Written(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

class EntryTimesTest : public BlockTest {};

TEST_F(EntryTimesTest, AFileIsStoredInTheLocalTimeOfItsOwnMoment) {
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  if (zone.Bias != -60 || zone.DaylightBias != -60)
    GTEST_SKIP() << "the zone here is not Central European (bias " << zone.Bias << ")";
  const struct {
    const char* name;
    FILETIME written;
    uint16_t date, time;
  } cases[] = {
      {"july.txt", Utc(2024, 7, 1, 12), DosDate(2024, 7, 1), DosTime(14, 0)},       // summer time
      {"january.txt", Utc(2024, 1, 15, 12), DosDate(2024, 1, 15), DosTime(13, 0)},  // standard
  };
  const std::string file = Path("times.pak");
  Create(1, file);
  for (const auto& c : cases) {
    MakeFile(c.name, c.name);
    ASSERT_TRUE(SetWritten(Path(c.name), c.written));
    Add(1, c.name);
  }
  const InspectedArchive archive = SaveAndInspect(1, file);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), std::size(cases));
  Open(file, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(archive.entries[i].date, cases[i].date);
    EXPECT_EQ(archive.entries[i].time, cases[i].time);
    Extract(1, cases[i].name, Path("out"));
    const FILETIME back = Written(Path(std::string("out\\") + cases[i].name));
    EXPECT_EQ(CompareFileTime(&back, &cases[i].written), 0) << "extracted at another moment";
  }
  Close(1);
}

}  // namespace
