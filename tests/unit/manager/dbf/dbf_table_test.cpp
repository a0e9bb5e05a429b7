// The table layer: file bytes at their documented offsets, the open checks,
// record variable conversions, flags, pack, zap, and a real dBASE reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "platform/base/clock.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "tests/unit/support/temp_dir.h"

namespace {

// The deposit table's record variable: flag, NAME 35, VOICE 18, MAIDEN 15,
// PASSWRD 15 as short strings, ENTRYDATE as a short string of 10.
constexpr size_t kVarSize = 99;
// Each offset points at a field's length byte and equals the previous offset plus that field's
// capacity plus one: 1 + 35 + 1 = 37 for VOICE, and so on to 88 for ENTRYDATE, whose ten
// characters end at 99, the size of the variable. Changing one capacity moves the offsets behind
// it and kVarSize.
constexpr size_t kName = 1, kVoice = 37, kMaiden = 56, kPassword = 72, kDate = 88;

struct Var {
  uint8_t bytes[kVarSize] = {};
  // Writes the length byte, blanks the whole capacity with zeros so that no tail of a longer
  // earlier text stays behind, then copies the text. The text must fit the capacity, or it would
  // run into the next field.
  void Set(size_t at, size_t capacity, const std::string& text) {
    bytes[at] = static_cast<uint8_t>(text.size());
    std::memset(bytes + at + 1, 0, capacity);
    std::memcpy(bytes + at + 1, text.data(), text.size());
  }
  // Takes as many characters as the length byte says, so a field filled by a read comes back with
  // its padding blanks included.
  std::string Get(size_t at) const {
    return std::string(reinterpret_cast<const char*>(bytes + at + 1), bytes[at]);
  }
};

const std::vector<dbf::FieldDef> kDepositFields = {{"NAME", 'C', 35},
                                                   {"VOICE", 'C', 18},
                                                   {"MAIDEN", 'C', 15},
                                                   {"PASSWRD", 'C', 15},
                                                   {"ENTRYDATE", 'D', 8}};

constexpr uint8_t kTestScramble = 0x5A;
// Leaves the first byte plain and xors the rest, as the manager's hook does.
void TestScramble(uint8_t* bytes, size_t count) {
  // The hook is handed the record from its first field byte, without the deletion flag, which is
  // why index 0 here is the first NAME character. Xor undoes itself, so the same function serves
  // for writing and for reading.
  for (size_t i = 1; i < count; ++i) bytes[i] ^= kTestScramble;
}

// Reads four bytes, lowest first. Each goes through uint8_t because a plain char may be signed and
// would smear its sign bits over the higher bytes; the last one is widened to unsigned before its
// shift so that it can fill the top bit.
uint32_t U32At(const std::string& s, size_t off) {
  return static_cast<uint8_t>(s[off]) | (static_cast<uint8_t>(s[off + 1]) << 8) |
         (static_cast<uint8_t>(s[off + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 3])) << 24);
}

// A dBASE III file from its documented offsets: 32-byte header, 32-byte
// descriptors, 0x0D, the records, 0x1A.
struct FieldSpec {
  std::string name;
  char type;
  int length;
};
// Builds the file without the table layer, so the open checks are tested against bytes the layer
// did not write. The records are appended as given: the caller supplies the flag and the full
// field widths. An explicit header_length is stored as it is, even when it contradicts the fields.
std::string MakeDbf(uint8_t version, const std::vector<FieldSpec>& fields,
                    const std::vector<std::string>& records, int header_length = -1) {
  // Starts at 1 for the deletion flag; a single field of 10 gives a record length of 11.
  int record_length = 1;
  for (const FieldSpec& f : fields) record_length += f.length;
  // 32 bytes of prolog, 32 for each field and one for the 0x0D: one field gives 65, the offset at
  // which the first record starts.
  if (header_length < 0) header_length = 32 * static_cast<int>(fields.size()) + 33;
  std::string out(32, '\0');
  out[0] = static_cast<char>(version);
  out[1] = 94;
  out[2] = 6;
  out[3] = 15;
  uint32_t count = static_cast<uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(count >> (8 * i));
  out[8] = static_cast<char>(header_length & 0xFF);
  out[9] = static_cast<char>(header_length >> 8);
  out[10] = static_cast<char>(record_length & 0xFF);
  out[11] = static_cast<char>(record_length >> 8);
  for (const FieldSpec& f : fields) {
    std::string d(32, '\0');
    // The buffer is already zeroed, so a short name is zero-filled up to the type at offset 11.
    // Decimals are not set and stay 0.
    std::memcpy(d.data(), f.name.data(), f.name.size());
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    out += d;
  }
  out += '\x0D';
  for (const std::string& r : records) out += r;
  out += '\x1A';
  return out;
}

// Fixture that puts the table layer's process-wide state (work areas, date order, start year,
// clock) into a known condition before a test. quiet_ is in force for the whole test, so failures
// come back as false with a code and message to inspect.
class TableTest : public ::testing::Test {
 protected:
  using RecordHookPtr = dbf::RecordHook;
  void SetUp() override {
    // A fixed clock makes the dates written into headers predictable: 94, 6, 15 in the tests that
    // do not set another time.
    SetClock({1994, 6, 15, 12, 0, 0, 0});
    dbf::SetDateOrder(DateOrder::ForCountry(1));
    dbf::SetStartYear(1994);
    dbf::Select(1);
    errors::ClearLastError();
  }
  // Runs before the members are destroyed, so open tables are closed while their directory and
  // record variable still exist. The tables go first and the clock last, so a header written by
  // the closing still gets the test's date.
  void TearDown() override {
    dbf::CloseAll();
    // The pack test installs callbacks that refer to its local variables; they are dropped here so
    // that a later test cannot call them.
    dbf::SetEscapeCheck({}, {});
    SetClockForTesting(nullptr);
  }
  static void SetClock(LocalTime t) { SetClockForTesting(&t); }
  std::string Path(const std::string& name) const { return dir_ / name; }
  void CreateDeposits() { ASSERT_TRUE(dbf::CreateDBF(Path("GTV"), kDepositFields)); }
  // Opens the table in the current work area with var_ as its record variable and the same hook
  // for both directions. Passing nullptr shows the field bytes as they lie on disk. A failed
  // ASSERT in a helper leaves only the helper, so the calling test goes on.
  void Use(RecordHookPtr hook = TestScramble) {
    ASSERT_TRUE(dbf::USE(Path("GTV EXCLUSIVE"), var_.bytes, kVarSize, hook, hook))
        << errors::LastErrorMessage();
  }
  // The date must be written in the date order in force at the call; the default suits country 1,
  // which SetUp selects. After the append the table stands on the new record.
  void AppendDeposit(const std::string& name, const std::string& date = "12/31/94") {
    dbf::ClearRecord();
    var_.Set(kName, 35, name);
    var_.Set(kVoice, 18, "555-1234");
    var_.Set(kMaiden, 15, "SMITH");
    var_.Set(kPassword, 15, "SECRET");
    var_.Set(kDate, 10, date);
    ASSERT_TRUE(dbf::Append()) << errors::LastErrorMessage();
  }
  errors::QuietErrors quiet_;
  TempDir dir_;
  Var var_;
};

