// The plug-in's face as the host sees it: the command table in the DLL's
// string-table resource, the export directory, the imports and the version
// record. The expected rows are typed here independently of the table the
// DLL is built from, so that a change there cannot go unnoticed.

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/block_fixture.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

namespace {

using testing_support::PluginTest;

// The tests ask the loaded plug-in module for one part of its face at a time and compare the
// answer with constants typed here. The two row tables feed the first group: LoadRow fetches a
// row's text from the module's resources, ExportOf cuts the export name out of the expected text,
// and those names must then match the export directory. The next tests check how phrases with two
// forms are chosen, walk the image's headers in memory and read the version record from the DLL's
// file. The last two tests run the plug-in itself, and only they call Start().
struct ExpectedRow {
  // The string-table identifier. It also decides which resource bundle the row lies in, see the
  // language test.
  int id;
  // The whole row: phrase, type letters, decorated export name and parameter names, split by
  // percent signs; the last field may be empty. A phrase ending in [ returns a value, and its type
  // comes first: in row 165, LL is the returned number and then the ID. Where a string is
  // returned, the export takes one argument more than the letters show: row 195 has SL, but its
  // export returns K and takes K and H.
  const char* text;
};

// The identifiers have gaps (128 to 140, 159 to 164, 179 to 187), so no loop may count through
// them. A row added or dropped here also changes the 48 that the export test expects.
const ExpectedRow kRows[] = {
    {123, "GET DISPLAY WIDTH[%L%?GetDisplayWidth@@YAHXZ%"},
    {124, "GET DISPLAY HEIGHT[%L%?GetDisplayHeight@@YAHXZ%"},
    {125, "GET DISPLAY DEPTH[%L%?GetDisplayDepth@@YAHXZ%"},
    {126, "GET DISPLAY REFRESH RATE[%L%?GetDisplayRefreshRate@@YAHXZ%"},
    {127, "OPEN FILE DIALOG[%SSSS%?OpenFileDialog@@YAKKKKK@Z%Directory, Filter, Title"},
    {128, "SAVE FILE DIALOG[%SSSS%?SaveFileDialog@@YAKKKKK@Z%Directory, Filter, Title"},
    {140, "GET INSTALLED MEMORY[%LL%?GetInstalledMemory@@YAHH@Z%"},
    {141, "GET MEMORY AVAILABLE[%LL%?GetMemoryAvailable@@YAHH@Z%"},
    {142, "GET MEMORY PERCENT USED[%L%?GetMemoryPercentUsed@@YAHXZ%"},
    {143, "GET MEMORY PERCENT FREE[%L%?GetMemoryPercentFree@@YAHXZ%"},
    {144, "CREATE FILE BLOCK%LS%?CreateFileBlock@@YAXHK@Z%id, filename"},
    {145, "DELETE FILE BLOCK%L%?DeleteFileBlock@@YAXH@Z%ID"},
    {146, "SET FILE BLOCK KEY%LS%?SetFileBlockKey@@YAXHK@Z%ID, Key"},
    {147, "SET FILE BLOCK COMPRESSION%LL%?SetFileBlockCompression@@YAXHH@Z%ID, Flag"},
    {148, "ADD FILE TO BLOCK%LS%?AddFileToBlock@@YAXHK@Z%ID, File"},
    {149, "ADD OBJECT TO BLOCK%LLS%?AddObjectToBlock@@YAXHHK@Z%id, object, filename"},
    {150, "ADD IMAGE TO BLOCK%LLS%?AddImageToBlock@@YAXHHK@Z%id, object, filename"},
    {151, "ADD BITMAP TO BLOCK%LLS%?AddBitmapToBlock@@YAXHHK@Z%id, bitmap, filename"},
    {152, "SAVE FILE BLOCK%L%?SaveFileBlock@@YAXH@Z%id"},
    {153, "OPEN FILE BLOCK%SL%?OpenFileBlock@@YAXKH@Z%File, ID"},
    {154, "OPEN FILE BLOCK%SLS%?OpenFileBlock@@YAXKHK@Z%File, ID, Key"},
    {155, "PERFORM CHECKLIST FOR FILE BLOCK DATA%L%?PerformCheckListForFileBlockData@@YAXH@Z%ID"},
    {156, "EXTRACT FILE FROM BLOCK%LSS%?ExtractFileFromBlock@@YAXHKK@Z%id, filename, path"},
    {157, "LOAD OBJECT FROM BLOCK%LSL%?LoadObjectFromBlock@@YAXHKH@Z%ID, File, Object"},
    {158, "LOAD BITMAP FROM BLOCK%LSL%?LoadBitmapFromBlock@@YAXHKH@Z%ID, File, Bitmap"},
    {159, "LOAD IMAGE FROM BLOCK%LSL%?LoadImageFromBlock@@YAXHKH@Z%ID, File, Image"},
    {164, "GET FILE BLOCK EXISTS[%LL%?GetFileBlockExists@@YAHH@Z%ID"},
    {165, "GET FILE BLOCK SIZE[%LL%?GetFileBlockSize@@YAHH@Z%ID"},
    {166, "GET FILE BLOCK COUNT[%LL%?GetFileBlockCount@@YAHH@Z%ID"},
    {167, "GET FILE BLOCK DATA EXISTS[%LLS%?GetFileBlockDataExists@@YAHHK@Z%ID, File"},
    {168, "GET FILE BLOCK KEY[%LL%?GetFileBlockKey@@YAHH@Z%ID"},
    {169, "GET FILE BLOCK COMPRESSION[%LL%?GetFileBlockCompression@@YAHH@Z%ID"},
    {170, "CREATE FILE MAP%LSL%?CreateFileMap@@YAXHKK@Z%"},
    {171, "OPEN FILE MAP%LS%?OpenFileMap@@YAXHK@Z%"},
    {172, "CLOSE FILE MAP%L%?CloseFileMap@@YAXH@Z%"},
    {173, "DESTROY FILE MAP%L%?DestroyFileMap@@YAXH@Z%"},
    {174, "SET FILE MAP DWORD%LLL%?SetFileMapDWORD@@YAXHKK@Z%"},
    {175, "SET FILE MAP STRING$%LLS%?SetFileMapString@@YAXHKK@Z%"},
    {176, "SET FILE MAP FLOAT%LLF%?SetFileMapFloat@@YAXHKM@Z%"},
    {177, "GET FILE MAP DWORD[%LLL%?GetFileMapDWORD@@YAKHK@Z%"},
    {178, "GET FILE MAP STRING$[%SLL%?GetFileMapString@@YAKKHK@Z%"},
    {179, "GET FILE MAP FLOAT[%FLL%?GetFileMapFloat@@YAKHK@Z%"},
    {187, "REMOVE FILE FROM BLOCK%LS%?RemoveFileFromBlock@@YAXHK@Z%ID, File"},
    {188, "WAIT FOR FILE MAP EVENT%L%?SetEventAndWait@@YAXH@Z%"},
    {189, "CLOSE FILE BLOCK%L%?CloseFileBlock@@YAXH@Z%id"},
};

// The rows added behind the first 45, with identifiers from 190 on.
const ExpectedRow kAddedRows[] = {
    {190, "SET FILE MAP EVENT%L%?SetFileMapEvent@@YAXH@Z%map"},
    {191, "FILE MAP EVENT[%LLL%?FileMapEvent@@YAHHH@Z%map, milliseconds"},
    {192, "GET FILE MAP CREATED[%LL%?GetFileMapCreated@@YAHH@Z%map"},
    {193, "GET FILE MAP SIZE[%LL%?GetFileMapSize@@YAHH@Z%map"},
    {194, "GET FILE BLOCK RESULT[%LL%?GetFileBlockResult@@YAHH@Z%block"},
    {195, "GET FILE BLOCK RESULT$[%SL%?GetFileBlockResult@@YAKKH@Z%block"},
    {196, "GET FILE BLOCK ENTRY NAME$[%SLL%?GetFileBlockEntryName@@YAKKHH@Z%block, index"},
    {197, "GET FILE BLOCK ENTRY SIZE[%LLL%?GetFileBlockEntrySize@@YAHHH@Z%block, index"},
    {198,
     "GET FILE BLOCK ENTRY PACKED SIZE[%LLL%?GetFileBlockEntryPackedSize@@YAHHH@Z%block, index"},
    {199, "GET FILE BLOCK ENTRY FOLDER[%LLL%?GetFileBlockEntryFolder@@YAHHH@Z%block, index"},
    {200, "GET FILE BLOCK ENTRY KEYED[%LLL%?GetFileBlockEntryKeyed@@YAHHH@Z%block, index"},
    {201, "GET FILE BLOCK ENTRY TIME$[%SLL%?GetFileBlockEntryTime@@YAKKHH@Z%block, index"},
    {202, "GET FILE BLOCK ENTRY INDEX[%LLS%?GetFileBlockEntryIndex@@YAHHK@Z%block, name"},
    {203, "ADD FILE TO BLOCK%LSS%?AddFileToBlock@@YAXHKK@Z%block, file, name"},
    {204, "ADD FOLDER TO BLOCK%LS%?AddFolderToBlock@@YAXHK@Z%block, folder"},
    {205, "EXTRACT ALL FROM BLOCK%LS%?ExtractAllFromBlock@@YAXHK@Z%block, folder"},
    {206, "COMMIT FILE BLOCK%L%?CommitFileBlock@@YAXH@Z%block"},
    {207, "CHECK FILE BLOCK[%LL%?CheckFileBlock@@YAHH@Z%block"},
    {208, "CHECK FILE BLOCK FILE[%LS%?CheckFileBlockFile@@YAHK@Z%file"},
    {209, "GET FILE MAP RESULT[%LL%?GetFileMapResult@@YAHH@Z%map"},
    {210, "GET FILE MAP RESULT$[%SL%?GetFileMapResult@@YAKKH@Z%map"},
    {211, "SET FILE BLOCK CIPHER%LL%?SetFileBlockCipher@@YAXHH@Z%block, cipher"},
    {212, "ADD STRING TO BLOCK%LSS%?AddStringToBlock@@YAXHKK@Z%block, text, name"},
    {213, "GET FILE BLOCK STRING$[%SLS%?GetFileBlockString@@YAKKHK@Z%block, name"},
    {214, "ADD FOLDER TO BLOCK%LSL%?AddFolderToBlock@@YAXHKH@Z%block, folder, goOn"},
    {215, "GET FILE BLOCK SKIPPED[%LL%?GetFileBlockSkipped@@YAHH@Z%block"},
    {216,
     "SET FILE BLOCK ENTRY COMMENT%LSS%?SetFileBlockEntryComment@@YAXHKK@Z%block, name, comment"},
    {217, "GET FILE BLOCK ENTRY COMMENT$[%SLS%?GetFileBlockEntryComment@@YAKKHK@Z%block, name"},
    {218, "SET FILE BLOCK COMMENT%LS%?SetFileBlockComment@@YAXHK@Z%block, comment"},
    {219, "GET FILE BLOCK COMMENT$[%SL%?GetFileBlockComment@@YAKKH@Z%block"},
    {220, "REMOVE FOLDER FROM BLOCK%LS%?RemoveFolderFromBlock@@YAXHK@Z%block, folder"},
    {221, "OPEN FILE BLOCK TO READ%SL%?OpenFileBlockToRead@@YAXKH@Z%file, block"},
    {222, "CHECK FILE BLOCK TO READ[%LS%?CheckFileBlockToRead@@YAHK@Z%file"},
    {226, "SET FILE BLOCK THREADS%L%?SetFileBlockThreads@@YAXH@Z%threads"},
};

// Exports that no row of the command table names, so the export test has to add them by hand. Two
// of them are also called by these names in the last tests.
const char* const kEntryPoints[] = {
    "?ReceiveCoreDataPtr@@YAXPAX@Z",
    "?GetAssociatedDLLs@@YAHXZ",
    "?Destructor@@YAXXZ",
};

std::string LoadRow(HMODULE module, int id) {
  // LoadString reads the module's table in the thread's language, and its
  // buffer size is the host's: 256.
  char buffer[256] = {};
  // LoadStringA returns the number of characters copied, without the terminator, and 0 when there
  // is no such string. A missing row thus becomes an empty string and fails the comparison, and a
  // text over 255 characters is cut and fails too.
  const int length = LoadStringA(module, id, buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? length : 0);
}

// The export name of a row's text: its third field.
std::string ExportOf(const ExpectedRow& row) {
  const std::string text = row.text;
  // The text must hold three percent signs. In "COMMIT FILE
  // BLOCK%L%?CommitFileBlock@@YAXH@Z%block" they stand at 17, 19 and 44, so the name starts at 20
  // and is 44 - 19 - 1 = 24 characters long.
  const size_t first = text.find('%');
  const size_t second = text.find('%', first + 1);
  const size_t third = text.find('%', second + 1);
  return text.substr(second + 1, third - second - 1);
}

TEST_F(PluginTest, EveryRowOfTheCommandTableReadsByteForByte) {
  for (const ExpectedRow& row : kRows) {
    EXPECT_EQ(LoadRow(plugin().module(), row.id), row.text) << "row " << row.id;
  }
  for (const ExpectedRow& row : kAddedRows) {
    EXPECT_EQ(LoadRow(plugin().module(), row.id), row.text) << "added row " << row.id;
  }
  // The loops look up only the identifiers listed here and would pass over a row nobody expects;
  // the total catches it.
  EXPECT_EQ(plugin().rows().size(), std::size(kRows) + std::size(kAddedRows))
      << "rows other than the 45 and the added ones in the table";
}

// Called once for each language a resource exists in; the context is the address of the caller's
// vector. Returning TRUE keeps the enumeration going, since stopping at the first language would
// hide a second one.
BOOL WINAPI CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context) {
  reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
  return TRUE;
}

