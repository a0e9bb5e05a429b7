// The table view over a data source held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/browse.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

using namespace toolkit;

// Keeps a small table in memory behind the BrowseSource interface and runs Browse over it under
// scripted keys. The interface counts rows and fields from 1, the vectors from 0. GoRow picks the
// row that Cell and SetCell then work on, and SetCell also logs its write in sets for the edit
// tests. StartHeadlessScreen comes before Browse, since it supplies the screen and the keys; where
// a script does not leave the view, the test catches NoMoreKeys and inspects the screen as it
// stands.
class MemorySource : public BrowseSource {
 public:
  MemorySource(std::vector<std::pair<std::string, int>> fields, uint32_t rows) : fields_(fields) {
    for (uint32_t r = 1; r <= rows; ++r) {
      std::vector<std::string> row;
      // A cell is its field's first letter and the row number, so NAME in row 19 holds N19.
      for (size_t f = 0; f < fields.size(); ++f)
        row.push_back(fields[f].first.substr(0, 1) + std::to_string(r));
      rows_.push_back(row);
    }
  }
  uint32_t RowCount() override { return static_cast<uint32_t>(rows_.size()); }
  int FieldCount() override { return static_cast<int>(fields_.size()); }
  std::string FieldName(int f) override { return fields_[f - 1].first; }
  int FieldWidth(int f) override { return fields_[f - 1].second; }
  uint32_t CurrentRow() override { return current_; }
  // The row is taken unchecked; Cell and SetCell need it between 1 and RowCount().
  void GoRow(uint32_t row) override { current_ = row; }
  std::string Cell(int f) override { return rows_[current_ - 1][f - 1]; }
  void SetCell(int f, std::string_view text) override {
    rows_[current_ - 1][f - 1] = text;
    sets.push_back(std::to_string(current_) + ":" + std::to_string(f) + "=" + std::string(text));
  }
  std::vector<std::string> sets;

 private:
  std::vector<std::pair<std::string, int>> fields_;
  std::vector<std::vector<std::string>> rows_;
  uint32_t current_ = 1;
};

// The widths matter to the screen tests: 91 cells and four bars make 95 columns, so ENTRYDATE
// starts at column 88, beyond an 80-column screen, until the view scrolls.
MemorySource Deposits(uint32_t rows) {
  return MemorySource(
      {{"NAME", 35}, {"VOICE", 18}, {"MAIDEN", 15}, {"PASSWRD", 15}, {"ENTRYDATE", 8}}, rows);
}

TEST(Browse, ReadsTheManagersOptionText) {
  BrowseOptions o =
      ParseBrowseOptions("Fields [uName,uMaiden,uPasswrd,uVoice,uEntryDate] Lock 1, NoStatus");
  EXPECT_EQ(o.fields,
            (std::vector<std::string>{"uName", "uMaiden", "uPasswrd", "uVoice", "uEntryDate"}));
  EXPECT_EQ(o.lock, 1);
  EXPECT_TRUE(o.no_status);
  EXPECT_EQ(o.top, 2);
  EXPECT_EQ(o.bottom, 22);
  BrowseOptions plain = ParseBrowseOptions("");
  EXPECT_FALSE(plain.no_status);
  EXPECT_EQ(plain.lock, 0);
}

TEST(Browse, KeysMoveTheCurrentRowAndTheRoutineHearsOfIt) {
  struct Case {
    const char* keys;
    uint32_t row;  // where the view was left
  };
  // Rows 2 to 22 with NoStatus: names, a line, then 19 rows shown.
  const Case cases[] = {
      {"<Esc>", 1},
      {"<Down><Down><Esc>", 3},
      {"<Down><Down><Up><Enter>", 2},
      {"<Up><Esc>", 1},
      {"<End><Esc>", 50},
      {"<End><Down><Esc>", 50},
      {"<End><Home><Esc>", 1},
      {"<PgDn><Esc>", 19},
      {"<PgDn><PgDn><PgUp><Esc>", 19},
      {"<F10>b<Esc>", 50},
      {"<End><F10>t<Esc>", 1},
      {"<F10>g17<Enter><Esc>", 17},
      {"<F10>g99<Enter><Esc>", 1},
      {"<Down><F10>q", 2},
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    // The source holds the current row, so each case needs a new one to start from row 1.
    MemorySource source = Deposits(50);
    int calls = 0;
    BrowseOptions o = ParseBrowseOptions("Fields [uName] Lock 1, NoStatus");
    o.on_row_change = [&] { ++calls; };
    Browse(source, o);
    EXPECT_EQ(source.CurrentRow(), c.row) << "keys " << c.keys;
    // Even a bare Esc, which moves nowhere, must give one call, so the routine also hears of the
    // row the view opens on.
    EXPECT_GE(calls, 1) << "keys " << c.keys;
    // No key may be left over: the view has to end on the script's last key, not before.
    EXPECT_FALSE(KeyWaiting()) << "keys " << c.keys;
  }
}

