// The import writes each record and both keys straight from the deposit's
// bytes; the table and its indexes must hold exactly what the record
// variable's way (each deposit mapped, then stored by the table) gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/deposits/import_mapping.h"
#include "platform/base/clock.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/temp_dir.h"

namespace {

std::string Cp(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(c);
  return out;
}

// Deposits that try every rule of the mapping: code page 437 letters on
// both sides of the key upper-casing, every separator, underscores, fields
// blank, full and over-full, and dates real, unreal and malformed.
std::vector<DepositRecord> EdgeDeposits() {
  const std::vector<DepositFields> plain = {
      {"MARY ANN O'HARA", "555 1234", "smith_jones", "pw_x", "06-15-24"},
      {"a.b/c:d[e]f\\g(h)i*j,k$l\"m", "", "", "", "02-29-24"},
      {Cp({0x8E, 0x99, 0x9A}) + " " + Cp({0x81, 0x82}) + "-" + Cp({0x84, 'x'}), "x",
       "m" + Cp({0x81, 0x94, 0xE1}), Cp({0x87, 0xA4}), "02-29-23"},
      {std::string(35, 'z'), std::string(18, '9'), std::string(15, 'q'), std::string(15, 'p'),
       "12-31-99"},
      {"  lead", "", "", "", "13-01-24"},
      {"x", "", "", "", "00-10-24"},
      {"y", "", "", "", "1-2-3"},
      {"z", "", "", "", "ab-cd-ef"},
      {"w", "", "", "", ""},
      {"v", "", "", "", "04-31-24"},
      {"u", "", "", "", "01/02/03"},
  };
  std::vector<DepositRecord> records;
  for (const DepositFields& d : plain) records.push_back(BuildDepositRecord(d));
  // Length bytes beyond their fields (a damaged or foreign record): cut as
  // the reader cuts them.
  DepositRecord over = BuildDepositRecord({"over", "v", "m", "p", "06-15-24"});
  using namespace deposit_layout;
  for (size_t at : {kNameOffset, kVoiceOffset, kMaidenOffset, kPasswordOffset, kDateOffset})
    over[at] = 0xFF;
  records.push_back(over);
  DepositRecord short_date = BuildDepositRecord({"short", "", "", "", "06-15-24"});
  short_date[kDateOffset] = 7;
  records.push_back(short_date);
  return records;
}

// `count` deposits (those above first when `edges`), names from a few
// syllables so that many are equal (equal keys then follow record-number
// order), random dates.
std::vector<DepositRecord> ManyDeposits(size_t count, unsigned seed, bool edges) {
  std::mt19937 random(seed);
  const std::vector<std::string> parts = {"an",       "BER", "g",   " ",  "-",   "o'", Cp({0x81}),
                                          Cp({0x9A}), "_",   "son", "LI", "wei", ".",  "x"};
  auto text = [&](size_t most) {
    std::string t;
    const size_t pieces = random() % 8;
    for (size_t i = 0; i < pieces; ++i) t += parts[random() % parts.size()];
    return t.substr(0, most);
  };
  std::vector<DepositRecord> records = edges ? EdgeDeposits() : std::vector<DepositRecord>{};
  while (records.size() < count) {
    char date[16];
    std::snprintf(date, sizeof date, "%02u-%02u-%02u", static_cast<unsigned>(random() % 14),
                  static_cast<unsigned>(random() % 33), static_cast<unsigned>(random() % 100));
    records.push_back(BuildDepositRecord({text(35), text(18), text(15), text(15), date}));
    if (random() % 1000 == 0) records.push_back(DepositRecord{});  // a power cut's zeros
  }
  return records;
}

void WriteUpw(const TempDir& dir, const std::vector<DepositRecord>& records) {
  std::vector<uint8_t> bytes;
  for (const DepositRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  dir.Write("UPW.DAT", bytes);
}

// The record variable's way: each deposit mapped, then stored by the table.
void AppendMapped(const std::string& path) {
  DepositFile upw;
  ASSERT_EQ(upw.Open(path, 0), 0);
  std::vector<DepositFields> deposits;
  ASSERT_EQ(upw.ReadAll(deposits), 0);
  const DateOrder order = dbf::CurrentDateOrder();
  dbf::Select(1);
  ASSERT_TRUE(dbf::AppendAllOrNone(
      static_cast<long>(deposits.size()), [&](long i, std::span<uint8_t> record) {
        TableRecord mapped = MapDeposit(deposits[static_cast<size_t>(i)], order);
        std::memcpy(record.data(), mapped.data(), mapped.size());
        return true;
      }));
  upw.Close();
}

struct Files {
  std::string table, names, maidens;
};

// Into a table of `before` deposits (imported alike), `after` imported
// either way; the three files as they are after the close.
Files Import(const std::vector<DepositRecord>& before, const std::vector<DepositRecord>& after,
             int country, bool close_maiden_index, bool directly) {
  TempDir dir;
  LocalTime day{2024, 6, 15, 10, 0, 0, 0};
  SetClockForTesting(&day);
  dbf::SetDateOrder(DateOrder::ForCountry(country));
  dbf::SetStartYear(2024);
  Manager().directory = dir.path();
  toolkit::StartHeadlessScreen("");
  OpenDepositTable();
  DepositFile upw;
  if (!before.empty()) {
    WriteUpw(dir, before);
    EXPECT_EQ(upw.Open(dir / "UPW.DAT", 0), 0);
    EXPECT_EQ(AppendWaitingDeposits(upw).failure, ImportResult::Failure::kNone);
  }
  if (close_maiden_index) dbf::Set_Index_To("", nullptr, 2);
  WriteUpw(dir, after);
  if (directly) {
    EXPECT_TRUE(ImportStoresDepositsDirectly());
    EXPECT_EQ(upw.Open(dir / "UPW.DAT", 0), 0);
    EXPECT_EQ(AppendWaitingDeposits(upw).failure, ImportResult::Failure::kNone);
  } else {
    AppendMapped(dir / "UPW.DAT");
  }
  if (!close_maiden_index) {
    EXPECT_TRUE(DepositIndexesAgree());
  }
  dbf::CloseAll();
  toolkit::StopScreen();
  SetClockForTesting(nullptr);
  return {dir.Read("GTV.DBF"), dir.Read("PNAME.IND"),
          close_maiden_index ? "" : dir.Read("PMAID.IND")};
}

}  // namespace

TEST(ImportBytes, RecordsAndKeysStoredDirectlyAreTheRecordVariablesBytes) {
  struct Case {
    const char* what;
    size_t before, after;
    int country;
    bool close_maiden_index;
  } cases[] = {
      // Record numbers past five digits, the indexes rewritten whole.
      {"a big import into an empty table", 0, 100100, 1, false},
      {"a day-first country", 0, 3000, 49, false},
      {"a few keys inserted one by one", 2000, 20, 44, false},
      {"many merged with those there", 500, 3000, 39, false},
      {"only the name index open", 100, 500, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DepositRecord> before = ManyDeposits(c.before, 3, false);
    const std::vector<DepositRecord> after = ManyDeposits(c.after, 7, true);
    const Files direct = Import(before, after, c.country, c.close_maiden_index, true);
    const Files mapped = Import(before, after, c.country, c.close_maiden_index, false);
    ASSERT_FALSE(direct.table.empty());
    ASSERT_FALSE(direct.names.empty());
    ASSERT_EQ(direct.maidens.empty(), c.close_maiden_index);
    // Compared without printing megabytes on a difference.
    EXPECT_TRUE(direct.table == mapped.table) << "GTV.DBF differs";
    EXPECT_TRUE(direct.names == mapped.names) << "PNAME.IND differs";
    EXPECT_TRUE(direct.maidens == mapped.maidens) << "PMAID.IND differs";
  }
}
