/*
 * Keeps deposits in an SQLite file and finds names by prefix, as a yardstick for the manager's own
 * index. The constructor makes an empty table with its indexes, InsertAll fills it, and FindPrefix
 * queries it through one statement, prepared on the first call and kept until the destructor.
 */
#include "bench/sqlite_reference.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

namespace {

// sqlite3_step answers DONE or ROW on success, where the other calls answer OK.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace

SqliteDeposits::SqliteDeposits(const std::string& path) {
  std::filesystem::remove(path);
  // SQLite would take a leftover journal for an interrupted transaction of the new file.
  std::filesystem::remove(path + "-journal");
  Check(sqlite3_open(path.c_str(), &db_), db_, "open");
  Exec("PRAGMA synchronous=FULL");
  Exec("CREATE TABLE gtv(name TEXT, voice TEXT, maiden TEXT, passwrd TEXT, entrydate TEXT)");
  Exec("CREATE INDEX pname ON gtv(name)");
  Exec("CREATE INDEX pmaid ON gtv(maiden)");
}

SqliteDeposits::~SqliteDeposits() {
  // Finalized first, since sqlite3_close refuses to close while a statement is open.
  if (find_) sqlite3_finalize(find_);
  sqlite3_close(db_);
}

void SqliteDeposits::Exec(const char* sql) {
  Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql);
}

void SqliteDeposits::InsertAll(const std::vector<DepositFields>& deposits) {
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db_, "INSERT INTO gtv VALUES(?,?,?,?,?)", -1, &insert, nullptr), db_,
        "prepare insert");
  // Without a transaction around the loop, each insert would commit and sync by itself.
  Exec("BEGIN");
  for (const DepositFields& d : deposits) {
    sqlite3_bind_text(insert, 1, d.name.data(), static_cast<int>(d.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, d.voice.data(), static_cast<int>(d.voice.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, d.maiden.data(), static_cast<int>(d.maiden.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, d.password.data(), static_cast<int>(d.password.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, d.date.data(), static_cast<int>(d.date.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert), db_, "insert");
    sqlite3_reset(insert);
  }
  Exec("COMMIT");
  sqlite3_finalize(insert);
}

long SqliteDeposits::FindPrefix(const std::string& prefix) {
  if (find_ == nullptr) {
    Check(sqlite3_prepare_v2(db_,
                             "SELECT rowid, name, voice, maiden, passwrd, entrydate FROM gtv"
                             " WHERE name >= ?1 ORDER BY name LIMIT 1",
                             -1, &find_, nullptr),
          db_, "prepare find");
  }
  // The query yields the first name not below the prefix, which need not begin with it: for "Smi"
  // it may yield "Snow", and the comparison below then leaves 0.
  sqlite3_bind_text(find_, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_STATIC);
  long found = 0;
  if (sqlite3_step(find_) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(find_, 1));
    if (name != nullptr && std::string(name).compare(0, prefix.size(), prefix) == 0) {
      found = static_cast<long>(sqlite3_column_int64(find_, 0));
    }
  }
  // Ends the read and lets the next call bind again; `name` is invalid from here on.
  sqlite3_reset(find_);
  return found;
}

}  // namespace bench