// s must not be longer than n, since the subtraction is unsigned.
std::string Padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// Runs a Python snippet with Debian's interpreter, the paths it reads as its
// arguments (sys.argv[1:], never pasted into the script); returns its output.
std::string RunPython(const std::string& script, const std::vector<std::string>& paths) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    // Both output streams go into the pipe, so a Python traceback lands in the returned text and
    // shows up in the failing comparison.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"),
                            const_cast<char*>(script.c_str())};
    // With -c, Python puts "-c" in sys.argv[0], so the first path is sys.argv[1]. The pointers
    // stay valid because script and paths live until execv replaces the process.
    for (const std::string& path : paths) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream flushing of the
    // copied test process, which would otherwise repeat the parent's buffered output.
    _exit(127);
  }
  // The parent has to give up its own copy of the write end, or the read loop below would never
  // see end of file after the child has finished.
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // block on its write while the parent blocked here.
  waitpid(child, &status, 0);
  return text;
}

}  // namespace

TEST_F(TableTest, FreshDepositTableIs194BytesAtTheDocumentedOffsets) {
  CreateDeposits();
  std::string f = dir_.Read("GTV.DBF");
  // 32 bytes of prolog, 5 x 32 of descriptors, 0x0D and 0x1A make 32 + 160 + 1 + 1 = 194.
  ASSERT_EQ(f.size(), 194u);
  EXPECT_EQ(f[0], 0x03);
  EXPECT_EQ(f[1], 94);  // creation date 1994-06-15
  EXPECT_EQ(f[2], 6);
  EXPECT_EQ(f[3], 15);
  EXPECT_EQ(U32At(f, 4), 0u);
  // The header length counts the 0x0D but not the 0x1A, hence 193. The record length below is the
  // flag plus the stored widths, 1 + 35 + 18 + 15 + 15 + 8 = 92, and not the 99 of the record
  // variable, which also has length bytes and a wider date.
  EXPECT_EQ(static_cast<uint8_t>(f[8]) | (static_cast<uint8_t>(f[9]) << 8), 193);
  EXPECT_EQ(static_cast<uint8_t>(f[10]) | (static_cast<uint8_t>(f[11]) << 8), 92);
  EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
  struct Desc {
    size_t at;
    const char* name;
    char type;
    int length;
  } descs[] = {{32, "NAME", 'C', 35},
               {64, "VOICE", 'C', 18},
               {96, "MAIDEN", 'C', 15},
               {128, "PASSWRD", 'C', 15},
               {160, "ENTRYDATE", 'D', 8}};
  for (const Desc& d : descs) {
    std::string name = d.name;
    // The name takes eleven bytes filled with zeros, not blanks; ENTRYDATE has nine characters and
    // so two zeros.
    EXPECT_EQ(f.substr(d.at, 11), name + std::string(11 - name.size(), '\0')) << d.name;
    EXPECT_EQ(f[d.at + 11], d.type) << d.name;
    EXPECT_EQ(f.substr(d.at + 12, 4), std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(f[d.at + 16]), d.length) << d.name;
    // Starts at the decimals byte, which is 0 for character and date fields, and covers the rest
    // of the descriptor.
    EXPECT_EQ(f.substr(d.at + 17, 15), std::string(15, '\0'));
  }
  EXPECT_EQ(f[192], 0x0D);
  EXPECT_EQ(f[193], 0x1A);
  struct stat st;
  ASSERT_EQ(stat(Path("GTV.DBF").c_str(), &st), 0);
  // The mask 07 picks out the read, write and execute bits for others; group permissions are not
  // checked.
  EXPECT_EQ(st.st_mode & 07, 0u) << "deposits are not for others";
}

TEST_F(TableTest, CreateNormalisesFieldsAndRefusesBadOnes) {
  // Names and types upper-cased, D/L/M lengths fixed, decimals only for N/F.
  ASSERT_TRUE(dbf::CreateDBF(Path("mix"), {{"when", 'd', 3, 2}, {"ok", 'l', 9}, {"n", 'N', 7, 2}}));
  std::string f = dir_.Read("MIX.DBF");
  ASSERT_EQ(f.size(), 32u * 3 + 33 + 1);
  EXPECT_EQ(f.substr(32, 4), std::string("WHEN", 4));
  EXPECT_EQ(f[32 + 11], 'D');
  // The given length 3 is replaced by 8 and the given 2 decimals are dropped. The logical field's
  // 9 becomes 1 in the same way, while the numeric field keeps its 7 and 2.
  EXPECT_EQ(f[32 + 16], 8);
  EXPECT_EQ(f[32 + 17], 0);
  EXPECT_EQ(f[64 + 11], 'L');
  EXPECT_EQ(f[64 + 16], 1);
  EXPECT_EQ(f[96 + 16], 7);
  EXPECT_EQ(f[96 + 17], 2);
  EXPECT_EQ(static_cast<uint8_t>(f[10]), 1 + 8 + 1 + 7);

  // An unknown type and a zero length are refused with the same code and message, and the check
  // after the loop shows that no bytes were left in the file.
  for (dbf::FieldDef bad :
       {dbf::FieldDef{"X", 'Q', 5}, dbf::FieldDef{"X", 'C', 0}, dbf::FieldDef{"X", 'N', 0}}) {
    errors::ClearLastError();
    EXPECT_FALSE(dbf::CreateDBF(Path("BAD"), {bad}));
    EXPECT_EQ(errors::LastError(), 211);
    EXPECT_EQ(errors::LastErrorMessage(), "Invalid dBASE field definition [CreateDBF]");
  }
  EXPECT_FALSE(dir_.Read("BAD.DBF").size());

  // A memo field: version 0x83 and the 513-byte memo file beside it.
  ASSERT_TRUE(dbf::CreateDBF(Path("NOTES.DBF"), {{"TEXT", 'M', 4}}));
  EXPECT_EQ(static_cast<uint8_t>(dir_.Read("NOTES.DBF")[0]), 0x83);
  std::string memo = dir_.Read("NOTES.DBT");
  // One 512-byte block and the 0x1A behind it. The 1 in the first byte is the number of the next
  // free memo block, block 0 being this header.
  ASSERT_EQ(memo.size(), 513u);
  EXPECT_EQ(memo[0], 1);
  EXPECT_EQ(memo[512], 0x1A);
  EXPECT_EQ(memo.substr(1, 511), std::string(511, '\0'));
}

