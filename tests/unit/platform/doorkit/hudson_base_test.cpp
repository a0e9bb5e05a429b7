// The Hudson message base writer. Fixtures are laid out byte by byte from the
// published record offsets (MSGINFO 406, MSGIDX 3, MSGTOIDX 36, MSGHDR 187,
// MSGTXT 256), never from the writer's own constants.
#include "platform/doorkit/internal/hudson_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/support/temp_dir.h"

namespace {

// The order carries no meaning. The case test renames each of these, and the refusal test adds one
// "missing" case for each.
const std::vector<std::string> kFiles = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                                         "MSGTXT.BBS"};

// Low byte first, so 300 is stored as 0x2C 0x01. It writes in place, so `s` must already reach
// `off + 1`, and bits above the low 16 are dropped.
void Put16(std::string& s, size_t off, unsigned v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Going through uint8_t matters where char is signed: a stored 0xFE would otherwise widen to a
// negative int and spoil the high bits.
unsigned Get16(const std::string& s, size_t off) {
  return static_cast<uint8_t>(s[off]) | (static_cast<uint8_t>(s[off + 1]) << 8);
}
// String[n] at `off`, slots after the text filled with `fill`.
void PutStr(std::string& s, size_t off, size_t n, const std::string& text, char fill = '\0') {
  // The length byte takes the size of the whole text even when only `n` characters fit, so callers
  // must pass a text of at most `n`.
  s[off] = static_cast<char>(text.size());
  for (size_t i = 0; i < n; ++i) s[off + 1 + i] = i < text.size() ? text[i] : fill;
}
// Goes by the length byte alone, so filler after the text is never returned and the slot size need
// not be given.
std::string GetStr(const std::string& s, size_t off) {
  return s.substr(off + 1, static_cast<uint8_t>(s[off]));
}

// `board` counts from 1 and `to` must fit 35 characters. An empty `text` is allowed and takes no
// text blocks at all.
struct FixtureMessage {
  unsigned number;
  unsigned board;
  std::string to;
  std::string text;
};

// A base holding `messages`; counters as given. Unused string slots hold
// junk, as they do in real bases.
void WriteBase(const TempDir& dir, const std::string& sub, unsigned low, unsigned high,
               const std::vector<FixtureMessage>& messages) {
  std::filesystem::create_directories(dir / sub);
  // Three 16-bit counters, then one 16-bit count for each of 200 boards from offset 6: 6 + 200 * 2
  // = 406.
  std::string info(406, '\0');
  Put16(info, 0, low);
  Put16(info, 2, high);
  Put16(info, 4, static_cast<unsigned>(messages.size()));
  std::string idx, toidx, hdr, txt;
  for (const FixtureMessage& m : messages) {
    // Board numbers start at 1, so board 5 has its count at 6 + 2 * 4 = 14. Board 0 would land on
    // the total at offset 4.
    Put16(info, 6 + 2 * (m.board - 1), Get16(info, 6 + 2 * (m.board - 1)) + 1);
    std::string i(3, '\0');
    Put16(i, 0, m.number);
    i[2] = static_cast<char>(m.board);
    idx += i;
    std::string t(36, '\0');
    PutStr(t, 0, 35, m.to, '?');
    toidx += t;
    std::string h(187, '\0');
    Put16(h, 0, m.number);
    // Taken before this message's own blocks are added below, so it is the index of its first
    // block. That holds because `txt` only grows by whole 256-byte blocks.
    Put16(h, 8, static_cast<unsigned>(txt.size() / 256));
    // Rounds up, since a block holds 255 characters behind its length byte: 255 gives 509 / 255 =
    // 1, 300 gives 554 / 255 = 2, and 0 gives 0.
    size_t blocks = (m.text.size() + 254) / 255;
    Put16(h, 10, static_cast<unsigned>(blocks));
    h[24] = 0x48;
    h[26] = static_cast<char>(m.board);
    // From here the strings fill the record without gaps, each taking its size plus a length byte:
    // 27 + 6 = 33, 33 + 9 = 42, 42 + 36 = 78, 78 + 36 = 114, 114 + 73 = 187.
    PutStr(h, 27, 5, "10:00");
    PutStr(h, 33, 8, "01-02-94");
    PutStr(h, 42, 35, m.to, '?');
    PutStr(h, 78, 35, "Old Caller", '?');
    PutStr(h, 114, 72, "old", '?');
    hdr += h;
    for (size_t b = 0; b < blocks; ++b) {
      std::string block(256, '\0');
      PutStr(block, 0, 255, m.text.substr(b * 255, 255), '#');
      txt += block;
    }
  }
  // `sub` is put straight in front of the file name, so it must be empty or end in a slash.
  dir.Write(sub + "MSGINFO.BBS", info);
  dir.Write(sub + "MSGIDX.BBS", idx);
  dir.Write(sub + "MSGTOIDX.BBS", toidx);
  dir.Write(sub + "MSGHDR.BBS", hdr);
  dir.Write(sub + "MSGTXT.BBS", txt);
}

// The texts take 1 and 2 blocks, so the next post should get number 8 and start at block 3. LowMsg
// is 3 although the lowest number present is 5, which would expose a writer that works it out anew
// instead of keeping it.
void WriteTwoMessageBase(const TempDir& dir, const std::string& sub = "MSG/") {
  WriteBase(dir, sub, 3, 7, {{5, 3, "Sysop One", "Hello\r"}, {7, 5, "All", std::string(300, 'x')}});
}

// Comparing two of these maps also shows files that were added, removed or renamed, since the
// names are the keys.
std::map<std::string, std::string> Snapshot(const TempDir& dir, const std::string& sub) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
    files[entry.path().filename().string()] = dir.Read(sub + entry.path().filename().string());
  }
  return files;
}

