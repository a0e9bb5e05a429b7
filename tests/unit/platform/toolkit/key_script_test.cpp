// The key-script notation of the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

using namespace toolkit;

std::string Names(std::string_view script) {
  StartHeadlessScreen(script);
  std::string names;
  while (KeyWaiting()) names += KeyName(ReadKey()) + " ";
  return names;
}

TEST(KeyScript, NamesCharactersAndCodePage437) {
  struct Case {
    const char* script;
    const char* keys;
  };
  const Case cases[] = {
      {"ab", "a b "},
      {"<Enter><Esc><CtrlW><CtrlU><F10>", "<Enter> <Esc> <CtrlW> <CtrlU> <F10> "},
      {"<ShiftTab><CtrlLeft><CtrlRight><Bs><Del>", "<ShiftTab> <CtrlLeft> <CtrlRight> <Bs> <Del> "},
      {"<lt>x>", "< x > "},
      {"<Nope>", "< N o p e > "},
      {"\xC3\xA9\xE2\x96\x91", "char 0x82 char 0xB0 "},  // é ░
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.script), c.keys) << "script " << c.script;
}

TEST(KeyScript, AnEmptyScriptEndsTheTestInsteadOfWaiting) {
  StartHeadlessScreen("x");
  EXPECT_EQ(ReadKey(), CharKey('x'));
  EXPECT_THROW(ReadKey(), NoMoreKeys);
  AddKeys("<Up>");
  EXPECT_EQ(ReadKey().key, Key::kUp);
  EXPECT_TRUE(IsSpecialKey({Key::kUp, 0}));
  EXPECT_FALSE(IsSpecialKey(CharKey('a')));
  EXPECT_FALSE(IsSpecialKey({Key::kEnter, 0}));
}

// No key of the manager is bound to Alt: the terminal's Alt keys never
// reach a routine (neither as themselves nor as an Escape).
TEST(KeyScript, AltKeysAreDropped) {
  StartHeadlessScreen("<Alt>s<Alt><Esc>");
  EXPECT_EQ(ReadKey(), CharKey('s'));
  EXPECT_TRUE(KeyWaiting());  // the Escape behind the Alt key
  EXPECT_EQ(ReadKey().key, Key::kEsc);
  AddKeys("<Alt>");
  EXPECT_FALSE(KeyWaiting());  // nothing that counts is waiting
  EXPECT_THROW(ReadKey(), NoMoreKeys);
}

}  // namespace
