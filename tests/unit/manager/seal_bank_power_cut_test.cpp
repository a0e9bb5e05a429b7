// The way into the sealed vault and back (manager/seal_bank.h), all or
// none under a power cut at every point: either the old bank whole or the
// new one whole, with every record and every deposit that waited.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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
#include "manager/seal_bank.h"
#include "platform/base/clock.h"
#include "platform/base/error_handler.h"
#include "platform/base/memory_files.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen_session.h"
#include "shared/check_value.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/scoped_env.h"
#include "tests/unit/support/temp_dir.h"
#include "tests/unit/support/waiting_deposits.h"
#include "vault/key_file.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

namespace {

using table_record::kName;
// Every check that opens a VAULT.KEY derives the password's key again, so this cost is paid once
// for each such picture in a sweep.
constexpr vault::KdfParams kSmall{1, 8u << 20};
constexpr const char* kPassword = "Correct-Horse-9";
// Record order differs from name order (Carol is record 1 but third by name), so names read in
// index order could not pass for names in record order.
const std::vector<std::string> kTable = {"Carol", "Alice", "Dave", "Bob", "Eve"};

std::vector<uint8_t> Bytes(const std::string& path) {
  const std::string text = TempDir::ReadFile(path);
  return {text.begin(), text.end()};
}

// The names of a plain table in `dir` (record order), its PNAME.IND
// accepted only when right.
std::vector<std::string> PlainNames(const std::string& dir) {
  std::vector<std::string> names;
  errors::QuietErrors quiet;
  dbf::Select(1);
  // The table is opened over the manager's own record buffer: each GO below overwrites it, and
  // FieldText and NameKey read the current record from there.
  TableRecord& record = Manager().record;
  EXPECT_TRUE(
      dbf::USE(dir + "GTV EXCLUSIVE", record.data(), record.size(), ScrambleRecord, ScrambleRecord))
      << errors::LastErrorMessage();
  std::vector<std::string> keys;
  // A failed USE is only noted, so the run can get here without a table; IsOpen is tested first,
  // and the empty list then fails the caller's comparison.
  for (long r = 1; dbf::IsOpen() && r <= dbf::RecCount(); ++r) {
    EXPECT_TRUE(dbf::GO(r));
    std::string name = FieldText(record, kName);
    // The field is padded with blanks. For "Bob  " the last other character is at 2, so 3 are
    // kept; for an all-blank name npos + 1 wraps to 0 and gives an empty name.
    names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    keys.push_back(NameKey(record, r));
  }
  // Takes the buffer and record number at the moment of the call, so it gives the key of whichever
  // record the table stands on, for the index opening and for the walk.
  auto key = [] { return NameKey(Manager().record, dbf::RecNo()); };
  // A refused index is an allowed result of a cut and just skips the check; an accepted one that
  // is wrong is the failure looked for.
  if (dbf::IsOpen() && dbf::Set_Index_To(dir + "pname.ind", key, 1)) {
    dbf::SET_ORDER_TO(1);
    std::vector<std::string> walked;
    // Walking in index order must give exactly the sorted keys of all records, which exposes a
    // missing, repeated or misplaced entry.
    for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) walked.push_back(key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(walked, keys) << "PNAME.IND accepted, so it is right";
  }
  dbf::CloseAll();
  errors::ClearLastError();
  return names;
}

// The names sealed in `dir`'s GTV.VLT, opened with its VAULT.KEY.
std::vector<std::string> SealedNames(const std::string& dir) {
  vault::VaultSecrets secrets;
  vault::KeyWrap wrap;
  // A function that returns a value cannot use ASSERT_EQ, so a failure is recorded and the run
  // continues.
  EXPECT_EQ(
      vault::OpenKeyFileWithPassword(Bytes(dir + "VAULT.KEY"), kPassword, kSmall, secrets, wrap)
          .status,
      vault::KeyFileStatus::kOpened)
      << "GTV.VLT never without its VAULT.KEY";
  std::vector<vault::TableImage> images;
  vault::SealedTableHeader h =
      vault::OpenSealedTable(Bytes(dir + "GTV.VLT"), secrets.table_key, secrets.key_id, images);
  EXPECT_EQ(h.status, vault::SealedTableStatus::kOpened) << h.problem;
  // The vault may be ahead of its key file, but never behind it: that would look like an older
  // table put back.
  EXPECT_GE(h.generation, secrets.generation);
  // The images become ordinary files, so PlainNames applies the same record and index checks to a
  // sealed bank. It closes the table before this directory goes away.
  TempDir opened;
  for (const vault::TableImage& image : images)
    opened.Write(image.name, std::vector<uint8_t>(image.bytes.begin(), image.bytes.end()));
  return PlainNames(opened.path());
}

// Deposits sealed into dir/UPW.SEA, waiting: their names.
std::vector<std::string> SealedWaiting(const std::string& dir) {
  std::vector<std::string> names;
  const std::vector<uint8_t> file = Bytes(dir + "UPW.SEA");
  // Deposits have a fixed size; an incomplete one at the end of the file is not read.
  for (size_t at = 0; at + vault::kSealedDepositSize <= file.size();
       at += vault::kSealedDepositSize) {
    vault::OpenedDeposit d;
    // Uses the secrets of the running session, not those of the picture's VAULT.KEY. A deposit
    // that does not open is left out, so it shows up as lost unless the table has it.
    if (vault::OpenSealedDeposit(file.data() + at, Vault().secrets, d) ==
        vault::SealedDepositState::kOpened)
      names.push_back(d.fields.name);
  }
  return names;
}

// Every one of `all` there once, or twice at most (the import's window).
void ExpectEveryName(const std::vector<std::string>& there, const std::vector<std::string>& all) {
  std::map<std::string, int> seen;
  for (const std::string& n : there) ++seen[n];
  for (const std::string& n : all) {
    // Indexing creates a zero count for an absent name, so a lost one fails here. Names outside
    // `all` are not looked at.
    EXPECT_GE(seen[n], 1) << n << " lost";
    // Two copies arise when the cut falls after a deposit reached the table but before it left the
    // waiting file, as the callers join both lists.
    EXPECT_LE(seen[n], 2) << n;
  }
}

// Each test starts from a plain bank of five records with two more deposits waiting in UPW.DAT;
// tests that need a vault seal it themselves, before their sweep.
class SealBankPowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting(&day_);
    toolkit::StartHeadlessScreen("");
    Manager().directory = dir_.path();
    OpenDepositTable();
    for (const std::string& name : kTable)
      ASSERT_EQ(AppendDeposit(dir_.path(), name, "555", "M" + name, "PW").outcome,
                AppendOutcome::kStored);
    // The headless screen was started without keys, so the one that closes the import's result box
    // must be queued before the import runs.
    toolkit::AddKeys(" ");
    ImportDeposits();
    dbf::CloseAll();
    // Two deposits wait in UPW.DAT: the sealing takes them in first.
    for (const char* name : {"Frank", "Grace"})
      ASSERT_EQ(AppendDeposit(dir_.path(), name, "555", "M", "PW").outcome, AppendOutcome::kStored);
  }
  // The manager, the vault session and the clock are shared by the whole process. Left set, a
  // sealed state would carry over into the next test's SetUp, and the clock would point into a
  // destroyed fixture.
  void TearDown() override {
    dbf::CloseAll();
    dos::StopServingFromMemory();
    Vault().open = false;
    Manager().sealed = false;
    toolkit::StopScreen();
    SetClockForTesting(nullptr);
  }

  // dir_ must stay declared before the two environment settings, whose initializers use it.
  LocalTime day_{2024, 6, 15, 10, 0, 0, 0};
  TempDir dir_;
  // The key directory and the public key inside the program directory, so
  // that the simulator sees every file of both ways.
  ScopedEnv key_dir_{"GTV_VAULT_DIR", dir_.path().c_str()};
  ScopedEnv public_key_{"GTV_VAULT_PUB", (dir_ / "VAULT.PUB").c_str()};
};

}  // namespace