TEST_F(TableTest, AppendsLieBehindTheOldCountUntilTheClose) {
  CreateDeposits();
  Use();
  AppendDeposit("Anna Berg");
  AppendDeposit("Bob Cole");
  AppendDeposit("Carl Dahl");
  EXPECT_EQ(dbf::RecCount(), 3);
  EXPECT_EQ(dbf::RecNo(), 3);
  std::string before = dir_.Read("GTV.DBF");
  // 193 + 276 = 469 bytes. While the table is open no 0x1A follows the last record; the close adds
  // it and brings the size to 470.
  EXPECT_EQ(before.size(), 193u + 3 * 92) << "the file ends right after the third record";
  EXPECT_EQ(U32At(before, 4), 0u) << "the header still shows the old count";

  // Moving the clock between the appends and the close shows that the date in the header is that
  // of the close, not of the creation or the appends.
  SetClock({2024, 2, 29, 8, 0, 0, 0});
  ASSERT_TRUE(dbf::CloseDbf());
  std::string after = dir_.Read("GTV.DBF");
  ASSERT_EQ(after.size(), 193u + 3 * 92 + 1);
  EXPECT_EQ(U32At(after, 4), 3u);
  EXPECT_EQ(after[1], 124);  // last update 2024-02-29
  EXPECT_EQ(after[2], 2);
  EXPECT_EQ(after[3], 29);
  EXPECT_EQ(after.back(), 0x1A);

  // On disk: flag and first NAME character plain, everything after scrambled.
  std::string rec = after.substr(193, 92);
  // The record as it is before the hook. The date is stored as year, month, day in eight
  // characters, although the record variable held 12/31/94.
  std::string plain = " " + Padded("Anna Berg", 35) + Padded("555-1234", 18) + Padded("SMITH", 15) +
                      Padded("SECRET", 15) + "19941231";
  EXPECT_EQ(rec[0], ' ');
  EXPECT_EQ(rec[1], 'A');
  for (size_t i = 2; i < 92; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(rec[i]), static_cast<uint8_t>(plain[i]) ^ kTestScramble) << i;
  }
}

TEST_F(TableTest, ClosingATableOnlyReadLeavesEveryByte) {
  CreateDeposits();
  Use();
  AppendDeposit("Anna Berg");
  AppendDeposit("Bob Cole");
  ASSERT_TRUE(dbf::CloseDbf());
  std::string before = dir_.Read("GTV.DBF");
  // With another day on the clock, a needless rewrite of the header would change the date bytes
  // and break the comparison at the end.
  SetClock({2003, 1, 2, 3, 4, 5, 0});
  Use();
  // USE alone has already read record 1 into the record variable; no GO is needed.
  EXPECT_EQ(var_.Get(kName), Padded("Anna Berg", 35));
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::SKIP(0));
  ASSERT_TRUE(dbf::FlushFile());
  ASSERT_TRUE(dbf::CloseDbf());
  EXPECT_EQ(dir_.Read("GTV.DBF"), before);
}

TEST_F(TableTest, ReadsGiveFullWidthTextsAndTheDateInTheCountrysOrder) {
  CreateDeposits();
  Use();
  AppendDeposit("Anna Berg", "12/31/94");
  ASSERT_TRUE(dbf::CloseDbf());
  // One stored date, 19941231, is shown in five ways. Only the date order changes between the
  // openings; the file does not.
  struct Case {
    int country;
    const char* text;
  } cases[] = {
      {1, "12/31/94"}, {44, "31/12/94"}, {39, "31-12-94"}, {49, "31.12.94"}, {33, "31.12.94"}};
  for (const Case& c : cases) {
    dbf::SetDateOrder(DateOrder::ForCountry(c.country));
    Use();
    EXPECT_EQ(var_.bytes[kName], 35);
    EXPECT_EQ(var_.Get(kName), Padded("Anna Berg", 35));
    EXPECT_EQ(var_.Get(kVoice), Padded("555-1234", 18));
    EXPECT_EQ(var_.Get(kDate), c.text) << c.country;
    // The replacement covers all eight characters of the case text, so the expected value is
    // simply 19940615 in the current order. It holds on each pass because closing a table that was
    // only read does not touch the header date.
    EXPECT_EQ(dbf::LUpdate(), std::string(c.text).replace(0, 8, dbf::DateText("19940615")));
    ASSERT_TRUE(dbf::CloseDbf());
  }
}

TEST(DateTexts, CenturyFromTheStartYearAndBlankTemplates) {
  // The start year supplies the century only and is no sliding window: 94 becomes 1994 with start
  // year 1999 but 2094 with 2003. The country decides which part is the day, so 05-04-11 for
  // country 39 is 20110405. A text without digits is stored as eight blanks whatever its
  // separators.
  struct Case {
    int country, start;
    std::string text, stored;
  } cases[] = {
      {1, 1994, "12/31/94", "19941231"},   {1, 2003, "12/31/94", "20941231"},
      {1, 2003, "01/02/03", "20030102"},   {49, 1994, "31.12.94", "19941231"},
      {44, 1999, "31/12/94", "19941231"},  {39, 2010, "05-04-11", "20110405"},
      {1, 1994, "12/31/1987", "19871231"},  // a four-digit year is kept
      {1, 1994, "", "        "},           {1, 1994, "  /  /  ", "        "},
      {1, 1994, "  .  .    ", "        "}, {49, 1994, "  -  -  ", "        "},
  };
  for (const Case& c : cases) {
    dbf::SetDateOrder(DateOrder::ForCountry(c.country));
    dbf::SetStartYear(c.start);
    EXPECT_EQ(dbf::StoredDate(c.text), c.stored) << c.text << " from " << c.start;
  }
  struct Order {
    int country;
    const char* blank;
    const char* shown;
  } orders[] = {{1, "  /  /  ", "12/31/94"},  {44, "  /  /  ", "31/12/94"},
                {39, "  -  -  ", "31-12-94"}, {2, "  .  .  ", "31.12.94"},
                {7, "  .  .  ", "31.12.94"},  {34, "  .  .  ", "31.12.94"},
                {49, "  .  .  ", "31.12.94"}, {61, "  /  /  ", "12/31/94"}};
  for (const Order& o : orders) {
    dbf::SetDateOrder(DateOrder::ForCountry(o.country));
    EXPECT_EQ(dbf::DateText("        "), o.blank) << o.country;
    EXPECT_EQ(dbf::DateText("19941231"), o.shown) << o.country;
    // The last two characters are the year in each of these orders, and the year 2000 must appear
    // as 00 with both digits.
    EXPECT_EQ(dbf::DateText("20001231").substr(6), "00");
  }
  // This test has no fixture to reset the shared date settings, so it puts back the values that
  // SetUp uses.
  dbf::SetDateOrder(DateOrder::ForCountry(1));
  dbf::SetStartYear(1994);
}

