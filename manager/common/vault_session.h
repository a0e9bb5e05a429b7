#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/memory_files.h"
#include "vault/key_file.h"
#include "vault/sealed_table.h"

// The sealed vault as the manager holds it for a run. While it is open,
// GTV.DBF, PNAME.IND and PMAID.IND exist only in memory (served to the
// table code through the file layer); every time that code makes a change
// durable, the images are sealed anew into GTV.VLT and VAULT.KEY is
// rewritten with the new generation, each through the one replace-a-file
// helper (temporary, sync, rename, directory sync).
//
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. GTV.VLT is a whole sealed table: the one of the last persist, or the
//      one before it; every state it can hold is one the table code could
//      have left on disk at one of its syncs.
//   2. VAULT.KEY's generation is GTV.VLT's or one less (GTV.VLT is written
//      first), so a GTV.VLT older than VAULT.KEY can only be one put back
//      from elsewhere: a rollback, which the sysop is told of.

// The names the vault seals, and the temporaries the table code makes for
// them, which live in memory too.
inline const char* const kSealedNames[] = {"GTV.DBF", "PNAME.IND", "PMAID.IND"};
inline const char* const kSealedTemporaries[] = {"GTV.$DB", "PNAME.$IX", "PMAID.$IX", "GTV.$DT"};

class VaultSession : public dos::MemoryFileHost {
 public:
  vault::VaultSecrets secrets;
  vault::KeyWrap wrap;
  std::string table_path;  // program directory + GTV.VLT
  std::string key_path;    // GTV_VAULT_DIR + VAULT.KEY
  bool open = false;

  // GTV.VLT anew, then VAULT.KEY, both of the next generation.
  int Persist() override;
};

VaultSession& Vault();

// The program directory holds GTV.VLT: this bank is sealed.
bool VaultTableHere();
// Why the key directory cannot be trusted (writable by group or others, so
// VAULT.KEY could be swapped there), or empty.
std::string KeyDirectoryProblem();
// Why a start must not set up a new bank here: no GTV.VLT and no GTV.DBF,
// but a VAULT.KEY in the key directory, so a sealed bank whose GTV.VLT is
// gone (deleted from the shared directory, not yet restored). Empty when
// nothing is wrong.
std::string MissingVaultTable();
// The sysop's key directory (GTV_VAULT_DIR), ending in "/", and a file in it.
std::string VaultDirectory();
std::string VaultFile(const std::string& name);

// Reads VAULT.KEY and checks that it may be opened (refused by name when
// missing, writable by others, damaged, or asking for Argon2id below the
// floor); 0 or the DOS error number, `problem` saying why.
int ReadVaultKeyFile(std::vector<uint8_t>& file, std::string& problem);

enum class UnlockOutcome { kOpened, kWrongPassword, kRefused };
// Opens VAULT.KEY with the access password (Argon2id runs its full time
// whether the password is right or not).
UnlockOutcome UnlockVault(const std::vector<uint8_t>& key_file, std::string_view password,
                          std::string& problem);

struct VaultTableOpen {
  int error = 0;          // a DOS error number reading GTV.VLT, or 0
  std::string problem;    // why it was refused (altered, another key, damaged)
  bool rollback = false;  // older than VAULT.KEY says it must be
  uint64_t found = 0, expected = 0;
};
// Reads and opens GTV.VLT with the unlocked keys; its images are held
// until ServeVaultTable.
VaultTableOpen OpenVaultTable();
// What GTV.VLT's header says, without the password.
struct VaultTableSummary {
  int error = 0;
  std::string problem;
  uint64_t generation = 0;
  vault::KeyId key_id{};  // of the key it was sealed under, as its header names it
};
VaultTableSummary SummarizeVaultTable();
// Whether the image named `name` (GTV.DBF) opened from GTV.VLT holds the
// very bytes of `plain`, the plain bank's file of that name.
bool OpenedImageIs(const std::string& name, const dos::SecretBuffer& plain);
// From now on the table code works on the images in memory.
void ServeVaultTable();

// Seals the images as they are into a new vault: for the way into the vault.
int PersistImages(const std::vector<vault::TableImageView>& images);
