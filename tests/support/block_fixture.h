// A fixture for block tests: the plug-in started, a scratch folder made the
// current directory, and the block commands as plain calls.
#pragma once

#include <string>

#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"
#include "tests/support/zip_inspect.h"

namespace testing_support {

class BlockTest : public PluginTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file below the scratch folder (made with its folders); returns its path.
  std::string MakeFile(const std::string& relative, const std::string& content);
  std::string Path(const std::string& relative) const { return scratch_ / relative; }

  void Create(int block, const std::string& file);
  void Open(const std::string& file, int block);
  void Open(const std::string& file, int block, const std::string& key);
  void Save(int block);
  void Close(int block);
  void Add(int block, const std::string& path);
  // The three-argument ADD: the file at path under a chosen entry name.
  void AddAs(int block, const std::string& path, const std::string& name);
  void Remove(int block, const std::string& name);
  void Extract(int block, const std::string& name, const std::string& folder);
  void SetKey(int block, const std::string& key);
  void SetLevel(int block, int level);
  int Count(int block);
  int Exists(int block, const std::string& name);
  int Level(int block);
  // GET FILE BLOCK RESULT and RESULT$.
  int Result(int block);
  std::string ResultText(int block);

  // Saves block, then reads the file's records.
  InspectedArchive SaveAndInspect(int block, const std::string& file);

  ScratchFolder scratch_;
  std::string previousDirectory_;
};

std::string FileBytes(const std::string& path);

}  // namespace testing_support