// Date and time are fixed rather than taken from the clock, so that posts made to two bases can be
// compared byte for byte. The board goes in unchecked because the refusal test needs 0 and 201.
doorkit::MessageHeader NoteHeader(int board) {
  doorkit::MessageHeader h;
  h.board = board;
  h.who_to = "Joe Sysop";
  h.who_from = "Anne Caller";
  h.subject = "Message from GTVD user";
  h.post_date = "12-22-26";
  h.post_time = "14:05";
  h.msg_attr = 0x48;
  return h;
}

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  // The child leaves through _exit so that it does not run the test program's exit handlers or
  // flush its copied output buffers a second time. Only the low 8 bits of the result reach the
  // parent, so `body` should return 0 to 255; death by a signal comes back as -1.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another writer holding the lock byte of MSGINFO.BBS until `release` is
// written to; returns its pid once it holds the lock.
pid_t HoldLock(const std::string& info_path, int lock_byte, int* release_fd) {
  // `ready` carries one byte from the child once the lock is settled, and `release` carries one
  // byte back when the child may go.
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The lock has to belong to another process. POSIX record locks never conflict within one
    // process, so a lock taken by the test itself would not hold up an AppendMessage called from
    // it.
    int fd = open(info_path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The tests pass 407, which lies past the end of the 406-byte file. Record locks may cover
    // bytes that do not exist, so no data is touched.
    lock.l_start = lock_byte;
    lock.l_len = 1;
    // F_SETLK does not wait, so a lock that cannot be had is reported as 'E' instead of leaving
    // the parent stuck on its read.
    char c = fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'E';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Blocks here with the lock held. The process ending is what lets the lock go, so no explicit
    // unlock is needed.
    if (read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  // Waiting for the 'L' removes the race: when this function returns a pid, the lock is already in
  // place.
  if (read(ready[0], &c, 1) != 1 || c != 'L') return -1;
  close(ready[0]);
  close(ready[1]);
  close(release[0]);
  *release_fd = release[1];
  return pid;
}

// The wait makes sure that the holder has exited, and its lock with it, before the process that
// started it goes on.
void Release(pid_t pid, int release_fd) {
  if (write(release_fd, "x", 1) != 1) return;
  close(release_fd);
  waitpid(pid, nullptr, 0);
}

}  // namespace

// Checks every file of the base after one post through PostMsg, against a text chosen to need two
// blocks: 303 = 255 + 48.
TEST(HudsonBase, AppendsOneMessageAsPublished) {
  TempDir dir;
  WriteTwoMessageBase(dir);
  auto before = Snapshot(dir, "MSG/");
  std::string text = std::string(250, 'a') + "\r" + std::string(49, 'b') + "\r\r\r";  // 303 bytes
  std::vector<std::string> lines = {std::string(250, 'a') + "\r", std::string(49, 'b') + "\r", "\r",
                                    "\r", "not posted\r"};
  // The count of 4 leaves out the fifth line. The four that count join up to `text`: 251 + 50 + 1
  // + 1 = 303 bytes.
  ASSERT_EQ(doorkit::PostMsg(NoteHeader(5), lines, 4, dir / "MSG/"), 0);
  auto after = Snapshot(dir, "MSG/");

  // MSGINFO: HighMsg, TotalMsgs and board 5 up by one; LowMsg and the rest kept.
  std::string info = after["MSGINFO.BBS"];
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(Get16(info, 0), 3u);
  EXPECT_EQ(Get16(info, 2), 8u);
  EXPECT_EQ(Get16(info, 4), 3u);
  // Board 3, at offset 10, must keep its count, while board 5, at offset 14, goes from 1 to 2.
  EXPECT_EQ(Get16(info, 6 + 2 * 2), 1u);
  EXPECT_EQ(Get16(info, 6 + 2 * 4), 2u);
  // Changing just three fields of the old contents and comparing the whole record catches a stray
  // write to any other byte, which the single checks above would miss.
  std::string expected_info = before["MSGINFO.BBS"];
  Put16(expected_info, 2, 8);
  Put16(expected_info, 4, 3);
  Put16(expected_info, 6 + 2 * 4, 2);
  EXPECT_EQ(info, expected_info);

  // The old records are untouched and exactly one record follows them.
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    ASSERT_EQ(after[name].compare(0, before[name].size(), before[name]), 0) << name;
  }
  // The explicit length is needed because the zero high byte of the number would otherwise end the
  // literal. Offset 6 skips the two old 3-byte records.
  EXPECT_EQ(after["MSGIDX.BBS"].substr(6), std::string("\x08\x00\x05", 3));
  std::string to = after["MSGTOIDX.BBS"].substr(72);
  ASSERT_EQ(to.size(), 36u);
  // 1 + 9 + 26 = 36: the unused slots must be zeros, unlike the '?' filler in the fixture's
  // records.
  EXPECT_EQ(to, std::string("\x09Joe Sysop") + std::string(26, '\0'));

  std::string hdr = after["MSGHDR.BBS"].substr(2 * 187);
  ASSERT_EQ(hdr.size(), 187u);
  EXPECT_EQ(Get16(hdr, 0), 8u);   // MsgNum
  EXPECT_EQ(Get16(hdr, 8), 3u);   // StartBlock: after the 1 + 2 old blocks
  EXPECT_EQ(Get16(hdr, 10), 2u);  // NumBlocks
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]), 0x48);
  EXPECT_EQ(hdr[25], 0);
  EXPECT_EQ(hdr[26], 5);
  EXPECT_EQ(GetStr(hdr, 27), "14:05");
  EXPECT_EQ(GetStr(hdr, 33), "12-22-26");
  EXPECT_EQ(GetStr(hdr, 42), "Joe Sysop");
  EXPECT_EQ(GetStr(hdr, 78), "Anne Caller");
  EXPECT_EQ(GetStr(hdr, 114), "Message from GTVD user");
  // The remaining 16-bit fields of the header; bytes 20 and 21 are checked singly below.
  for (size_t off : {2, 4, 6, 12, 14, 16, 18, 22}) EXPECT_EQ(Get16(hdr, off), 0u) << off;
  EXPECT_EQ(hdr[20], 0);
  EXPECT_EQ(hdr[21], 0);

  std::string txt = after["MSGTXT.BBS"].substr(3 * 256);
  ASSERT_EQ(txt.size(), 512u);
  // The first block is full and takes 255 characters, which include the first line's CR. The
  // second holds the other 48, so lines do not start new blocks.
  EXPECT_EQ(static_cast<uint8_t>(txt[0]), 255);
  EXPECT_EQ(txt.substr(1, 255), text.substr(0, 255));
  EXPECT_EQ(static_cast<uint8_t>(txt[256]), 48);
  EXPECT_EQ(txt.substr(257, 48), text.substr(255));
  EXPECT_EQ(txt.substr(257 + 48), std::string(255 - 48, '\0'));
}

