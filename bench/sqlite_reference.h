#pragma once
#include <string>
#include <vector>

#include <sqlite3.h>

#include "shared/deposit_record.h"

// The reference database: the same deposits in an SQLite table with an
// index on the name and one on the maiden name.
namespace bench {

class SqliteDeposits {
 public:
  // A new database file at `path` (an old one is removed), synchronous on.
  explicit SqliteDeposits(const std::string& path);
  ~SqliteDeposits();
  SqliteDeposits(const SqliteDeposits&) = delete;
  SqliteDeposits& operator=(const SqliteDeposits&) = delete;

  // Every deposit inserted in one transaction, committed.
  void InsertAll(const std::vector<DepositFields>& deposits);
  // The first row in name order whose name begins with `prefix`: the rowid,
  // 0 when none.
  long FindPrefix(const std::string& prefix);

 private:
  void Exec(const char* sql);
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
};

}  // namespace bench
