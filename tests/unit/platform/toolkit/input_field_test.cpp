// Input fields edited under scripted keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/colors.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

using namespace toolkit;

// Edits input fields under scripted keys and checks the variable, the result of ReadGets and the
// screen. SayGet draws a prompt and a field at a column and row and queues the field with a
// pointer to its string, so the string must live until ReadGets. ReadGets edits the queued fields
// together and returns false when Esc abandons them. StartHeadlessScreen comes first with the
// keys; running out of them in a field throws NoMoreKeys. Day order and first-key replacing
// outlast a test, so a test that changes them puts them back.
struct FieldCase {
  FieldType type;
  int width;
  const char* picture;
  const char* initial;
  const char* keys;
  bool accepted;
  // Accepted text and masked values come back padded with blanks to the width, numbers without
  // padding; after Esc the string is as it began, so Hello stays five characters.
  const char* result;
};

std::string TypeName(FieldType t) {
  switch (t) {
    case FieldType::kText: return "text";
    case FieldType::kMasked: return "masked";
    case FieldType::kDate: return "date";
    case FieldType::kNumber: return "number";
  }
  return "?";
}

TEST(InputField, OneFieldUnderKeys) {
  // After abcd, two Lefts stand on c and Bs takes out b, giving acd. Del on 12/31/99 blanks the
  // first digit, so the first Enter is refused until typing 1 makes the date whole again. The
  // literal for ü is split because its hex escape would otherwise take in the b and e that follow.
  const FieldCase cases[] = {
      // The first printable key replaces what the field held.
      {FieldType::kText, 10, "", "Hello", "World<Enter>", true, "World     "},
      {FieldType::kText, 10, "", "Hello", "<Enter>", true, "Hello     "},
      // A move first: typing goes over the text in place.
      {FieldType::kText, 10, "", "Hello", "<Right>a<Enter>", true, "Hallo     "},
      {FieldType::kText, 10, "", "Hello", "<End>!<Enter>", true, "Hello!    "},
      {FieldType::kText, 10, "", "Hello", "<Home><Del><Enter>", true, "ello      "},
      {FieldType::kText, 10, "", "", "abcd<Bs>e<Enter>", true, "abce      "},
      {FieldType::kText, 10, "", "", "abcd<Left><Left><Bs><Enter>", true, "acd       "},
      {FieldType::kText, 3, "", "", "abcd<Enter>", true, "abc"},
      {FieldType::kText, 10, "@!", "", "smith jr<Enter>", true, "SMITH JR  "},
      {FieldType::kText, 10, "@!", "",
       "\xC3\xBC"
       "ber<Enter>",
       true,
       "\x9A"
       "BER      "},  // ü -> Ü
      {FieldType::kText, 10, "", "Hello", "abc<Esc>", false, "Hello"},
      {FieldType::kText, 10, "", "Hello", "abc<CtrlU><Enter>", true, "Hello     "},
      {FieldType::kText, 10, "", "Hello", "abc<CtrlW>", true, "abc       "},
      {FieldType::kText, 10, "", "Hello", "abc<PgDn>", true, "abc       "},
      {FieldType::kMasked, 15, "", "", "Secret1<Enter>", true, "Secret1        "},
      {FieldType::kMasked, 15, "", "", "<Esc>", false, ""},
      // Dates are edited in place over their separators.
      {FieldType::kDate, 8, "", "12/31/99", "01<Enter>", true, "01/31/99"},
      {FieldType::kDate, 8, "", "12/31/99", "0102<Enter>", true, "01/02/99"},
      {FieldType::kDate, 8, "", "12/31/99", "<Right><Right>15<Enter>", true, "12/15/99"},
      {FieldType::kDate, 8, "", "", "123199<Enter>", true, "12/31/99"},
      {FieldType::kDate, 8, "", "12/31/99", "a-<Enter>", true, "12/31/99"},
      {FieldType::kDate, 8, "", "12/31/99", "0<CtrlU><Enter>", true, "12/31/99"},
      {FieldType::kDate, 8, "", "12/31/99", "<Del><Enter>1<Enter>", true, "12/31/99"},
      {FieldType::kDate, 8, "", "12/31/99", "<Del><Esc>", false, "12/31/99"},
      {FieldType::kNumber, 6, "", "0", "12a3<Enter>", true, "123"},
      {FieldType::kNumber, 6, "", "42", "<Enter>", true, "42"},
  };
  for (const FieldCase& c : cases) {
    StartHeadlessScreen(c.keys);
    std::string var = c.initial;
    SayGet(5, 10, "", &var, c.type, c.width, c.picture);
    bool accepted = ReadGets();
    std::string what = TypeName(c.type) + " \"" + c.initial + "\" keys " + c.keys;
    EXPECT_EQ(accepted, c.accepted) << what;
    EXPECT_EQ(var, c.result) << what;
    // All keys must be used up, so a field that closes before the end of its script fails.
    EXPECT_FALSE(KeyWaiting()) << what;
  }
}