TEST_F(SealBankPowerCut, SealingLeavesTheOldBankWholeOrTheVaultWholeWithEveryRecord) {
  std::vector<std::string> all = kTable;
  all.insert(all.end(), {"Frank", "Grace"});
  power_cut::SweepPowerCuts(
      "seal-bank", dir_, [&] { ASSERT_EQ(SealBankNow(kPassword, kSmall).error, 0); },
      [&](const std::string& picture, bool completed) {
        // The presence of GTV.VLT decides which bank a picture is judged as. With it, Frank and
        // Grace must already be inside, so the names are compared exactly.
        if (std::filesystem::exists(picture + "GTV.VLT")) {
          EXPECT_EQ(SealedNames(picture), all) << "the vault whole, with every record";
          return;
        }
        EXPECT_FALSE(completed) << "sealed once it returned";
        // Before the vault appears the import may be at any stage: five names in the table and two
        // waiting, all seven in the table, or both at once. Hence the counting instead of an exact
        // comparison.
        std::vector<std::string> there = PlainNames(picture);
        const std::vector<std::string> waiting = WaitingDepositNames(picture);
        there.insert(there.end(), waiting.begin(), waiting.end());
        ExpectEveryName(there, all);
      });
}

TEST_F(SealBankPowerCut, UnsealingLeavesTheVaultWholeOrThePlainBankWholeWithEveryRecord) {
  // Done outside the sweep, so that the cuts fall only within the unsealing.
  ASSERT_EQ(SealBankNow(kPassword, kSmall).error, 0);
  // A deposit sealed by the door waits: the unsealing takes it in first.
  const vault::SealedDeposit d = vault::SealDeposit(vault::PublicKeyOf(Vault().secrets.secret_key),
                                                    {"Henry", "555", "M", "PW", "06-15-24"}, "");
  ASSERT_EQ(AppendFixedRecord(dir_ / "UPW.SEA", d.data(), d.size()).outcome,
            AppendOutcome::kStored);
  std::vector<std::string> all = kTable;
  all.insert(all.end(), {"Frank", "Grace", "Henry"});
  power_cut::SweepPowerCuts(
      "unseal-bank", dir_, [&] { ASSERT_EQ(UnsealBankNow("plainpass").error, 0); },
      [&](const std::string& picture, bool completed) {
        // The reverse of sealing: as long as GTV.VLT is there the vault is the bank, and Henry may
        // be waiting, in the table or in both.
        if (std::filesystem::exists(picture + "GTV.VLT")) {
          EXPECT_FALSE(completed) << "plain once it returned";
          std::vector<std::string> there = SealedNames(picture);
          const std::vector<std::string> waiting = SealedWaiting(picture);
          there.insert(there.end(), waiting.begin(), waiting.end());
          ExpectEveryName(there, all);
          return;
        }
        EXPECT_EQ(PlainNames(picture), all) << "the plain bank whole, with every record";
        const std::vector<uint8_t> cfg = Bytes(picture + "GTV.CFG");
        // Must stop here on a wrong size, since the first four bytes are indexed next.
        ASSERT_EQ(cfg.size(), 53u);
        // The check value is stored lowest byte first: 78 56 34 12 reads as 0x12345678. The cast
        // keeps a top byte of 0x80 or more from shifting into the sign bit of an int.
        EXPECT_EQ(cfg[0] | cfg[1] << 8 | cfg[2] << 16 | static_cast<uint32_t>(cfg[3]) << 24,
                  CheckValue("plainpass"));
      });
}

