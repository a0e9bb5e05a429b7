// The index layer: built trees node for node, the open checks, upkeep on
// append and rewrite against a sorted-list model, FIND and SKIP.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/clock.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "tests/unit/support/temp_dir.h"

namespace {

// Test table: one field NAME C 8; record variable flag + short string 8.
constexpr size_t kVarSize = 10;
// Shared by everything here: USE binds the library to this buffer, SetName fills it, and the key
// routines, which take no arguments, read it. Byte 0 is the flag, byte 1 the length and bytes 2 to
// 9 the characters, so key routines always work on what this holds at the moment.
uint8_t g_var[kVarSize];

// The name in all 8 slots, blank-padded, as a key routine takes it.
std::string Name() { return std::string(reinterpret_cast<const char*>(g_var + 2), 8); }
// Takes at most 8 characters, since a longer name would be copied past the end of g_var. Byte 0 is
// left alone.
void SetName(const std::string& name) {
  g_var[1] = static_cast<uint8_t>(name.size());
  // Blank all the slots first, or a shorter name would keep the tail of the one before: "Al" after
  // "Mia" would read as "Ala".
  std::memset(g_var + 2, ' ', 8);
  std::memcpy(g_var + 2, name.data(), name.size());
}
std::string Upper(std::string s) {
  // toupper is undefined for negative values, so a char above 127 has to pass through unsigned
  // char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Right-aligned in five places, so that text order equals number order: "    9" sorts before "
// 10". The width is a minimum; a number above 99999 would come out longer and break the fixed key
// length of 13.
std::string RecordNumber5(long r) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%5ld", r);
  return buf;
}
// Unique keys: the name then the record number (13 characters).
std::string NameKey() { return Upper(Name()) + RecordNumber5(dbf::RecNo()); }
// Keys that repeat: the first two letters of the name.
std::string ShortKey() { return Upper(Name()).substr(0, 2); }
// The name alone, for the lettered trees.
std::string PlainKey() { return Name().substr(0, 1); }

// An index file read back from its documented offsets.
struct Node {
  // Declared in file order, right link before left, because ParseIndex fills the struct by
  // position. Links are node numbers with 0 for none; a record of 0 marks the single node of an
  // empty index.
  int32_t record, self, right, left, parent;
  int key_length;
  std::string key;
};
// What ParseIndex finds on disk, with no judgement on it. The count is unsigned because the header
// can hold 0xFFFFFFFF while a changed index is open.
struct IndexBytes {
  uint16_t version = 0;
  int32_t first = 0, last = 0;
  int key_length = 0;
  uint32_t count = 0;
  std::vector<Node> nodes;  // [0] unused
  size_t size = 0;
};
// Little-endian. Each byte goes through uint8_t so that 0xFF does not spread its sign over the
// others, and the top byte is widened to 32 unsigned bits because shifting it by 24 could overflow
// an int.
int32_t S32(const std::string& s, size_t off) {
  return static_cast<int32_t>(static_cast<uint8_t>(s[off]) |
                              (static_cast<uint8_t>(s[off + 1]) << 8) |
                              (static_cast<uint8_t>(s[off + 2]) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 3])) << 24));
}
IndexBytes ParseIndex(const std::string& f) {
  IndexBytes ix;
  ix.size = f.size();
  // The fixed part of a record is 21 bytes; a shorter file gives back only its size, with no nodes
  // at all.
  if (f.size() < 21) return ix;
  ix.version =
      static_cast<uint16_t>(static_cast<uint8_t>(f[0]) | (static_cast<uint8_t>(f[1]) << 8));
  ix.first = S32(f, 2);
  ix.last = S32(f, 6);
  ix.key_length = static_cast<uint8_t>(f[10]);
  ix.count = static_cast<uint32_t>(S32(f, 13));
  // The header takes up one whole record of the same length as a node, so node k starts at k * n.
  // With 13-character keys n is 34 and node 1 starts at byte 34.
  size_t n = static_cast<size_t>(ix.key_length) + 21;
  // A dummy entry at 0 lets node numbers from the file serve as indexes without an offset.
  ix.nodes.resize(1);
  // A cut-off record at the end of the file is dropped, not read past the end.
  for (size_t at = n; at + n <= f.size(); at += n) {
    ix.nodes.push_back({S32(f, at), S32(f, at + 4), S32(f, at + 8), S32(f, at + 12),
                        S32(f, at + 16), static_cast<uint8_t>(f[at + 20]),
                        f.substr(at + 21, static_cast<size_t>(ix.key_length))});
  }
  return ix;
}

// The in-order walk from node 1, checking every link on the way; returns
// the record numbers in key order.
std::vector<long> WalkInOrder(const IndexBytes& ix, std::string* problem,
                              std::vector<std::string>* keys = nullptr) {
  // The walk keeps its own stack instead of recursing, so a long branch costs heap and not call
  // depth. `problem` is written only when something is wrong, so one string can serve several
  // walks and still be empty at the end.
  std::vector<long> out;
  std::vector<int32_t> stack;
  std::vector<bool> seen(ix.nodes.size(), false);
  int32_t n = 1;
  std::string previous;
  while (n != 0 || !stack.empty()) {
    while (n != 0) {
      // Every link is checked here before it is followed. The `seen` test also ends the walk on a
      // loop or on a node with two parents. With no nodes in the file the very first step, to node
      // 1, is reported as a bad link.
      if (n < 0 || static_cast<size_t>(n) >= ix.nodes.size() || seen[static_cast<size_t>(n)]) {
        *problem = "bad link to " + std::to_string(n);
        return out;
      }
      seen[static_cast<size_t>(n)] = true;
      const Node& node = ix.nodes[static_cast<size_t>(n)];
      // Faults other than a bad link don't stop the walk, so the text left in `problem` is that of
      // the last one found.
      if (node.self != n) *problem = "own number of node " + std::to_string(n);
      if (node.key_length != ix.key_length)
        *problem = "key length byte of node " + std::to_string(n);
      // A child number out of range is passed over here, as the range test above catches it once
      // the walk gets to it.
      for (int32_t child : {node.left, node.right}) {
        if (child > 0 && static_cast<size_t>(child) < ix.nodes.size() &&
            ix.nodes[static_cast<size_t>(child)].parent != n) {
          *problem = "parent link of node " + std::to_string(child);
        }
      }
      stack.push_back(n);
      n = node.left;
    }
    n = stack.back();
    stack.pop_back();
    const Node& node = ix.nodes[static_cast<size_t>(n)];
    // Only a smaller key is a fault; equal keys may follow each other. The empty `previous` stands
    // for the start of the walk.
    if (!previous.empty() && node.key < previous)
      *problem = "keys out of order at node " + std::to_string(n);
    previous = node.key;
    // An empty index still has node 1 with record 0; it is left out, so the walk of an empty index
    // returns an empty list.
    if (node.record != 0) {
      out.push_back(node.record);
      if (keys != nullptr) keys->push_back(node.key);
    }
    n = node.right;
  }
  if (ix.nodes.size() > 1 && ix.nodes[1].parent != 0) *problem = "root has a parent";
  return out;
}