TEST(InputField, DateFieldIsLeftOnlyWithARealDateOrNone) {
  // Enter, Ctrl-W and Up on an impossible date beep and stay in the field.
  StartHeadlessScreen("1345<Enter><CtrlW><Up><Home>013199<CtrlW>");
  std::string var = "  /  /  ";
  SayGet(5, 10, "", &var, FieldType::kDate, 8);
  EXPECT_TRUE(ReadGets());
  EXPECT_EQ(var, "01/31/99");
  EXPECT_EQ(BeepCount(), 3);

  // In a day-first order the day comes first: 31.01 is a date, 01.31 none;
  // a blank variable gets that order's template.
  SetDateOrder(DateOrder::ForCountry(49));
  StartHeadlessScreen("013199<Enter><Home>310199<Enter>");
  var = "";
  SayGet(5, 10, "", &var, FieldType::kDate, 8);
  EXPECT_EQ(RowText(10, 5, 12), "  .  .  ");
  EXPECT_TRUE(ReadGets());
  EXPECT_EQ(var, "31.01.99");
  EXPECT_EQ(BeepCount(), 1);
  SetDateOrder(DateOrder());
}

TEST(InputField, FirstKeyReplacingCanBeSwitchedOff) {
  StartHeadlessScreen("J<Enter>");
  SetFirstKeyReplaces(false);
  std::string var = "Hello";
  SayGet(1, 1, "", &var, FieldType::kText, 5);
  EXPECT_TRUE(ReadGets());
  // Put back only after ReadGets, since J must go over the H in place instead of clearing the
  // field.
  SetFirstKeyReplaces(true);
  EXPECT_EQ(var, "Jello");
}

TEST(InputField, PromptComesFirstAndFieldsShowInTheirColours) {
  StartHeadlessScreen();
  std::string var = "abc";
  SayGet(1, 25, " Enter User Name to find: ", &var, FieldType::kText, 15, "@!");
  // The prompt is 26 characters, so the field starts at column 27 and its 15 cells end at 41.
  EXPECT_EQ(RowText(25, 1, 29), " Enter User Name to find: abc");
  EXPECT_EQ(CellAt(1, 25).attr, CurrentColors().prompt);
  EXPECT_EQ(CellAt(27, 25).attr, CurrentColors().field);
  EXPECT_EQ(CellAt(41, 25).attr, CurrentColors().field);  // the last of its 15 cells
  EXPECT_NE(CellAt(42, 25).attr, CurrentColors().field);
  // While edited the field is in the edit colour.
  uint8_t while_editing = 0;
  // With no keys in the script ReadGets throws while the field is still open, which is the moment
  // to read its colour; had it returned, while_editing would stay 0.
  try {
    ReadGets();
  } catch (const NoMoreKeys&) {
    while_editing = CellAt(27, 25).attr;
  }
  EXPECT_EQ(while_editing, CurrentColors().field_edit);
}

TEST(InputField, MaskedFieldShowsCharacter254) {
  StartHeadlessScreen("ab c<Enter>");
  std::string var;
  SayGet(35, 8, "", &var, FieldType::kMasked, 15);
  ReadGets();
  // The typed blank between b and c is masked as well; the padding after the text is not.
  EXPECT_EQ(RowText(8, 35, 49), "\xFE\xFE\xFE\xFE           ");
  EXPECT_EQ(var, "ab c           ");
}

TEST(InputField, SeveralFieldsMoveAndAcceptTogether) {
  struct Case {
    const char* keys;
    bool accepted;
    const char* name;
    const char* phone;
  };
  // Enter on the last field accepts both, Ctrl-W does so from the first, and Esc gives up both,
  // even Ann, already left with Enter. A phone that was never visited still comes back padded.
  const Case cases[] = {
      {"Ann<Enter>555<Enter>", true, "Ann     ", "555     "},
      {"Ann<CtrlW>", true, "Ann     ", "old     "},
      {"Ann<Tab>555<Up>Bob<CtrlW>", true, "Bob     ", "555     "},
      {"Ann<Down>555<ShiftTab><CtrlU><CtrlW>", true, "name    ", "555     "},
      {"Ann<Enter>555<Esc>", false, "name", "old"},
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    std::string name = "name", phone = "old";
    SayGet(34, 9, "", &name, FieldType::kText, 8);
    SayGet(34, 10, "", &phone, FieldType::kText, 8);
    EXPECT_EQ(ReadGets(), c.accepted) << c.keys;
    EXPECT_EQ(name, c.name) << c.keys;
    EXPECT_EQ(phone, c.phone) << c.keys;
    // An abandoned edit leaves the old values on the screen too.
    EXPECT_EQ(RowText(9, 34, 41), std::string(c.name).append(8 - std::string(c.name).size(), ' '))
        << c.keys;
  }
}

TEST(InputField, ShowGetsDisplaysWithoutEditing) {
  StartHeadlessScreen();
  std::string name = "Jane Doe", date = "05/06/07";
  SayGet(34, 9, "", &name, FieldType::kText, 35);
  SayGet(35, 13, "", &date, FieldType::kDate, 8);
  ShowGets();
  EXPECT_EQ(RowText(9, 34, 41), "Jane Doe");
  EXPECT_EQ(RowText(13, 35, 42), "05/06/07");
  // The script is empty, so a field still queued would throw NoMoreKeys here.
  EXPECT_TRUE(ReadGets());  // nothing left to edit
}

}  // namespace
