// The sealed table's crash invariants (manager/common/vault_session.h):
// the table code's operations run on the images served from memory, each
// durable step seals GTV.VLT and VAULT.KEY anew, and a power cut at any
// point leaves a GTV.VLT that opens with the keys into a table that holds
// its records as before or as after, never one older than VAULT.KEY says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/deposits/record_scramble.h"
#include "manager/deposits/sealed_import.h"
#include "platform/base/clock.h"
#include "platform/base/error_handler.h"
#include "platform/base/memory_files.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"
#include "tests/unit/manager/table_power_cut_cases.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/temp_dir.h"
#include "vault/key_file.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

namespace {

using table_record::kName;
constexpr vault::KdfParams kSmall{1, 8u << 20};  // the format's cost is not under test here
constexpr const char* kPassword = "Correct-Horse-9";

std::string NameOf(const TableRecord& r) {
  std::string name = FieldText(r, kName);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The names in a table of `dir`, in record order (flagged ones with "*");
// each index accepted only when right, else rebuilt.
std::vector<std::string> TableNames(const std::string& dir) {
  std::vector<std::string> names;
  errors::QuietErrors quiet;
  dbf::Select(1);
  TableRecord& record = Manager().record;
  EXPECT_TRUE(
      dbf::USE(dir + "GTV EXCLUSIVE", record.data(), record.size(), ScrambleRecord, ScrambleRecord))
      << errors::LastErrorMessage();
  if (!dbf::IsOpen()) return names;
  std::vector<std::string> keys;
  for (long r = 1; r <= dbf::RecCount(); ++r) {
    EXPECT_TRUE(dbf::GO(r));
    names.push_back((dbf::Deleted() ? "*" : "") + NameOf(record));
    keys.push_back(NameKey(record, r));
  }
  auto key = [] { return NameKey(Manager().record, dbf::RecNo()); };
  if (dbf::Set_Index_To(dir + "pname.ind", key, 1)) {
    dbf::SET_ORDER_TO(1);
    std::vector<std::string> walked;
    for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) walked.push_back(key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(walked, keys) << "PNAME.IND accepted, so it is right";
  }
  dbf::CloseAll();
  errors::ClearLastError();
  return names;
}

// What a picture of the program directory holds: GTV.VLT opened with the
// keys of its VAULT.KEY (never older than the key file says), its images
// written out for the table code to open.
std::vector<std::string> SealedNames(const std::string& picture) {
  std::vector<uint8_t> key(std::filesystem::file_size(picture + "VAULT.KEY"));
  const std::string key_bytes = TempDir::ReadFile(picture + "VAULT.KEY");
  key.assign(key_bytes.begin(), key_bytes.end());
  vault::VaultSecrets secrets;
  vault::KeyWrap wrap;
  EXPECT_EQ(vault::OpenKeyFileWithPassword(key, kPassword, kSmall, secrets, wrap).status,
            vault::KeyFileStatus::kOpened);
  const std::string table_bytes = TempDir::ReadFile(picture + "GTV.VLT");
  std::vector<uint8_t> table(table_bytes.begin(), table_bytes.end());
  std::vector<vault::TableImage> images;
  vault::SealedTableHeader h =
      vault::OpenSealedTable(table, secrets.table_key, secrets.key_id, images);
  EXPECT_EQ(h.status, vault::SealedTableStatus::kOpened) << h.problem;
  EXPECT_GE(h.generation, secrets.generation) << "GTV.VLT never older than VAULT.KEY";
  EXPECT_LE(h.generation, secrets.generation + 1) << "nor more than one seal ahead";
  TempDir opened;
  for (const vault::TableImage& image : images) {
    opened.Write(image.name, std::vector<uint8_t>(image.bytes.begin(), image.bytes.end()));
  }
  return TableNames(opened.path());
}

class SealedTablePowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting(&day_);
    toolkit::StartHeadlessScreen("");
    // A plain bank of five deposits, sealed as --seal-bank does it.
    Manager().directory = dir_.path();
    OpenDepositTable();
    for (const char* name : {"Carol", "Alice", "Dave", "Bob", "Eve"}) {
      ASSERT_EQ(AppendDeposit(dir_.path(), name, "555", std::string("M") + name, "PW").outcome,
                AppendOutcome::kStored);
    }
    toolkit::AddKeys(" ");
    ImportDeposits();
    dbf::CloseAll();
    VaultSession& v = Vault();
    vault::MakeVaultSecrets(v.secrets);
    ASSERT_TRUE(vault::WrapWithPassword(kPassword, kSmall, v.wrap));
    v.table_path = dir_ / "GTV.VLT";
    v.key_path = dir_ / "VAULT.KEY";
    std::vector<std::string> contents;
    std::vector<vault::TableImageView> views;
    for (const char* name : kSealedNames) contents.push_back(dir_.Read(name));
    for (size_t i = 0; i < contents.size(); ++i) {
      views.push_back({kSealedNames[i], reinterpret_cast<const uint8_t*>(contents[i].data()),
                       contents[i].size()});
    }
    ASSERT_EQ(PersistImages(views), 0);
    for (const char* name : kSealedNames) std::filesystem::remove(dir_ / name);
    ASSERT_EQ(OpenVaultTable().error, 0);
    ServeVaultTable();
  }
  void TearDown() override {
    dbf::CloseAll();
    dos::StopServingFromMemory();
    Vault().open = false;
    Manager().sealed = false;
    toolkit::StopScreen();
    SetClockForTesting(nullptr);
  }
  void Sweep(const std::string& label, const std::function<void()>& operation,
             const std::vector<std::string>& after) {
    OpenDepositTable();
    const std::vector<std::string> before = [&] {
      dbf::CloseAll();
      std::vector<std::string> names = SealedNames(dir_.path());
      OpenDepositTable();
      return names;
    }();
    power_cut::SweepPowerCuts(
        label, dir_,
        [&] {
          operation();
          dbf::CloseAll();
        },
        [&](const std::string& picture, bool completed) {
          std::vector<std::string> names = SealedNames(picture);
          if (completed) {
            EXPECT_EQ(names, after);
          } else if (names != after) {
            EXPECT_EQ(names, before);
          }
        });
    // Nothing of the table ever reached the disk in the plain.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "GTV.VLT" || name == "VAULT.KEY") << name << " on disk";
    }
  }

  LocalTime day_{2024, 6, 15, 10, 0, 0, 0};
  TempDir dir_;
};

}  // namespace

TEST_F(SealedTablePowerCut, EveryResealWholeOldOrNewNeverBehindTheKey) {
  const AddWaiting in_upw_sea = [this](const std::vector<std::string>& names) {
    const vault::PublicKey key = vault::PublicKeyOf(Vault().secrets.secret_key);
    for (const std::string& name : names) {
      vault::SealedDeposit d = vault::SealDeposit(key, {name, "555", "M", "PW", "06-15-24"}, name);
      ASSERT_EQ(AppendFixedRecord(dir_ / "UPW.SEA", d.data(), d.size()).outcome,
                AppendOutcome::kStored);
    }
  };
  for (const TablePowerCutCase& c : TablePowerCutCases()) {
    Sweep(
        std::string("sealed ") + c.label, [&] { c.operation(in_upw_sea); }, c.after);
  }
}
