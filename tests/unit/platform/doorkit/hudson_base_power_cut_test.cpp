// The message base's crash invariants (platform/doorkit/internal/
// hudson_base.h) under a power cut at every point of a note post, and the
// two moments a killed door used to break the base at. The base is read
// back as a reader of the published layout reads it (MSGINFO 406 bytes,
// MSGIDX 3, MSGTOIDX 36, MSGHDR 187, MSGTXT 256 per record).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/doorkit/internal/hudson_base.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/temp_dir.h"

namespace {

unsigned Get16(const std::string& s, size_t off) {
  return static_cast<uint8_t>(s[off]) | (static_cast<uint8_t>(s[off + 1]) << 8);
}

struct Message {
  unsigned number;
  std::string to;
  std::string text;
};

// The messages MSGINFO.BBS counts (numbered 1 up to HighMsg), whatever
// follows them: a record numbered 0 is none, only the zeros of a record
// whose size reached the disk before its data.
std::vector<Message> CountedMessages(const TempDir& dir) {
  std::string info = dir.Read("MSGINFO.BBS"), hdr = dir.Read("MSGHDR.BBS"),
              txt = dir.Read("MSGTXT.BBS");
  std::vector<Message> messages;
  for (size_t i = 0; (i + 1) * 187 <= hdr.size(); ++i) {
    const std::string h = hdr.substr(i * 187, 187);
    if (Get16(h, 0) == 0 || Get16(h, 0) > Get16(info, 2)) break;
    Message m{Get16(h, 0), h.substr(43, static_cast<uint8_t>(h[42])), ""};
    for (unsigned b = Get16(h, 8); b < Get16(h, 8) + Get16(h, 10u); ++b) {
      if ((b + 1) * 256 <= txt.size())
        m.text += txt.substr(b * 256 + 1, static_cast<uint8_t>(txt[b * 256]));
    }
    messages.push_back(m);
  }
  EXPECT_EQ(messages.size(), Get16(info, 4)) << "TotalMsgs";
  return messages;
}

// The messages of the base as a reader finds them; a failure for every
// way the files disagree with MSGINFO.BBS or with each other.
std::vector<Message> ReadBase(const TempDir& dir) {
  std::string info = dir.Read("MSGINFO.BBS"), idx = dir.Read("MSGIDX.BBS"),
              to = dir.Read("MSGTOIDX.BBS"), hdr = dir.Read("MSGHDR.BBS"),
              txt = dir.Read("MSGTXT.BBS");
  std::vector<Message> messages;
  EXPECT_EQ(info.size(), 406u);
  if (info.size() != 406) return messages;
  EXPECT_EQ(hdr.size() % 187, 0u);
  EXPECT_EQ(txt.size() % 256, 0u);
  size_t n = hdr.size() / 187;
  EXPECT_EQ(idx.size(), n * 3);
  EXPECT_EQ(to.size(), n * 36);
  EXPECT_EQ(Get16(info, 4), n) << "TotalMsgs";
  unsigned last = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string h = hdr.substr(i * 187, 187);
    Message m{Get16(h, 0), h.substr(43, static_cast<uint8_t>(h[42])), ""};
    EXPECT_GT(m.number, last) << "message numbers rise";
    EXPECT_LE(m.number, Get16(info, 2)) << "HighMsg";
    if (i * 3 + 2 <= idx.size()) {
      EXPECT_EQ(Get16(idx, i * 3), m.number);
    }
    unsigned start = Get16(h, 8), blocks = Get16(h, 10);
    EXPECT_LE((start + blocks) * 256u, txt.size()) << "text of message " << m.number;
    for (unsigned b = start; b < start + blocks && (b + 1) * 256 <= txt.size(); ++b) {
      m.text += txt.substr(b * 256 + 1, static_cast<uint8_t>(txt[b * 256]));
    }
    last = m.number;
    messages.push_back(m);
  }
  if (n > 0) {
    EXPECT_EQ(last, Get16(info, 2)) << "HighMsg is the last message";
  }
  return messages;
}

