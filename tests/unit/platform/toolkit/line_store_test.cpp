// The log viewer's line store: an index of line starts over the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolkit/line_store.h"
#include "tests/unit/support/temp_dir.h"

namespace {

using toolkit::LineStore;

// Tab expansion as simple as can be: every tab two blanks.
std::string TabsAsBlanks(std::string_view line) {
  std::string text;
  for (char c : line) text += c == '\t' ? std::string("  ") : std::string(1, c);
  return text;
}

size_t TabsAsBlanksLength(std::string_view line) { return TabsAsBlanks(line).size(); }

struct Indexed {
  int error;
  size_t longest;
};

Indexed IndexText(LineStore& store, const TempDir& dir, const std::string& text) {
  dir.Write("LOG.TXT", text);
  size_t longest = 0;
  int error = store.Index(dir / "LOG.TXT", TabsAsBlanksLength, &longest);
  return {error, longest};
}

TEST(LineStore, LinesComeBackByNumberCutAt255) {
  TempDir dir;
  LineStore store;
  EXPECT_EQ(store.Count(), 0u);
  const std::string text = "first\r\n\n" + std::string(300, 'x') + "\r\n" +
                           std::string("with\0zero", 9) + "\nCR\rinside\r\n" + "last\r";
  Indexed got = IndexText(store, dir, text);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.longest, 255u);
  EXPECT_FALSE(store.full());
  ASSERT_EQ(store.Count(), 6u);
  EXPECT_EQ(store.Line(1), "first");
  EXPECT_EQ(store.Line(2), "");
  EXPECT_EQ(store.Line(3), std::string(255, 'x'));
  EXPECT_EQ(store.Line(4), std::string("with\0zero", 9));
  EXPECT_EQ(store.Line(5), "CR\rinside");
  EXPECT_EQ(store.Line(6), "last");  // no LF at the end, its CR not part of it
  EXPECT_EQ(store.Line(0), "");
  EXPECT_EQ(store.Line(7), "");
  store.AddEmptyLines(3);
  EXPECT_EQ(store.Count(), 9u);
  EXPECT_EQ(store.Line(9), "");
  EXPECT_FALSE(store.Changed());

  // A line holding a tab in its first 255 characters is measured expanded.
  EXPECT_EQ(IndexText(store, dir, "a\tb\r\nshrt").longest, 4u);
  EXPECT_EQ(IndexText(store, dir, std::string(260, 'y') + "\t\n").longest, 255u);
  EXPECT_EQ(store.Line(1), std::string(255, 'y'));
  // An empty file has no lines; a missing one gives its error number.
  EXPECT_EQ(IndexText(store, dir, "").error, 0);
  EXPECT_EQ(store.Count(), 0u);
  size_t longest = 0;
  EXPECT_EQ(store.Index(dir / "NONE.TXT", TabsAsBlanksLength, &longest), 2);
}

TEST(LineStore, LinesAcrossReadBlocksAreWhole) {
  // Lines that cross the store's read blocks, one of them longer than a
  // block, and a CR just before a block's end.
  TempDir dir;
  LineStore store;
  const size_t block = LineStore::kBlockBytes;
  std::string text(block - 10, 'a');
  text += "\r\n";  // line 1
  text += "begin" + std::string(block * 2, 'b') + "\n";
  text += std::string(2 * block - text.size() % block - 1, 'c') + "\r";
  text += "\nd\te\n";  // line 3 ends with CR LF across the block edge; line 4 has a tab
  Indexed got = IndexText(store, dir, text);
  EXPECT_EQ(got.error, 0);
  ASSERT_EQ(store.Count(), 4u);
  EXPECT_EQ(store.Line(1), std::string(255, 'a'));
  EXPECT_EQ(store.Line(2), "begin" + std::string(250, 'b'));
  EXPECT_EQ(store.Line(3), std::string(255, 'c'));
  EXPECT_EQ(store.Line(4), "d\te");
  EXPECT_EQ(store.Line(1), std::string(255, 'a'));  // back up again
  EXPECT_EQ(store.Find(0, "BEGIN", TabsAsBlanks), 2u);
  EXPECT_EQ(store.Find(0, "D  E", TabsAsBlanks), 4u);  // found as shown, tabs expanded
  EXPECT_EQ(store.Find(0, "D E", TabsAsBlanks), 0u);
  EXPECT_EQ(store.Find(0, "BBBB", TabsAsBlanks), 2u);
  EXPECT_EQ(store.Find(2, "BBBB", TabsAsBlanks), 0u);
  EXPECT_FALSE(store.Changed());
}

