#pragma once
#include <string>
#include <vector>

#include "platform/base/memory_files.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

// A sealed bank inside the benchmark's own process, as the unlocked manager
// holds one: GTV.VLT in the program directory, VAULT.KEY in its keys/
// directory, the table's images served from memory.
namespace bench {

// The plain table files of a directory (GTV.DBF and both indexes) read
// whole, and viewed as the images a sealed table holds.
struct PlainTableImages {
  explicit PlainTableImages(const std::string& directory);
  std::vector<std::vector<uint8_t>> contents;
  std::vector<vault::TableImageView> views;
};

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