TEST(Browse, ShowsNamesRowsAndTheCurrentCell) {
  StartHeadlessScreen();
  MemorySource source = Deposits(50);
  BrowseOptions o = ParseBrowseOptions("Lock 1, NoStatus");
  uint32_t seen_row = 0;
  o.on_row_change = [&] { seen_row = source.CurrentRow(); };
  AddKeys("<Down><Down>");
  try {
    Browse(source, o);
  } catch (const NoMoreKeys&) {}
  EXPECT_EQ(seen_row, 3u);
  EXPECT_EQ(RowText(2, 1, 4), "NAME");
  EXPECT_EQ(RowText(2, 37, 41), "VOICE");  // after NAME's 35 cells and a bar
  EXPECT_EQ(RowText(4, 1, 3), "N1 ");
  EXPECT_EQ(RowText(22, 1, 3), "N19");              // NoStatus: data to the last row
  EXPECT_NE(CellAt(1, 6).attr, CellAt(1, 5).attr);  // row 3 is lit
}

TEST(Browse, StatusLineUnlessNoStatus) {
  StartHeadlessScreen("<Down>");
  MemorySource source = Deposits(50);
  try {
    Browse(source, BrowseOptions{});
  } catch (const NoMoreKeys&) {}
  EXPECT_NE(RowText(22).find("Record 2/50"), std::string::npos);
}

TEST(Browse, LockedColumnStaysWhenScrollingSideways) {
  StartHeadlessScreen("<CtrlRight><CtrlRight>");
  MemorySource source = Deposits(5);
  BrowseOptions o = ParseBrowseOptions("Lock 1, NoStatus");
  try {
    Browse(source, o);
  } catch (const NoMoreKeys&) {}
  EXPECT_EQ(RowText(2, 1, 4), "NAME");
  EXPECT_NE(RowText(2).find("ENTRYDATE"), std::string::npos);
  StartHeadlessScreen("<CtrlRight><CtrlRight><CtrlRight>");
  MemorySource unlocked = Deposits(5);
  try {
    Browse(unlocked, ParseBrowseOptions("NoStatus"));
  } catch (const NoMoreKeys&) {}
  EXPECT_EQ(RowText(2).find("NAME"), std::string::npos);
}

TEST(Browse, EditsInPlace) {
  struct Case {
    const char* keys;
    std::vector<std::string> sets;
  };
  // Stored text is padded to the field's width: 555-1234 is 8 characters, so 10 blanks fill
  // VOICE's 18. In the Zed case the first Esc drops the edit and the second leaves the view.
  const Case cases[] = {
      {"<Right>555-1234<Enter><Esc>", {"1:2=555-1234" + std::string(10, ' ')}},
      {"<Down><Tab><Tab>ANN<CtrlW><Esc>", {"2:3=ANN" + std::string(12, ' ')}},
      {"<Down>Zed<Esc><Esc>", {}},
      {"<Down><F10>eBob<Enter><Esc>", {"2:1=Bob" + std::string(32, ' ')}},
      {"<Down><F10>e<Enter><Esc>", {}},  // unchanged: nothing written
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    MemorySource source = Deposits(5);
    Browse(source, ParseBrowseOptions("NoStatus"));
    EXPECT_EQ(source.sets, c.sets) << "keys " << c.keys;
  }
}

TEST(Browse, NoEditingWhenSwitchedOff) {
  StartHeadlessScreen("abc<Enter><Esc>");
  MemorySource source = Deposits(3);
  BrowseOptions o;
  // With editing on, these keys would store abc in field 1 of row 1.
  o.allow_edit = false;
  Browse(source, o);
  EXPECT_TRUE(source.sets.empty());
}

}  // namespace