// Lengths on both sides of a block boundary. 255 must not open an empty second block, and 256 must
// put its last character alone in one.
TEST(HudsonBase, TextTakesWholeBlocksOf255) {
  struct Case {
    size_t length;
    unsigned blocks;
    unsigned last_length;
  };
  for (Case c :
       {Case{1, 1, 1}, Case{255, 1, 255}, Case{256, 2, 1}, Case{510, 2, 255}, Case{511, 3, 1}}) {
    TempDir dir;
    // An empty base: HighMsg 0 makes the first message number 1, and with no text yet it starts at
    // block 0.
    WriteBase(dir, "", 1, 0, {});
    ASSERT_EQ(hudson::AppendMessage(dir.path(), NoteHeader(1), std::string(c.length, 'z')), 0)
        << c.length;
    std::string hdr = dir.Read("MSGHDR.BBS");
    std::string txt = dir.Read("MSGTXT.BBS");
    EXPECT_EQ(Get16(hdr, 0), 1u);
    EXPECT_EQ(Get16(hdr, 8), 0u);
    EXPECT_EQ(Get16(hdr, 10), c.blocks) << c.length;
    ASSERT_EQ(txt.size(), 256u * c.blocks) << c.length;
    // The length byte of the last block. For 511 characters that is block 2 at offset 512, holding
    // 511 - 510 = 1.
    EXPECT_EQ(static_cast<uint8_t>(txt[256 * (c.blocks - 1)]), c.last_length) << c.length;
  }
}

