/*
 * Runs block commands by name against the started plug-in from inside a scratch folder. SetUp
 * makes that folder current, so relative file names in a test resolve there; TearDown deletes
 * leftover blocks and returns to the former directory. The command wrappers pack their arguments
 * into Values in the order the command takes them and check no outcome themselves: a test asks
 * Result or ResultText for it.
 */
#include "tests/support/block_fixture.h"

#include <windows.h>

namespace testing_support {

using standin::Value;

void BlockTest::SetUp() {
  PluginTest::SetUp();
  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  // Recorded before the change below, because the former directory cannot be asked for afterwards
  // and TearDown needs it.
  previousDirectory_ = current;
  SetCurrentDirectoryA(scratch_.path().c_str());
  Start();
}

void BlockTest::TearDown() {
  // Let go of the files before the scratch folder is removed.
  for (int block = 0; block < 256; ++block) {
    // Only blocks 0 to 255 are visited, and DELETE is called just for those that exist.
    if (CallInt("GET FILE BLOCK EXISTS", {Value::Int(block)}))
      Call("DELETE FILE BLOCK", {Value::Int(block)});
  }
  // Windows does not remove a folder that is a process's current directory, so this has to happen
  // before scratch_ is destroyed.
  SetCurrentDirectoryA(previousDirectory_.c_str());
}

std::string BlockTest::MakeFile(const std::string& relative, const std::string& content) {
  std::string path = scratch_.path();
  // Makes the parent folders outermost first: for "a\b\c.txt" that is "a", then "a\b".
  // CreateDirectoryA fails on a folder that already exists, which is ignored here. No separator is
  // added, so scratch_.path() has to end with one.
  for (size_t i = 0; i < relative.size(); ++i) {
    if (relative[i] == '\\' || relative[i] == '/')
      CreateDirectoryA((path + relative.substr(0, i)).c_str(), nullptr);
  }
  path += relative;
  WriteFile(path, content);
  return path;
}

void BlockTest::Create(int block, const std::string& file) {
  Call("CREATE FILE BLOCK", {Value::Int(block), Value::Str(file)});
}
void BlockTest::Open(const std::string& file, int block) {
  // The file comes first here, while CREATE FILE BLOCK takes the block first.
  Call("OPEN FILE BLOCK", {Value::Str(file), Value::Int(block)});
}
void BlockTest::Open(const std::string& file, int block, const std::string& key) {
  Call("OPEN FILE BLOCK", {Value::Str(file), Value::Int(block), Value::Str(key)});
}
void BlockTest::Save(int block) {
  Call("SAVE FILE BLOCK", {Value::Int(block)});
}
void BlockTest::Close(int block) {
  Call("CLOSE FILE BLOCK", {Value::Int(block)});
}
void BlockTest::Add(int block, const std::string& path) {
  Call("ADD FILE TO BLOCK", {Value::Int(block), Value::Str(path)});
}

void BlockTest::AddAs(int block, const std::string& path, const std::string& name) {
  Call("ADD FILE TO BLOCK", {Value::Int(block), Value::Str(path), Value::Str(name)});
}
void BlockTest::Remove(int block, const std::string& name) {
  Call("REMOVE FILE FROM BLOCK", {Value::Int(block), Value::Str(name)});
}
void BlockTest::Extract(int block, const std::string& name, const std::string& folder) {
  Call("EXTRACT FILE FROM BLOCK", {Value::Int(block), Value::Str(name), Value::Str(folder)});
}
void BlockTest::SetKey(int block, const std::string& key) {
  Call("SET FILE BLOCK KEY", {Value::Int(block), Value::Str(key)});
}
void BlockTest::SetLevel(int block, int level) {
  Call("SET FILE BLOCK COMPRESSION", {Value::Int(block), Value::Int(level)});
}
int BlockTest::Count(int block) {
  return CallInt("GET FILE BLOCK COUNT", {Value::Int(block)});
}
int BlockTest::Exists(int block, const std::string& name) {
  return CallInt("GET FILE BLOCK DATA EXISTS", {Value::Int(block), Value::Str(name)});
}
int BlockTest::Level(int block) {
  return CallInt("GET FILE BLOCK COMPRESSION", {Value::Int(block)});
}
int BlockTest::Result(int block) {
  return CallInt("GET FILE BLOCK RESULT", {Value::Int(block)});
}
std::string BlockTest::ResultText(int block) {
  return Call("GET FILE BLOCK RESULT$", {Value::Int(block)}).text;
}

InspectedArchive BlockTest::SaveAndInspect(int block, const std::string& file) {
  // The inspection reads the file on disk, so the save must come first. The caller has to pass the
  // file that belongs to this block; nothing here compares the two.
  Save(block);
  return InspectZipFile(file);
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  ReadFile(path, &bytes);
  return bytes;
}

}  // namespace testing_support
