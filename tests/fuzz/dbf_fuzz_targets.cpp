
/*
 * Runs the table library on fuzz bytes, taken as a table or as an index beside a freshly built
 * table. Both targets end in the same round of moves, searches, edits and packing, whose results
 * only decide how far the run goes. The library and the key function share g_variable as the
 * current record, so it is sized before a table is opened.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "platform/base/error_handler.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

std::vector<uint8_t> g_variable;

std::string FirstBytesKey() {
  // Six bytes, padded with blanks, and a record number five wide make 11 characters; the number
  // keeps apart records whose bytes are equal.
  std::string key(reinterpret_cast<const char*>(g_variable.data()),
                  std::min<size_t>(g_variable.size(), 6));
  key.resize(6, ' ');
  char number[24];
  std::snprintf(number, sizeof number, "%5ld", dbf::RecNo() % 100000);
  return key + number;
}

// Walks both ways in the controlling order, a bounded number of steps.
void Walk() {
  if (!dbf::GoTop()) return;
  // The cap ends the walk even if a damaged index leads in circles.
  for (int i = 0; i < 300 && !dbf::Eof(); ++i) {
    if (!dbf::SKIP(1)) return;
  }
  if (!dbf::GoBottom()) return;
  for (int i = 0; i < 300 && !dbf::Bof(); ++i) {
    if (!dbf::SKIP(-1)) return;
  }
}

void Exercise(const std::string& dir) {
  const long count = dbf::RecCount();
  for (long r = 1; r <= count && r <= 300; ++r) {
    if (!dbf::GO(r)) break;
  }
  dbf::Search("a", [](bool& stop) { stop = dbf::RecNo() > 50; });
  Walk();
  dbf::FIND("A");
  if (dbf::GO(1)) {
    // In the 40-record table this is byte 7, outside the six key bytes: the record changes, its
    // key does not.
    if (!g_variable.empty()) g_variable.back() ^= 1;
    dbf::Replace();
    dbf::DeleteRec();
  }
  dbf::ClearRecord();
  dbf::Append();
  dbf::FlushFile();
  if (count < 5000) dbf::PACK();
  Walk();
  (void)dir;
}

}  // namespace

void FuzzDbfTable(const uint8_t* data, size_t size) {
  errors::QuietErrors quiet;
  const std::string dir = FuzzScratchDir();
  WriteFuzzInput("T.DBF", data, size);
  std::remove((dir + "T.IND").c_str());
  dbf::Select(1);
  // The record variable the table's fields need, taken from the size check.
  g_variable.assign(1, 0);
  errors::ClearLastError();
  if (!dbf::USE(dir + "T", g_variable.data(), g_variable.size())) {
    const std::string& message = errors::LastErrorMessage();
    size_t at = message.find("Record Size=");
    if (errors::LastError() != 216 || at == std::string::npos) return;
    // Skips the 12 characters of the label: "Record Size=130" gives 130. Without digits the result
    // is 0, refused below.
    long needed = std::strtol(message.c_str() + at + 12, nullptr, 10);
    if (needed < 1 || needed > 1 << 20) return;
    g_variable.assign(static_cast<size_t>(needed), 0);
    if (!dbf::USE(dir + "T", g_variable.data(), g_variable.size())) return;
  }
  if (dbf::RecCount() < 20000 && dbf::IndexOn(dir + "T", FirstBytesKey) &&
      dbf::Set_Index_To(dir + "T", FirstBytesKey, 1)) {
    Exercise(dir);
  } else {
    dbf::SET_ORDER_TO(0);
    Exercise(dir);
  }
  dbf::CloseAll();
}

void FuzzIndexFile(const uint8_t* data, size_t size) {
  errors::QuietErrors quiet;
  const std::string dir = FuzzScratchDir();
  dbf::CloseAll();
  // A sound table of 40 records beside the index under test.
  dbf::CreateDBF(dir + "S", {{"NAME", 'C', 6}});
  g_variable.assign(8, 0);
  dbf::Select(1);
  if (!dbf::USE(dir + "S", g_variable.data(), g_variable.size())) return;
  for (int i = 0; i < 40; ++i) {
    dbf::ClearRecord();
    // Each record gets its own pair: i = 1 gives "Ba", i = 27 "Bb".
    g_variable[2] = static_cast<uint8_t>('A' + i % 26);
    g_variable[3] = static_cast<uint8_t>('a' + i / 26);
    dbf::Append();
  }
  // Written after the appends, so that they cannot alter the index under test.
  WriteFuzzInput("S.IND", data, size);
  if (dbf::Set_Index_To(dir + "S", FirstBytesKey, 1)) {
    Exercise(dir);
  }
  dbf::CloseAll();
}
