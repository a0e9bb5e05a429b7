#pragma once
#include <string>

#include "platform/base/memory_files.h"
#include "vault/sealed_deposit.h"

// A sealed bank inside the benchmark's own process, as the unlocked manager
// holds one: GTV.VLT in the program directory, VAULT.KEY in its keys/
// directory, the table's images served from memory.
namespace bench {

// Seals the plain table files of `plain` (empty: none, a new bank) into
// home/GTV.VLT under the run's vault keys, opens it as the manager does and
// opens the table in work area 1 on the headless screen with `keys` queued.
void OpenSealedBank(const std::string& home, const std::string& plain,
                    const std::string& keys = "");
// The table closed (its last changes sealed), the images dropped.
void CloseSealedBank();
// The public key of the run's vault, which the door seals deposits to.
vault::PublicKey SealedBankKey();

// Counts the reseals of the open sealed bank while it lives.
class ResealCount : public dos::MemoryFileHost {
 public:
  ResealCount();
  ~ResealCount() override;
  ResealCount(const ResealCount&) = delete;
  ResealCount& operator=(const ResealCount&) = delete;
  int Persist() override;
  long count = 0;

 private:
  dos::MemoryFileHost* inner_;
};

}  // namespace bench
