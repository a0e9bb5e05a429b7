// The telnet filter: a caller's bytes in, the data bytes out, whatever
// pieces the socket's reads cut them into.
#include "platform/doorkit/internal/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using doorkit::internal::DoubleIac;
using doorkit::internal::TelnetFilter;
using namespace std::string_literals;

// One filter sees all the pieces and adds to the same output, so a command cut in two by a read
// must be carried over from one call to the next.
std::string Filtered(const std::vector<std::string>& pieces) {
  TelnetFilter filter;
  std::string out;
  for (const std::string& piece : pieces) filter.Filter(piece, out);
  return out;
}

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  std::string data;
};

TEST(TelnetFilter, CommandsAreTakenOutAndDataKept) {
  // Literals are broken after a hex escape where the next character is itself a hex digit, because
  // "\xffb" would be read as a single escape. The s suffix keeps the zero bytes, which would
  // otherwise end the text early.
  const Case cases[] = {
      {"plain bytes pass", {"Yes\r\n"}, "Yes\r\n"},
      {"code page 437 bytes pass", {"\x84\x94\xfe"}, "\x84\x94\xfe"},
      {"IAC IAC is one 255",
       {"a\xff\xff"
        "b"},
       "a\xff"
       "b"},
      {"WILL ECHO dropped",
       {"a\xff\xfb\x01"
        "b"},
       "ab"},
      {"DO, DONT, WONT with their option dropped",
       {"\xff\xfd\x03"
        "1\xff\xfe\x22"
        "2\xff\xfc\x18"
        "3"},
       "123"},
      {"a two-byte command dropped (IAC NOP, IAC GA)", {"x\xff\xf1y\xff\xf9z"}, "xyz"},
      {"a subnegotiation dropped up to IAC SE", {"n\xff\xfa\x18\x00VT100\xff\xf0o"s}, "no"},
      {"IAC inside a subnegotiation not followed by SE stays in it",
       {"\xff\xfa\x1f\xff\x01\x02\xff\xf0k"},
       "k"},
      {"a command split after IAC",
       {"a\xff",
        "\xfb\x01"
        "b"},
       "ab"},
      {"a command split before its option",
       {"a\xff\xfd",
        "\x01"
        "b"},
       "ab"},
      {"IAC IAC split", {"\xff", "\xff"}, "\xff"},
      {"a subnegotiation split across three reads",
       {"s\xff\xfa\x18", "\x00VT1\xff"s, "\xf0t"},
       "st"},
      {"nothing but commands", {"\xff\xfb\x01\xff\xfb\x03"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.pieces), c.data) << c.what;
}

// The sending side: a data byte of 255 has to go out twice, or the receiver would take it for the
// start of a command.
TEST(TelnetFilter, OutputDoublesEvery255) {
  struct Out {
    std::string bytes, sent;
  } cases[] = {{"", ""},
               {"abc", "abc"},
               {"\xff", "\xff\xff"},
               {"a\xff\xff"
                "b",
                "a\xff\xff\xff\xff"
                "b"}};
  for (const Out& c : cases) EXPECT_EQ(DoubleIac(c.bytes), c.sent);
  // What the door sends, the caller's filter gives back.
  EXPECT_EQ(Filtered({DoubleIac("x\xff\xfb\x01y")}), "x\xff\xfb\x01y");
}

}  // namespace
