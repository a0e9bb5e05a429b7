// The sealed table's crash invariants (manager/common/vault_session.h):
// the table code's operations run on the images served from memory, each
// durable step seals GTV.VLT and VAULT.KEY anew, and a power cut at any
// point leaves a GTV.VLT that opens with the keys into a table that holds
// its records as before or as after, never one older than VAULT.KEY says.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "tests/unit/support/scoped_env.h"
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

namespace {

// Every name waiting in a picture: the sealed deposits of UPW.SEA and
// PENDING.SEA opened with the vault's keys, and the plain ones of UPW.DAT.
std::vector<std::string> WaitingNames(const std::string& picture) {
  std::vector<std::string> names;
  for (const char* file : {"UPW.SEA", "PENDING.SEA"}) {
    const std::string bytes = TempDir::ReadFile(picture + file);
    for (size_t at = 0; at + vault::kSealedDepositSize <= bytes.size();
         at += vault::kSealedDepositSize) {
      vault::OpenedDeposit deposit;
      const auto state = vault::OpenSealedDeposit(
          reinterpret_cast<const uint8_t*>(bytes.data()) + at, Vault().secrets, deposit);
      if (state == vault::SealedDepositState::kOpened) names.push_back(deposit.fields.name);
    }
  }
  DepositFile upw;
  std::vector<DepositFields> plain;
  if (upw.Open(picture + "UPW.DAT", 0) == 0 && upw.ReadAll(plain) == 0) {
    for (const DepositFields& d : plain) names.push_back(d.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Cron's move without the password, sealed deposits and a plain UPW.DAT's
// alike: a cut at any point leaves every deposit waiting somewhere, and a
// finished move leaves them all in PENDING.SEA, sealed.
TEST_F(SealedTablePowerCut, CronMoveLeavesEveryDepositWaiting) {
  dbf::CloseAll();
  TempDir keys;
  const vault::PublicKey key = vault::PublicKeyOf(Vault().secrets.secret_key);
  keys.Write("VAULT.PUB", vault::EncodePublicKeyFile(key));
  chmod((keys / "VAULT.PUB").c_str(), 0644);
  ScopedEnv pub("GTV_VAULT_PUB", (keys / "VAULT.PUB").c_str());
  ScopedEnv vault_dir("GTV_VAULT_DIR", dir_.path().c_str());
  for (const char* name : {"Frank", "Grace"}) {
    const vault::SealedDeposit d =
        vault::SealDeposit(key, {name, "555", "M", "PW", "06-15-24"}, name);
    ASSERT_EQ(AppendFixedRecord(dir_ / "UPW.SEA", d.data(), d.size()).outcome,
              AppendOutcome::kStored);
  }
  ASSERT_EQ(AppendDeposit(dir_.path(), "Hal", "555", "MHAL", "PW").outcome, AppendOutcome::kStored);
  const std::vector<std::string> all = {"Frank", "Grace", "Hal"};
  SealedImportResult moved, sealed;
  power_cut::SweepPowerCuts(
      "cron move", dir_,
      [&] {
        moved = MoveSealedDeposits(0);
        sealed = SealPlainDeposits(0);
      },
      [&](const std::string& picture, bool completed) {
        std::vector<std::string> names = WaitingNames(picture);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(names, all) << "every deposit waits somewhere";
        if (completed) {
          EXPECT_FALSE(std::filesystem::exists(picture + "UPW.SEA"));
          EXPECT_FALSE(std::filesystem::exists(picture + "UPW.DAT"));
        }
      });
  EXPECT_EQ(moved.error, 0) << moved.problem;
  EXPECT_EQ(sealed.error, 0) << sealed.problem;
  EXPECT_EQ(moved.moved + sealed.plain, 3);
  EXPECT_EQ(WaitingNames(dir_.path()), all);
}
