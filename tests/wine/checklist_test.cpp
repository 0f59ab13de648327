// PERFORM CHECKLIST FOR FILE BLOCK DATA: the host's list in its record, its
// array grown by doubling through the host's allocator, and the entry names.

#include <windows.h>

#include <cstring>

#include "tests/support/block_fixture.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;

// One slot of the host's array. The 32-bit text address and the fixed 40 bytes let Entries() index
// straight into host memory, so an array of n slots takes n * 40 bytes.
struct Entry {
  // Goes with the size of the text buffer: 255 beside a 256-byte buffer in a listed slot, 2 beside
  // a 2-byte one in a blank slot.
  uint32_t figure;
  uint32_t text;
  // Belongs to the host: zero in an array the plug-in makes, left alone in one it reuses.
  uint8_t host[32];
};
static_assert(sizeof(Entry) == 40, "the host's entry layout");

class ChecklistTest : public BlockTest {
 protected:
  // Every test starts with an empty block at number 1 and one source file, which AddEntries stores
  // again and again under different names.
  void SetUp() override {
    BlockTest::SetUp();
    file_ = Path("list.pak");
    Create(1, file_);
    MakeFile("f.txt", "f");
  }

  void Perform(int block = 1) {
    Call("PERFORM CHECKLIST FOR FILE BLOCK DATA", {Value::Int(block)});
  }

  // Adds entries "e<from>\\f.txt" to "e<to - 1>\\f.txt", each a copy of one file
  // under a chosen name.
  void AddEntries(int from, int to) {
    // The range is half open, so a later call can start at the previous `to` and extend the list
    // without repeating a name.
    for (int i = from; i < to; ++i) {
      Call("ADD FILE TO BLOCK", {Value::Int(1), Value::Str("f.txt"), Value::Str(EntryOf(i))});
    }
  }
  static std::string EntryOf(int i) { return "e" + std::to_string(i) + "\\f.txt"; }

  // Signed, unlike the two fields after it. Only the first Quantity() slots belong to the current
  // list.
  int32_t Quantity() { return record().Read<int32_t>(836); }
  uint32_t Capacity() { return record().Read<uint32_t>(840); }
  uint32_t Array() { return record().Read<uint32_t>(844); }
  // Reads the address from the record on each call, because a Perform that grows the array moves
  // it. A pointer kept from before such a call is stale.
  Entry* Entries() { return reinterpret_cast<Entry*>(static_cast<uintptr_t>(Array())); }
  // Does not check i against Quantity(), which lets tests look at blank slots and at texts left by
  // an earlier list.
  std::string Text(int i) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(Entries()[i].text));
  }

  void ExpectNoLedgerProblems() {
    for (const auto& problem : record().problems()) ADD_FAILURE() << problem;
  }

  std::string file_;
};

// Both halves must end without a single allocation: the first with an empty block, the second
// after a save.
TEST_F(ChecklistTest, AnEmptyOrSavedBlockListsNothingAndAllocatesNothing) {
  Perform();
  EXPECT_EQ(record().Read<uint8_t>(832), 1);
  EXPECT_EQ(record().Read<uint8_t>(833), 1);
  EXPECT_EQ(record().Read<uint8_t>(834), 1);
  EXPECT_EQ(Quantity(), 0);
  EXPECT_EQ(Array(), 0u);
  Add(1, "f.txt");
  Save(1);
  // A leftover 77 shows that the next call really writes 0, since the field already held 0 from
  // the first call.
  record().Write<int32_t>(836, 77);
  Perform();
  EXPECT_EQ(Quantity(), 0);
  EXPECT_EQ(record().allocations(), 0u);
}

// Three names still give the minimum of 256 slots, or 10240 bytes. All 256 are checked, because
// the blank slots must also hold a valid, empty text.
TEST_F(ChecklistTest, TheFirstListMakesA256EntryArray) {
  MakeFile("media\\tex.bmp", "t");
  MakeFile("media\\tex2.bmp", "t");
  Add(1, "f.txt");
  Add(1, "media/tex.bmp");
  Add(1, "media\\tex2.bmp");
  Perform();
  ASSERT_EQ(Quantity(), 3);
  ASSERT_EQ(Capacity(), 256u);
  EXPECT_EQ(record().SizeOf(Array()), 256u * 40u);
  // Listed as they read back from the file, "/" as "\\".
  const char* const names[] = {"f.txt", "media\\tex.bmp", "media\\tex2.bmp"};
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const Entry& e = Entries()[i];
    if (i < 3) {
      EXPECT_EQ(e.figure, 255u);
      // Room for 255 characters and the terminator, whatever the length of the name.
      EXPECT_EQ(record().SizeOf(e.text), 256u);
      EXPECT_EQ(Text(i), names[i]);
    } else {
      EXPECT_EQ(e.figure, 2u);
      EXPECT_EQ(record().SizeOf(e.text), 2u);
      EXPECT_EQ(Text(i), "");
    }
    for (uint8_t b : e.host) ASSERT_EQ(b, 0);
  }
  ExpectNoLedgerProblems();
}

