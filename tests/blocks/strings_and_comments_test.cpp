// Entries written from strings and read back as strings, and the comments
// of entries and of the block, on the in-memory file system: what goes in
// byte for byte, the name rules they share with adding a file under a
// chosen name, what is refused rather than cut, and what a commit keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/blocks/table_helpers.h"
#include "tests/zip/archive_builder.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;

constexpr char kBlock[] = "game/saves.pak";
// 2024-05-06 07:08:10 in MS-DOS form.
constexpr uint32_t kNow = (44u << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u;

class StringsAndCommentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.PutFolder("game");
    disk_.SetNow(kNow);
  }
  void TearDown() override { blocktest::FreeAll(table_); }

  BlockResult Result(int32_t block) const { return table_.Slot(block).result; }
  std::string Line(int32_t block) const { return blocktest::ResultLineOf(table_, block); }
  std::string Text(int32_t block, const std::string& name) {
    std::string text = "left over";
    table_.EntryString(block, name, &text);
    return text;
  }
  const zip::CentralRecord* Record(int32_t block, const std::string& name) {
    bool folder = false;
    return table_.Entry(block, table_.FindEntry(block, name), &folder);
  }
  void Reopen(int32_t block, const std::string& key) {
    table_.Close(block);
    ASSERT_EQ(table_.Open(block, kBlock, key), BlockFailure::kNone) << Line(block);
  }

  zip::MemoryPlatform disk_;
  BlockTable table_{disk_};
};

