// GET and SET FILE MAP DWORD against the least any access to the map must
// do: wait for its mutex, copy four bytes, release it. A map that does not
// keep a value fails the figure.

#include <windows.h>

#include <cstring>

#include "bench/wine/figures.h"

namespace bench {
namespace {

constexpr int32_t kMap = 7;
const char kName[] = "VantrelBenchMap";
constexpr uint32_t kDataOffset = 8;  // the data area follows an 8-byte header
constexpr uint32_t kOffset = 100;

}  // namespace

void MeasureFileMap(Context& context) {
  const Commands& run = context.host.commands();
  run.createFileMap(kMap, kName, 4096);
  run.setFileMapDword(kMap, kOffset, 0x5eed1234u);
  if (run.getFileMapDword(kMap, kOffset) != 0x5eed1234u) {
    context.host.TakeErrors();
    run.destroyFileMap(kMap);
    context.results.Write(Record("map_set").Text("failed", "the map did not keep a value"));
    context.results.Write(Record("map_get").Text("failed", "the map did not keep a value"));
    return;
  }
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, (std::string("MUTEX_") + kName).c_str());
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kName);
  uint8_t* view = mapping
                      ? static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                      : nullptr;
  if (!mutex || !view) {
    context.results.Write(Record("map_set").Text("failed", "cannot open the map's objects"));
    context.results.Write(Record("map_get").Text("failed", "cannot open the map's objects"));
    return;
  }

  // Under Wine a wait and a release are each a round trip to the wine
  // server, some 25 us apiece: a few thousand calls give a steady figure.
  const int calls = context.quick ? 5000 : 20000;
  uint32_t sink = 0;
  std::vector<double> set, get, bareWrite, bareRead;
  const auto timed = [&](std::vector<double>& samples, auto body) {
    const double start = Now();
    for (int i = 0; i < calls; ++i) body(static_cast<uint32_t>(i));
    samples.push_back((Now() - start) / calls);
  };
  Rounds(context.repetitions,
         {[&] { timed(set, [&](uint32_t i) { run.setFileMapDword(kMap, kOffset, i); }); },
          [&] { timed(get, [&](uint32_t) { sink += run.getFileMapDword(kMap, kOffset); }); },
          [&] {
            timed(bareWrite, [&](uint32_t i) {
              WaitForSingleObject(mutex, INFINITE);
              std::memcpy(view + kDataOffset + kOffset, &i, 4);
              ReleaseMutex(mutex);
            });
          },
          [&] {
            timed(bareRead, [&](uint32_t) {
              uint32_t value = 0;
              WaitForSingleObject(mutex, INFINITE);
              std::memcpy(&value, view + kDataOffset + kOffset, 4);
              ReleaseMutex(mutex);
              sink += value;
            });
          }});
  const std::vector<int> errors = context.host.TakeErrors();
  context.results.Write(
      Record("map_set").Samples("ours", set).Samples("peer", bareWrite).Errors(errors));
  context.results.Write(Record("map_get")
                            .Samples("ours", get)
                            .Samples("peer", bareRead)
                            .Number("checksum", sink & 1)
                            .Errors(errors));
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(mutex);
  run.destroyFileMap(kMap);
}

}  // namespace bench