// Closing and reopening makes the listed name come from the file on disk instead of from the ADD
// call, which was given a forward slash.
TEST_F(ChecklistTest, NamesReadFromTheFileUseBackslashes) {
  MakeFile("media\\tex.bmp", "t");
  Add(1, "media/tex.bmp");
  Close(1);
  Open(file_, 1);
  Perform();
  EXPECT_EQ(Text(0), "media\\tex.bmp");
}

// A list fits only while it is smaller than the capacity. 255 entries fit in 256 slots, but 256
// entries need 512; likewise 511 still fit in 512 and 512 move on to 1024.
TEST_F(ChecklistTest, TheArrayDoublesOneEntryBeforeItIsFull) {
  const struct {
    int entries;
    uint32_t capacity;
  } steps[] = {{255, 256}, {256, 512}, {511, 512}, {512, 1024}};
  int added = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.entries) + " entries");
    AddEntries(added, step.entries);
    added = step.entries;
    ASSERT_EQ(Count(1), step.entries);
    const uint32_t oldArray = Array();
    std::vector<Entry> before;
    // False only in the first step, when no array exists yet and there is nothing to mark.
    if (oldArray) {
      before.assign(Entries(), Entries() + Capacity());
      // Marks the host bytes of every old slot, so that any copied into a larger array show up as
      // 0xAA where zero is expected.
      for (uint32_t i = 0; i < Capacity(); ++i) std::memset(Entries()[i].host, 0xAA, 32);
    }
    const uint32_t oldCapacity = Capacity();
    Perform();
    EXPECT_EQ(Quantity(), step.entries);
    EXPECT_EQ(Capacity(), step.capacity);
    // Only the steps to 256 and 512 entries replace an existing array, so only they run these
    // checks. After the first of them, 513 blocks are live: 512 texts and the array.
    if (oldArray && step.capacity != oldCapacity) {
      // The array and one text buffer per entry, nothing more: the old
      // array went back to the host.
      EXPECT_EQ(record().liveBlocks(), 1 + Capacity());
      for (uint32_t i = 0; i < oldCapacity; ++i) {
        const uint32_t keptText = before[i].text;
        ASSERT_TRUE(i < static_cast<uint32_t>(step.entries) || Entries()[i].text == keptText) << i;
        for (uint8_t b : Entries()[i].host) ASSERT_EQ(b, 0) << "host bytes carried over at " << i;
      }
    }
    for (int i = 0; i < step.entries; ++i) {
      ASSERT_EQ(Text(i), EntryOf(i));
    }
  }
  ExpectNoLedgerProblems();
}

// Listing again writes into the 256-byte buffers already there. A shorter list replaces only the
// slots it needs, so a reader must stop at Quantity(): slot 1 still holds a name from the deleted
// block.
TEST_F(ChecklistTest, ARepeatAllocatesNothingAndASmallerListOverwritesFromTheStart) {
  AddEntries(0, 5);
  Perform();
  const size_t allocations = record().allocations();
  Perform();
  EXPECT_EQ(record().allocations(), allocations);
  Call("DELETE FILE BLOCK", {Value::Int(1)});
  Create(2, Path("small.pak"));
  MakeFile("z.txt", "z");
  Add(2, "z.txt");
  Perform(2);
  EXPECT_EQ(Quantity(), 1);
  EXPECT_EQ(Text(0), "z.txt");
  EXPECT_EQ(Text(1), "e1\\f.txt") << "later texts stay";
  EXPECT_EQ(record().allocations(), allocations);
}