TEST_F(PluginTest, TheCommandTableIsInLanguage1033Only) {
  std::set<WORD> bundles;
  // Windows stores strings in bundles of 16, named id / 16 + 1: row 123 is in bundle 8, row 128 in
  // bundle 9. The set asks about each bundle once, however many rows share it.
  for (const ExpectedRow& row : kRows) bundles.insert(static_cast<WORD>(row.id / 16 + 1));
  for (const ExpectedRow& row : kAddedRows) bundles.insert(static_cast<WORD>(row.id / 16 + 1));
  for (WORD bundle : bundles) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(plugin().module(), reinterpret_cast<LPCSTR>(RT_STRING),
                           MAKEINTRESOURCEA(bundle), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // Comparing the whole list fails both for a missing bundle, which gives an empty list, and for
    // a bundle that exists in a second language.
    EXPECT_EQ(languages, std::vector<WORD>{1033}) << "string bundle " << bundle;
  }
}

TEST_F(PluginTest, ExportsExactlyTheRowsAndTheThreeEntryPointsByName) {
  std::set<std::string> expected(std::begin(kEntryPoints), std::end(kEntryPoints));
  for (const ExpectedRow& row : kRows) expected.insert(ExportOf(row));
  // 45 rows and 3 entry points. The set would silently merge two rows with the same export, so a
  // smaller size shows a duplicate in the expected names themselves.
  ASSERT_EQ(expected.size(), 48u);
  for (const ExpectedRow& row : kAddedRows) {
    // insert reports false for a name already in the set, so this names the added row that shares
    // an export with an earlier one.
    EXPECT_TRUE(expected.insert(ExportOf(row)).second)
        << "added row " << row.id << " reuses " << ExportOf(row);
  }
  const size_t count = 48u + std::size(kAddedRows);
  const std::vector<std::string> names = plugin().ExportNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  // The set comparison above finds missing and surplus names but swallows repeats; the length of
  // the original list does not.
  EXPECT_EQ(names.size(), count) << "an export appears twice, or one is exported by ordinal only";
  for (const std::string& name : expected) {
    EXPECT_NE(plugin().Resolve(name), nullptr) << name;
  }
}