TEST_F(TableTest, FlaggingChangesExactlyOneByte) {
  CreateDeposits();
  Use();
  for (const char* n : {"Anna", "Bob", "Carl"}) AppendDeposit(n);
  ASSERT_TRUE(dbf::CloseDbf());
  Use();
  std::string before = dir_.Read("GTV.DBF");
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::DeleteRec());
  EXPECT_TRUE(dbf::Deleted());
  EXPECT_EQ(var_.bytes[0], 1);
  std::string flagged = dir_.Read("GTV.DBF");
  ASSERT_EQ(flagged.size(), before.size());
  // Counts the positions that differ. The sizes were asserted equal beforehand, so one index
  // serves both strings.
  int differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != flagged[i];
  EXPECT_EQ(differing, 1);
  // Offset 285 is the first byte of the second record. On disk the flag is '*' or a blank, while
  // in the record variable it is 1 or 0.
  EXPECT_EQ(flagged[193 + 92], '*');
  ASSERT_TRUE(dbf::RecallRec());
  EXPECT_FALSE(dbf::Deleted());
  EXPECT_EQ(dir_.Read("GTV.DBF"), before);
  ASSERT_TRUE(dbf::DeleteRec());
  ASSERT_TRUE(dbf::GO(1));
  ASSERT_TRUE(dbf::GO(2));
  EXPECT_TRUE(dbf::Deleted()) << "read back from the file";
}

TEST_F(TableTest, PackKeepsTheUnflaggedInOrderAndZapEmpties) {
  CreateDeposits();
  Use();
  for (const char* n : {"R1", "R2", "R3", "R4", "R5"}) AppendDeposit(n);
  for (long r : {2, 4}) {
    ASSERT_TRUE(dbf::GO(r));
    ASSERT_TRUE(dbf::DeleteRec());
  }
  // Taken after the flagging but before the pack, as the reference for headers and record bytes.
  // Its count is still the old one, which is why bytes 4 to 7 are left out of the comparisons.
  std::string original = dir_.Read("GTV.DBF");
  ASSERT_TRUE(dbf::PACK());
  EXPECT_EQ(dbf::RecCount(), 3);
  EXPECT_EQ(dbf::RecNo(), 1);
  std::string f = dir_.Read("GTV.DBF");
  ASSERT_EQ(f.size(), 193u + 3 * 92 + 1);
  EXPECT_EQ(U32At(f, 4), 3u);
  EXPECT_EQ(f.substr(0, 4), original.substr(0, 4));  // version and today's date
  // The 185 bytes from offset 8 to the end of the header: both lengths, the zero bytes and the
  // descriptors.
  EXPECT_EQ(f.substr(8, 185), original.substr(8, 185));
  const std::string kept[] = {"R1", "R3", "R5"};
  for (size_t i = 0; i < 3; ++i) {
    // The digit in the name gives the old position: "R3" is index 2, at 193 + 184 = 377. The raw
    // scrambled bytes are compared, so a kept record must come through the pack unchanged.
    EXPECT_EQ(f.substr(193 + 92 * i, 92), original.substr(193 + 92 * (kept[i][1] - '1'), 92))
        << kept[i];
  }
  EXPECT_EQ(f.back(), 0x1A);
  struct stat st;
  ASSERT_EQ(stat(Path("GTV.DBF").c_str(), &st), 0);
  // Packing must not open the file to others either, and the .$DB work file has to be gone
  // afterwards.
  EXPECT_EQ(st.st_mode & 07, 0u);
  EXPECT_FALSE(dos::Exists(Path("GTV.$DB")));

  ASSERT_TRUE(dbf::Zap());
  EXPECT_EQ(dbf::RecCount(), 0);
  EXPECT_TRUE(dbf::Eof());
  std::string z = dir_.Read("GTV.DBF");
  ASSERT_EQ(z.size(), 194u);
  EXPECT_EQ(z.substr(8, 185), original.substr(8, 185));
  EXPECT_EQ(U32At(z, 4), 0u);
  EXPECT_EQ(z.back(), 0x1A);
  // Appending after a zap starts again at record 1.
  AppendDeposit("New");
  EXPECT_EQ(dbf::RecNo(), 1);
}

TEST_F(TableTest, AnAbortedPackLeavesTheTableAsItWas) {
  CreateDeposits();
  Use();
  for (const char* n : {"R1", "R2", "R3", "R4", "R5"}) AppendDeposit(n);
  ASSERT_TRUE(dbf::CloseDbf());
  Use();
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::DeleteRec());
  std::string before = dir_.Read("GTV.DBF");
  int asked = 0, polls = 0;
  std::string prompt;
  // Escape on the fourth record; the first answer is N, the second Y.
  dbf::SetEscapeCheck([&] { return ++polls == 4 || polls == 5; },
                      [&](const std::string& p) {
                        // The first three polls are false. The fourth asks and gets N, so the pack
                        // goes on; the fifth asks again and gets Y. That makes two prompts, and an
                        // abort when part of the work is already done.
                        prompt = p;
                        return ++asked == 2;
                      });
  // A pack abandoned by the user still returns true; only the unchanged file and record count tell
  // that it did not happen.
  ASSERT_TRUE(dbf::PACK());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(prompt, "Abort Pack? [y/n] ");
  EXPECT_EQ(dir_.Read("GTV.DBF"), before);
  EXPECT_EQ(dbf::RecCount(), 5);
  EXPECT_FALSE(dos::Exists(Path("GTV.$DB")));
}

TEST_F(TableTest, RecordsAppendedByARunThatNeverClosedAreKept) {
  CreateDeposits();
  Use();
  AppendDeposit("Anna");
  ASSERT_TRUE(dbf::CloseDbf());
  Use();
  AppendDeposit("Bob");
  AppendDeposit("Carl");
  // What a killed run leaves: the records behind the old count.
  std::string crashed = dir_.Read("GTV.DBF");
  ASSERT_EQ(U32At(crashed, 4), 1u);
  // This close repairs the header, so the copy saved above is written back over the file to
  // restore the crashed state.
  dbf::CloseDbf();
  dir_.Write("GTV.DBF", crashed + std::string(40, 'x'));  // and a torn tail
  Use();
  // Behind the header lie 3 x 92 + 40 bytes. The three whole records count, though the header says
  // 1, and the 40 bytes are too few for a fourth.
  EXPECT_EQ(dbf::RecCount(), 3);
  ASSERT_TRUE(dbf::GO(3));
  EXPECT_EQ(var_.Get(kName), Padded("Carl", 35));
  // Nothing was appended since this opening, yet the close writes: the recovered count goes into
  // the header and the torn tail is cut off, leaving 470 bytes.
  ASSERT_TRUE(dbf::CloseDbf());
  std::string fixed = dir_.Read("GTV.DBF");
  EXPECT_EQ(U32At(fixed, 4), 3u);
  EXPECT_EQ(fixed.size(), 193u + 3 * 92 + 1);
  EXPECT_EQ(fixed.back(), 0x1A);
}

