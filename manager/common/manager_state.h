#pragma once
#include <string>

#include "manager/common/config_file.h"
#include "manager/common/table_record.h"

// What the manager holds for the whole run.
struct ManagerState {
  std::string directory;    // the program directory, ending in "/"
  ConfigRecord config;      // the first record of GTV.CFG as read
  bool silent = false;      // "-S": the manager's boxes do not beep
  bool sealed = false;      // the table is the sealed vault's, served from memory
  TableRecord record{};     // the record variable of GTV.DBF (work area 1)
  std::string search_text;  // shared by Find and Search on the record screen
};

ManagerState& Manager();

// Program directory + a file name.
std::string ManagerFile(const std::string& name);

// True once an access password has been set.
bool AccessPasswordSet();