// Covers bases whose files were named in lower case and prefixes written the DOS way.
TEST(HudsonBase, FindsFilesWithoutRegardToCaseAndTakesBackslashPrefix) {
  TempDir dir;
  WriteTwoMessageBase(dir, "msgbase/");
  for (const std::string& name : kFiles) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::filesystem::rename(dir / ("msgbase/" + name), dir / ("msgbase/" + lower));
  }
  ASSERT_EQ(hudson::AppendMessage(dir.path() + "msgbase\\", NoteHeader(3), "Hi\r"), 0);
  EXPECT_EQ(Get16(dir.Read("msgbase/msginfo.bbs"), 2), 8u);
  // Three records of 3 bytes: the post went into the renamed file. The check below shows that no
  // second, upper-case header file was made next to it.
  EXPECT_EQ(dir.Read("msgbase/msgidx.bbs").size(), 9u);
  EXPECT_FALSE(std::filesystem::exists(dir / "msgbase/MSGHDR.BBS"));
}

// Every refusal leaves the base byte for byte as it was.
TEST(HudsonBase, RefusesAndLeavesTheBaseAsItWas) {
  // `spoil` damages a fresh two-message base before the post is tried. These cases take away bytes
  // that the counters vouch for or leave no room for another message; surplus bytes after the last
  // counted record are a different matter, tested further down.
  struct Case {
    std::string what;
    std::function<void(const TempDir&)> spoil;
    std::string prefix;  // relative to the temp dir
    int board;
  };
  auto none = [](const TempDir&) {};
  std::vector<Case> cases = {
      {"prefix without its final separator", none, "MSG", 5},
      {"board 0", none, "MSG/", 0},
      {"board 201", none, "MSG/", 201},
      {"MSGINFO.BBS short",
       [](const TempDir& d) { d.Write("MSG/MSGINFO.BBS", std::string(405, '\0')); }, "MSG/", 5},
      {"MSGHDR.BBS with a counted header cut short",
       [](const TempDir& d) {
         // MSGINFO counts two messages, so 374 bytes of headers are due and this leaves 373.
         d.Write("MSG/MSGHDR.BBS", d.Read("MSG/MSGHDR.BBS").substr(0, 2 * 187 - 1));
       },
       "MSG/", 5},
      {"MSGIDX.BBS one record short",
       [](const TempDir& d) { d.Write("MSG/MSGIDX.BBS", d.Read("MSG/MSGIDX.BBS").substr(3)); },
       "MSG/", 5},
      {"MSGTXT.BBS with a part block",
       [](const TempDir& d) { d.Write("MSG/MSGTXT.BBS", d.Read("MSG/MSGTXT.BBS").substr(1)); },
       "MSG/", 5},
      {"no message numbers left",
       [](const TempDir& d) {
         std::string info = d.Read("MSG/MSGINFO.BBS");
         Put16(info, 2, 0xFFFE);
         d.Write("MSG/MSGINFO.BBS", info);
       },
       "MSG/", 5},
      {"HighMsg 32767: the next would be -32768 to a reader's Integer",
       [](const TempDir& d) {
         std::string info = d.Read("MSG/MSGINFO.BBS");
         Put16(info, 2, 0x7FFF);
         d.Write("MSG/MSGINFO.BBS", info);
       },
       "MSG/", 5},
      {"two headers numbered above HighMsg (not one torn post)",
       [](const TempDir& d) {
         // Both records lie within the two that MSGINFO counts, and both are numbered above its
         // HighMsg of 7. One interrupted post could not leave that behind, so nothing may be cut
         // back.
         std::string hdr = d.Read("MSG/MSGHDR.BBS");
         Put16(hdr, 0, 8);
         Put16(hdr, 187, 9);
         d.Write("MSG/MSGHDR.BBS", hdr);
       },
       "MSG/", 5},
      {"MSGTXT.BBS full",
       [](const TempDir& d) {
         // message 7's text runs from block 1 to the limit
         std::filesystem::resize_file(d / "MSG/MSGTXT.BBS", 256LL * 0xFF01);
         // The header must lay claim to all the new blocks: start 1 plus 0xFF00 blocks gives
         // 0xFF01, the size just set. Unclaimed blocks would look like the tail of an interrupted
         // post, which the writer cuts off, and there would be room again.
         std::string hdr = d.Read("MSG/MSGHDR.BBS");
         Put16(hdr, 187 + 10, 0xFF00);
         d.Write("MSG/MSGHDR.BBS", hdr);
       },
       "MSG/", 5},
  };
  for (const std::string& name : kFiles) {
    cases.push_back({"missing " + name,
                     [name](const TempDir& d) { std::filesystem::remove(d / ("MSG/" + name)); },
                     "MSG/", 5});
  }
  for (const Case& c : cases) {
    TempDir dir;
    WriteTwoMessageBase(dir);
    c.spoil(dir);
    // Taken after the damage, so the writer is held to leaving even a broken base alone, not to
    // repairing it.
    auto before = Snapshot(dir, "MSG/");
    EXPECT_NE(hudson::AppendMessage(dir / c.prefix, NoteHeader(c.board), "Hello\r", 2), 0)
        << c.what;
    EXPECT_EQ(Snapshot(dir, "MSG/"), before) << c.what;
    // Nothing is created beside the base either (no "MSGMSGINFO.BBS").
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
  }
}