TEST_F(TableTest, ReplaceRewritesOneRecordAndClearRecordEmpties) {
  CreateDeposits();
  Use();
  for (const char* n : {"Anna", "Bob"}) AppendDeposit(n);
  ASSERT_TRUE(dbf::GO(1));
  var_.Set(kPassword, 15, "NEWPASS");
  var_.Set(kDate, 10, "  /  /  ");
  // Replace writes the whole record variable back. GO(1) filled it beforehand, so the fields not
  // set here keep their contents.
  ASSERT_TRUE(dbf::Replace());
  ASSERT_TRUE(dbf::CloseDbf());
  Use(nullptr);  // read plain to see the scrambled bytes undone by hand
  std::string f = dir_.Read("GTV.DBF");
  std::string rec = f.substr(193, 92);
  for (size_t i = 2; i < 92; ++i) rec[i] = static_cast<char>(rec[i] ^ kTestScramble);
  // The password starts after the flag and three fields, at 1 + 35 + 18 + 15 = 69, and the date 15
  // bytes later at 84. The blank date template is stored as eight blanks.
  EXPECT_EQ(rec.substr(69, 15), Padded("NEWPASS", 15));
  EXPECT_EQ(rec.substr(84, 8), std::string(8, ' '));
  EXPECT_EQ(f.substr(193 + 92, 92).substr(1, 1), "B");
  dbf::ClearRecord();
  // Clearing gives flag 0 and texts at their full width in blanks, not length 0; the date gets the
  // blank template of the current order.
  EXPECT_EQ(var_.bytes[0], 0);
  EXPECT_EQ(var_.Get(kName), std::string(35, ' '));
  EXPECT_EQ(var_.Get(kDate), "  /  /  ");
}

TEST_F(TableTest, RecordNumberNavigation) {
  CreateDeposits();
  Use();
  EXPECT_TRUE(dbf::Eof()) << "an empty table stands at end of file";
  // End of file is the position one past the last record: 1 in an empty table, 4 below when there
  // are three.
  EXPECT_EQ(dbf::RecNo(), 1);
  for (const char* n : {"R1", "R2", "R3"}) AppendDeposit(n);
  ASSERT_TRUE(dbf::GO(1));
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 2);
  // Skipping past the end is not a failure. From record 2 it stops at 4, and a step of -1 from
  // there reaches the last record.
  ASSERT_TRUE(dbf::SKIP(2));
  EXPECT_TRUE(dbf::Eof());
  EXPECT_EQ(dbf::RecNo(), 4);
  ASSERT_TRUE(dbf::SKIP(-1));
  EXPECT_EQ(dbf::RecNo(), 3);
  EXPECT_FALSE(dbf::Eof());
  // Skipping back too far stops on record 1 with Bof set and the record read, and also returns
  // true.
  ASSERT_TRUE(dbf::SKIP(-5));
  EXPECT_TRUE(dbf::Bof());
  EXPECT_EQ(dbf::RecNo(), 1);
  EXPECT_EQ(var_.Get(kName), Padded("R1", 35));
  // SET DELETED: flagged records are passed over.
  ASSERT_TRUE(dbf::GO(2));
  ASSERT_TRUE(dbf::DeleteRec());
  dbf::SetDeleted(true);
  ASSERT_TRUE(dbf::GO(1));
  ASSERT_TRUE(dbf::SKIP(1));
  EXPECT_EQ(dbf::RecNo(), 3);
  // The setting belongs to the layer, not to the table, and TearDown does not reset it, so it must
  // be switched off here.
  dbf::SetDeleted(false);
  // Reading beyond the count is refused and keeps the position.
  EXPECT_FALSE(dbf::GetDbfRecord(9));
  EXPECT_EQ(errors::LastError(), 212);
  EXPECT_EQ(errors::LastErrorMessage(),
            "Invalid record number = 9 (" + Path("GTV.DBF") + ")  [GetDbfRecord]");
  EXPECT_EQ(dbf::RecNo(), 3);
}

TEST_F(TableTest, WorkAreasAndAliases) {
  CreateDeposits();
  ASSERT_TRUE(dbf::CreateDBF(Path("other"), {{"X", 'C', 4}}));
  Use();
  EXPECT_EQ(dbf::Alias(), "GTV");
  AppendDeposit("Anna");
  // Flag, length byte and four characters: the size USE demands for a single C field of 4.
  uint8_t other[6] = {};
  ASSERT_TRUE(dbf::Select(2));
  ASSERT_TRUE(dbf::USE(Path("OTHER.dbf"), other, sizeof other));
  EXPECT_EQ(dbf::RecCount(), 0);
  // The same table in a second area is refused.
  ASSERT_TRUE(dbf::Select(3));
  // The lower-case name without an extension leads to the same GTV.DBF that area 1 holds, so the
  // clash is found on the completed file name and not on the text passed in.
  EXPECT_FALSE(dbf::USE(Path("gtv"), var_.bytes, kVarSize));
  EXPECT_EQ(errors::LastError(), 214);
  EXPECT_EQ(errors::LastErrorMessage(), "File: " + Path("GTV.DBF") + " is already in use.");
  // Aliases are matched without regard to case. Selecting one switches back to area 1, where the
  // table and its count are as they were left.
  ASSERT_TRUE(dbf::SelectAlias("gtv"));
  EXPECT_EQ(dbf::CurrentArea(), 1);
  EXPECT_EQ(dbf::RecCount(), 1);
  EXPECT_EQ(dbf::DbfFileName(), Path("GTV.DBF"));
}

