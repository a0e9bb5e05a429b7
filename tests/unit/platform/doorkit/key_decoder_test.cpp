// The caller's input decoder: bytes in, keys out.
#include "platform/doorkit/internal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using doorkit::internal::KeyDecoder;
using doorkit::internal::kMaxSequenceLength;
using doorkit::internal::kSequenceKey;

// One value stands for every recognised sequence: the tests expect the same key for an arrow, a
// function key and Alt with a letter.
constexpr int kSeq = kSequenceKey;

// Feeds the pieces one after another, taking every key that is whole after
// each; then, when `quiet_at_end`, what a pause makes of the rest.
std::vector<int> Decode(const std::vector<std::string>& pieces, bool utf8 = false,
                        bool quiet_at_end = true) {
  // A single decoder takes all the pieces, so whatever is unfinished at the end of one must be
  // remembered until the next.
  KeyDecoder decoder;
  decoder.SetUtf8(utf8);
  std::vector<int> keys;
  for (const std::string& piece : pieces) {
    decoder.Feed(piece);
    // A negative result means that no whole key is waiting. Draining after each piece forces the
    // decoder to deal with input cut at exactly that point.
    for (int key; (key = decoder.Next(false)) >= 0;) keys.push_back(key);
  }
  if (quiet_at_end) {
    // Passing true tells the decoder that the line has gone quiet: a lone Escape then becomes key
    // 27, while a sequence that was cut off is dropped.
    for (int key; (key = decoder.Next(true)) >= 0;) keys.push_back(key);
  }
  return keys;
}

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<int> keys;
  bool utf8 = false;
};

TEST(KeyDecoder, BytesBecomeKeys) {
  // Three times the longest length, and still without a final byte. The cases below add the letter
  // that ends it, or an Enter that breaks it off.
  const std::string overlong = "\x1b[" + std::string(kMaxSequenceLength * 3, '1');
  // CR, LF, CR LF and CR NUL must each give one Enter, also across reads. The UTF-8 cases expect
  // the two bytes of ü to become 0x81, its place in code page 437, and only when UTF-8 is switched
  // on.
  const std::vector<Case> cases = {
      {"plain letters", {"ab"}, {'a', 'b'}},
      {"code page 437 byte", {"\x81"}, {0x81}},
      {"Enter as CR", {"\r"}, {'\r'}},
      {"Enter as CR LF", {"\r\n"}, {'\r'}},
      {"Enter as CR NUL", {std::string("\r\0", 2)}, {'\r'}},
      {"Enter as LF", {"\n"}, {'\r'}},
      {"two Enters", {"\r\r\n\n"}, {'\r', '\r', '\r'}},
      {"CR LF split between reads", {"\r", "\n"}, {'\r'}},
      {"arrow up", {"\x1b[A"}, {kSeq}},
      {"F1 of a VT100", {"\x1bOP"}, {kSeq}},
      {"F5 with parameters", {"\x1b[15~"}, {kSeq}},
      {"arrow split over three reads", {"\x1b", "[", "B"}, {kSeq}},
      {"arrow then a letter", {"\x1b[Cx"}, {kSeq, 'x'}},
      {"lone Escape after a pause", {"\x1b"}, {27}},
      {"Alt and a letter", {"\x1bq"}, {kSeq}},
      {"Alt and a letter over two reads", {"\x1b", "x"}, {kSeq}},
      {"Escape then Enter", {"\x1b\r"}, {27, '\r'}},
      {"sequence cut off by a pause", {"\x1b[12"}, {}},
      {"sequence broken off by Enter", {"\x1b[12\r"}, {'\r'}},
      {"over-long sequence gives no key", {overlong + "A" + "z"}, {'z'}},
      {"over-long sequence broken off", {overlong + "\rz"}, {'\r', 'z'}},
      {"UTF-8 from a local terminal", {"\xc3\xbc"}, {0x81}, true},
      {"UTF-8 split between reads", {"\xc3", "\xbc"}, {0x81}, true},
      {"UTF-8 off: bytes as they are", {"\xc3\xbc"}, {0xC3, 0xBC}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.pieces, c.utf8), c.keys) << c.what;
}

// More bytes could still turn each of these into something else: an Escape into an arrow, or 0xC3
// into a whole letter. Without a pause the decoder has to hold them back.
TEST(KeyDecoder, WithoutAPauseNothingUnfinishedIsGuessed) {
  EXPECT_EQ(Decode({"\x1b"}, false, false), std::vector<int>{});
  EXPECT_EQ(Decode({"\x1b[1"}, false, false), std::vector<int>{});
  EXPECT_EQ(Decode({"\xc3"}, true, false), std::vector<int>{});
}

TEST(KeyDecoder, MegabytesOfAnUnfinishedSequenceThenKeysStillWork) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[");
  const std::string digits(4096, '9');
  for (int i = 0; i < 1024; ++i) {  // 4 MB in reads of 4 KB
    decoder.Feed(digits);
    EXPECT_EQ(decoder.Next(false), -1);
  }
  // The '~' ends the sequence, which is far too long to count as a key, so the first key out is
  // the 'o'.
  decoder.Feed("~ok");
  EXPECT_EQ(decoder.Next(false), 'o');
  EXPECT_EQ(decoder.Next(false), 'k');
  // Nothing of the 4 MB may still be waiting once both letters are out.
  EXPECT_TRUE(decoder.Empty());
}

// A masked field's bytes are wiped once it is read: the keys typed ahead
// of it, and a key half received, still come out as they would have.
TEST(KeyDecoder, ForgettingWhatWasReadKeepsWhatWaits) {
  // `read` counts keys, not bytes: "pw" and Enter make 3, even where an LF follows the CR.
  struct ForgetCase {
    const char* what;
    std::string before;  // fed, then `read` keys taken, then forgotten
    int read;
    std::string after;  // fed next
    std::vector<int> keys;
  };
  const std::vector<ForgetCase> cases = {
      {"answers typed ahead", "pw\rYN", 3, "", {'Y', 'N'}},
      {"nothing ahead", "pw\r", 3, "Y", {'Y'}},
      {"Enter's LF still to come", "pw\r\n", 3, "Y", {'Y'}},
      {"a sequence half received", "pw\r\x1b[", 3, "Az", {kSeq, 'z'}},
  };
  for (const ForgetCase& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.before);
    // Stops the case if a key is missing, since forgetting at the wrong point would make the
    // comparison below meaningless.
    for (int i = 0; i < c.read; ++i) ASSERT_GE(decoder.Next(false), 0) << c.what;
    // Must drop only what has been handed out. The decoder still has to know that a CR was just
    // read, or the LF after it would count as a second Enter.
    decoder.ForgetDecoded();
    decoder.Feed(c.after);
    std::vector<int> keys;
    for (int key; (key = decoder.Next(true)) >= 0;) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

}  // namespace