// gtest builds a new fixture for each test, but the work areas and settings of the library are
// global. SetUp therefore puts them in a known state and TearDown closes every table while dir_
// still exists.
class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalTime day{1994, 6, 15, 12, 0, 0, 0};
    SetClockForTesting(&day);
    dbf::SetDateOrder(DateOrder::ForCountry(1));
    dbf::SetStartYear(1994);
    // One test leaves area 2 selected, so the area is chosen anew before the table is made.
    dbf::Select(1);
    dbf::SetDeleted(false);
    errors::ClearLastError();
    ASSERT_TRUE(dbf::CreateDBF(dir_ / "T", {{"NAME", 'C', 8}}));
    Use();
  }
  void TearDown() override {
    dbf::CloseAll();
    dbf::SetDeleted(false);
    SetClockForTesting(nullptr);
  }
  void Use() { ASSERT_TRUE(dbf::USE(dir_ / "T", g_var, kVarSize)) << errors::LastErrorMessage(); }
  // Adds one record through the ordinary path, with index upkeep. A failed ASSERT in here ends
  // only this helper; the calling test goes on with the failure recorded.
  void Append(const std::string& name) {
    dbf::ClearRecord();
    SetName(name);
    ASSERT_TRUE(dbf::Append()) << errors::LastErrorMessage();
  }
  void AppendAll(std::initializer_list<const char*> names) {
    for (const char* n : names) Append(n);
  }
  // Reads the file afresh at each call, so it shows what has been written so far, also while the
  // index is open. Held gives the state in memory to compare with it.
  IndexBytes Read(const std::string& file) const { return ParseIndex(dir_.Read(file)); }
  // Slot s's index as the toolkit holds it in memory.
  const dbf::IndexFile& Held(int slot) const {
    // Slots are numbered from 1 in the calls and from 0 in the array.
    return dbf::CurrentWorkArea().slots[static_cast<size_t>(slot - 1)].file;
  }
  // Record numbers in the current order, first to last. It needs an order to be set, as GoTop
  // fails without one, and it leaves the table at end of file, so a caller that wants the position
  // must read it first.
  std::vector<long> SkipForward() {
    std::vector<long> out;
    EXPECT_TRUE(dbf::GoTop());
    while (!dbf::Eof()) {
      out.push_back(dbf::RecNo());
      EXPECT_TRUE(dbf::SKIP(1));
    }
    return out;
  }
  std::vector<long> SkipBackward() {
    std::vector<long> out;
    EXPECT_TRUE(dbf::GoBottom());
    // No last record to start from, so there is nothing to collect.
    if (dbf::Eof()) return out;
    for (;;) {
      out.push_back(dbf::RecNo());
      EXPECT_TRUE(dbf::SKIP(-1));
      // Tested after the step: SKIP(-1) from the first record sets Bof, and the record number at
      // that point must not be pushed a second time.
      if (dbf::Bof()) break;
    }
    return out;
  }

  errors::QuietErrors quiet_;
  TempDir dir_;
};

// Fields in the order they have in the file, right before left. A node's own number and key length
// are missing because ExpectNodes derives them.
struct Expect {
  int32_t record, right, left, parent;
  std::string key;
};

void ExpectNodes(const IndexBytes& ix, const std::vector<Expect>& nodes) {
  // One more than expected, for the unused entry 0. The ASSERT also keeps the loop below from
  // indexing past the nodes read.
  ASSERT_EQ(ix.nodes.size(), nodes.size() + 1);
  for (size_t n = 1; n <= nodes.size(); ++n) {
    const Expect& e = nodes[n - 1];
    const Node& got = ix.nodes[n];
    EXPECT_EQ(got.self, static_cast<int32_t>(n));
    EXPECT_EQ(got.record, e.record) << "node " << n;
    EXPECT_EQ(got.right, e.right) << "node " << n;
    EXPECT_EQ(got.left, e.left) << "node " << n;
    EXPECT_EQ(got.parent, e.parent) << "node " << n;
    EXPECT_EQ(got.key_length, ix.key_length) << "node " << n;
    EXPECT_EQ(got.key, e.key) << "node " << n;
  }
}

}  // namespace

TEST_F(IndexTest, BuiltTreesNodeForNode) {
  // Keys A..E in records 1..5: C at the root, the children numbered as
  // their parents are written.
  AppendAll({"A", "B", "C", "D", "E"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "LETTERS", PlainKey));
  IndexBytes ix = Read("LETTERS.IND");
  EXPECT_EQ(ix.version, 0x5431);
  EXPECT_EQ(ix.key_length, 1);
  EXPECT_EQ(ix.count, 5u);
  EXPECT_EQ(ix.first, 1);
  EXPECT_EQ(ix.last, 5);
  // Header and five nodes of 1 + 21 bytes each.
  EXPECT_EQ(ix.size, 6u * 22);
  ExpectNodes(ix, {{3, 3, 2, 0, "C"},
                   {1, 4, 0, 1, "A"},
                   {4, 5, 0, 1, "D"},
                   {2, 0, 0, 2, "B"},
                   {5, 0, 0, 3, "E"}});
  // The header bytes that ParseIndex does not read, 11 to 12 and 17 to 20, must be zero.
  std::string head = dir_.Read("LETTERS.IND").substr(0, 21);
  EXPECT_EQ(head.substr(11, 2), std::string(2, '\0'));
  EXPECT_EQ(head.substr(17, 4), std::string(4, '\0'));

  // Keys B, B, B: a run to the right of the first, in record-number order.
  ASSERT_TRUE(dbf::Zap());
  // The middle record is 2, but the root is record 1: a run of equal keys hangs to the right of
  // its first member, which is what lets FIND stop at the first and SKIP pass through 2 and 3.
  AppendAll({"B", "B", "B"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "SAME", PlainKey));
  ExpectNodes(Read("SAME.IND"), {{1, 2, 0, 0, "B"}, {2, 3, 0, 1, "B"}, {3, 0, 0, 2, "B"}});
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "SAME", PlainKey, 1));
  ASSERT_TRUE(dbf::FIND("B"));
  EXPECT_TRUE(dbf::Found());
  EXPECT_EQ(dbf::RecNo(), 1);
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 2);
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 3);
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_TRUE(dbf::Eof());

  // A run of equal keys in the middle: the subtree root moves back to the
  // first of its run.
  ASSERT_TRUE(dbf::Set_Index_To("", PlainKey, 1));
  ASSERT_TRUE(dbf::Zap());
  AppendAll({"A", "B", "B", "B", "C"});
  // The middle of the five is record 3, which moves back to record 2, the first B. Of the rest, 3
  // to 5, the middle is 4 and moves back to 3 in the same way; then 4 and 5 follow as a chain to
  // the right.
  ASSERT_TRUE(dbf::IndexOn(dir_ / "RUN", PlainKey));
  ExpectNodes(Read("RUN.IND"), {{2, 3, 2, 0, "B"},
                                {1, 0, 0, 1, "A"},
                                {3, 4, 0, 1, "B"},
                                {4, 5, 0, 3, "B"},
                                {5, 0, 0, 4, "C"}});
}

