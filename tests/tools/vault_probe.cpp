// A stand-in for the vault's owner in the door's end-to-end tests, built on
// the vault's own file formats:
//   vault_probe keys PUBLIC SECRET   a new key pair: VAULT.PUB's bytes to
//                                    PUBLIC, the 32-byte secret key to SECRET
//   vault_probe open SECRET FILE     every record of a UPW.SEA opened, one
//                                    line each: the state, then the fields
//   vault_probe seal PUBLIC FILE     deposits read from standard input, one
//                                    line each (name|voice|maiden|password|
//                                    date), sealed to the key of the
//                                    VAULT.PUB named and appended to FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "vault/key_file.h"
#include "vault/public_key_file.h"
#include "vault/sealed_deposit.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const char* path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
}

const char* StateName(vault::SealedDepositState state) {
  switch (state) {
    case vault::SealedDepositState::kOpened: return "opened";
    case vault::SealedDepositState::kZero: return "zero";
    case vault::SealedDepositState::kBadMagic: return "bad-magic";
    case vault::SealedDepositState::kBadVersion: return "bad-version";
    case vault::SealedDepositState::kOtherKey: return "other-key";
    case vault::SealedDepositState::kNotAuthentic: return "not-authentic";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "keys") == 0) {
    vault::VaultSecrets secrets;
    vault::MakeVaultSecrets(secrets);
    std::vector<uint8_t> pub = vault::EncodePublicKeyFile(vault::PublicKeyOf(secrets.secret_key));
    WriteAll(argv[2], pub.data(), pub.size());
    WriteAll(argv[3], secrets.secret_key.data(), 32);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "open") == 0) {
    vault::VaultSecrets secrets;
    std::vector<uint8_t> secret = ReadAll(argv[2]);
    if (secret.size() != 32) return 2;
    std::memcpy(secrets.secret_key.data(), secret.data(), 32);
    secrets.key_id = vault::KeyIdOf(vault::PublicKeyOf(secrets.secret_key));
    std::vector<uint8_t> file = ReadAll(argv[3]);
    for (size_t at = 0; at + vault::kSealedDepositSize <= file.size();
         at += vault::kSealedDepositSize) {
      vault::OpenedDeposit opened;
      vault::SealedDepositState state = vault::OpenSealedDeposit(file.data() + at, secrets, opened);
      const DepositFields& f = opened.fields;
      std::printf("%s|%s|%s|%s|%s|%s|%s\n", StateName(state), f.name.c_str(), f.voice.c_str(),
                  f.maiden.c_str(), f.password.c_str(), f.date.c_str(), opened.bbs_name.c_str());
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "seal") == 0) {
    std::vector<uint8_t> pub = ReadAll(argv[2]);
    vault::PublicKeyRead key = vault::DecodePublicKeyFile(pub.data(), pub.size());
    if (!key.ok) return 2;
    std::ofstream out(argv[3], std::ios::binary | std::ios::app);
    std::string line;
    while (std::getline(std::cin, line)) {
      std::vector<std::string> f;
      for (size_t from = 0;;) {
        size_t bar = line.find('|', from);
        f.push_back(line.substr(from, bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      if (f.size() != 5) return 2;
      vault::SealedDeposit d = vault::SealDeposit(key.key, {f[0], f[1], f[2], f[3], f[4]}, f[0]);
      out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    }
    return out.good() ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: vault_probe keys PUBLIC SECRET | open SECRET FILE | seal PUBLIC FILE\n");
  return 64;
}
