// The runtime errors the command reference lists for a command (the errors
// column of resources/command_table.h) against the errors the command
// raises through the built plug-in.

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "resources/table_rows.h"
#include "standin/file_dialog_watch.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

namespace {

using standin::FileDialogWatch;
using standin::Value;
using testing_support::PluginTest;

constexpr char kReceive[] = "?ReceiveCoreDataPtr@@YAXPAX@Z";

std::set<std::string> ListedErrors(const tables::Row& row) {
  std::set<std::string> codes;
  for (size_t start = 0; !row.errors.empty();) {
    const size_t comma = row.errors.find(", ", start);
    codes.insert(row.errors.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return codes;
}

const tables::Row* RowOf(const std::string& keyword) {
  for (const tables::Row& row : tables::kRows) {
    if (row.keyword() == keyword) return &row;
  }
  return nullptr;
}

// A string function hands its result to the host through the host's
// allocator, which it finds in the host's record: without a record each
// raises error 1, and its row must say so.
TEST_F(PluginTest, EveryStringFunctionRaisesError1WithoutTheRecordAndListsIt) {
  ASSERT_TRUE(FileDialogWatch::Install(plugin().module()));
  FileDialogWatch::Cancel();
  const std::string mapName = "vantrel-reference-" + std::to_string(GetCurrentProcessId());
  const testing_support::ScratchFolder scratch;
  const auto openBlock = [&] {
    Call("CREATE FILE BLOCK", {Value::Int(2), Value::Str(scratch / "strings.pak")});
  };
  const struct {
    const char* keyword;
    std::function<void()> prepare;
    std::vector<Value> args;
  } cases[] = {
      {"OPEN FILE DIALOG", [] {}, {Value::Str("C:\\"), Value::Str(""), Value::Str("Pick")}},
      {"SAVE FILE DIALOG", [] {}, {Value::Str("C:\\"), Value::Str(""), Value::Str("Pick")}},
      // An empty map number gives no string at all; an attached map does.
      {"GET FILE MAP STRING$",
       [&] {
         Call("CREATE FILE MAP", {Value::Int(1), Value::Str(mapName), Value::Int(64)});
       },
       {Value::Int(1), Value::Int(0)}},
      {"GET FILE BLOCK RESULT$", [] {}, {Value::Int(1)}},
      {"GET FILE MAP RESULT$", [] {}, {Value::Int(1)}},
      // An index out of range still gives a string: an empty one.
      {"GET FILE BLOCK ENTRY NAME$", openBlock, {Value::Int(2), Value::Int(5)}},
      {"GET FILE BLOCK ENTRY TIME$", openBlock, {Value::Int(2), Value::Int(5)}},
      // No such entry, or no comment: an empty string all the same.
      {"GET FILE BLOCK STRING$", openBlock, {Value::Int(2), Value::Str("none.sav")}},
      {"GET FILE BLOCK ENTRY COMMENT$", openBlock, {Value::Int(2), Value::Str("none.sav")}},
      {"GET FILE BLOCK COMMENT$", openBlock, {Value::Int(2)}},
  };

  std::set<std::string> stringFunctions, covered;
  for (const tables::Row& row : tables::kRows) {
    if (row.isFunction() && row.types[0] == 'S') stringFunctions.insert(row.keyword());
  }
  for (const auto& c : cases) covered.insert(c.keyword);
  EXPECT_EQ(covered, stringFunctions) << "a string function without a case here";

  CallExport(kReceive, {0});  // no record, whatever ran before in this process
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    const tables::Row* row = RowOf(c.keyword);
    ASSERT_NE(row, nullptr);
    c.prepare();
    ClearErrors();
    Call(c.keyword, c.args);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{1});
    EXPECT_EQ(ListedErrors(*row).count("1"), 1u) << "the reference lists " << row->errors;
  }
  Call("DESTROY FILE MAP", {Value::Int(1)});
  Call("DELETE FILE BLOCK", {Value::Int(2)});
}

}  // namespace
