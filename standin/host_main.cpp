// The stand-in host: loads the plug-in as the game would, lists the commands
// it reads from the plug-in's own table and calls some of them.
//
// usage: standin-host [--plugin PATH] list
//        standin-host [--plugin PATH] tour

#include <cstdio>
#include <string>
#include <vector>

#include "standin/host_record.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"

namespace {

void PrintCommands(const standin::Plugin& plugin) {
  std::printf("%zu commands in the plug-in's table:\n", plugin.rows().size());
  for (const standin::CommandRow& row : plugin.rows()) {
    std::printf("  %3d  %-40s %-5s %s\n", row.id, row.name.c_str(), row.types.c_str(),
                row.exportName.c_str());
  }
}

std::string Show(const standin::Value& value) {
  switch (value.kind) {
    case standin::Value::kInteger: return std::to_string(value.integer);
    case standin::Value::kFloat: return std::to_string(value.real);
    default: return "\"" + value.text + "\"";
  }
}

void Tour(standin::Plugin& plugin) {
  using standin::Value;
  const auto call = [&](const char* keyword, std::vector<Value> args) {
    std::string shown = keyword;
    for (size_t i = 0; i < args.size(); ++i) shown += (i ? ", " : " ") + Show(args[i]);
    try {
      const Value result = plugin.Call(keyword, args);
      const standin::CommandRow* row = plugin.Choose(keyword, args);
      std::printf("%-45s", shown.c_str());
      if (row && row->isFunction()) std::printf(" -> %s", Show(result).c_str());
      std::printf("\n");
    } catch (const standin::CallError& error) {
      std::printf("%-45s !! %s\n", shown.c_str(), error.what());
    }
  };
  call("GET DISPLAY WIDTH", {});
  call("GET DISPLAY HEIGHT", {});
  call("GET INSTALLED MEMORY", {Value::Int(1)});
  call("GET MEMORY PERCENT USED", {});
  call("GET FILE BLOCK EXISTS", {Value::Int(1)});
  std::printf("A block number outside 0 to 255 is a runtime error:\n");
  call("GET FILE BLOCK EXISTS", {Value::Int(300)});
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "Vantrel.dll";
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--plugin" && i + 1 < argc) {
      path = argv[++i];
    } else {
      words.push_back(word);
    }
  }
  const std::string action = words.empty() ? "tour" : words[0];

  standin::Plugin plugin;
  if (!plugin.Load(path)) {
    std::fprintf(stderr, "standin-host: %s\n", plugin.error().c_str());
    return 1;
  }
  standin::SystemWatch::Install(plugin.module());
  standin::SystemWatch::UseRealRegistry();
  standin::SystemWatch::EchoErrors(true);

  standin::HostRecord record;
  const auto receive = reinterpret_cast<void (*)(void*)>(
      reinterpret_cast<void*>(plugin.Resolve("?ReceiveCoreDataPtr@@YAXPAX@Z")));
  if (!receive) {
    std::fprintf(stderr, "standin-host: the plug-in has no ReceiveCoreDataPtr\n");
    return 1;
  }
  std::printf("Loaded %s\n", path.c_str());
  // The plug-in looks up the host's sound component at start-up.
  record.SetModule(152, LoadLibraryA("sound.dll"));
  // The asset components, each by name when it is there (a null handle
  // tells the plug-in that the component is not loaded).
  record.SetModule(64, LoadLibraryA("image.dll"));
  record.SetModule(88, LoadLibraryA("bitmap.dll"));
  record.SetModule(100, LoadLibraryA("object.dll"));
  receive(record.data());
  standin::SystemWatch::ClearErrors();

  if (action == "list") {
    PrintCommands(plugin);
  } else if (action == "tour") {
    PrintCommands(plugin);
    std::printf("\n");
    Tour(plugin);
  } else {
    std::fprintf(stderr, "usage: standin-host [--plugin PATH] list|tour\n");
    return 2;
  }
  return 0;
}