// The accepted side of the limit: 32766 + 1 = 32767 still fits a signed 16-bit number. The refusal
// test has the other side, where HighMsg is already 32767.
TEST(HudsonBase, TakesTheLastNumberAReaderCanHold) {
  TempDir dir;
  WriteTwoMessageBase(dir);
  std::string info = dir.Read("MSG/MSGINFO.BBS");
  Put16(info, 2, 32766);
  dir.Write("MSG/MSGINFO.BBS", info);
  ASSERT_EQ(hudson::AppendMessage(dir / "MSG/", NoteHeader(5), "Hello\r", 2), 0);
  EXPECT_EQ(Get16(dir.Read("MSG/MSGINFO.BBS"), 2), 32767u);
  const std::string idx = dir.Read("MSG/MSGIDX.BBS");
  // The number stands at the start of the last 3-byte record, here offset 9 - 3 = 6.
  EXPECT_EQ(Get16(idx, idx.size() - 3), 32767u);
}

// Asks for the lock's own result code, not just a failure, and for a base that the waiting did not
// change.
TEST(HudsonBase, GivesUpWhileAnotherWriterHoldsTheLock) {
  TempDir dir;
  WriteTwoMessageBase(dir);
  auto before = Snapshot(dir, "MSG/");
  int release = -1;
  pid_t holder = HoldLock(dir / "MSG/MSGINFO.BBS", 407, &release);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(hudson::AppendMessage(dir / "MSG/", NoteHeader(5), "Hello\r", 3),
            hudson::kLockViolation);
  Release(holder, release);
  EXPECT_EQ(Snapshot(dir, "MSG/"), before);
}