// Phrases with two forms: the host tells them apart by their arguments.
TEST_F(PluginTest, BothFormsOfAPhraseStandSideBySide) {
  using standin::Value;
  // In each pair the shorter argument list is the beginning of the longer one, so only the last
  // argument can decide between the forms. The two export names differ in the same way, by one
  // more type letter.
  const struct {
    const char* keyword;
    std::vector<Value> shorter, longer;
    const char* shorterExport;
    const char* longerExport;
  } phrases[] = {
      {"OPEN FILE BLOCK",
       {Value::Str("a"), Value::Int(1)},
       {Value::Str("a"), Value::Int(1), Value::Str("k")},
       "?OpenFileBlock@@YAXKH@Z",
       "?OpenFileBlock@@YAXKHK@Z"},
      {"ADD FILE TO BLOCK",
       {Value::Int(1), Value::Str("a")},
       {Value::Int(1), Value::Str("a"), Value::Str("b")},
       "?AddFileToBlock@@YAXHK@Z",
       "?AddFileToBlock@@YAXHKK@Z"},
      {"ADD FOLDER TO BLOCK",
       {Value::Int(1), Value::Str("a")},
       {Value::Int(1), Value::Str("a"), Value::Int(1)},
       "?AddFolderToBlock@@YAXHK@Z",
       "?AddFolderToBlock@@YAXHKH@Z"},
  };
  for (const auto& p : phrases) {
    SCOPED_TRACE(p.keyword);
    // Stops here if the phrase does not have exactly two rows, before the rows Choose returns are
    // dereferenced.
    ASSERT_EQ(plugin().RowsNamed(p.keyword).size(), 2u);
    EXPECT_EQ(plugin().Choose(p.keyword, p.shorter)->exportName, p.shorterExport);
    EXPECT_EQ(plugin().Choose(p.keyword, p.longer)->exportName, p.longerExport);
  }
}