TEST_F(TableTest, OpenChecksInTheirOrder) {
  const std::vector<FieldSpec> one = {{"NAME", 'C', 10}};
  const std::string rec = " " + std::string(10, 'x');
  // Each case damages one thing, and size is the record variable size passed to USE. The right
  // size for one C field of 10 is 1 + 1 + 10 = 12, so only the case with 13 reaches the size
  // check. A header length of 40 leaves 8 bytes for descriptors, less than one; the 321-byte
  // header cut to 100 bytes fails while being read.
  struct Case {
    const char* what;
    std::string bytes;
    size_t size;
    int code;
    std::string message;  // {P} full path, {F} file name
  } cases[] = {
      {"20-byte file", std::string(20, '\x03'), 12, 210,
       "{P} is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"version 0x8B", MakeDbf(0x8B, one, {rec}), 12, 229, "{P} [Use/OpenDbf]"},
      {"version 0x05", MakeDbf(0x05, one, {rec}), 12, 210,
       "{P} is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]"},
      {"header length 40", MakeDbf(0x03, one, {rec}, 40), 12, 210,
       "{F} is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"descriptors cut short", MakeDbf(0x03, one, {}, 32 * 9 + 33).substr(0, 100), 12, 100,
       "Error reading {P} [Use/OpenDbf]"},
      {"field type X", MakeDbf(0x03, {{"NAME", 'C', 10}, {"ODD", 'X', 3}}, {}), 16, 211,
       "Field: ODD [X] in {P} is not a valid field type"},
      {"record variable size", MakeDbf(0x03, one, {rec}), 13, 216,
       "Database record/buffer size mismatch: {P} [USE]\n\rRecord Size=12, Buffer Size=13"},
      {"record length 0", MakeDbf(0x03, one, {}).replace(10, 2, std::string(2, '\0')), 12, 210,
       "{P} is not a dBASE database. (Invalid record length) [USE/OpenDBF]"},
      {"dBASE II short", std::string("\x02\x01\x00", 3) + std::string(300, '\0'), 12, 210,
       "{P} is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]"},
      {"dBASE II no end", std::string("\x02", 1) + std::string(600, 'A'), 12, 210,
       "{F} is not a dBASE database.(Number of fields is out of range) [Use/OpenDbf]"},
  };
  uint8_t variable[32];
  for (const Case& c : cases) {
    dir_.Write("T.DBF", c.bytes);
    errors::ClearLastError();
    EXPECT_FALSE(dbf::USE(Path("T"), variable, c.size)) << c.what;
    // A refused open must leave the work area empty, since the next case opens its file in the
    // same area.
    EXPECT_FALSE(dbf::IsOpen()) << c.what;
    EXPECT_EQ(errors::LastError(), c.code) << c.what;
    std::string expected = c.message;
    for (size_t at; (at = expected.find("{P}")) != std::string::npos;)
      expected.replace(at, 3, Path("T.DBF"));
    for (size_t at; (at = expected.find("{F}")) != std::string::npos;)
      expected.replace(at, 3, "T.DBF");
    EXPECT_EQ(errors::LastErrorMessage(), expected) << c.what;
  }
  errors::ClearLastError();
  EXPECT_FALSE(dbf::USE(Path("MISSING"), variable, 12));
  EXPECT_EQ(errors::LastError(), 2);
  EXPECT_EQ(errors::LastErrorMessage(),
            "Failure to open " + Path("MISSING.DBF") + " [USE/OpenDbf]");

  // A valid table: positioned on record 1 with the record variable filled.
  dir_.Write("T.DBF", MakeDbf(0x03, one, {rec}));
  ASSERT_TRUE(dbf::USE(Path("T"), variable, 12));
  EXPECT_EQ(dbf::RecNo(), 1);
  // Skips the flag and the length byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(variable) + 2, 10), std::string(10, 'x'));
}

// A file that ends inside the records its header counts (a header counting
// far too many, a file cut short in a record): the table is the whole
// records the file holds, a torn one after them is not counted, the next
// record goes right behind them (no gap of zeros counted as records) and the
// header is corrected at the flush.
TEST_F(TableTest, AFileEndingInsideItsCountedRecordsHoldsItsWholeRecords) {
  const std::vector<FieldSpec> one = {{"NAME", 'C', 10}};
  const std::string a = " " + std::string(10, 'a'), b = " " + std::string(10, 'b');
  const std::string whole = MakeDbf(0x03, one, {a, b});  // 65 + 2 x 11 + 1 bytes
  // Works on its own copy and overwrites only the count in bytes 4 to 7, so the records stay as
  // they were.
  auto counting = [](std::string bytes, uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(n >> (8 * i));
    return bytes;
  };
  // The first two files hold 22 bytes of records and the 0x1A; the third drops the 0x1A and adds 4
  // bytes of an 11-byte record. In each only two whole records fit.
  struct Case {
    const char* what;
    std::string bytes;
    long header_count;
  } cases[] = {
      {"268,435,456 counted", counting(whole, 0x10000000), 0x10000000},
      {"9 counted", counting(whole, 9), 9},
      {"3 counted, the third torn", counting(whole, 3).substr(0, whole.size() - 1) + " ccc", 3},
  };
  uint8_t variable[12] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("T.DBF", c.bytes);
    ASSERT_TRUE(dbf::USE(Path("T"), variable, 12)) << errors::LastErrorMessage();
    EXPECT_EQ(dbf::RecCount(), 2);
    // The header's own number stays available beside the corrected count until a flush makes both
    // 3.
    EXPECT_EQ(dbf::HeaderRecCount(), c.header_count);
    errors::ClearLastError();
    EXPECT_FALSE(dbf::GetDbfRecord(3));
    EXPECT_EQ(errors::LastError(), 212);
    dbf::ClearRecord();
    variable[1] = 10;
    std::memset(variable + 2, 'n', 10);
    ASSERT_TRUE(dbf::Append());
    ASSERT_TRUE(dbf::FlushFile());
    EXPECT_EQ(dbf::HeaderRecCount(), 3);
    dbf::CloseAll();
    const std::string after = dir_.Read("T.DBF");
    // The wanted file is built afresh with three records, which leaves no room for a gap or
    // leftover bytes. Its date bytes are copied from the result, so the date is not part of this
    // comparison.
    EXPECT_EQ(after, counting(MakeDbf(0x03, one, {a, b, " " + std::string(10, 'n')}), 3)
                         .replace(1, 3, after.substr(1, 3)));  // the date of the flush
  }
}

TEST_F(TableTest, DbaseTwoTablesAreReadAndFlushedInTheirOwnLayout) {
  // 8-byte prolog, 16-byte descriptors, 0x0D ending the list; 521 bytes.
  std::string header(521, '\0');
  header[0] = 2;
  header[1] = 2;  // two records
  header[3] = 1;
  header[4] = 2;
  header[5] = 85;         // 01/02/85
  header[6] = 1 + 5 + 1;  // record length
  // The type is at 11 as in the newer layout, but the length follows directly at 12 and
  // descriptors are 16 bytes apart, starting at 8.
  auto desc = [&](int i, const std::string& name, char type, int length) {
    size_t at = 8 + 16 * static_cast<size_t>(i);
    std::memcpy(header.data() + at, name.data(), name.size());
    header[at + 11] = type;
    header[at + 12] = static_cast<char>(length);
  };
  desc(0, "CODE", 'C', 5);
  desc(1, "OK", 'L', 1);
  // Ends the list after two descriptors, at offset 40. The header keeps its 521 bytes however few
  // fields there are, so the records start at 521.
  header[8 + 32] = 0x0D;
  header[520] = 0x0D;
  dir_.Write("OLD.DBF", header + " ABCDET" + "*VWXYZy" + "\x1A");
  // Flag, length byte with five characters, and one byte for the logical field, which is therefore
  // at offset 7.
  uint8_t variable[1 + 6 + 1] = {};
  ASSERT_TRUE(dbf::USE(Path("OLD"), variable, sizeof variable)) << errors::LastErrorMessage();
  EXPECT_EQ(dbf::RecCount(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(variable) + 2, 5), "ABCDE");
  EXPECT_EQ(variable[7], 1);
  EXPECT_EQ(dbf::LUpdate(), "01/02/85");
  ASSERT_TRUE(dbf::GO(2));
  EXPECT_TRUE(dbf::Deleted());
  EXPECT_EQ(variable[7], 1);  // "y" reads as true
  dbf::ClearRecord();
  // Only the characters are copied; ClearRecord has already set the length byte to the full five.
  std::memcpy(variable + 2, "NEW12", 5);
  ASSERT_TRUE(dbf::Append());
  ASSERT_TRUE(dbf::CloseDbf());
  std::string f = dir_.Read("OLD.DBF");
  ASSERT_EQ(f.size(), 521u + 3 * 7 + 1);
  EXPECT_EQ(f[1], 3);
  EXPECT_EQ(f[2], 0);
  // This layout stores month, day, year, while the newer one puts the year first. The count sits
  // at offset 1 and the record length at 6.
  EXPECT_EQ(f[3], 6);  // month, day, year - 1900 of 1994-06-15
  EXPECT_EQ(f[4], 15);
  EXPECT_EQ(f[5], 94);
  EXPECT_EQ(f[6], 7);
  // The third record, at 521 + 2 x 7 = 535. The logical field was left cleared and is written as
  // F.
  EXPECT_EQ(f.substr(521 + 14, 7), " NEW12F");
}

