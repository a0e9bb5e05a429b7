#pragma once
#include <functional>
#include <string>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "platform/toolkit/keys.h"

// The manager's operations on a table of five deposits (Carol, Alice, Dave,
// Bob, Eve, imported in that order), in order, each on the table the one
// before left: the one table that the plain bank and the sealed one are both
// swept with under the power-cut simulator. `after` is the table's names in
// record order (flagged ones with "*") once the operation has returned.
// Leaves deposits of these names waiting for the import, as the door does
// on the bank at hand (in UPW.DAT, or sealed in UPW.SEA).
using AddWaiting = std::function<void(const std::vector<std::string>& names)>;

struct TablePowerCutCase {
  const char* label;
  std::function<void(const AddWaiting&)> operation;
  std::vector<std::string> after;
};

inline void RenameRecord(long record, const std::string& name) {
  dbf::SET_ORDER_TO(0);
  dbf::GO(record);
  SetField(Manager().record, table_record::kName, name);
  dbf::Replace();
}

inline void FlagRecord(long record) {
  dbf::SET_ORDER_TO(0);
  dbf::GO(record);
  dbf::DeleteRec();
}

inline std::vector<TablePowerCutCase> TablePowerCutCases() {
  return {
      // An edit moves a key inside the tree while the first and the last
      // key stay, so the index header's own fields cannot give a stale tree
      // away: only the order of the syncs keeps a header that counts the
      // records from vouching for nodes that never arrived (the nodes synced
      // before it), or new nodes from standing under an old header (the
      // mark synced before them), on a disk that reorders the writes between
      // two syncs.
      {"edit of a key between the first and the last",
       [](const AddWaiting&) { RenameRecord(4, "Dan"); },
       {"Carol", "Alice", "Dave", "Dan", "Eve"}},
      {"edit with REINDEX",
       [](const AddWaiting&) {
         RenameRecord(2, "Zelda");
         dbf::REINDEX();
       },
       {"Carol", "Zelda", "Dave", "Dan", "Eve"}},
      {"flag", [](const AddWaiting&) { FlagRecord(1); }, {"*Carol", "Zelda", "Dave", "Dan", "Eve"}},
      {"flag of another",
       [](const AddWaiting&) { FlagRecord(4); },
       {"*Carol", "Zelda", "Dave", "*Dan", "Eve"}},
      {"pack", [](const AddWaiting&) { dbf::PACK(); }, {"Zelda", "Dave", "Eve"}},
      {"rebuild", [](const AddWaiting&) { RebuildIndexes(); }, {"Zelda", "Dave", "Eve"}},
      {"import",
       [](const AddWaiting& add_waiting) {
         add_waiting({"Frank", "Grace"});
         toolkit::AddKeys(" ");  // closes the result box
         ImportDeposits();
       },
       {"Zelda", "Dave", "Eve", "Frank", "Grace"}},
      {"zap",
       [](const AddWaiting&) {
         toolkit::AddKeys("Y");
         ZapDeposits();
       },
       {}},
  };
}