TEST_F(PluginTest, ImportsOnlyWindowsSystemLibraries) {
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
                                        "comdlg32.dll", "ntdll.dll",  "bcrypt.dll"};
  // A module handle is the address the image is mapped at, so the relative addresses in its
  // headers can be added to it directly, with no translation through the section table.
  auto* base = reinterpret_cast<const BYTE*>(plugin().module());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Zero means the image has no import directory; the walk below would then start at the image's
  // own header.
  ASSERT_NE(directory.VirtualAddress, 0u);
  int libraries = 0;
  // The descriptor array carries no count: an entry whose Name is zero ends it.
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       d->Name; ++d, ++libraries) {
    std::string name = reinterpret_cast<const char*>(base + d->Name);
    // Library names are not case-sensitive on Windows, but the set is, and it holds lower-case
    // names.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    // rfind from position 0 can match only at the start, so this is a prefix test. Names with that
    // prefix are API sets, which the Windows loader maps to system libraries.
    EXPECT_TRUE(system.count(name) || name.rfind("api-ms-win-", 0) == 0) << "imports " << name;
  }
  // With no descriptors the loop would pass without having checked anything.
  EXPECT_GT(libraries, 0);
}

TEST_F(PluginTest, CarriesAVersionRecord) {
  char path[MAX_PATH];
  GetModuleFileNameA(plugin().module(), path, sizeof path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValueA hands back pointers into this buffer, so it must stay alive and unchanged while
  // product and fixed are in use.
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, &data[0]));
  char* product = nullptr;
  UINT length = 0;
  // The folder name is language and code page in hexadecimal: 0409 is 1033, the language the
  // command table is in, and 04E4 is 1252. A record built for another pair is not found here.
  ASSERT_TRUE(VerQueryValueA(&data[0], "\\StringFileInfo\\040904E4\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_NE(std::string(product).find("Quillon Pro"), std::string::npos);
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
}

TEST_F(PluginTest, GetAssociatedDllsAnswersTwoBeforeAndAfterStartUp) {
  // This call comes before Start(), so the export may not depend on start-up. The repeated call at
  // the end shows that asking does not change the answer.
  EXPECT_EQ(CallExport("?GetAssociatedDLLs@@YAHXZ"), 2u);
  Start();
  EXPECT_EQ(CallExport("?GetAssociatedDLLs@@YAHXZ"), 2u);
  EXPECT_EQ(CallExport("?GetAssociatedDLLs@@YAHXZ"), 2u);
}

// At the program's end a block with unsaved changes goes back to what was
// last saved (here: the empty block CREATE made) and stays saved; the file
// maps and the host's memory are left as they were, and no box is shown.
TEST_F(PluginTest, DestructorRollsBlocksBackAndLeavesMapsAsTheyWere) {
  Start();
  testing_support::ScratchFolder scratch;
  const std::string block = scratch / "kept.pak";
  testing_support::WriteFile(scratch / "a.txt", "alpha");
  Call("CREATE FILE BLOCK", {standin::Value::Int(1), standin::Value::Str(block)});
  Call("ADD FILE TO BLOCK", {standin::Value::Int(1), standin::Value::Str(scratch / "a.txt")});
  // The process identifier keeps two test runs at the same time from meeting in one map.
  const std::string map = "DestructorMap" + std::to_string(GetCurrentProcessId());
  Call("CREATE FILE MAP",
       {standin::Value::Int(2), standin::Value::Str(map), standin::Value::Int(64)});
  Call("SET FILE MAP DWORD",
       {standin::Value::Int(2), standin::Value::Int(0), standin::Value::Int(42)});
  // Read after the set-up and compared again near the end, so neither the destructor nor the
  // commands called in between may change it.
  const size_t allocations = record().allocations();

  CallExport("?Destructor@@YAXXZ");

  // The slot must survive the destructor with its entry gone: the block exists, but counts 0.
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {standin::Value::Int(1)}), 1);
  EXPECT_EQ(CallInt("GET FILE BLOCK COUNT", {standin::Value::Int(1)}), 0) << "not left saved";
  // A ZIP archive without entries is just its 22-byte end record.
  EXPECT_EQ(testing_support::FileBytes(block).size(), 22u) << "not the saved empty block";
  EXPECT_FALSE(testing_support::FileExists(block + "-journal"));
  // The block is in the saved state now, so this add must leave the file at 22 bytes.
  Call("ADD FILE TO BLOCK", {standin::Value::Int(1), standin::Value::Str(scratch / "a.txt")});
  EXPECT_EQ(testing_support::FileBytes(block).size(), 22u) << "a saved block took an entry";
  // The value written before the destructor ran must still be readable through the same map
  // number.
  EXPECT_EQ(CallInt("GET FILE MAP DWORD", {standin::Value::Int(2), standin::Value::Int(0)}), 42);
  EXPECT_EQ(record().allocations(), allocations);
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty());
  Call("DELETE FILE BLOCK", {standin::Value::Int(1)});
}

}  // namespace
