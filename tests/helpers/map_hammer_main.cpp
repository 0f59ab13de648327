// The second process of the file map long run:
//   map_hammer NAME MILLISECONDS
// loads the plug-in as the host does, attaches map 0 to NAME, leaves its
// marker, and hammers the map as writer 2. Prints its counts; exit code 0
// when every value it read was one that some writer wrote, 1 when not, 2
// when it could not start.
#include <cstdio>
#include <cstdlib>

#include "standin/host_record.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"
#include "tests/support/map_hammer.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  standin::Plugin plugin;
  if (!plugin.Load("Vantrel.dll") || !standin::SystemWatch::Install(plugin.module())) return 2;
  standin::HostRecord record;
  standin::Plugin::CallWords(plugin.Resolve("?ReceiveCoreDataPtr@@YAXPAX@Z"),
                             {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.data()))});
  using standin::Value;
  plugin.Call("CREATE FILE MAP",
              {Value::Int(0), Value::Str(argv[1]), Value::Int(testing_support::kMapDataSize)});
  plugin.Call("SET FILE MAP DWORD",
              {Value::Int(0), Value::Int(testing_support::kMarkerOffset), Value::Int(0x600d)});
  const testing_support::HammerCounts counts = testing_support::HammerMap(
      plugin, 0, 2, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  std::printf(
      "%llu writes, %llu reads, %llu bad%s%s\n", static_cast<unsigned long long>(counts.writes),
      static_cast<unsigned long long>(counts.reads), static_cast<unsigned long long>(counts.bad),
      counts.bad ? ", first: " : "", counts.firstBad.c_str());
  return counts.bad ? 1 : 0;
}