// Three entries fit in eight slots and the 301-byte buffers are large enough, so array, buffers,
// figures and host bytes all stay and only the names are written.
TEST_F(ChecklistTest, AHostArrayWithRoomIsUsedAsItIs) {
  AddEntries(0, 3);
  const uint32_t array = record().AllocateAsHost(8 * 40);
  auto* entries = reinterpret_cast<Entry*>(static_cast<uintptr_t>(array));
  std::memset(entries, 0, 8 * 40);
  for (int i = 0; i < 8; ++i) {
    entries[i].figure = 300;
    entries[i].text = record().AllocateAsHost(301);
    std::memset(entries[i].host, 0x55, 32);
  }
  record().Write<uint32_t>(840, 8);
  record().Write<uint32_t>(844, array);
  // Counted after the host's own allocations, so any increase would come from the list.
  const size_t allocations = record().allocations();
  Perform();
  EXPECT_EQ(record().allocations(), allocations);
  EXPECT_EQ(Array(), array);
  EXPECT_EQ(Text(2), "e2\\f.txt");
  EXPECT_EQ(entries[2].figure, 300u);
  EXPECT_EQ(entries[2].host[0], 0x55) << "the host's bytes are not the plug-in's";
}

// Two entries need three slots. The capacity goes straight to 256 instead of doubling from 0,
// which would never grow, or from 1.
TEST_F(ChecklistTest, ATinyHostArrayGrowsTo256) {
  AddEntries(0, 2);
  for (uint32_t capacity : {0u, 1u}) {
    SCOPED_TRACE(capacity);
    // One zeroed slot, so its text address is 0 and growth has to cope with a slot without a
    // buffer.
    const uint32_t array = record().AllocateAsHost(40);
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(array)), 0, 40);
    record().Write<uint32_t>(840, capacity);
    record().Write<uint32_t>(844, array);
    Perform();
    EXPECT_EQ(Capacity(), 256u);
    EXPECT_NE(Array(), array);
    EXPECT_EQ(Text(1), "e1\\f.txt");
  }
  ExpectNoLedgerProblems();
}

// The name has 304 characters, 300 times n and then .txt. The cut leaves 255 times n, so the
// extension is lost, and the terminator takes the last of the 256 bytes.
TEST_F(ChecklistTest, LongNamesAreCutTo255Characters) {
  const std::string name = std::string(300, 'n') + ".txt";
  const std::string archive = Path("long.zip");
  std::string out;
  ASSERT_EQ(
      testing_support::RunShell(
          "python3 -c \"import sys,zipfile; zipfile.ZipFile(sys.argv[1],'w').writestr('" + name +
              "', b'x')\" " + testing_support::ShellQuote(testing_support::UnixPath(archive)),
          &out),
      0)
      << out;
  Open(archive, 3);
  ASSERT_EQ(Count(3), 1);
  Perform(3);
  EXPECT_EQ(Text(0), name.substr(0, 255));
  EXPECT_EQ(record().SizeOf(Entries()[0].text), 256u);
}

// A first list needs 257 allocations before any name, one array and 256 blank texts, then one
// larger buffer per name. 100 therefore leaves no array, 257 an array with no names, 258 one name
// and 260 three of the four.
TEST_F(ChecklistTest, WithoutHostMemoryTheListEndsWhereItCould) {
  AddEntries(0, 4);
  const struct {
    int allocationsAllowed;
    int32_t quantity;  // what the host then reads
    bool array;
  } cases[] = {{0, 0, false}, {100, 0, false}, {257, 0, true}, {258, 1, true}, {260, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allocationsAllowed);
    // Clearing capacity and address makes each case start as a first list.
    record().Write<uint32_t>(840, 0);
    record().Write<uint32_t>(844, 0);
    record().FailAllocationsAfter(c.allocationsAllowed);
    Perform();
    EXPECT_EQ(Quantity(), c.quantity);
    EXPECT_EQ(Array() != 0, c.array);
    for (int i = 0; i < Quantity(); ++i) EXPECT_EQ(Text(i), EntryOf(i));
    // Lifts the limit before the next case.
    record().FailAllocationsAfter(-1);
  }
  ExpectNoLedgerProblems();
  // Running out of memory here only shortens the list; no error box appears.
  EXPECT_TRUE(ErrorCodes().empty());
}

// Numbers outside 0 to 255 give error 7, and 9, where no block is open, gives 11. Byte 832 is
// still 0 afterwards, so the guards run before the record is written.
TEST_F(ChecklistTest, GuardsAndAMissingRecord) {
  Perform(256);
  Perform(-1);
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{7, 7}));
  ClearErrors();
  Perform(9);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{11});
  EXPECT_EQ(record().Read<uint8_t>(832), 0) << "the list was touched";
  ClearErrors();
  CallExport("?ReceiveCoreDataPtr@@YAXPAX@Z", {0});
  ClearErrors();
  // Block 1 is open from SetUp, so error 1 can only come from the missing record.
  Perform(1);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{1});
}

}  // namespace
