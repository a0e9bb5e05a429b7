#pragma once
#include <string>
#include <string_view>

#include "vault/secret.h"

// The recovery key: 32 random bytes that seal a second copy of VAULT.KEY's
// secrets (VAULT.REC), shown to the sysop once and written nowhere. It is
// written in Crockford's base 32 as 13 groups of four symbols, each group
// followed by its check symbol (the group's value modulo 37, Crockford's
// check symbols), so that a symbol mistyped in a group is caught and the
// group named: 37 is a prime that divides no change one symbol can make.
namespace vault {

constexpr size_t kRecoveryKeySize = 32;
constexpr int kRecoveryGroups = 13;

// "7K2P9 ..." : 13 groups of five symbols, blank-separated.
std::string RecoveryKeyText(const Secret& key);

struct RecoveryKeyRead {
  bool ok = false;
  int bad_group = 0;  // 1-13, the first group whose check fails; 0 when none
  std::string problem;
};
// Reads a typed recovery key into `key` (32 bytes): letter case, blanks and
// dashes do not count; O reads as 0, I and L as 1, as Crockford has it.
RecoveryKeyRead ReadRecoveryKey(std::string_view text, Secret& key);

}  // namespace vault