TEST_F(TableTest, NumbersLogicalsAndMemosThroughTheRecordVariable) {
  ASSERT_TRUE(dbf::CreateDBF(
      Path("NUM"), {{"QTY", 'N', 6}, {"PRICE", 'N', 8, 2}, {"OK", 'L', 1}, {"NOTE", 'M', 10}}));
  // Flag, 4-byte integer for the N field without decimals, 6-byte real for the one with decimals,
  // one byte for the logical and 4 for the memo. The fields start at 1, 5, 11 and 12.
  uint8_t v[1 + 4 + 6 + 1 + 4] = {};
  ASSERT_TRUE(dbf::USE(Path("NUM"), v, sizeof v));
  dbf::ClearRecord();
  int32_t qty = -42;
  std::memcpy(v + 1, &qty, 4);
  // 12.5 as a 6-byte real: exponent 3 + 129, mantissa .5625 below the implied 1.
  const uint8_t price[6] = {132, 0, 0, 0, 0, 0x48};
  // The last byte holds the sign in its top bit, 0 here, and the top of the mantissa below it:
  // 0x48 is 72, 72 / 128 = .5625, and 1.5625 x 8 = 12.5.
  std::memcpy(v + 5, price, 6);
  v[11] = 1;
  ASSERT_TRUE(dbf::Append());
  ASSERT_TRUE(dbf::CloseDbf());
  std::string f = dir_.Read("NUM.DBF");
  size_t at = 32 * 4 + 33;
  // Numbers are right-aligned in their width with the declared decimals, and an empty memo
  // reference is ten blanks: 1 + 6 + 8 + 1 + 10 = 26 bytes.
  EXPECT_EQ(f.substr(at, 26),
            std::string(" ") + "   -42" + "   12.50" + "T" + std::string(10, ' '));
  // Wiped so that the values checked below can only come from the file.
  std::memset(v, 0, sizeof v);
  ASSERT_TRUE(dbf::USE(Path("NUM"), v, sizeof v));
  int32_t back = 0;
  std::memcpy(&back, v + 1, 4);
  EXPECT_EQ(back, -42);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 5), 6),
            std::string(reinterpret_cast<const char*>(price), 6));
  EXPECT_EQ(v[11], 1);
}

TEST_F(TableTest, ADbaseReaderReadsWhatTheLayerWrites) {
  CreateDeposits();
  ASSERT_TRUE(dbf::CreateDBF(Path("MIXED"), {{"QTY", 'N', 6}, {"OK", 'L', 1}, {"WHEN", 'D', 8}}));
  // show prints the number of live and deleted records, the fields, then the live rows followed by
  // the deleted ones. dbfread gives the fields without the flag, so raw[:1] is the plain first
  // NAME character and the rest is xored; a key of 0 skips that step. ascii() keeps the output
  // free of encoding questions.
  std::string script_head =
      "import sys\n"
      "from dbfread import DBF\n"
      "def show(path, key):\n"
      "    t = DBF(path, raw=True, load=True)\n"
      "    print(len(t.records), len(t.deleted))\n"
      "    for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
      "    for rec in list(t.records) + list(t.deleted):\n"
      "        raw = b''.join(rec.values())\n"
      "        plain = raw[:1] + bytes(b ^ key for b in raw[1:]) if key else raw\n"
      "        print(ascii(plain.decode('cp437')))\n";
  // The empty tables.
  std::string empty = RunPython(script_head + "show(sys.argv[1], 0)\n", {Path("GTV.DBF")});
  EXPECT_EQ(empty,
            "0 0\nNAME C 35 0\nVOICE C 18 0\nMAIDEN C 15 0\nPASSWRD C 15 0\nENTRYDATE D 8 0\n");

  Use();
  AppendDeposit("Anna Berg", "12/31/94");
  AppendDeposit(std::string("M\x81ller"), "01/02/03");
  AppendDeposit("Carl", "  /  /  ");
  ASSERT_TRUE(dbf::GO(3));
  ASSERT_TRUE(dbf::DeleteRec());
  ASSERT_TRUE(dbf::CloseDbf());
  std::string out =
      RunPython(script_head + "show(sys.argv[1], " + std::to_string(kTestScramble) + ")\n",
                {Path("GTV.DBF")});
  // shown is the width of the name as printed. The byte 0x81 is ü in code page 437, and ascii()
  // prints it as the four characters \xfc, so that name needs 35 + 3 = 38.
  auto row = [](const std::string& name, const std::string& date, size_t shown = 35) {
    return "'" + Padded(name, shown) + Padded("555-1234", 18) + Padded("SMITH", 15) +
           Padded("SECRET", 15) + date + "'\n";
  };
  EXPECT_EQ(out,
            "2 1\nNAME C 35 0\nVOICE C 18 0\nMAIDEN C 15 0\nPASSWRD C 15 0\nENTRYDATE D 8 0\n" +
                row("Anna Berg", "19941231") + row("M\\xfcller", "19030102", 38) +
                row("Carl", "        "));
  // Numbers, logicals and dates of another table, read as values.
  uint8_t v[1 + 4 + 1 + 11] = {};
  ASSERT_TRUE(dbf::USE(Path("MIXED"), v, sizeof v));
  dbf::ClearRecord();
  int32_t qty = 1234;
  std::memcpy(v + 1, &qty, 4);
  v[5] = 1;
  v[6] = 8;
  std::memcpy(v + 7, "06/15/94", 8);
  ASSERT_TRUE(dbf::Append());
  // No record is flagged, so this checks that a pack with nothing to remove leaves a file the
  // other reader accepts.
  ASSERT_TRUE(dbf::PACK());
  ASSERT_TRUE(dbf::CloseDbf());
  std::string values = RunPython(
      "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1]): print(r['QTY'], r['OK'], "
      "r['WHEN'])\n",
      {Path("MIXED.DBF")});
  EXPECT_EQ(values, "1234 True 1994-06-15\n");
  // A zapped table and a table with a memo field.
  Use();
  ASSERT_TRUE(dbf::Zap());
  ASSERT_TRUE(dbf::CloseDbf());
  ASSERT_TRUE(dbf::CreateDBF(Path("NOTES"), {{"TEXT", 'M', 10}, {"TITLE", 'C', 20}}));
  std::string opened = RunPython(
      "import sys\n"
      "from dbfread import DBF\n"
      "for p in sys.argv[1:]:\n"
      "    t = DBF(p, load=True)\n"
      "    print(len(t.records), [(f.name, f.type, f.length) for f in t.fields])\n",
      {Path("GTV.DBF"), Path("NOTES.DBF")});
  EXPECT_EQ(opened,
            "0 [('NAME', 'C', 35), ('VOICE', 'C', 18), ('MAIDEN', 'C', 15), ('PASSWRD', 'C', 15), "
            "('ENTRYDATE', 'D', 8)]\n"
            "0 [('TEXT', 'M', 10), ('TITLE', 'C', 20)]\n");
}