doorkit::MessageHeader Note(const std::string& to) {
  doorkit::MessageHeader h;
  h.board = 3;
  h.who_to = to;
  h.who_from = "Anne Caller";
  h.subject = "Message from GTVD user";
  h.post_date = "12-22-26";
  h.post_time = "14:05";
  h.msg_attr = 0x48;
  return h;
}

// A base with two notes in it.
void WriteBase(const TempDir& dir) {
  dir.Write("MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    dir.Write(name, std::string());
  ASSERT_EQ(hudson::AppendMessage(dir.path(), Note("First"), "one\r"), 0);
  ASSERT_EQ(hudson::AppendMessage(dir.path(), Note("Second"), std::string(300, 'b')), 0);
}

const std::string kNewText = std::string(200, 'n') + "\r" + std::string(200, 'm');

// After whatever the cut left, the next note goes in under a number of its
// own and the base reads back whole with it.
void NextPostSucceeds(const TempDir& picture, const std::vector<Message>& before) {
  ASSERT_EQ(hudson::AppendMessage(picture.path(), Note("Next"), "next\r"), 0);
  std::vector<Message> after = ReadBase(picture);
  ASSERT_EQ(after.size(), before.size() + 1);
  std::set<unsigned> numbers;
  for (const Message& m : after) numbers.insert(m.number);
  EXPECT_EQ(numbers.size(), after.size()) << "every message has a number of its own";
  EXPECT_EQ(after.back().to, "Next");
  EXPECT_EQ(after.back().text, "next\r");
}

}  // namespace

// 1. Every message MSGINFO.BBS counted before the post is there, as it was.
// 2. A post reported stored is in the base, counted by MSGINFO.BBS.
// 3. The next post stores its message under a number no other has and
//    leaves a base in step with MSGINFO.BBS.
TEST(HudsonBasePowerCut, CountedMessagesStay_StoredPostIsCounted_NextPostHasItsOwnNumber) {
  TempDir dir;
  WriteBase(dir);
  int rc = -1;
  power_cut::SweepPowerCuts(
      "note post", dir, [&] { rc = hudson::AppendMessage(dir.path(), Note("Sysop"), kNewText); },
      [&](const std::string& path, bool completed) {
        TempDir picture;
        for (const char* name :
             {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
          picture.Write(name, TempDir::ReadFile(path + name));
        }
        std::vector<Message> counted = CountedMessages(picture);
        ASSERT_GE(counted.size(), 2u);
        EXPECT_EQ(counted[0].to, "First");
        EXPECT_EQ(counted[1].text, std::string(255, 'b') + std::string(45, 'b'));
        if (completed) {
          ASSERT_EQ(counted.size(), 3u);
        }
        if (counted.size() == 3) {
          EXPECT_EQ(counted[2].text, kNewText);
        }
        NextPostSucceeds(picture, counted);
      });
  EXPECT_EQ(rc, 0);
}

// 3., at the two moments a killed door used to break the base: after the
// four appends but before MSGINFO.BBS (the next note took the orphan's
// number), and between the MSGHDR.BBS and MSGIDX.BBS appends (every later
// post was refused). A kill keeps every write: the picture with unsynced
// data kept.
TEST(HudsonBasePowerCut, KilledMidPost_NextPostHasItsOwnNumberAndTheBaseReadsBack) {
  TempDir dir;
  WriteBase(dir);
  power_cut::Recorder recorder(dir.path());
  ASSERT_EQ(hudson::AppendMessage(dir.path(), Note("Sysop"), kNewText), 0);
  recorder.Stop();
  for (const std::string last_write : {"write MSGTOIDX.BBS", "write MSGHDR.BBS"}) {
    size_t k = 0;
    while (k < recorder.events() && recorder.Describe(k).rfind(last_write, 0) != 0) ++k;
    ASSERT_LT(k, recorder.events()) << last_write;
    SCOPED_TRACE("killed after " + recorder.Describe(k));
    TempDir picture;
    for (const auto& [name, bytes] : recorder.CutAfter(k + 1, power_cut::Loss::kUnsyncedNames))
      picture.Write(name, bytes);
    std::vector<Message> counted = CountedMessages(picture);
    ASSERT_EQ(counted.size(), 2u);
    NextPostSucceeds(picture, counted);
    EXPECT_EQ(ReadBase(picture).back().number, 3u);
  }
}