std::string EveryByteButZero() {
  std::string bytes;
  for (int i = 1; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// Whatever the level and key, the string's bytes come back as they went in,
// in this session and after a commit; the entry is a file of now with a
// normal file's attributes.
TEST_F(StringsAndCommentsTest, AStringComesBackByteForByteAtEveryLevelWithAndWithoutAKey) {
  const std::string texts[] = {"", "slot 1: 3 lives, level 7", EveryByteButZero(),
                               ziptest::TextBytes(200000)};
  const struct {
    int32_t level;
    const char* key;
    uint16_t method;
  } settings[] = {{0, "", 0}, {9, "", 8}, {1, "lighthouse", 8}, {0, "lighthouse", 0}};
  for (const auto& setting : settings) {
    for (size_t t = 0; t < std::size(texts); ++t) {
      SCOPED_TRACE("level " + std::to_string(setting.level) + ", key \"" + setting.key +
                   "\", text " + std::to_string(t));
      ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
      table_.Slot(1).compressionLevel = setting.level;
      table_.SetKey(1, setting.key);
      ASSERT_TRUE(table_.AddString(1, texts[t], "saves\\slot1.sav")) << Line(1);
      EXPECT_EQ(Text(1, "saves\\slot1.sav"), texts[t]);
      EXPECT_EQ(Result(1), BlockResult::kDone);
      const zip::CentralRecord* record = Record(1, "saves\\slot1.sav");
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->uncompressedSize, texts[t].size());
      EXPECT_EQ(record->method, setting.method);
      EXPECT_EQ((record->flags & zip::kFlagEncrypted) != 0, *setting.key != '\0');
      EXPECT_EQ(record->externalAttributes, zip::kAttributeNormal);
      EXPECT_EQ((uint32_t{record->modDate} << 16) | record->modTime, kNow);
      ASSERT_TRUE(table_.Commit(1));
      Reopen(1, setting.key);
      EXPECT_EQ(Text(1, "saves\\slot1.sav"), texts[t]);
      table_.Close(1);
    }
  }
}

// A string's entry name follows the very rules of a file added under a
// chosen name: the same names are refused, and the same entry is replaced.
TEST_F(StringsAndCommentsTest, ItsNameFollowsTheRulesOfAFileAddedUnderAChosenName) {
  disk_.PutFile("game/source.txt", "from a file");
  const struct {
    const char* name;
    const char* entry;  // null: refused
  } names[] = {
      {"saves\\slot1.sav", "saves\\slot1.sav"},
      {"\\\\saves\\slot2.sav", "saves\\slot2.sav"},
      {"saves/slot3.sav", "saves\\slot3.sav"},
      {"..\\outside.sav", nullptr},
      {"saves\\.\\slot.sav", nullptr},
      {"C:slot.sav", nullptr},
      {"saves\\slot:stream", nullptr},
      {"CON", nullptr},
      {"saves\\a|b", nullptr},
      {"", nullptr},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
    ASSERT_EQ(table_.Create(2, "game/files.pak"), BlockFailure::kNone);
    const bool asString = table_.AddString(1, "from a string", c.name);
    const bool asFile = table_.AddFileAs(2, "game/source.txt", c.name);
    EXPECT_EQ(asString, c.entry != nullptr) << Line(1);
    EXPECT_EQ(asFile, asString);
    EXPECT_EQ(Result(1), Result(2));
    ASSERT_EQ(table_.EntryCount(1), table_.EntryCount(2));
    if (!c.entry) {
      EXPECT_EQ(Result(1), BlockResult::kNameRefused);
      EXPECT_EQ(table_.EntryCount(1), 0u);
      continue;
    }
    EXPECT_EQ(table_.EntryName(1, 0), c.entry);
    EXPECT_EQ(table_.EntryName(2, 0), c.entry);
    // Replaced under the name it came to, letter case aside, as the file is.
    ASSERT_TRUE(table_.AddString(1, "second", c.name));
    ASSERT_TRUE(table_.AddFileAs(2, "game/source.txt", c.name));
    EXPECT_EQ(table_.EntryCount(1), 1u);
    EXPECT_EQ(table_.EntryCount(2), 1u);
    EXPECT_EQ(Text(1, c.entry), "second");
  }
  table_.Save(1);
  EXPECT_FALSE(table_.AddString(1, "late", "late.sav"));
  EXPECT_EQ(Result(1), BlockResult::kSaved);
}

// Content a string cannot hold whole gives "" and a reason, never a part.
TEST_F(StringsAndCommentsTest, ContentAStringCannotHoldWholeIsRefusedNotCut) {
  const std::string limit(blocks::kLargestStringEntry, 'a');
  disk_.PutFile("game/zero.bin", std::string("before\0after", 12));
  disk_.PutFile("game/limit.txt", limit);
  disk_.PutFile("game/over.txt", limit + "a");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  table_.Slot(1).compressionLevel = 0;
  for (const char* name : {"zero.bin", "limit.txt", "over.txt"})
    ASSERT_TRUE(table_.AddFileAs(1, std::string("game/") + name, name));
  table_.SetKey(1, "lighthouse");
  ASSERT_TRUE(table_.AddString(1, "keyed", "keyed.sav"));
  ASSERT_TRUE(table_.AddFileAs(1, "game", "folder"));

  EXPECT_EQ(Text(1, "limit.txt"), limit);
  EXPECT_EQ(Text(1, "folder"), "");
  EXPECT_EQ(Result(1), BlockResult::kDone);
  table_.SetKey(1, "wrong");
  const struct {
    const char* name;
    BlockResult result;
  } refused[] = {
      {"zero.bin", BlockResult::kEntryHoldsZero},
      {"over.txt", BlockResult::kEntryTooLarge},
      {"keyed.sav", BlockResult::kWrongKey},
      {"none.sav", BlockResult::kNoSuchEntry},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(1, c.name), "");
    EXPECT_EQ(Line(1), blocks::ResultLine(c.result, c.name));
  }
  table_.Save(1);
  EXPECT_EQ(Text(1, "limit.txt"), "");
  EXPECT_EQ(Result(1), BlockResult::kSaved);
}