TEST(LineStore, LinesEndingAtTheEdgesOfWhatIsScannedAtOnce) {
  // The store looks at 64 bytes at a time and keeps a line's length in a
  // byte, a longer one beside: LFs, CRs and tabs at the edges of those
  // pieces, lines just short of and just at 255 bytes, one over a read.
  const std::string a63(63, 'a');
  const struct {
    const char* what;
    std::string first, second;  // lines 1 and 2, each followed by an LF
    size_t longest;
  } cases[] = {
      {"LF last of a piece", a63, "b\r", 63},
      {"LF first of a piece", a63 + "a", "b", 64},
      {"CR last of a piece, its LF first of the next", a63 + "\r", "b", 63},
      {"tab just before an LF last of a piece", a63.substr(1) + "\t", "b", 64},
      {"tab last of a piece, its LF first of the next", a63 + "\t", "b", 65},
      {"tab first of a piece, in the line after", a63, "\t" + std::string(100, 'b'), 102},
      {"254 bytes with the LF", std::string(253, 'a'), "b", 253},
      {"255 bytes with the LF", std::string(254, 'a'), "b", 254},
      {"255 bytes with CR LF", std::string(253, 'a') + "\r", "b\t", 253},
      {"first line over a read's end", std::string(140000, 'a'), "b", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LineStore store;
    const Indexed got = IndexText(store, dir, c.first + "\n" + c.second + "\nlast");
    ASSERT_EQ(store.Count(), 3u);
    auto shown = [](std::string line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line.substr(0, 255);
    };
    EXPECT_EQ(store.Line(2), shown(c.second));
    EXPECT_EQ(store.Line(3), "last");
    EXPECT_EQ(store.Line(1), shown(c.first));
    EXPECT_EQ(got.longest, c.longest);
    EXPECT_EQ(store.Find(1, "LAST", TabsAsBlanks), 3u);
  }
}

TEST(LineStore, LongLinesAroundTheStartsKeptInFull) {
  // The start of every 64th line is kept in full; long lines just before,
  // at and after one, and short ones between, come back and are found.
  for (size_t long_line : {63u, 64u, 65u, 128u}) {
    SCOPED_TRACE(long_line);
    TempDir dir;
    LineStore store;
    std::string text;
    for (size_t n = 1; n <= 200; ++n)
      text += (n == long_line ? std::string(300, 'x') : "line " + std::to_string(n)) + "\r\n";
    IndexText(store, dir, text);
    ASSERT_EQ(store.Count(), 200u);
    for (uint32_t n = 1; n <= 200; ++n)
      EXPECT_EQ(store.Line(n),
                n == long_line ? std::string(255, 'x') : "line " + std::to_string(n));
    EXPECT_EQ(store.Find(0, "LINE 129", TabsAsBlanks), long_line == 129 ? 0u : 129u);
    EXPECT_EQ(store.Find(0, "XXX", TabsAsBlanks), long_line);
  }
}

TEST(LineStore, FindSeesOnlyWhatIsShown) {
  TempDir dir;
  LineStore store;
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += "Event " + std::to_string(i) + " nothing\r\n";
  text += std::string(250, '.') + "Needle\r\n";  // beyond column 255: never found
  text += "x\tneedle\r\n";                       // shown as "x  needle"
  text += "nEEdle at last\r\n";
  IndexText(store, dir, text);
  EXPECT_EQ(store.Find(0, "NEEDLE", TabsAsBlanks), 3002u);
  EXPECT_EQ(store.Find(3002, "NEEDLE", TabsAsBlanks), 3003u);
  EXPECT_EQ(store.Find(0, "X  NEEDLE", TabsAsBlanks), 3002u);
  EXPECT_EQ(store.Find(0, "EVENT 2999 NOTHING", TabsAsBlanks), 2999u);
  EXPECT_EQ(store.Find(2999, "EVENT 2999", TabsAsBlanks), 0u);
  EXPECT_EQ(store.Find(0, "NOTHING\r", TabsAsBlanks), 0u);
  EXPECT_EQ(store.Find(0, "", TabsAsBlanks), 0u);
  EXPECT_EQ(store.Find(3003, "NEEDLE", TabsAsBlanks), 0u);
  EXPECT_EQ(store.Line(3003), "nEEdle at last");
}

TEST(LineStore, FindTakesOnlyLettersAToZAsCapitals) {
  // Each text on a line of its own, at every place within eight bytes, so
  // that it lies across the words letters are folded in.
  const struct {
    std::string line, upper_text;
    bool found;
  } cases[] = {
      {"abcxyz", "ABCXYZ", true},
      {"ABCXYZ", "ABCXYZ", true},
      {"`{", "@[", false},
      {"@[", "@[", true},
      {"`{", "`{", true},
      {"\x81\xA4\xE1", "\x81\xA4\xE1", true},
      {"\xE1\xF5", "\xC1\xD5", false},  // code page 437 letters stay as they are
  };
  for (const auto& c : cases) {
    for (size_t shift = 0; shift < 8; ++shift) {
      SCOPED_TRACE(c.line + " shifted by " + std::to_string(shift));
      TempDir dir;
      LineStore store;
      IndexText(store, dir, "first\r\n" + std::string(shift, '.') + c.line + "\r\n");
      EXPECT_EQ(store.Find(0, c.upper_text, TabsAsBlanks), c.found ? 2u : 0u);
    }
  }
}

TEST(LineStore, ReportsExhaustionAndKeepsWhatItHas) {
  // The block and the first line's start, then a byte a line.
  TempDir dir;
  LineStore store(LineStore::kBlockBytes + 8 + 10 * 1);
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
  Indexed got = IndexText(store, dir, text);
  EXPECT_EQ(got.error, 0);
  EXPECT_TRUE(store.full());
  EXPECT_EQ(store.Count(), 10u);
  EXPECT_EQ(store.BytesFree(), 0u);
  EXPECT_EQ(store.Line(10), std::string(100, 'j'));
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(IndexText(store, dir, "again").error, 0);
  EXPECT_FALSE(store.full());
  EXPECT_EQ(store.Line(1), "again");
  // Not even the block fits: nothing is indexed.
  LineStore tiny(1000);
  IndexText(tiny, dir, text);
  EXPECT_TRUE(tiny.full());
  EXPECT_EQ(tiny.Count(), 0u);
}

TEST(LineStore, HoldsManyLinesCompactly) {
  TempDir dir;
  LineStore store;
  std::string text;
  for (uint32_t i = 1; i <= 200'000; ++i) text += "line " + std::to_string(i) + "\n";
  IndexText(store, dir, text);
  EXPECT_EQ(store.Count(), 200'000u);
  EXPECT_EQ(store.Line(123'456), "line 123456");
  EXPECT_EQ(store.Line(200'000), "line 200000");
  // A byte a line, eight for the start of every 64th and the one block,
  // not the text.
  EXPECT_EQ(store.BytesFree(), LineStore::kDefaultLimitBytes - LineStore::kBlockBytes - 200'000 -
                                   (1 + 200'000 / 64) * 8);
}

TEST(LineStore, AFileCutShortOrRewrittenIsToldNeverRead) {
  TempDir dir;
  std::string text;
  for (int i = 1000; i < 5000; ++i) text += "Line " + std::to_string(i) + "\r\n";
  {
    LineStore store;
    IndexText(store, dir, text);
    std::filesystem::resize_file(dir / "LOG.TXT", 100);
    EXPECT_EQ(store.Line(4000), "");
    EXPECT_TRUE(store.Changed());
    EXPECT_EQ(store.Line(1), "");  // once changed, nothing more is read
  }
  {
    LineStore store;
    IndexText(store, dir, text);
    std::filesystem::resize_file(dir / "LOG.TXT", text.size() / 2);
    EXPECT_EQ(store.Find(0, "LINE 4999", TabsAsBlanks), 0u);
    EXPECT_TRUE(store.Changed());
  }
  {
    // The same size, other lines: rewritten in place.
    LineStore store;
    IndexText(store, dir, text);
    std::string other;
    while (other.size() < text.size()) other += "Other longer line\r\n";
    other.resize(text.size());
    FILE* f = std::fopen((dir / "LOG.TXT").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(other.data(), 1, other.size(), f);
    std::fclose(f);
    EXPECT_EQ(store.Line(2), "");
    EXPECT_TRUE(store.Changed());
  }
  {
    // A line already read into memory, the file cut short afterwards.
    LineStore store;
    IndexText(store, dir, text);
    EXPECT_EQ(store.Line(2), "Line 1001");
    std::filesystem::resize_file(dir / "LOG.TXT", 5);
    EXPECT_EQ(store.Line(3), "");
    EXPECT_TRUE(store.Changed());
  }
  {
    // Lines appended meanwhile are simply not part of this viewing.
    LineStore store;
    IndexText(store, dir, text);
    std::ofstream(dir / "LOG.TXT", std::ios::app | std::ios::binary) << "Line 5000\r\n";
    EXPECT_EQ(store.Count(), 4000u);
    EXPECT_EQ(store.Line(4000), "Line 4999");
    EXPECT_EQ(store.Find(0, "LINE 5000", TabsAsBlanks), 0u);
    EXPECT_FALSE(store.Changed());
  }
}

TEST(LineStore, ABigFileOfEveryKindOfLineComesBackAsWritten) {
  // Many read blocks of lines of every length around 255 with tabs and
  // CRs here and there, so that the blocks' edges fall inside all kinds of
  // lines; the last has no LF. Every line comes back as written (cut to
  // 255, without its CR), and the longest is the longest as shown.
  TempDir dir;
  std::string text;
  std::vector<std::string> shown_lines;
  uint32_t seed = 1;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (bool long_lines : {false, true}) {
    text.clear();
    shown_lines.clear();
    size_t longest = 0;
    while (text.size() < 40 * LineStore::kBlockBytes) {
      std::string line(long_lines ? next(300) : next(120), 'a' + static_cast<char>(next(26)));
      for (size_t tabs = next(4); tabs > 0 && !line.empty(); --tabs) line[next(line.size())] = '\t';
      const std::string shown = line.substr(0, 255);
      longest = std::max(longest, shown.find('\t') != std::string::npos ? TabsAsBlanksLength(shown)
                                                                        : shown.size());
      shown_lines.push_back(shown);
      if (next(2) == 0) line += '\r';
      text += line + "\n";
    }
    text += "end\tof it";
    shown_lines.push_back("end\tof it");
    longest = std::max(longest, TabsAsBlanksLength("end\tof it"));
    LineStore store;
    const Indexed indexed = IndexText(store, dir, text);
    EXPECT_EQ(indexed.error, 0);
    EXPECT_FALSE(store.full());
    ASSERT_EQ(store.Count(), shown_lines.size());
    EXPECT_EQ(indexed.longest, std::min<size_t>(longest, 255));
    size_t differ = 0;
    for (uint32_t n = 1; n <= shown_lines.size(); ++n)
      differ += store.Line(n) != shown_lines[n - 1];
    EXPECT_EQ(differ, 0u);
    EXPECT_FALSE(store.Changed());
  }
}

}  // namespace