// Rotation: at every cut the GTV.VLT there opens with the VAULT.KEY there
// (under the new key or the retired one), never older than the key file
// says, and a deposit sealed to the old key before it still opens.
TEST_F(SealBankPowerCut, RotationKeepsTheTableAndTheWaitingDepositsOpenable) {
  ASSERT_EQ(SealBankNow(kPassword, kSmall).error, 0);
  const vault::SealedDeposit waiting = vault::SealDeposit(
      vault::PublicKeyOf(Vault().secrets.secret_key), {"Henry", "555", "M", "PW", "06-15-24"}, "");
  ASSERT_EQ(AppendFixedRecord(dir_ / "UPW.SEA", waiting.data(), waiting.size()).outcome,
            AppendOutcome::kStored);
  // Henry is not listed, because the rotation must leave his deposit in UPW.SEA and not import it.
  std::vector<std::string> all = kTable;
  all.insert(all.end(), {"Frank", "Grace"});
  // Copied before the sweep, since the rotation replaces the session's key id. The explicit length
  // keeps any zero bytes.
  std::string old_id(reinterpret_cast<const char*>(Vault().secrets.key_id.data()), 16);
  power_cut::SweepPowerCuts(
      "rotate-vault-key", dir_, [&] { ASSERT_EQ(RotateVaultKeyNow().error, 0); },
      [&](const std::string& picture, bool completed) {
        vault::VaultSecrets secrets;
        vault::KeyWrap wrap;
        ASSERT_EQ(vault::OpenKeyFileWithPassword(Bytes(picture + "VAULT.KEY"), kPassword, kSmall,
                                                 secrets, wrap)
                      .status,
                  vault::KeyFileStatus::kOpened);
        const std::vector<uint8_t> table = Bytes(picture + "GTV.VLT");
        // The header is read without a key, so the id in it can tell which key the table needs.
        const vault::KeyId table_id = vault::ReadSealedTableHeader(table).key_id;
        // A cut can leave the new VAULT.KEY beside a table still under the old key; then only the
        // retired key opens it.
        const bool retired = secrets.has_retired && table_id == secrets.retired_id;
        std::vector<vault::TableImage> images;
        vault::SealedTableHeader h =
            vault::OpenSealedTable(table, retired ? secrets.retired_table_key : secrets.table_key,
                                   retired ? secrets.retired_id : secrets.key_id, images);
        ASSERT_EQ(h.status, vault::SealedTableStatus::kOpened) << h.problem;
        EXPECT_GE(h.generation, secrets.generation) << "no false rollback";
        TempDir opened;
        for (const vault::TableImage& image : images)
          opened.Write(image.name, std::vector<uint8_t>(image.bytes.begin(), image.bytes.end()));
        EXPECT_EQ(PlainNames(opened.path()), all);
        vault::OpenedDeposit d;
        // The deposit was sealed to the old key, so the picture's secrets must still be able to
        // open it after the rotation. It is the only one in the file, hence the read from the
        // start.
        EXPECT_EQ(vault::OpenSealedDeposit(Bytes(picture + "UPW.SEA").data(), secrets, d),
                  vault::SealedDepositState::kOpened)
            << "the waiting deposit still opens";
        // Before the return a table under either key is right; afterwards the old id must be gone.
        if (completed) {
          EXPECT_NE(std::string(reinterpret_cast<const char*>(table_id.data()), 16), old_id)
              << "the table under the new key once it returned";
        }
      });
}
