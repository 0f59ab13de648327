// A game's session on a block that dies on purpose, for the crash tests:
//   crash_session FOLDER CRASH_AT [loop]
// In FOLDER (made current) it opens "slot.pak", which holds a.txt, b.bin
// (keyed "k", from b-old.bin) and c.txt, and runs: ADD d.txt, replacing ADD
// b.bin (plain now), REMOVE a.txt, SAVE; OPEN, ADD f.txt (keyed), ADD FOLDER
// tree (keyed, on four threads), COMMIT, REMOVE c.txt, CLOSE; OPEN, ADD g.txt, and ends without
// saving. Before each save it prints what the block will hold ("state N name=hash ..."), after it
// "committed N". At the CRASH_AT-th change the plug-in makes to the
// disk (a write, a cut, a flush, a file made, renamed or deleted), counted
// through the plug-in's import table, the process ends itself with
// TerminateProcess, as a crash would: no destructor, no unload. 0 never.
// With "loop" the session runs round after round, each ending with a CLOSE
// that makes the block hold a.txt, c.txt and b-old.bin, until the process
// is killed.
// A save whose result is not 0 prints "refused N result" before its
// "committed N".
// Exit code: 0 when the session ran to its end, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "standin/host_record.h"
#include "standin/import_patch.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"

namespace {

long long g_changes = 0;
long long g_crashAt = 0;

void Change() {
  if (++g_changes == g_crashAt) TerminateProcess(GetCurrentProcess(), 99);
}

decltype(&WriteFile) g_writeFile;
decltype(&SetEndOfFile) g_setEndOfFile;
decltype(&FlushFileBuffers) g_flushFileBuffers;
decltype(&CreateFileW) g_createFileW;
decltype(&MoveFileExW) g_moveFileExW;
decltype(&DeleteFileW) g_deleteFileW;

BOOL WINAPI HookedWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done,
                            LPOVERLAPPED overlapped) {
  Change();
  return g_writeFile(file, buffer, size, done, overlapped);
}
BOOL WINAPI HookedSetEndOfFile(HANDLE file) {
  Change();
  return g_setEndOfFile(file);
}
BOOL WINAPI HookedFlushFileBuffers(HANDLE file) {
  Change();
  return g_flushFileBuffers(file);
}
HANDLE WINAPI HookedCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templateFile) {
  if (disposition != OPEN_EXISTING) Change();
  return g_createFileW(path, access, share, security, disposition, flags, templateFile);
}
BOOL WINAPI HookedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  Change();
  return g_moveFileExW(from, to, flags);
}
BOOL WINAPI HookedDeleteFileW(LPCWSTR path) {
  Change();
  return g_deleteFileW(path);
}