// Three processes take part: the holder of the lock, a poster that waits for it, and a child that
// rewrites the base in between and then has the lock released.
TEST(HudsonBase, WaitsForALockThatIsReleased) {
  TempDir dir;
  WriteTwoMessageBase(dir);
  int release = -1;
  pid_t holder = HoldLock(dir / "MSG/MSGINFO.BBS", 407, &release);
  ASSERT_GT(holder, 0);
  // The other writer appends a message of its own, then lets go.
  int status = InChild([&] {
    pid_t poster = fork();
    if (poster == 0) _exit(hudson::AppendMessage(dir / "MSG/", NoteHeader(5), "Mine\r"));
    // Gives the poster time to start and run into the lock. The base is changed only after that,
    // so counters read before the wait would be out of date.
    usleep(300 * 1000);
    // The other writer's message is number 9 and takes one block. A post that went by the old
    // HighMsg of 7 would call itself 8.
    WriteBase(dir, "MSG/", 3, 9,
              {{5, 3, "Sysop One", "Hello\r"},
               {7, 5, "All", std::string(300, 'x')},
               {9, 3, "Other", "Theirs\r"}});
    Release(holder, release);
    int s = 0;
    waitpid(poster, &s, 0);
    return WIFEXITED(s) ? WEXITSTATUS(s) : 99;
  });
  EXPECT_EQ(status, 0);
  // The counters were read again under the lock: the new message is number 10.
  EXPECT_EQ(Get16(dir.Read("MSG/MSGINFO.BBS"), 2), 10u);
  EXPECT_EQ(Get16(dir.Read("MSG/MSGINFO.BBS"), 4), 4u);
  std::string hdr = dir.Read("MSG/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), 4u * 187);
  EXPECT_EQ(Get16(hdr, 3 * 187), 10u);
  // StartBlock comes after the 1 + 2 + 1 blocks of the three earlier messages, so the text size
  // was also taken afresh.
  EXPECT_EQ(Get16(hdr, 3 * 187 + 8), 4u);
}

// A full disk part way through: the files written so far are cut back.
TEST(HudsonBase, WriteFailureTakesEveryFileBack) {
  struct Case {
    const char* what;
    long long file_size_limit;
  };
  // Base: 20 messages without text (MSGHDR 3740 bytes), MSGTXT empty.
  for (Case c : {Case{"text", 100}, Case{"header", 3000}}) {
    TempDir dir;
    std::vector<FixtureMessage> messages;
    // An empty text gives each message a header and index entries but no blocks, which keeps
    // MSGTXT.BBS below both limits.
    for (unsigned n = 1; n <= 20; ++n) messages.push_back({n, 1, "All", ""});
    WriteBase(dir, "MSG/", 1, 20, messages);
    auto before = Snapshot(dir, "MSG/");
    int status = InChild([&] {
      // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
      // signal ignored the write fails instead, and the writer gets to clean up.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(c.file_size_limit),
                             static_cast<rlim_t>(c.file_size_limit)};
      // Set in a child because the limit applies to the whole process, and a lowered hard limit
      // cannot be raised again without privileges.
      setrlimit(RLIMIT_FSIZE, &limit);
      // Reduced to 0 or 1 so that the 8-bit exit status cannot distort the result, and a child
      // killed by a signal, which gives -1, does not pass for a refusal.
      return hudson::AppendMessage(dir / "MSG/", NoteHeader(1), "Hello\r") == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_EQ(Snapshot(dir, "MSG/"), before) << c.what;
  }
}

// Two nodes posting at the same moment: every message arrives whole, each
// with its own number and its own text blocks.
TEST(HudsonBase, ConcurrentWritersLoseNothing) {
  TempDir dir;
  WriteBase(dir, "MSG/", 1, 0, {});
  constexpr int kWriters = 2;
  constexpr int kEach = 40;
  // The ending names writer and message, so all 80 texts differ. For n = 5 the length is 100 + 485
  // + 5 = 590, which takes 3 blocks.
  auto text_of = [](int writer, int n) {
    // 1 to 3 blocks, different per message.
    return std::string(static_cast<size_t>(100 + (n * 97) % 600), static_cast<char>('A' + writer)) +
           "|" + std::to_string(writer) + "/" + std::to_string(n) + "\r";
  };
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    // The writers are processes, not threads, because record locks do not keep threads of one
    // process apart.
    pid_t pid = fork();
    if (pid == 0) {
      for (int n = 0; n < kEach; ++n) {
        if (hudson::AppendMessage(dir / "MSG/", NoteHeader(7), text_of(w, n)) != 0) _exit(1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const unsigned total = kWriters * kEach;
  std::string info = dir.Read("MSG/MSGINFO.BBS");
  EXPECT_EQ(Get16(info, 2), total);
  EXPECT_EQ(Get16(info, 4), total);
  EXPECT_EQ(Get16(info, 6 + 2 * 6), total);
  std::string hdr = dir.Read("MSG/MSGHDR.BBS"), idx = dir.Read("MSG/MSGIDX.BBS");
  std::string toidx = dir.Read("MSG/MSGTOIDX.BBS"), txt = dir.Read("MSG/MSGTXT.BBS");
  ASSERT_EQ(hdr.size(), total * 187);
  ASSERT_EQ(idx.size(), total * 3);
  ASSERT_EQ(toidx.size(), total * 36);

  // Which writer gets which number is up to the scheduler, so the texts are compared as sets and
  // not by position.
  std::set<std::string> expected, seen;
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kEach; ++n) expected.insert(text_of(w, n));
  unsigned next_block = 0;
  for (unsigned r = 0; r < total; ++r) {
    std::string h = hdr.substr(r * 187, 187);
    // Numbers must run 1 to 80 without gaps in file order, and the header and index record at the
    // same position must agree.
    EXPECT_EQ(Get16(h, 0), r + 1);
    EXPECT_EQ(Get16(idx, r * 3), r + 1);
    EXPECT_EQ(GetStr(toidx, r * 36), "Joe Sysop");
    EXPECT_EQ(Get16(h, 8), next_block);  // blocks follow each other, none shared
    std::string text;
    for (unsigned b = 0; b < Get16(h, 10); ++b) text += GetStr(txt, (Get16(h, 8) + b) * 256);
    next_block += Get16(h, 10);
    // Repeated texts would fall together here, but 80 records can match 80 distinct expected texts
    // only if each occurs exactly once.
    seen.insert(text);
  }
  // No blocks may be left over behind the last message that a header points to.
  EXPECT_EQ(txt.size(), next_block * 256u);
  EXPECT_EQ(seen, expected);
}

// The torn tail of a post that never reached MSGINFO.BBS is cut back before
// the next post, which then leaves exactly what it leaves on a clean base.
TEST(HudsonBase, CutsBackTheTornTailOfAnEarlierPost) {
  // The yardstick: the same post on an undamaged base. NoteHeader's fixed date and time make the
  // two results comparable byte for byte.
  TempDir clean;
  WriteTwoMessageBase(clean);
  ASSERT_EQ(hudson::AppendMessage(clean / "MSG/", NoteHeader(5), "Hello\r", 2), 0);
  const auto expected = Snapshot(clean, "MSG/");

  // Adds bytes to one file and leaves MSGINFO.BBS alone, so the counters still describe the base
  // before the interrupted post.
  auto append = [](const TempDir& d, const std::string& name, const std::string& bytes) {
    d.Write("MSG/" + name, d.Read("MSG/" + name) + bytes);
  };
  struct Case {
    std::string what;
    std::function<void(const TempDir&)> tear;
  };
  const std::vector<Case> cases = {
      {"a part header record", [&](const TempDir& d) { append(d, "MSGHDR.BBS", "x"); }},
      {"text blocks behind the last header",
       [&](const TempDir& d) { append(d, "MSGTXT.BBS", std::string(2 * 256 + 7, 't')); }},
      {"text, header and index entries numbered above HighMsg",
       [&](const TempDir& d) {
         // What a whole post would have written short of MSGINFO.BBS: number 8, one above HighMsg,
         // with one block starting at 3.
         std::string h(187, '\0'), i(3, '\0');
         Put16(h, 0, 8);
         Put16(h, 8, 3);
         Put16(h, 10, 1);
         Put16(i, 0, 8);
         append(d, "MSGTXT.BBS", std::string(256, 't'));
         append(d, "MSGHDR.BBS", h);
         append(d, "MSGIDX.BBS", i);
         append(d, "MSGTOIDX.BBS", std::string(36, 'o'));
       }},
      // A power cut that kept the files' new sizes but not their data.
      {"zeros where a header and an index entry were written",
       [&](const TempDir& d) {
         // A header of zeros carries number 0, which is not above HighMsg, so a check on the
         // number alone would take this record for an old message.
         append(d, "MSGTXT.BBS", std::string(256, '\0'));
         append(d, "MSGHDR.BBS", std::string(187, '\0'));
         append(d, "MSGIDX.BBS", std::string(3, '\0'));
         append(d, "MSGTOIDX.BBS", std::string(36, '\0'));
       }},
      {"zeros where an index entry was written",
       [&](const TempDir& d) { append(d, "MSGIDX.BBS", std::string(3, '\0')); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteTwoMessageBase(dir);
    c.tear(dir);
    EXPECT_EQ(hudson::AppendMessage(dir / "MSG/", NoteHeader(5), "Hello\r", 2), 0) << c.what;
    EXPECT_EQ(Snapshot(dir, "MSG/"), expected) << c.what;
  }
}