TEST_F(IndexTest, EmptyAndFortyCharacterIndexes) {
  // An empty table: 2 x N bytes, node 1 without a record and zero key bytes.
  ASSERT_TRUE(dbf::IndexOn(dir_ / "EMPTY", NameKey));
  IndexBytes empty = Read("EMPTY.IND");
  // Header plus one node, each 13 + 21 = 34 bytes.
  EXPECT_EQ(empty.size, 2u * 34);
  ExpectNodes(empty, {{0, 0, 0, 0, std::string(13, '\0')}});
  EXPECT_EQ(empty.first, 0);
  EXPECT_EQ(empty.last, 0);
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "EMPTY", NameKey, 1));
  // FIND returns true although nothing matches: the return value tells whether the search could be
  // made, Found() whether it hit.
  ASSERT_TRUE(dbf::FIND("X"));
  EXPECT_FALSE(dbf::Found());
  // The first append turns node 1 into that record's node.
  Append("Zed");
  // The key is the name in 8 places and the number in 5, so "ZED" is followed by nine blanks and
  // "1". The file still has one node.
  ExpectNodes(Read("EMPTY.IND"), {{1, 0, 0, 0, "ZED         1"}});
  EXPECT_EQ(Held(1).first_record(), 1);
  EXPECT_EQ(Held(1).last_record(), 1);
  // Closing puts the true record count into the header, which is then read from disk.
  ASSERT_TRUE(dbf::CloseDbf());
  EXPECT_EQ(Read("EMPTY.IND").count, 1u);

  // Key length 40, five records: 6 x 61 bytes.
  Use();
  // Starts the record numbers from 1 again, so just the five new records go into the wide index.
  ASSERT_TRUE(dbf::Zap());
  AppendAll({"a", "b", "c", "d", "e"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "WIDE", [] {
    // 8 + 27 + 5 = 40 characters, hence records of 40 + 21 = 61 bytes: the header and five nodes.
    return Upper(Name()) + std::string(27, ' ') + RecordNumber5(dbf::RecNo());
  }));
  EXPECT_EQ(dir_.Read("WIDE.IND").size(), 6u * 61);
}

TEST_F(IndexTest, OpenChecksInTheirOrder) {
  AppendAll({"Ann", "Bob", "Cy"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "GOOD", NameKey));
  const std::string good = dir_.Read("GOOD.IND");
  const std::string table = dir_ / "T.DBF";
  // Most cases damage one place in a good file of 34-byte records. Offset 13 is the record count,
  // 34 + 8 the right link of node 1 and 2 * 34 + 8 the right link of node 2. Ten bytes end just
  // before the key length at offset 10; thirty include it but are less than one record.
  struct Case {
    const char* what;
    // The byte strings are built with an explicit length because of the zero bytes in them. In the
    // version case only the second byte differs, giving 0x5531 in place of 0x5431.
    std::string bytes;  // written as BAD.IND; empty: no file
    int slot;
    int code;
    // {N} is the name as passed, without extension, for the messages raised about the slot number;
    // {I} has ".IND" added.
    std::string message;  // {I} the index's full path
  } cases[] = {
      {"slot 0", good, 0, 220, "Index Order parameter out of range [Set_Index_To(<>,{N},0)]"},
      {"slot 17", good, 17, 220, "Index Order parameter out of range [Set_Index_To(<>,{N},17)]"},
      {"missing file", "", 1, 2, "Unable to open index: {I}"},
      {"10-byte file", good.substr(0, 10), 1, 222,
       "Index file corrupted. {I} (Invalid node size)."},
      {"shorter than a record", good.substr(0, 30), 1, 100, "Error reading index file: {I}"},
      {"version word", std::string("1U") + good.substr(2), 1, 223,
       "Index file version mismatch: {I}"},
      {"record count", good.substr(0, 13) + std::string("\x02\0\0\0", 4) + good.substr(17), 1, 222,
       "Index file corrupted. \r\nRecord count mismatch between {I} and " + table},
      {"left open by a run that ended",
       good.substr(0, 13) + std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(17), 1, 222,
       "Index file corrupted. \r\nRecord count mismatch between {I} and " + table},
      {"a link out of range",
       good.substr(0, 34 + 8) + std::string("\x09\0\0\0", 4) + good.substr(34 + 12), 1, 222,
       "Index file corrupted. {I} (Invalid node links)."},
      {"far more nodes than records", good + std::string(40 * 34, '\0'), 1, 222,
       "Index file corrupted. {I} (Invalid node links)."},
      {"a loop back to the root",
       good.substr(0, 2 * 34 + 8) + std::string("\x01\0\0\0", 4) + good.substr(2 * 34 + 12), 1, 222,
       "Index file corrupted. {I} (Invalid node links)."},
  };
  for (const Case& c : cases) {
    // Removes the file of the case before, or the missing-file case could find one.
    dos::Remove(dir_ / "BAD.IND");
    if (!c.bytes.empty()) dir_.Write("BAD.IND", c.bytes);
    // Cleared each time, so that a code left by the last case can't pass for this one's.
    errors::ClearLastError();
    EXPECT_FALSE(dbf::Set_Index_To(dir_ / "BAD", NameKey, c.slot)) << c.what;
    EXPECT_EQ(errors::LastError(), c.code) << c.what;
    std::string expected = c.message;
    for (size_t at; (at = expected.find("{I}")) != std::string::npos;)
      expected.replace(at, 3, dir_ / "BAD.IND");
    for (size_t at; (at = expected.find("{N}")) != std::string::npos;)
      expected.replace(at, 3, dir_ / "BAD");
    EXPECT_EQ(errors::LastErrorMessage(), expected) << c.what;
    // A refused open must not leave an order behind.
    EXPECT_EQ(dbf::CurrentOrder(), 0) << c.what;
  }
  // The key routine's length for the current record: three lines.
  errors::ClearLastError();
  // ShortKey gives 2 characters where the file says 13. The key in the message is that of the
  // current record, Cy, which was appended last.
  EXPECT_FALSE(dbf::Set_Index_To(dir_ / "GOOD", ShortKey, 2));
  EXPECT_EQ(errors::LastError(), 216);
  EXPECT_EQ(errors::LastErrorMessage(),
            "Incorrect key length returned by user defined key maker.\r\n"
            "Expected Length=  13\r\nKey= [CY] " +
                (dir_ / "GOOD.IND") + " [Set_Index_To]");
  errors::ClearLastError();
  EXPECT_FALSE(dbf::Set_Index_To(dir_ / "GOOD", nullptr, 2));
  EXPECT_EQ(
      errors::LastErrorMessage(),
      "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>," + (dir_ / "GOOD") + ",2)]");
  // The same file in two slots is refused.
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "GOOD", NameKey, 1));
  EXPECT_EQ(dbf::CurrentOrder(), 1);
  // Lower case and an explicit extension still count as the same file, so the comparison is not
  // one of the plain strings passed in.
  EXPECT_FALSE(dbf::Set_Index_To(dir_ / "good.ind", NameKey, 2));
  EXPECT_EQ(errors::LastError(), 220);
  EXPECT_EQ(errors::LastErrorMessage(),
            "Index file already open: " + (dir_ / "GOOD.IND") + " for " + table +
                "\n\rAttempting to set index of same name for " + table + ". [Index_On]");
  // Building over a file that is open in a slot is refused too, with a code of its own.
  EXPECT_FALSE(dbf::IndexOn(dir_ / "GOOD", NameKey));
  EXPECT_EQ(errors::LastError(), 214);
  EXPECT_EQ(errors::LastErrorMessage(), (dir_ / "GOOD.IND") + "  [MakeIndex/INDEX_ON]");
  // Without a table.
  ASSERT_TRUE(dbf::Select(2));
  // There is no X.IND either; the complaint is about the table, so that check comes before the
  // file is looked for.
  EXPECT_FALSE(dbf::Set_Index_To(dir_ / "X", NameKey, 1));
  EXPECT_EQ(errors::LastError(), 215);
  EXPECT_EQ(errors::LastErrorMessage(), "Attempt to open " + (dir_ / "X") +
                                            " index file with no DBF file open. [SET_INDEX_TO(<>," +
                                            (dir_ / "X") + ",1)]");
  EXPECT_FALSE(dbf::REINDEX());
  EXPECT_EQ(errors::LastErrorMessage(), "No database open in current work area [REINDEX]");
  EXPECT_FALSE(dbf::IndexOn(dir_ / "X", NameKey));
  EXPECT_EQ(errors::LastErrorMessage(), "Database not open attempting to index to " +
                                            (dir_ / "X.IND") + ". [Index_On/MakeIndex]");
  // Still no table in area 2, yet the blank name is what gets reported: the name is checked first.
  EXPECT_FALSE(dbf::IndexOn("  ", NameKey));
  EXPECT_EQ(errors::LastErrorMessage(), "Index filename not specified. [Index_On/MakeIndex]");
}

