// The other operations the manager runs on the big table, timed on a copy
// of it for the record (no reference, no goal): walking it in name order,
// key-changing rewrites, flagging, PACK, opening it, ZAP, and the check of
// both indexes against it that every open makes.
#include <filesystem>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"

namespace bench {

void TableOperations(const Options& options, std::vector<Row>& rows) {
  const std::string directory = FreshDirectory(options.dir, "operations");
  for (const char* file : {"GTV.DBF", "PNAME.IND", "PMAID.IND"}) {
    std::filesystem::copy_file(BigTableDirectory(options) + file, directory + file);
  }
  auto add = [&rows](const std::string& what, double seconds) {
    Row row;
    row.measure = what;
    row.ours = seconds;
    row.reference = "-";
    rows.push_back(row);
  };
  OpenManagerTable(directory);
  add("table: check both indexes against the table (done at every open)", Seconds([] {
        dbf::CheckIndex(1);
        dbf::CheckIndex(2);
      }));
  add("table: SKIP through all in name order", Seconds([] {
        for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) {}
      }));
  const long count = dbf::RecCount();
  add("table: 1,000 key-changing Replace", Seconds([count] {
        for (long i = 1; i <= 1000; ++i) {
          dbf::GO(1 + i * 97 % count);
          SetField(Manager().record, table_record::kName, "Renamed " + std::to_string(i));
          dbf::Replace();
        }
      }));
  add("table: flag every tenth record", Seconds([count] {
        for (long r = 1; r <= count; r += 10) {
          dbf::GO(r);
          dbf::DeleteRec();
        }
      }));
  add("table: PACK (and both indexes rebuilt)", Seconds([] { dbf::PACK(); }));
  CloseManagerTable();
  add("table: open table and both indexes", Seconds([&] { OpenManagerTable(directory); }));
  add("table: ZAP", Seconds([] { dbf::Zap(); }));
  CloseManagerTable();
  std::filesystem::remove_all(directory);
}

}  // namespace bench
