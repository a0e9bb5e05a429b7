// The sealed vault's costs beside the plain bank's: a sealed deposit beside
// a plain one, the unlock beside Argon2id alone, an import of sealed
// deposits, and the reseal of a big table.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/process.h"
#include "bench/sealed_bank.h"
#include "door/sealed_deposits.h"
#include "manager/common/vault_session.h"
#include "manager/deposits/sealed_import.h"
#include "platform/base/little_endian.h"
#include "shared/check_value.h"
#include "shared/deposit_file.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

namespace bench {

namespace {

// A vault's public key where the door trusts it, and GTV.VLT's stand-in
// naming its owner the sysop.
vault::PublicKey PrepareDoorVault(const std::string& home, const vault::VaultSecrets& secrets) {
  const std::string keys = home + "keys/";
  std::filesystem::create_directories(keys);
  chmod(keys.c_str(), 0755);
  const vault::PublicKey key = vault::PublicKeyOf(secrets.secret_key);
  const std::vector<uint8_t> pub = vault::EncodePublicKeyFile(key);
  WriteFile(keys + "VAULT.PUB", std::string(pub.begin(), pub.end()));
  chmod((keys + "VAULT.PUB").c_str(), 0644);
  WriteFile(home + "GTV.VLT", "stand-in");
  setenv("GTV_VAULT_PUB", (keys + "VAULT.PUB").c_str(), 1);  // for the appends in this process
  return key;
}

Row SealedDepositRow(const Options& options, const vault::VaultSecrets& secrets) {
  const int n = options.smoke ? 20 : 200;
  const std::vector<DepositFields> deposits = MakeDeposits(n, false);
  std::string sealed_home, plain_home;
  double ours = Best(
      options.runs,
      [&] {
        for (const DepositFields& d : deposits) AppendSealedDeposit(sealed_home, d, d.name);
      },
      [&] {
        sealed_home = FreshDirectory(options.dir, "sealed-door");
        PrepareDoorVault(sealed_home, secrets);
      });
  double theirs = Best(
      options.runs,
      [&] {
        for (const DepositFields& d : deposits)
          AppendDeposit(plain_home, d.name, d.voice, d.maiden, d.password);
      },
      [&] { plain_home = FreshDirectory(options.dir, "plain-door"); });
  if (!std::filesystem::exists(sealed_home + "UPW.SEA") ||
      std::filesystem::file_size(sealed_home + "UPW.SEA") != n * vault::kSealedDepositSize) {
    std::fprintf(stderr, "vault: the sealed deposits were not all kept\n");
    std::exit(1);
  }
  // For the record: the append alone, where the two X25519 operations of
  // the seal stand beside a sync that is quick on this machine's disk.
  Row row;
  row.measure =
      "door: " + std::to_string(n) + " sealed appends alone (key checked, sealed, synced)";
  row.ours = ours;
  row.reference = "as many plain appends to UPW.DAT";
  row.theirs = theirs;
  return row;
}

// A RemoteAccess 2.00 EXITINFO.BBS of John Doe, password SECRET.
std::string ExitInfo() {
  std::string record(2363, '\0');
  record[241] = 8;
  record.replace(242, 8, "John Doe");
  uint8_t crc[4];
  le::PutU32(crc, 0, CheckValue("SECRET"));
  record.replace(624, 4, reinterpret_cast<const char*>(crc), 4);
  record[644] = 12;
  record.replace(645, 12, "555-123-4567");
  record[1293] = 60;
  return record;
}

// The caller's whole deposit as he has it: the real door started, the
// interview typed, until it thanks him.
Row DepositVisitRow(const Options& options, const vault::VaultSecrets& secrets) {
  const int runs = std::max(options.runs, 5);
  auto visit = [&](bool sealed) {
    const std::string door = FreshDirectory(options.dir, sealed ? "sealed-visit" : "plain-visit");
    const std::string node = FreshDirectory(options.dir, sealed ? "sealed-node" : "plain-node");
    WriteFile(door + "GTVD.CFG", "BOARD=1\r\n");
    WriteFile(node + "DORINFO1.DEF",
              "GRANDTUSK BBS\r\nEllis\r\nTusk\r\nCOM0\r\n0\r\n0\r\nJOHN\r\nDOE\r\n"
              "Springfield\r\n1\r\n100\r\n60\r\n-1\r\n");
    WriteFile(node + "EXITINFO.BBS", ExitInfo());
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "GTV_HOME=" + door,
                                    "RA=" + node,
                                    "GTVD_WAIT_SCALE=0",
                                    "LANG=C",
                                    "TERM=xterm",
                                    "GTV_VAULT_PUB=" + door + "keys/VAULT.PUB"};
    if (sealed) PrepareDoorVault(door, secrets);
    const std::vector<Reply> replies = {
        {"would you like to store your password", "Y  YN5551234567\rVAN_DYKE\rSECRET\rYN"}};
    double seconds =
        RunToOutput({options.gtvd, "/S"}, node, env, false, "Thank You for your deposit!", replies)
            .seconds;
    const std::string kept = door + (sealed ? "UPW.SEA" : "UPW.DAT");
    if (!std::filesystem::exists(kept)) {
      std::fprintf(stderr, "vault: the visit kept no deposit in %s\n", kept.c_str());
      std::exit(1);
    }
    return seconds;
  };
  double ours = visit(true), theirs = visit(false);
  for (int i = 1; i < runs; ++i) {
    ours = std::min(ours, visit(true));
    theirs = std::min(theirs, visit(false));
  }
  Row row;
  row.measure = "door: a deposit visit, sealed (start to the thanks)";
  row.ours = ours;
  row.reference = "the same visit, plain";
  row.theirs = theirs;
  row.goal_ratio = 1.2;
  return row;
}

Row UnlockRow(const Options& options, const vault::VaultSecrets& secrets) {
  vault::KeyWrap wrap;
  vault::WrapWithPassword("Correct-Horse-9", vault::kKdfDefault, wrap);
  const std::vector<uint8_t> file = vault::SealKeyFile(secrets, wrap);
  const int runs = options.smoke ? 1 : options.runs;
  double ours = Best(runs, [&] {
    vault::VaultSecrets opened;
    vault::KeyWrap w;
    vault::OpenKeyFileWithPassword(file, "Correct-Horse-9", vault::kKdfFloor, opened, w);
  });
  double theirs = Best(runs, [&] {
    uint8_t key[32];
    if (crypto_pwhash(key, sizeof key, "Correct-Horse-9", 15, file.data() + 32,
                      vault::kKdfDefault.passes, vault::kKdfDefault.memory,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
      std::exit(1);
  });
  Row row;
  row.measure = "manager: unlock VAULT.KEY (Argon2id, 3 passes, 256 MiB)";
  row.ours = ours;
  row.reference = "Argon2id alone (goal: + 50 ms)";
  row.theirs = theirs;
  row.goal_seconds = theirs + 0.05;
  return row;
}

Row SealedImportRow(const Options& options) {
  const long n = options.smoke ? 500 : 10000;
  const std::vector<DepositFields> deposits = MakeDeposits(n, false);
  const vault::PublicKey key = SealedBankKey();
  std::string sealed;
  for (const DepositFields& d : deposits) {
    const vault::SealedDeposit record = vault::SealDeposit(key, d, d.name);
    sealed.append(record.begin(), record.end());
  }
  long added = 0;
  double ours = Best(
      options.runs, [&] { added = AppendSealedDeposits(0).added; },
      [&] {
        CloseSealedBank();
        const std::string home = FreshDirectory(options.dir, "sealed-bank");
        OpenSealedBank(home, "");
        WriteFile(home + "UPW.SEA", sealed);
      });
  CloseSealedBank();
  if (added != n) {
    std::fprintf(stderr, "vault: %ld of %ld sealed deposits imported\n", added, n);
    std::exit(1);
  }
  Row row;
  row.measure = "manager: import of " + std::to_string(n) + " sealed deposits (with its reseals)";
  row.ours = ours;
  row.goal_seconds = 1.0;
  return row;
}

Row ResealRow(const Options& options) {
  const PlainTableImages images(BigTableDirectory(options));
  vault::VaultSecrets secrets;
  vault::MakeVaultSecrets(secrets);
  double ours = Best(options.runs, [&] {
    std::vector<uint8_t> sealed =
        vault::SealTable(images.views, secrets.table_key, secrets.key_id, 1);
    if (sealed.empty()) std::exit(1);
  });
  Row row;
  row.measure = "manager: reseal of GTV.VLT, " + std::to_string(BigTableCount(options)) +
                " deposits (less its syncs)";
  row.ours = ours;
  row.goal_seconds = 0.05;
  return row;
}

}  // namespace

void VaultMeasures(const Options& options, std::vector<Row>& rows) {
  if (sodium_init() < 0) std::exit(1);
  vault::VaultSecrets secrets;
  vault::MakeVaultSecrets(secrets);
  rows.push_back(DepositVisitRow(options, secrets));
  rows.push_back(SealedDepositRow(options, secrets));
  rows.push_back(UnlockRow(options, secrets));
  rows.push_back(SealedImportRow(options));
  rows.push_back(ResealRow(options));
  SealedBankMeasures(options, rows);
  unsetenv("GTV_VAULT_PUB");
}

}  // namespace bench