TEST(TableErrors, ALoudTableFailureEndsTheProgramThroughTheHandler) {
  errors::SetErrorDisplay(nullptr);  // the plain display, whatever ran before
  TempDir dir;
  dir.Write("BAD.DBF", std::string(20, '\x03'));
  // The block runs in a child process, since the loud failure ends the program. The exit code is
  // the error number itself, and the pattern is matched against the child's error output, which is
  // why the brackets are escaped.
  EXPECT_EXIT(
      {
        errors::LoudErrors loud;
        uint8_t v[99];
        dbf::USE(dir / "BAD", v, sizeof v);
      },
      ::testing::ExitedWithCode(210),
      "Prolog is less than 32 bytes\\) \\[USE/OpenDBF\\]\r\nError # 210");
}

TEST_F(TableTest, SearchLooksInsideOneFieldIgnoringCase) {
  CreateDeposits();
  Use();
  AppendDeposit("Anna Berg");
  AppendDeposit(std::string("J\x81rgen M\x81ller"));  // Jürgen Müller
  AppendDeposit("Carl Dahl");
  AppendDeposit("Anna Lind");
  ASSERT_TRUE(dbf::GO(3));
  // Matching works on the record variable's view of a field: padding blanks count, and the date is
  // found as 12/31/94. "Anna Berg" leaves 26 blanks in NAME, so the text with "555" would match if
  // the fields were searched as one run. Case folding also covers the pair 0x9A and 0x81, Ü and ü.
  struct Case {
    std::string text;
    std::vector<long> matches;
  } cases[] = {
      {"anna", {1, 4}},
      {std::string("M\x9aLLER"), {2}},  // MÜLLER finds Müller
      {"smith", {1, 2, 3, 4}},
      {"berg    ", {1}},                            // the blanks that pad NAME are inside it
      {"Berg" + std::string(26, ' ') + "555", {}},  // across the end of NAME into VOICE
      {"12/31/94", {1, 2, 3, 4}},                   // the date as the record variable shows it
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    std::vector<long> seen;
    dbf::SearchEnd end = dbf::Search(c.text, [&](bool&) { seen.push_back(dbf::RecNo()); });
    EXPECT_EQ(end, dbf::SearchEnd::kFinished) << c.text;
    EXPECT_EQ(seen, c.matches) << c.text;
    EXPECT_EQ(dbf::RecNo(), 3) << "back on the record it stood on";
  }
  // The match routine stops the search on its record.
  EXPECT_EQ(dbf::Search("anna", [&](bool& stop) { stop = dbf::RecNo() == 4; }),
            dbf::SearchEnd::kStopped);
  EXPECT_EQ(dbf::RecNo(), 4);
  EXPECT_EQ(var_.Get(kName), Padded("Anna Lind", 35));
  // Escape ends it.
  int polls = 0, matches = 0;
  EXPECT_EQ(dbf::Search(
                "smith", [&](bool&) { ++matches; }, [&] { return ++polls == 3; }),
            dbf::SearchEnd::kEscaped);
  EXPECT_EQ(matches, 2);
  EXPECT_EQ(dbf::RecNo(), 4);
}

// Search over more records than one read brings in: matches at both ends
// of a block, a text running from one record into the next found nowhere,
// and Escape asked before every record.
TEST_F(TableTest, SearchAcrossManyRecords) {
  CreateDeposits();
  Use();
  // Record 1 and record 5000 are the ends of the table; 4096 and 4097 lie on either side of a
  // block boundary.
  const std::vector<long> marked = {1, 4096, 4097, 5000};
  for (long r = 1; r <= 5000; ++r) {
    bool mark = std::find(marked.begin(), marked.end(), r) != marked.end();
    // Record 2 gets its own name so that "1231 ANN" would match if the end of record 1 and the
    // start of record 2 were searched as one text.
    AppendDeposit(mark ? "Zed Quist" : r == 2 ? "Anna Lind" : "Caller " + std::to_string(r));
  }
  struct Case {
    std::string text;
    std::vector<long> matches;
  } cases[] = {
      {"zed q", marked},
      {"1231 ANN", {}},                               // record 1's date, record 2's flag and name
      {"SECRET" + std::string(9, ' ') + "1994", {}},  // across PASSWRD into the stored date
      {"Caller 4999", {4999}},
  };
  for (const Case& c : cases) {
    std::vector<long> seen;
    long polls = 0;
    EXPECT_EQ(
        dbf::Search(
            c.text, [&](bool&) { seen.push_back(dbf::RecNo()); }, [&] { return ++polls < 0; }),
        dbf::SearchEnd::kFinished);
    EXPECT_EQ(seen, c.matches) << c.text;
    // The callback never asks to stop but counts its calls: one for each of the 5000 records,
    // whether they match or not.
    EXPECT_EQ(polls, 5000) << c.text;
  }
  std::vector<long> seen;
  long polls = 0;
  EXPECT_EQ(
      dbf::Search(
          "zed", [&](bool&) { seen.push_back(dbf::RecNo()); }, [&] { return ++polls == 4097; }),
      dbf::SearchEnd::kEscaped);
  // The poll before record 4097 ends the search, so 4096 is still reported and the match on 4097
  // is not, even though it directly follows.
  EXPECT_EQ(seen, (std::vector<long>{1, 4096}));
}
