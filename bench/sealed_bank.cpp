#include "bench/sealed_bank.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/deposit_data.h"
#include "manager/common/manager_state.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "platform/toolkit/screen_session.h"
#include "vault/key_file.h"
#include "vault/sealed_table.h"

namespace bench {

namespace {

// Argon2id's cost is measured on its own; the banks here open quickly.
constexpr vault::KdfParams kSmall{1, 8u << 20};

// The run's vault keys, made once.
VaultSession& Keys() {
  static bool made = false;
  VaultSession& v = Vault();
  if (!made) {
    if (sodium_init() < 0) std::exit(1);
    vault::MakeVaultSecrets(v.secrets);
    vault::WrapWithPassword("Correct-Horse-9", kSmall, v.wrap);
    made = true;
  }
  return v;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

PlainTableImages::PlainTableImages(const std::string& directory) {
  for (const char* name : kSealedNames) contents.push_back(ReadBytes(directory + name));
  for (size_t i = 0; i < contents.size(); ++i)
    views.push_back({kSealedNames[i], contents[i].data(), contents[i].size()});
}

void OpenSealedBank(const std::string& home, const std::string& plain, const std::string& keys) {
  VaultSession& v = Keys();
  std::filesystem::create_directories(home + "keys");
  setenv("GTV_VAULT_DIR", (home + "keys").c_str(), 1);
  v.table_path = home + "GTV.VLT";
  v.key_path = home + "keys/VAULT.KEY";
  v.secrets.generation = 0;
  Manager().directory = home;
  if (!plain.empty()) {
    const PlainTableImages images(plain);
    if (PersistImages(images.views) != 0 || OpenVaultTable().error != 0) {
      std::fprintf(stderr, "vault: the bank of %s could not be sealed and opened\n", plain.c_str());
      std::exit(1);
    }
  }
  ServeVaultTable();
  toolkit::StartHeadlessScreen(keys);
  OpenDepositTable();
}

void CloseSealedBank() {
  dbf::CloseAll();
  toolkit::StopScreen();
  dos::StopServingFromMemory();
  Vault().open = false;
  Manager().sealed = false;
  unsetenv("GTV_VAULT_DIR");
}

vault::PublicKey SealedBankKey() { return vault::PublicKeyOf(Keys().secrets.secret_key); }

ResealCount::ResealCount() : inner_(dos::ServedFiles().host) { dos::ServedFiles().host = this; }

ResealCount::~ResealCount() { dos::ServedFiles().host = inner_; }

int ResealCount::Persist() {
  ++count;
  return inner_->Persist();
}

}  // namespace bench
