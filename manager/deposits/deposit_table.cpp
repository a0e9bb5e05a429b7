#include "manager/deposits/deposit_table.h"

#include <chrono>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/record_scramble.h"
#include "platform/base/cp437.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace {

std::string CurrentNameKey() { return NameKey(Manager().record, dbf::RecNo()); }
std::string CurrentMaidenKey() { return MaidenKey(Manager().record, dbf::RecNo()); }

}  // namespace

bool OpenDepositIndexes() { return TryOpenDepositIndexes().empty(); }

std::vector<IndexOpenFailure> TryOpenDepositIndexes() {
  std::vector<IndexOpenFailure> failures;
  errors::QuietErrors quiet;
  if (!dbf::Set_Index_To(ManagerFile("pname.ind"), CurrentNameKey, 1)) {
    failures.push_back({"PNAME.IND", errors::LastError(), dbf::RecNo()});
  }
  if (!dbf::Set_Index_To(ManagerFile("pmaid.ind"), CurrentMaidenKey, 2)) {
    failures.push_back({"PMAID.IND", errors::LastError(), dbf::RecNo()});
  }
  return failures;
}

// An index that opens may still be another table's (one of the same
// record count) or older than the table (one restored from a backup): each
// of its keys is checked against its record, so that none is trusted that
// would send a Find astray.
bool DepositIndexesAgree() {
  bool agree = dbf::CheckIndex(1).empty() && dbf::CheckIndex(2).empty();
  errors::ClearLastError();
  return agree;
}

void BuildDepositIndexes() {
  dbf::Set_Index_To("", CurrentNameKey, 1);
  dbf::Set_Index_To("", CurrentMaidenKey, 2);
  dbf::IndexOn(ManagerFile("pname.ind"), CurrentNameKey);
  dbf::Set_Index_To(ManagerFile("pname.ind"), CurrentNameKey, 1);
  dbf::IndexOn(ManagerFile("pmaid.ind"), CurrentMaidenKey);
  dbf::Set_Index_To(ManagerFile("pmaid.ind"), CurrentMaidenKey, 2);
}

void UseDepositTable() {
  dbf::Select(1);
  ManagerState& state = Manager();
  dbf::USE(ManagerFile("GTV EXCLUSIVE"), state.record.data(), state.record.size(), ScrambleRecord,
           ScrambleRecord);
}

void CreateDepositTable(const std::string& path) {
  // The whole path, over as many rows as it takes (the system's UTF-8 name
  // in code page 437).
  const std::string line = "Creating " + cp437::FromUtf8(path) + "...";
  for (size_t at = 0, row = 1; at < line.size(); at += toolkit::kScreenCols, ++row) {
    toolkit::WriteAt(1, static_cast<int>(row),
                     std::string_view(line).substr(at, toolkit::kScreenCols));
  }
  toolkit::Refresh();
  std::vector<dbf::FieldDef> fields;
  for (const table_record::FieldLayout& f : table_record::kFields) {
    fields.push_back({f.name, f.type, f.length});
  }
  dbf::CreateDBF(path, fields);
}

void OpenDepositTable() {
  toolkit::ShowBox("Opening Files.....");
  // The box stays half a second; the files are opened meanwhile, so a big
  // table's open takes none of the sysop's time beyond it.
  const auto shown = std::chrono::steady_clock::now();
  std::string table = ManagerFile("GTV.DBF");
  if (!dos::Exists(table)) CreateDepositTable(table);

  UseDepositTable();
  bool indexes_ok = OpenDepositIndexes() && DepositIndexesAgree();
  errors::ClearLastError();
  if (!indexes_ok) BuildDepositIndexes();
  dbf::SET_ORDER_TO(1);
  dbf::GoTop();
  const long long opening = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - shown)
                                .count();
  if (opening < 500) toolkit::Delay(static_cast<int>(500 - opening));
  toolkit::CloseBox();
}

void RebuildIndexes() {
  toolkit::ShowBox("Rebuilding Index Files, One moment....");
  dbf::REINDEX();
  toolkit::Delay(500);
  toolkit::CloseBox();
}

void ZapDeposits() {
  char answer = toolkit::MessageBox(
      "This will remove all records from the;Password Databse, should we continue?",
      "Buttons= No Yes");
  if (answer == 'Y') dbf::Zap();
}