TEST_F(IndexTest, OrderAndSearchErrors) {
  AppendAll({"Ann", "Bob"});
  // GoTop, GoBottom and FIND all need an index; with a table alone they fail and do not fall back
  // on record order.
  EXPECT_FALSE(dbf::GoTop());
  EXPECT_EQ(errors::LastError(), 221);
  EXPECT_EQ(errors::LastErrorMessage(), "Index not open. [GoTop/FindFirstRec]");
  EXPECT_FALSE(dbf::GoBottom());
  EXPECT_EQ(errors::LastErrorMessage(), "Index not open. [GoBottom/FindLastRec]");
  EXPECT_FALSE(dbf::FIND("A"));
  EXPECT_EQ(errors::LastErrorMessage(),
            "Index not open. while searching for \"A\" in " + (dir_ / "T.DBF") + " [FIND]");
  // A key routine that changes length after the open.
  ASSERT_TRUE(dbf::IndexOn(dir_ / "N", NameKey));
  // Static, so that the lambda below can read it without a capture.
  static bool longer = false;
  ASSERT_TRUE(dbf::Set_Index_To(
      dir_ / "N", [] { return NameKey() + (longer ? "!" : ""); }, 1));
  // Switched only after the open, which checks the length once for the current record. From here
  // the routine returns 14 characters, and it is the append that must notice.
  longer = true;
  dbf::ClearRecord();
  SetName("Cy");
  EXPECT_FALSE(dbf::Append());
  EXPECT_EQ(errors::LastError(), 216);
  EXPECT_EQ(errors::LastErrorMessage(),
            "Incorrect key length returned by user defined key maker.\r\n"
            "Expected Length=  13\r\nKey= [CY          3!] " +
                (dir_ / "N.IND"));
  // The keys are made and checked before the record is written, so the table stays at two records.
  // The key in the message already has the new record's number, 3.
  EXPECT_EQ(dbf::RecCount(), 2) << "nothing written";
  // A static outlives the test, so a repeated run in the same process would otherwise start with
  // the long key.
  longer = false;
}

