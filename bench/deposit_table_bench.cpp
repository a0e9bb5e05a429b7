// A deposit table of 99,999 records with two indexes: every operation the
// manager runs on it, timed. Run: build/bench/bench_deposit_table [dir]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "manager/dbf/dbf.h"

namespace {

// The record buffer shared by the table and the key functions. After byte 0, each field is a
// length byte followed by its text space: name at 1 (35), voice at 37 (18), maiden at 56 (15),
// password at 72 (15), date at 88 (10). The last byte is therefore 88 + 10 = 98.
uint8_t g_var[99];

std::string Field(size_t at) { return std::string(reinterpret_cast<const char*>(g_var + at + 1), g_var[at]); }
// The text must fit the capacity, or the copy runs into the next field. The spaces clear what a
// longer earlier text left behind.
void SetField(size_t at, size_t capacity, const std::string& text) {
  g_var[at] = static_cast<uint8_t>(text.size());
  std::memset(g_var + at + 1, ' ', capacity);
  std::memcpy(g_var + at + 1, text.data(), text.size());
}
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Right-aligned, so that as text record 42 sorts before 137; five digits suffice up to 99999.
std::string Number5(long r) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%5ld", r);
  return buf;
}
// The record number makes every key distinct and puts equal names in record order.
std::string NameKey() { return Padded(Field(1), 35) + Number5(dbf::RecNo()); }
std::string MaidenKey() { return Padded(Field(56), 15) + Number5(dbf::RecNo()); }
// XOR with the same value undoes itself, so one function serves both directions. Byte 0 is left as
// it is.
void Scramble(uint8_t* bytes, size_t count) {
  for (size_t i = 1; i < count; ++i) bytes[i] ^= 0xB7;
}

// The time is printed on destruction, so the braces in main mark out what is measured.
class Timer {
 public:
  explicit Timer(const char* what) : what_(what), start_(std::chrono::steady_clock::now()) {}
  ~Timer() {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    std::printf("%-44s %10.1f ms\n", what_, ms);
  }

 private:
  const char* what_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
  const long kRecords = 99999;
  std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/gtv_bench";
  std::filesystem::create_directories(dir);
  dir += "/";
  dbf::CreateDBF(dir + "GTV", {{"NAME", 'C', 35}, {"VOICE", 'C', 18}, {"MAIDEN", 'C', 15},
                               {"PASSWRD", 'C', 15}, {"ENTRYDATE", 'D', 8}});
  dbf::Select(1);
  dbf::USE(dir + "GTV EXCLUSIVE", g_var, sizeof g_var, Scramble, Scramble);
  dbf::IndexOn(dir + "pname.ind", NameKey);
  dbf::IndexOn(dir + "pmaid.ind", MaidenKey);
  dbf::Set_Index_To(dir + "pname.ind", NameKey, 1);
  dbf::Set_Index_To(dir + "pmaid.ind", MaidenKey, 2);
  {
    Timer t("append 99,999 records with two indexes");
    for (long i = 0; i < kRecords; ++i) {
      dbf::ClearRecord();
      // The unsigned product wraps and scatters the names: i = 1 gives "Caller 35761" and
      // "Maiden3889". Maiden names repeat, having at most 5000 values.
      unsigned h = static_cast<unsigned>(i) * 2654435761u;
      SetField(1, 35, "Caller " + std::to_string(h % 100000));
      SetField(37, 18, "555-" + std::to_string(i % 10000));
      SetField(56, 15, "Maiden" + std::to_string((h >> 8) % 5000));
      SetField(72, 15, "PW" + std::to_string(i));
      SetField(88, 10, "12/31/94");
      dbf::Append();
    }
  }
  { Timer t("flush"); dbf::FlushFile(); }
  { Timer t("REINDEX (both built anew)"); dbf::REINDEX(); }
  {
    Timer t("SKIP through all in name order");
    long n = 0;
    for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) ++n;
    std::printf("  (%ld records)\n", n);
  }
  {
    Timer t("1,000 FIND by prefix");
    // 97 shares no factor with 1000, so each number from 0 to 999 comes up once, out of order.
    for (int i = 0; i < 1000; ++i) dbf::FIND("CALLER " + std::to_string(i * 97 % 1000));
  }
  {
    Timer t("1,000 key-changing Replace");
    for (long i = 1; i <= 1000; ++i) {
      // Reaches record 97,000 at most, inside the table.
      dbf::GO(i * 97);
      SetField(1, 35, "Renamed " + std::to_string(i));
      dbf::Replace();
    }
  }
  {
    Timer t("Search for a text in no record");
    dbf::Search("no such text", [](bool&) {});
  }
  {
    Timer t("flag every tenth record");
    // Records 1, 11 and so on to 99991: 10,000 in all.
    for (long r = 1; r <= kRecords; r += 10) {
      dbf::GO(r);
      dbf::DeleteRec();
    }
  }
  { Timer t("PACK (with the rebuild of both indexes)"); dbf::PACK(); }
  std::printf("records left: %ld\n", dbf::RecCount());
  { Timer t("close"); dbf::CloseAll(); }
  {
    Timer t("open table and both indexes (all checks)");
    dbf::USE(dir + "GTV EXCLUSIVE", g_var, sizeof g_var, Scramble, Scramble);
    dbf::Set_Index_To(dir + "pname.ind", NameKey, 1);
    dbf::Set_Index_To(dir + "pmaid.ind", MaidenKey, 2);
  }
  { Timer t("ZAP"); dbf::Zap(); }
  dbf::CloseAll();
  std::filesystem::remove_all(dir);
  return 0;
}