// FNV-1a of a file's bytes, in hex: how the test compares an entry's data
// with its source; a folder's entry (its name ends in "\\") holds none.
std::string HashOfFile(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return "folder";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

template <class F>
void Hook(HMODULE module, const char* name, F replacement, F* real) {
  *real = reinterpret_cast<F>(
      standin::PatchImport(module, "kernel32.dll", name, reinterpret_cast<void*>(replacement)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1];
  g_crashAt = std::atoll(argv[2]);
  const bool loop = argc > 3 && std::string(argv[3]) == "loop";
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string dll = self;
  dll = dll.substr(0, dll.find_last_of('\\') + 1) + "Vantrel.dll";

  standin::Plugin plugin;
  if (!plugin.Load(dll)) return 2;
  standin::SystemWatch::Install(plugin.module());
  standin::HostRecord record;
  const auto receive = reinterpret_cast<void (*)(void*)>(
      reinterpret_cast<void*>(plugin.Resolve("?ReceiveCoreDataPtr@@YAXPAX@Z")));
  if (!receive) return 2;
  receive(record.data());
  if (!SetCurrentDirectoryA(folder.c_str())) return 2;

  const HMODULE module = plugin.module();
  Hook(module, "WriteFile", &HookedWriteFile, &g_writeFile);
  Hook(module, "SetEndOfFile", &HookedSetEndOfFile, &g_setEndOfFile);
  Hook(module, "FlushFileBuffers", &HookedFlushFileBuffers, &g_flushFileBuffers);
  Hook(module, "CreateFileW", &HookedCreateFileW, &g_createFileW);
  Hook(module, "MoveFileExW", &HookedMoveFileExW, &g_moveFileExW);
  Hook(module, "DeleteFileW", &HookedDeleteFileW, &g_deleteFileW);
  if (!g_writeFile || !g_setEndOfFile || !g_flushFileBuffers || !g_createFileW || !g_moveFileExW ||
      !g_deleteFileW)
    return 2;

  using standin::Value;
  const Value block = Value::Int(1);
  // What the block holds, as far as the session knows: entry name -> the
  // file it came from (names are the files' relative paths).
  std::map<std::string, std::string> model = {
      {"a.txt", "a.txt"}, {"b.bin", "b-old.bin"}, {"c.txt", "c.txt"}};
  const auto run = [&](const char* keyword, std::vector<Value> args) {
    plugin.Call(keyword, args);
  };
  const auto add = [&](const std::string& source, const std::string& as) {
    run("ADD FILE TO BLOCK", {block, Value::Str(source)});
    model[as] = source;
  };
  const auto remove = [&](const std::string& name) {
    run("REMOVE FILE FROM BLOCK", {block, Value::Str(name)});
    model.erase(name);
  };
  // ADD FOLDER's entries, as the walk names them (the sources' own paths).
  const std::vector<std::string> tree = {"tree\\", "tree\\h1.txt", "tree\\h2.bin", "tree\\h3.txt"};
  const auto addFolder = [&] {
    run("ADD FOLDER TO BLOCK", {block, Value::Str("tree")});
    for (const std::string& name : tree) model[name] = name;
  };
  run("SET FILE BLOCK THREADS", {Value::Int(4)});
  int commits = 0;
  // Before a commit: what it will leave ("state N name=hash ..."); after
  // it returned: "committed N".
  const auto commit = [&](const char* keyword) {
    std::string line = "state " + std::to_string(commits + 1);
    for (const auto& [name, source] : model) line += " " + name + "=" + HashOfFile(source);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    run(keyword, {block});
    // A save that did not go through says why; a reader beside the
    // session must never be the cause.
    const int32_t result = plugin.Call("GET FILE BLOCK RESULT", {block}).integer;
    if (result != 0) std::printf("refused %d %d\n", commits + 1, result);
    std::printf("committed %d\n", ++commits);
    std::fflush(stdout);
  };
  for (;;) {
    run("OPEN FILE BLOCK", {Value::Str("slot.pak"), block, Value::Str("k")});
    add("d.txt", "d.txt");
    run("SET FILE BLOCK KEY", {block, Value::Str("")});
    add("b.bin", "b.bin");  // replaces the keyed one
    remove("a.txt");        // the first entry
    commit("SAVE FILE BLOCK");
    run("OPEN FILE BLOCK", {Value::Str("slot.pak"), block, Value::Str("k")});
    add("f.txt", "f.txt");
    addFolder();
    commit("COMMIT FILE BLOCK");
    remove("c.txt");
    commit("CLOSE FILE BLOCK");
    if (!loop) break;
    {
      // Back to the first state, so that the next round starts from it.
      run("OPEN FILE BLOCK", {Value::Str("slot.pak"), block, Value::Str("k")});
      add("a.txt", "a.txt");
      add("c.txt", "c.txt");
      remove("d.txt");
      remove("f.txt");
      remove("b.bin");
      for (const std::string& name : tree) remove(name);
      add("b-old.bin", "b-old.bin");
      commit("CLOSE FILE BLOCK");
    }
  }
  run("OPEN FILE BLOCK", {Value::Str("slot.pak"), block, Value::Str("k")});
  run("ADD FILE TO BLOCK", {block, Value::Str("g.txt")});
  std::printf("changes %lld\n", g_changes);
  std::fflush(stdout);
  // The host's last call: the unsaved ADD is rolled back.
  const auto destructor =
      reinterpret_cast<void (*)()>(reinterpret_cast<void*>(plugin.Resolve("?Destructor@@YAXXZ")));
  if (destructor) destructor();
  return 0;
}