// Record numbers matter below: 1 Mia, 2 Al, 3 Zoe, 4 Bea, 5 Al. In name order that is 2, 5, 4, 1,
// 3, the two equal names being told apart by the number at the end of the key.
TEST_F(IndexTest, AppendsFindsAndSkipsInKeyOrder) {
  AppendAll({"Mia", "Al", "Zoe", "Bea", "Al"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::IndexOn(dir_ / "SHORT", ShortKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "SHORT", ShortKey, 2));
  EXPECT_EQ(dbf::RecNo(), 2) << "opening slot 1 goes to its first key";
  EXPECT_EQ(SkipForward(), (std::vector<long>{2, 5, 4, 1, 3}));
  EXPECT_EQ(SkipBackward(), (std::vector<long>{3, 1, 4, 5, 2}));
  // A key above all others: the header's last, one node more at the end.
  size_t size = dir_.Read("NAME.IND").size();
  Append("Zz");
  EXPECT_EQ(Held(1).last_record(), 6);
  // One node of 13 + 21 bytes, already in the file while the index is still open.
  EXPECT_EQ(dir_.Read("NAME.IND").size(), size + 34);
  // FIND by prefix lands on the first match in key order; no match: end of file.
  struct Find {
    int order;
    std::string text;
    bool found;
    // On a miss this is 7, one past the six records, where the table stands at end of file. -1
    // means the position is kept, so record 1 from the GO below is expected.
    long record;
  } finds[] = {{1, "A", true, 2},
               {1, "AL", true, 2},
               {1, "B", true, 4},
               {1, "Z", true, 3},
               {1, "ZZ", true, 6},
               {1, "C", false, 7},
               {1, "AL          5", true, 5},
               {1, "AL          5XYZ", true, 5},
               {2, "AL", true, 2},
               {2, "Z", true, 3},
               {1, "", false, -1}};
  for (const Find& f : finds) {
    ASSERT_TRUE(dbf::SET_ORDER_TO(f.order));
    // Gives each search the same start, so a record number left by the last search can't pass as a
    // result.
    ASSERT_TRUE(dbf::GO(1));
    ASSERT_TRUE(dbf::FIND(f.text)) << f.text;
    EXPECT_EQ(dbf::Found(), f.found) << f.text;
    EXPECT_EQ(dbf::RecNo(), f.record < 0 ? 1 : f.record) << f.text;
    EXPECT_EQ(dbf::Eof(), !f.found && f.record > 0) << f.text;
  }
  // Equal keys in slot 2: record order after a build, appended ones after.
  ASSERT_TRUE(dbf::SET_ORDER_TO(2));
  // Record 7 has the short key "AL" like 2 and 5 and must come after both.
  Append("Alf");
  EXPECT_EQ(SkipForward(), (std::vector<long>{2, 5, 7, 4, 1, 3, 6}));
  // The same order straight from the index in memory, the position kept.
  ASSERT_TRUE(dbf::GO(4));
  // RecordOrder lists the order without moving, where SkipForward would leave the table at end of
  // file.
  EXPECT_EQ(dbf::RecordOrder(), (std::vector<long>{2, 5, 7, 4, 1, 3, 6}));
  EXPECT_EQ(dbf::RecNo(), 4);
  ASSERT_TRUE(dbf::SET_ORDER_TO(0));
  EXPECT_EQ(dbf::RecordOrder(), (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_TRUE(dbf::SET_ORDER_TO(2));
  // GO n places the index on record n, SKIP goes on from there.
  ASSERT_TRUE(dbf::GO(5));
  // Records 2, 5 and 7 share the key "AL". GO has to place the index on the node of record 5
  // itself; had it stopped at the first "AL", this step would lead to 5 and not to 7.
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 7);
  // Past the last record, 7: the call succeeds and leaves the table at end of file.
  ASSERT_TRUE(dbf::GO(99));
  EXPECT_TRUE(dbf::Eof());
  ASSERT_TRUE(dbf::SKIP(-1));
  // Record 6 has the greatest key, "ZZ", though 7 is the highest record number: the step back
  // follows the index.
  EXPECT_EQ(dbf::RecNo(), 6) << "back from end of file onto the last key";
  ASSERT_TRUE(dbf::SET_ORDER_TO(0));
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 3) << "record-number order";
  // Flagged records are passed over by FIND and SKIP when set so.
  ASSERT_TRUE(dbf::SET_ORDER_TO(1));
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::DeleteRec());
  dbf::SetDeleted(true);
  ASSERT_TRUE(dbf::FIND("AL"));
  // Record 2, the first "AL", is flagged, so the search goes on to the next match.
  EXPECT_EQ(dbf::RecNo(), 5);
  ASSERT_TRUE(dbf::GoTop());
  EXPECT_EQ(dbf::RecNo(), 5);
  EXPECT_EQ(dbf::RecordOrder(), SkipForward()) << "flagged ones passed over alike";
  EXPECT_EQ(dbf::RecordOrder().size(), 6u);
  dbf::SetDeleted(false);
  ASSERT_TRUE(dbf::GoTop());
  EXPECT_EQ(dbf::RecNo(), 2);
}

