// The manager's work on the big table sealed beside the same work on it
// plain, in the same run: FIND, Search, an edit (Replace and REINDEX, as the
// record form does, then the flush), PACK, the index rebuild and an import.
// The sealed side runs the same table code on images in memory and seals
// them anew at every durable step; each such reseal seals the whole table
// and writes it and VAULT.KEY through the replace-a-file helper, so its
// goal allows each reseal 50 ms plus those writes beside 1.2x the plain time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/sealed_bank.h"
#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/records/deposit_search.h"
#include "platform/base/file_replacement.h"
#include "vault/sealed_deposit.h"

namespace bench {

namespace {

struct Timed {
  double seconds = 1e9;  // the best run
  long reseals = 0;      // of the last run
};

// A fresh copy of the big table, plain or sealed, open in work area 1.
std::string OpenBank(const Options& options, bool sealed, const std::string& keys) {
  const std::string home = FreshDirectory(options.dir, sealed ? "sealed-bank" : "plain-bank");
  if (sealed) {
    OpenSealedBank(home, BigTableDirectory(options), keys);
  } else {
    for (const char* file : kSealedNames)
      std::filesystem::copy_file(BigTableDirectory(options) + file, home + file);
    OpenManagerTable(home, keys);
  }
  return home;
}

void CloseBank(bool sealed) {
  if (sealed) {
    CloseSealedBank();
  } else {
    CloseManagerTable();
  }
}

// The best of the runs of `work` on a fresh bank; `prepare` runs untimed on
// the open bank first and is given its directory.
Timed OnBank(const Options& options, bool sealed, const std::function<void()>& work,
             const std::function<void(const std::string&)>& prepare = {},
             const std::string& keys = "") {
  Timed timed;
  for (int run = 0; run < options.runs; ++run) {
    const std::string home = OpenBank(options, sealed, keys);
    if (prepare) prepare(home);
    if (sealed) {
      ResealCount reseals;
      timed.seconds = std::min(timed.seconds, Seconds(work));
      timed.reseals = reseals.count;
    } else {
      timed.seconds = std::min(timed.seconds, Seconds(work));
    }
    CloseBank(sealed);
  }
  return timed;
}

// The writes of one reseal of the big table alone: GTV.VLT and VAULT.KEY
// of the sizes a sealed bank leaves, each through the replace-a-file helper.
double ResealWrites(const Options& options) {
  const std::string home = OpenBank(options, true, "");
  CloseBank(true);
  const std::vector<uint8_t> table(std::filesystem::file_size(home + "GTV.VLT"), 0x5a);
  const std::vector<uint8_t> key(std::filesystem::file_size(home + "keys/VAULT.KEY"), 0x5a);
  const std::string target = FreshDirectory(options.dir, "reseal-writes");
  return Best(options.runs, [&] {
    if (dos::ReplaceFile(target + "GTV.VLT", "GTV.$VL", table.data(), table.size(),
                         dos::Access::kOwnerOnly) != 0 ||
        dos::ReplaceFile(target + "VAULT.KEY", "VAULT.$KY", key.data(), key.size(),
                         dos::Access::kOwnerOnly) != 0) {
      std::fprintf(stderr, "vault: the reseal's writes failed in %s\n", target.c_str());
      std::exit(1);
    }
  });
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One measure, sealed beside plain. `extra` is work the sealed side must do
// and the plain one need not (opening sealed deposits), timed alone and
// added to the reference.
Row SideBySide(const std::string& measure, const Timed& sealed, const Timed& plain,
               double reseal_writes, double extra = 0, const std::string& extra_name = "") {
  Row row;
  row.measure = "sealed: " + measure;
  row.ours = sealed.seconds;
  row.theirs = plain.seconds + extra;
  row.reference = "plain" + extra_name;
  if (sealed.reseals == 0) {
    row.goal_ratio = 1.2;
  } else {
    row.reference += " + " + std::to_string(sealed.reseals) + " reseal(s)";
    row.goal_seconds =
        1.2 * row.theirs + static_cast<double>(sealed.reseals) * (0.05 + reseal_writes);
  }
  return row;
}

}  // namespace

void SealedBankMeasures(const Options& options, std::vector<Row>& rows) {
  const long count = BigTableCount(options);
  const double writes = ResealWrites(options);
  std::printf("sealed bank: one reseal's writes of GTV.VLT and VAULT.KEY alone: %.1f ms\n",
              writes * 1000);

  const std::vector<DepositFields> deposits = MakeDeposits(count, false, 7);
  std::mt19937 random(11);
  std::vector<std::string> prefixes;
  for (int i = 0; i < 10000; ++i) {
    const std::string& name = deposits[random() % deposits.size()].name;
    prefixes.push_back(Upper(name.substr(0, 2 + random() % 11)));
  }
  auto find = [&] {
    long found = 0;
    for (const std::string& p : prefixes) {
      dbf::FIND(p);
      found += dbf::Found() ? 1 : 0;
    }
    if (found != static_cast<long>(prefixes.size())) {
      std::fprintf(stderr, "sealed bank: %ld of %zu prefixes found\n", found, prefixes.size());
      std::exit(1);
    }
  };
  rows.push_back(SideBySide("FIND 10,000 name prefixes", OnBank(options, true, find),
                            OnBank(options, false, find), writes));

  auto search = [] {
    bool matched = false;
    dbf::Search(
        "QXZJW", [&matched](bool& stop) { matched = stop = true; }, SearchEscapePressed);
    if (matched) std::exit(1);
  };
  rows.push_back(SideBySide("Search, text in no record", OnBank(options, true, search),
                            OnBank(options, false, search), writes));

  auto edit = [] {
    dbf::SET_ORDER_TO(0);
    dbf::GO(4242);
    SetField(Manager().record, table_record::kName, "Renamed Deposit");
    dbf::Replace();
    dbf::REINDEX();
    dbf::FlushFile();
  };
  rows.push_back(SideBySide("edit of a name, REINDEX, flush", OnBank(options, true, edit),
                            OnBank(options, false, edit), writes));

  auto flag_every_tenth = [](const std::string&) {
    for (long r = 1; r <= dbf::RecCount(); r += 10) {
      dbf::GO(r);
      dbf::DeleteRec();
    }
    dbf::FlushFile();
  };
  auto pack = [] { dbf::PACK(); };
  rows.push_back(SideBySide("PACK of every tenth (indexes rebuilt)",
                            OnBank(options, true, pack, flag_every_tenth),
                            OnBank(options, false, pack, flag_every_tenth), writes));

  auto rebuild = [] { RebuildIndexes(); };
  rows.push_back(SideBySide("rebuild of both indexes", OnBank(options, true, rebuild),
                            OnBank(options, false, rebuild), writes));

  // An import of as many deposits as the door leaves on a busy day.
  const long arriving = options.smoke ? 500 : 10000;
  const std::vector<DepositFields> fresh = MakeDeposits(arriving, false, 9);
  std::string sealed_file;
  for (const DepositFields& d : fresh) {
    const vault::SealedDeposit record = vault::SealDeposit(SealedBankKey(), d, d.name);
    sealed_file.append(record.begin(), record.end());
  }
  const long expected = count + arriving;
  auto import = [expected] {
    ImportDeposits();
    if (dbf::RecCount() != expected) {
      std::fprintf(stderr, "sealed bank: %ld records after the import, %ld expected\n",
                   dbf::RecCount(), expected);
      std::exit(1);
    }
  };
  const Timed sealed_import = OnBank(
      options, true, import,
      [&](const std::string& home) { WriteFile(home + "UPW.SEA", sealed_file); }, " ");
  const Timed plain_import = OnBank(
      options, false, import, [&](const std::string& home) { WriteHandOverFile(home, fresh); },
      " ");
  const vault::DepositOpener opener(Vault().secrets);
  const double opening = Best(options.runs, [&] {
    vault::OpenedDeposit out;
    for (size_t at = 0; at < sealed_file.size(); at += vault::kSealedDepositSize) {
      if (opener.Open(reinterpret_cast<const uint8_t*>(sealed_file.data() + at), out) !=
          vault::SealedDepositState::kOpened)
        std::exit(1);
    }
  });
  rows.push_back(SideBySide("import of " + std::to_string(arriving) + " deposits", sealed_import,
                            plain_import, writes, opening, " + opening the boxes"));
}

}  // namespace bench