// A string's entry and a comment are changes like any other: dropped with
// the block's unsaved changes, kept once committed.
TEST_F(StringsAndCommentsTest, StringsAndCommentsGoThroughTheTransactionLikeEveryChange) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddString(1, "kept", "kept.sav"));
  ASSERT_TRUE(table_.SetEntryComment(1, "kept.sav", "first"));
  ASSERT_TRUE(table_.SetBlockComment(1, "block first"));
  ASSERT_TRUE(table_.Commit(1));
  const std::string committed = disk_.Contents(kBlock);
  ASSERT_TRUE(table_.AddString(1, "dropped", "dropped.sav"));
  ASSERT_TRUE(table_.SetEntryComment(1, "kept.sav", "second"));
  ASSERT_TRUE(table_.SetBlockComment(1, "block second"));
  table_.FreeWithoutSaving(1);
  EXPECT_EQ(disk_.Contents(kBlock), committed);
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(table_.EntryCount(1), 1u);
  std::string comment;
  EXPECT_TRUE(table_.EntryComment(1, "kept.sav", &comment));
  EXPECT_EQ(comment, "first");
  EXPECT_TRUE(table_.BlockComment(1, &comment));
  EXPECT_EQ(comment, "block first");
  // A comment alone is a change that the save writes.
  ASSERT_TRUE(table_.SetBlockComment(1, "block third"));
  table_.Save(1);
  EXPECT_NE(disk_.Contents(kBlock), committed);
  Reopen(1, "");
  EXPECT_TRUE(table_.BlockComment(1, &comment));
  EXPECT_EQ(comment, "block third");
}

// The stored forms: OEM where it holds the comment; a letter it lacks as
// "?" with the UTF-8 form in the Info-ZIP Unicode comment field, or UTF-8
// outright for an entry whose name is stored so. Each reads back as it was
// set, in this session and after a commit.
TEST_F(StringsAndCommentsTest, EntryCommentsAreStoredAsTheirNamesAndReadBackAsSet) {
  const struct {
    const char* entry;
    const char* comment;
    std::string stored;  // the comment field's bytes
    std::string utf8;    // the Unicode comment field's text, "" for none
  } cases[] = {
      {"plain.sav", "Chapter 3", "Chapter 3", ""},
      {"oem.sav", "caf\xc3\xa9", "caf\x82", ""},
      {"euro.sav", "5 \xe2\x82\xac left", "5 ? left", "5 \xe2\x82\xac left"},
      {"\xe2\x82\xacuro.sav", "caf\xc3\xa9", "caf\xc3\xa9", ""},
      {"empty.sav", "", "", ""},
  };
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  for (const auto& c : cases) {
    ASSERT_TRUE(table_.AddString(1, "data", c.entry)) << Line(1);
    // An old comment's Unicode field goes when the new one needs none.
    ASSERT_TRUE(table_.SetEntryComment(1, c.entry, "\xe2\x82\xac first"));
    ASSERT_TRUE(table_.SetEntryComment(1, c.entry, c.comment)) << Line(1);
  }
  ASSERT_TRUE(table_.Commit(1));
  const std::string bytes = disk_.Contents(kBlock);
  for (int session = 0; session < 2; ++session) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.entry) + ", session " + std::to_string(session));
      std::string comment = "left over";
      EXPECT_TRUE(table_.EntryComment(1, c.entry, &comment));
      EXPECT_EQ(comment, c.comment);
      EXPECT_TRUE(c.stored.empty() || bytes.find(c.stored) != std::string::npos);
      EXPECT_TRUE(c.utf8.empty() || bytes.find(c.utf8) != std::string::npos);
    }
    Reopen(1, "");
  }
  EXPECT_EQ(bytes.find("\xe2\x82\xac first"), std::string::npos);
  std::string comment = "left over";
  EXPECT_FALSE(table_.EntryComment(1, "none.sav", &comment));
  EXPECT_EQ(comment, "");
  EXPECT_EQ(Line(1), "no such entry: none.sav");
  EXPECT_FALSE(table_.SetEntryComment(1, "none.sav", "x"));
  EXPECT_EQ(Result(1), BlockResult::kNoSuchEntry);
  // The longest a comment field holds, and one more, which changes nothing.
  const std::string longest(65535, 'c');
  EXPECT_TRUE(table_.SetEntryComment(1, "plain.sav", longest));
  EXPECT_FALSE(table_.SetEntryComment(1, "plain.sav", longest + "c"));
  EXPECT_EQ(Line(1), "the comment is refused: plain.sav");
  EXPECT_TRUE(table_.EntryComment(1, "plain.sav", &comment));
  EXPECT_EQ(comment, longest);
}