TEST_F(IndexTest, RewritesTouchTheIndexOnlyWhenTheKeyChanges) {
  AppendAll({"Ann", "Bob", "Cy", "Dee"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::IndexOn(dir_ / "SHORT", ShortKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "SHORT", ShortKey, 2));
  const std::string name_before = dir_.Read("NAME.IND"), short_before = dir_.Read("SHORT.IND");
  // "Bob" rewritten unchanged, and a flag: both files untouched.
  ASSERT_TRUE(dbf::GO(2));
  // A record written back with equal keys must not reach the index. Comparing the whole files also
  // shows that the header was left alone.
  ASSERT_TRUE(dbf::Replace());
  ASSERT_TRUE(dbf::DeleteRec());
  EXPECT_EQ(dir_.Read("NAME.IND"), name_before);
  EXPECT_EQ(dir_.Read("SHORT.IND"), short_before);
  // "Bob" -> "Boz": the name key changes, the short key does not.
  SetName("Boz");
  ASSERT_TRUE(dbf::Replace());
  EXPECT_EQ(dir_.Read("SHORT.IND"), short_before);
  std::string name_after = dir_.Read("NAME.IND");
  // A changed key frees one node and needs one, so the old place is taken again and the file keeps
  // its length.
  EXPECT_EQ(name_after.size(), name_before.size()) << "the freed node is reused";
  EXPECT_EQ(Held(1).pending_free(), 0);
  // Key to the front: the header's first moves.
  ASSERT_TRUE(dbf::GO(4));
  // Record 4 was "Dee", the greatest key. Moving it to the front changes both ends: first becomes
  // 4 and last falls back to 3, "Cy".
  SetName("Aa");
  ASSERT_TRUE(dbf::Replace());
  EXPECT_EQ(Held(1).first_record(), 4);
  EXPECT_EQ(Held(1).last_record(), 3);
  ASSERT_TRUE(dbf::SET_ORDER_TO(1));
  EXPECT_EQ(SkipForward(), (std::vector<long>{4, 1, 2, 3}));
  ASSERT_TRUE(dbf::CloseDbf());
  IndexBytes closed = Read("NAME.IND");
  EXPECT_EQ(closed.count, 4u);
  EXPECT_EQ(closed.first, 4);
  EXPECT_EQ(closed.last, 3);
  // An index that was only read is closed without a write.
  Use();
  // The bytes are taken after the open and compared after the close, so a header rewritten on
  // closing would show.
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  std::string read_only = dir_.Read("NAME.IND");
  ASSERT_TRUE(dbf::FIND("C"));
  ASSERT_TRUE(dbf::CloseDbf());
  EXPECT_EQ(dir_.Read("NAME.IND"), read_only);
}

// Covers a tree of a single node, whose only key is taken out and put in again, and then the mark
// that a changed index carries on disk until it is closed.
TEST_F(IndexTest, OneRecordTablesAndTheRunThatNeverClosed) {
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  Append("Solo");
  SetName("Other");
  ASSERT_TRUE(dbf::Replace());
  // The tree was empty for a moment during the rewrite; the new key must be back in node 1, where
  // a walk starts, without links.
  ExpectNodes(Read("NAME.IND"), {{1, 0, 0, 0, "OTHER       1"}});
  // The first change of a run put a count no table has into the header on
  // disk: a run killed now leaves an index the next open refuses.
  EXPECT_EQ(Read("NAME.IND").count, 0xFFFFFFFFu);
  // Copies of both files taken while they are open: what a killed run would leave behind. They are
  // written back after the proper close.
  std::string killed_index = dir_.Read("NAME.IND"), killed_table = dir_.Read("T.DBF");
  ASSERT_TRUE(dbf::CloseDbf());
  EXPECT_EQ(Read("NAME.IND").count, 1u);
  dir_.Write("NAME.IND", killed_index);
  dir_.Write("T.DBF", killed_table);
  Use();
  EXPECT_EQ(dbf::RecCount(), 1) << "the appended record is counted in";
  // The header still says 0xFFFFFFFF where the table has 1 record, so the open fails as a count
  // mismatch.
  EXPECT_FALSE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  EXPECT_EQ(errors::LastError(), 222);
  // A refused index is replaced by building it again over the same file.
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  ASSERT_TRUE(dbf::FIND("OTH"));
  EXPECT_TRUE(dbf::Found());
}

TEST_F(IndexTest, PackAndZapRebuildTheOpenIndexes) {
  AppendAll({"Eve", "Dan", "Cat", "Bo", "Al"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  // Dan and Bo go. PACK closes the gaps, so Eve, Cat and Al become records 1, 2 and 3, and name
  // order is 3, 2, 1.
  for (long r : {2, 4}) {
    ASSERT_TRUE(dbf::GO(r));
    ASSERT_TRUE(dbf::DeleteRec());
  }
  ASSERT_TRUE(dbf::PACK());
  EXPECT_EQ(dbf::RecCount(), 3);
  EXPECT_EQ(SkipForward(), (std::vector<long>{3, 2, 1}));  // Al, Cat, Eve
  // A true count on disk with the index open: no change has been made since the build, as that
  // would have put 0xFFFFFFFF there.
  EXPECT_EQ(Read("NAME.IND").count, 3u) << "a fresh build, closed and reopened";
  EXPECT_EQ(Read("NAME.IND").nodes.size(), 4u);
  ASSERT_TRUE(dbf::Zap());
  EXPECT_EQ(dir_.Read("NAME.IND").size(), 2u * 34);
  // The emptied index stays in its slot and remains the order, so the next append is entered in
  // it.
  EXPECT_EQ(dbf::CurrentOrder(), 1);
  Append("New");
  EXPECT_EQ(SkipForward(), (std::vector<long>{1}));
}

// Thousands of appends, key-changing rewrites, flags, packs, FINDs and SKIP
// walks against a sorted list; after every step the tree in the file, its
// links and the header agree with the model.
TEST_F(IndexTest, RandomisedAgainstASortedListModel) {
  // Record i + 1 of the table is model[i]. The name keeps its case; key_of makes the keys from it.
  struct Rec {
    std::string name;
    bool flagged = false;
    // [0] is for NAME, [1] for SHORT. Equal keys stand in the order they entered the index, so the
    // model needs this to place them.
    long seq[2] = {0, 0};  // when each key entered its index
  };
  std::vector<Rec> model;
  long clock = 0;
  // A fixed seed: each run makes the same steps, and the step number in a failure message finds
  // the same step again.
  std::mt19937 rng(20261222);
  auto random_name = [&] {
    // Few syllables, some differing only in case ("al" and "Al"), so that many keys are equal once
    // in upper case.
    static const char* const kSyllables[] = {"al", "Bo", "ca", "Da", "e",
                                             "fi", "Go", "ha", "Al", "bo"};
    std::string n;
    int parts = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < parts; ++i) n += kSyllables[rng() % 10];
    return n.substr(0, 8);
  };
  // Builds the key from the model alone, without g_var or the library, in the same form as NameKey
  // for slot 0 and ShortKey for slot 1.
  auto key_of = [&](size_t i, int slot) {
    std::string padded = Upper(model[i].name) + std::string(8 - model[i].name.size(), ' ');
    return slot == 0 ? padded + RecordNumber5(static_cast<long>(i) + 1) : padded.substr(0, 2);
  };
  // The order that a slot's index must have: by key, then by time of entry. No two records share
  // both, so the sort need not be stable.
  auto expected_order = [&](int slot) {
    std::vector<std::string> keys(model.size());
    std::vector<long> order(model.size());
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<long>(i) + 1;
      keys[i] = key_of(i, slot);
    }
    std::sort(order.begin(), order.end(), [&](long a, long b) {
      const std::string& ka = keys[static_cast<size_t>(a - 1)];
      const std::string& kb = keys[static_cast<size_t>(b - 1)];
      if (ka != kb) return ka < kb;
      return model[static_cast<size_t>(a - 1)].seq[slot] <
             model[static_cast<size_t>(b - 1)].seq[slot];
    });
    return order;
  };
  // A pack rebuilds both indexes, which puts equal keys in record order. The numbers start at
  // -1000000 and so lie below every value of `clock`, which counts up from 1: later entries sort
  // after the rebuilt ones.
  auto rebuild_seq = [&] {
    for (size_t i = 0; i < model.size(); ++i)
      model[i].seq[0] = model[i].seq[1] = static_cast<long>(i) - 1000000;
  };
  const char* files[2] = {"NAME.IND", "SHORT.IND"};
  ASSERT_TRUE(dbf::IndexOn(dir_ / "NAME", NameKey));
  ASSERT_TRUE(dbf::IndexOn(dir_ / "SHORT", ShortKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "SHORT", ShortKey, 2));

  for (int step = 0; step < 3000; ++step) {
    // File sizes and pending nodes as they are before the step, needed below to judge whether a
    // file was allowed to grow.
    size_t sizes[2] = {dir_.Read(files[0]).size(), dir_.Read(files[1]).size()};
    int32_t pending[2] = {Held(1).pending_free(), Held(2).pending_free()};
    int op = static_cast<int>(rng() % 100);
    std::string what;
    bool grew_expected = false;
    // Out of 100 steps about 35 append, 35 rewrite, 10 flag, 2 pack, 13 search and 5 walk. An
    // empty table always gets an append, so the other branches can pick a record with rng() %
    // model.size().
    if (op < 35 || model.empty()) {
      what = "append";
      Rec r;
      r.name = random_name();
      r.seq[0] = r.seq[1] = ++clock;
      // The first record takes over the empty index's node 1.
      grew_expected = !model.empty();
      model.push_back(r);
      Append(r.name);
    } else if (op < 70) {
      size_t i = rng() % model.size();
      // Must be taken before the model gets the new name, as key_of reads the model.
      std::string old_short = key_of(i, 1);
      // One rewrite in four keeps the name, to exercise the case where no index may change.
      std::string name = rng() % 4 == 0 ? model[i].name : random_name();
      what = "rewrite " + std::to_string(i + 1) + " " + model[i].name + " -> " + name;
      ASSERT_TRUE(dbf::GO(static_cast<long>(i) + 1));
      bool same_name = name == model[i].name;
      model[i].name = name;
      // A change of case only, "al" to "Al", leaves the key as it was; the higher number does no
      // harm, since name keys end in the record number and can't be equal.
      if (!same_name) model[i].seq[0] = ++clock;
      // Only a changed short key moves behind its equals. A rewrite from "ALBO" to "ALCA" keeps
      // "AL" and its place among them.
      if (key_of(i, 1) != old_short) model[i].seq[1] = ++clock;
      SetName(name);
      ASSERT_TRUE(dbf::Replace()) << errors::LastErrorMessage();
    } else if (op < 80) {
      size_t i = rng() % model.size();
      what = "flag " + std::to_string(i + 1);
      ASSERT_TRUE(dbf::GO(static_cast<long>(i) + 1));
      // The flag is not part of any key, so the order stays; with SetDeleted off, flagged records
      // still appear in the walks.
      model[i].flagged = !model[i].flagged;
      ASSERT_TRUE(model[i].flagged ? dbf::DeleteRec() : dbf::RecallRec());
    } else if (op < 82) {
      what = "pack";
      // Dropping the flagged entries renumbers the rest by position, as PACK does with the
      // records.
      std::vector<Rec> kept;
      for (const Rec& r : model) {
        if (!r.flagged) kept.push_back(r);
      }
      model = kept;
      rebuild_seq();
      ASSERT_TRUE(dbf::PACK()) << errors::LastErrorMessage();
    } else if (op < 95) {
      int slot = static_cast<int>(rng() % 2);
      std::string prefix = Upper(random_name()).substr(0, 1 + rng() % 3);
      what = "find " + prefix + " in " + std::to_string(slot + 1);
      ASSERT_TRUE(dbf::SET_ORDER_TO(slot + 1));
      ASSERT_TRUE(dbf::GO(1));
      ASSERT_TRUE(dbf::FIND(prefix));
      long expected = 0;
      // For slot 2 a prefix "ALB" is searched as "AL", so it may find a record whose name does not
      // start with "ALB".
      std::string cut = prefix.substr(0, slot == 0 ? 13 : 2);  // a text longer than the key is cut
      for (long r : expected_order(slot)) {
        if (key_of(static_cast<size_t>(r - 1), slot).compare(0, cut.size(), cut) == 0) {
          expected = r;
          break;
        }
      }
      EXPECT_EQ(dbf::Found(), expected != 0) << what;
      // A miss ends one past the last record.
      EXPECT_EQ(dbf::RecNo(), expected != 0 ? expected : static_cast<long>(model.size()) + 1)
          << what;
    } else {
      int slot = static_cast<int>(rng() % 2);
      what = "walk " + std::to_string(slot + 1);
      ASSERT_TRUE(dbf::SET_ORDER_TO(slot + 1));
      std::vector<long> order = expected_order(slot);
      EXPECT_EQ(SkipForward(), order) << what;
      EXPECT_EQ(dbf::RecordOrder(), order) << what;
      std::reverse(order.begin(), order.end());
      EXPECT_EQ(SkipBackward(), order) << what;
    }
    // The files on disk against the model.
    for (int slot = 0; slot < 2; ++slot) {
      IndexBytes ix = Read(files[slot]);
      std::string problem;
      std::vector<std::string> keys;
      std::vector<long> walk = WalkInOrder(ix, &problem, &keys);
      // Checked before the order, because a walk that met a bad link returns only part of the
      // list.
      ASSERT_EQ(problem, "") << what << " step " << step << " slot " << slot + 1;
      std::vector<long> order = expected_order(slot);
      ASSERT_EQ(walk, order) << what << " step " << step << " slot " << slot + 1;
      const dbf::IndexFile& held = Held(slot + 1);
      // The count in memory is compared, not the one on disk, which is 0xFFFFFFFF while a changed
      // index is open.
      ASSERT_EQ(held.count(), static_cast<long>(model.size())) << what;
      ASSERT_EQ(held.first_record(), order.empty() ? 0 : order.front()) << what;
      ASSERT_EQ(held.last_record(), order.empty() ? 0 : order.back()) << what;
      // Keys on disk are the keys of the records as they now stand.
      for (size_t k = 0; k < keys.size(); ++k) {
        // keys and walk are filled together, so entry k of both belongs to the same node.
        ASSERT_EQ(keys[k], key_of(static_cast<size_t>(walk[k] - 1), slot)) << what;
      }
      // A pack writes the files anew with fewer nodes, so the size before it says nothing.
      if (what != "pack") {
        bool grew = ix.size > sizes[slot];
        if (grew_expected && pending[slot] == 0) {
          // Exactly one node: 34 bytes for NAME, 23 for SHORT.
          ASSERT_EQ(ix.size, sizes[slot] + static_cast<size_t>(ix.key_length) + 21) << what;
        } else if (!grew_expected || pending[slot] != 0) {
          // Holds for rewrites as well: the node given up by the old key takes the new one.
          ASSERT_FALSE(grew) << what << ": the file grows only when no node is pending";
        }
      }
    }
    ASSERT_EQ(dbf::RecCount(), static_cast<long>(model.size()));
  }
  // Closed, the headers on disk agree as well, and a reopen accepts them.
  ASSERT_TRUE(dbf::CloseDbf());
  for (int slot = 0; slot < 2; ++slot) {
    IndexBytes ix = Read(files[slot]);
    // Now the count on disk can be compared, as closing has written the true one.
    EXPECT_EQ(ix.count, model.size());
  }
  Use();
  EXPECT_TRUE(dbf::Set_Index_To(dir_ / "NAME", NameKey, 1)) << errors::LastErrorMessage();
  EXPECT_TRUE(dbf::Set_Index_To(dir_ / "SHORT", ShortKey, 2)) << errors::LastErrorMessage();
}

TEST_F(IndexTest, KeysMissingFromTheIndexAreReported) {
  AppendAll({"B", "B"});
  ASSERT_TRUE(dbf::IndexOn(dir_ / "P", PlainKey));
  ASSERT_TRUE(dbf::Set_Index_To(dir_ / "P", PlainKey, 1));
  // Records written below the index upkeep: one appended, one renamed.
  dbf::ClearRecord();
  // PutDbfRecord writes to the table only. Record 3 gets a key the index has for other records,
  // record 1 a key the index does not have at all, and the two are reported differently.
  SetName("B");
  ASSERT_TRUE(dbf::PutDbfRecord(3));
  SetName("Q");
  ASSERT_TRUE(dbf::PutDbfRecord(1));
  const std::string name = dir_ / "P.IND";
  EXPECT_FALSE(dbf::GO(3));
  EXPECT_EQ(errors::LastError(), 212);
  EXPECT_EQ(errors::LastErrorMessage(), "Record with key: \"B\" not in index: " + name + ". [GO]");
  EXPECT_FALSE(dbf::GO(1));
  EXPECT_EQ(errors::LastErrorMessage(), "Key: \"Q\" not in index: " + name + ". [GO]");
  // A rewrite of that record cannot find its stored key.
  SetName("R");
  // The key looked for is the one of the record in the table, "Q", not that of the new contents,
  // "R".
  EXPECT_FALSE(dbf::Replace());
  EXPECT_EQ(errors::LastError(), 254);
  EXPECT_EQ(errors::LastErrorMessage(), "Stored Key Q not found. " + name + " [REPLACE]");
}

// AppendMany against the same records appended one by one: the same
// table, the same key order in both indexes (equal keys included), the same
// FIND results and current record, and index files that reopen; a large
// batch in key order leaves a balanced tree, not a long branch.
TEST_F(IndexTest, AppendManyGivesWhatAppendsOneByOneGive) {
  // Each run makes its own table, so the one opened by SetUp is closed first.
  dbf::CloseAll();
  std::mt19937 random(5);
  auto names = [&random](int n, int order) {  // order: 0 random, 1 ascending, -1 descending
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      std::string name;
      // The limit is drawn again at every pass, so lengths run from 1 to 4 with the longest rare.
      // Five letters make many equal names and short keys.
      for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k)
        name += static_cast<char>('A' + random() % 5);
      out.push_back(name);
    }
    if (order != 0) std::sort(out.begin(), out.end());
    if (order < 0) std::reverse(out.begin(), out.end());
    return out;
  };
  // `existing` is appended singly in both runs; only `added` goes through the way being compared.
  struct Case {
    const char* what;
    std::vector<std::string> existing, added;
  } cases[] = {
      {"many into an empty table, in key order", {}, names(300, 1)},
      {"many into an empty table, in reverse key order", {}, names(300, -1)},
      {"many after records with a free node pending", names(40, 0), names(200, 0)},
      {"a few, inserted one by one", names(200, 0), names(6, 1)},
      // Enough to be placed by their first bytes before the comparison sort.
      {"thousands, most keys equal to others", names(300, 0), names(5000, 0)},
      {"one into an empty table", {}, {"ANN"}},
  };
  // What both runs must agree on, except depth: the node layout may differ between them, so depth
  // is only held against limits.
  struct Outcome {
    std::vector<long> by_name, by_short, finds;
    long current = 0;
    std::string name, table;
    std::vector<long> walked_name, walked_short;
    int depth = 0;
  };
  // Runs one case from an empty table to a final reopen. The stem keeps the files of the two runs
  // apart in the one directory.
  auto run = [&](const Case& c, bool many, const std::string& stem) {
    Outcome o;
    EXPECT_TRUE(dbf::CreateDBF(dir_ / stem, {{"NAME", 'C', 8}}));
    EXPECT_TRUE(dbf::USE(dir_ / stem, g_var, kVarSize));
    EXPECT_TRUE(dbf::IndexOn(dir_ / (stem + "N"), NameKey));
    EXPECT_TRUE(dbf::IndexOn(dir_ / (stem + "S"), ShortKey));
    EXPECT_TRUE(dbf::Set_Index_To(dir_ / (stem + "N"), NameKey, 1));
    EXPECT_TRUE(dbf::Set_Index_To(dir_ / (stem + "S"), ShortKey, 2));
    for (const std::string& n : c.existing) Append(n);
    // Two names are needed, as record 1 takes over the name of record 2.
    if (c.existing.size() >= 2) {
      // A key change: a free node pending, and record 1 now after record 2
      // among their equal short keys.
      EXPECT_TRUE(dbf::GO(1));
      SetName(c.existing[1]);
      EXPECT_TRUE(dbf::Replace());
    }
    if (many) {
      // The callback gets the position in the batch and puts that record into g_var, where the key
      // routines look for it.
      EXPECT_TRUE(dbf::AppendMany(static_cast<long>(c.added.size()), [&c](long i) {
        SetName(c.added[static_cast<size_t>(i)]);
      })) << errors::LastErrorMessage();
    } else {
      for (const std::string& n : c.added) Append(n);
    }
    // Position and record variable are taken here, before the walks below move both.
    o.current = dbf::RecNo();
    o.name = Name();
    // Slot 1 is still the order, although slot 2 was opened after it.
    o.by_name = SkipForward();
    EXPECT_TRUE(dbf::SET_ORDER_TO(2));
    o.by_short = SkipForward();
    for (int order : {1, 2}) {
      EXPECT_TRUE(dbf::SET_ORDER_TO(order));
      // "F" can't occur, as names use A to E, so at least one search in each order is a miss. In
      // slot 2 the longer "DDD" is cut to "DD".
      for (const char* text : {"A", "B", "CA", "EE", "DDD", "F"}) {
        EXPECT_TRUE(dbf::FIND(text));
        o.finds.push_back(dbf::Found() ? dbf::RecNo() : -1);
      }
    }
    // The files are read after closing, when their headers hold the true counts.
    dbf::CloseAll();
    o.table = dir_.Read(stem + ".DBF");
    std::string problem;
    IndexBytes name_index = Read(stem + "N.IND");
    o.walked_name = WalkInOrder(name_index, &problem);
    o.walked_short = WalkInOrder(Read(stem + "S.IND"), &problem);
    EXPECT_EQ(problem, "") << c.what;
    EXPECT_EQ(name_index.count, c.existing.size() + c.added.size()) << c.what;
    for (size_t n = 1; n < name_index.nodes.size(); ++n) {
      int depth = 0;
      // Counts the nodes from here up to the root, which itself has depth 1. The limit ends the
      // climb should the parent links form a loop.
      for (int32_t up = static_cast<int32_t>(n); up != 0 && depth < 100000;
           up = name_index.nodes[static_cast<size_t>(up)].parent) {
        ++depth;
      }
      o.depth = std::max(o.depth, depth);
    }
    // Both files pass every check of an open.
    EXPECT_TRUE(dbf::USE(dir_ / stem, g_var, kVarSize));
    EXPECT_TRUE(dbf::Set_Index_To(dir_ / (stem + "N"), NameKey, 1))
        << c.what << errors::LastErrorMessage();
    EXPECT_TRUE(dbf::Set_Index_To(dir_ / (stem + "S"), ShortKey, 2))
        << c.what << errors::LastErrorMessage();
    dbf::CloseAll();
    return o;
  };
  int stem = 0;
  for (const Case& c : cases) {
    Outcome many = run(c, true, "M" + std::to_string(stem));
    Outcome single = run(c, false, "S" + std::to_string(stem));
    ++stem;
    // The tables must agree byte for byte, while the indexes are compared by the order of their
    // records.
    EXPECT_EQ(many.table, single.table) << c.what;
    EXPECT_EQ(many.by_name, single.by_name) << c.what;
    EXPECT_EQ(many.by_short, single.by_short) << c.what;
    EXPECT_EQ(many.walked_name, single.walked_name) << c.what;
    EXPECT_EQ(many.walked_short, single.walked_short) << c.what;
    EXPECT_EQ(many.finds, single.finds) << c.what;
    EXPECT_EQ(many.current, single.current) << c.what;
    EXPECT_EQ(many.name, single.name) << c.what;
    EXPECT_EQ(many.by_name.size(), c.existing.size() + c.added.size()) << c.what;
    // Only the two cases of 300 names in key order; depth says little about the others.
    if (c.existing.empty() && c.added.size() > 100) {
      // 300 nodes need at least 9 levels, as 8 hold just 255, so this leaves one to spare.
      EXPECT_LE(many.depth, 10) << c.what << ": balanced";
      // One by one, keys in order would make a long branch; the index is
      // written balanced before any branch gets past 3 x log2(n) + 8.
      const int bound =
          3 * static_cast<int>(std::bit_width(c.existing.size() + c.added.size())) + 8;
      // For 300 names bit_width is 9, which makes the bound 3 * 9 + 8 = 35.
      EXPECT_LE(single.depth, bound) << c.what << ": one by one, a bounded branch";
      EXPECT_GT(single.depth, 10) << c.what << ": one by one, not rewritten at every key";
    }
  }
}