// Comments written by other tools: a Unicode field that belongs to another
// comment (its CRC-32 does not match) is passed over, and one holding a
// zero byte is refused rather than cut.
TEST_F(StringsAndCommentsTest, ForeignCommentsAreReadByTheirOwnFieldsAndNeverCut) {
  const auto unicodeField = [](const std::string& of, const std::string& text) {
    std::string field(9, '\0');
    ziptest::Put16(&field, 0, 0x6375);
    ziptest::Put16(&field, 2, static_cast<uint16_t>(5 + text.size()));
    field[4] = 1;
    ziptest::Put32(&field, 5, ziptest::Crc(of));
    return field + text;
  };
  std::vector<ziptest::RawEntry> entries(3);
  entries[0].name = "matching.txt";
  entries[0].comment = "? sign";
  entries[0].centralExtra = unicodeField("? sign", "\xe2\x82\xac sign");
  entries[1].name = "stale.txt";
  entries[1].comment = "edited";
  entries[1].centralExtra = unicodeField("? sign", "\xe2\x82\xac sign");
  entries[2].name = "zero.txt";
  entries[2].comment = std::string("a\0b", 3);
  for (auto& entry : entries) entry.data = "x";
  disk_.PutFile(kBlock, ziptest::BuildArchive(entries, "made elsewhere").bytes);
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  std::string comment;
  EXPECT_TRUE(table_.EntryComment(1, "matching.txt", &comment));
  EXPECT_EQ(comment, "\xe2\x82\xac sign");
  EXPECT_TRUE(table_.EntryComment(1, "stale.txt", &comment));
  EXPECT_EQ(comment, "edited");
  EXPECT_FALSE(table_.EntryComment(1, "zero.txt", &comment));
  EXPECT_EQ(comment, "");
  EXPECT_EQ(Line(1), "the entry holds a zero byte: zero.txt");
  EXPECT_TRUE(table_.BlockComment(1, &comment));
  EXPECT_EQ(comment, "made elsewhere");
}

// The block's comment: OEM only, within 65,535 bytes, and never holding the
// end record's signature, which a reader searching back from the end of
// the file would take for the end record. A refused comment changes nothing.
TEST_F(StringsAndCommentsTest, ABlockCommentThatWouldMisleadReadersIsRefused) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddString(1, "data", "a.sav"));
  ASSERT_TRUE(table_.SetBlockComment(1, "before"));
  const std::string longest(65535, 'c');
  const struct {
    std::string comment;
    bool taken;
  } cases[] = {
      {"caf\xc3\xa9 saves", true},
      {longest, true},
      {longest + "c", false},
      {std::string("a PK\x05\x06 b"), false},
      {std::string("PK\x05\x06"), false},
      {std::string("PK\x05 and \x06"), true},
      {"5 \xe2\x82\xac", false},
      {"", true},
  };
  std::string now = "before";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment.substr(0, 20));
    EXPECT_EQ(table_.SetBlockComment(1, c.comment), c.taken);
    EXPECT_EQ(Result(1), c.taken ? BlockResult::kDone : BlockResult::kCommentRefused);
    if (c.taken) now = c.comment;
    std::string comment;
    EXPECT_TRUE(table_.BlockComment(1, &comment));
    EXPECT_EQ(comment, now);
  }
  ASSERT_TRUE(table_.SetBlockComment(1, longest));
  Reopen(1, "");
  std::string comment;
  EXPECT_TRUE(table_.BlockComment(1, &comment));
  EXPECT_EQ(comment, longest);
  EXPECT_EQ(Text(1, "a.sav"), "data");
  table_.Save(1);
  EXPECT_FALSE(table_.SetBlockComment(1, "late"));
  EXPECT_FALSE(table_.BlockComment(1, &comment));
  EXPECT_EQ(Result(1), BlockResult::kSaved);
}

}  // namespace
