/*
 * Builds the contents of the three opening screens, each on its first request, and keeps them for
 * the rest of the run. The plain and ANSI screens draw the same box from the same body rows, while
 * the RIP screen has a text of its own. For ANSI the work has two stages: AnsiDrawing lists
 * colours, moves and text as DrawSteps, and CutIntoPieces packs them into strings short enough to
 * send one per line, carrying the cursor and colour across each cut.
 */
#include "door/opening_screen_texts.h"

#include <algorithm>
#include <iterator>

namespace {

// Code page 437 single-line box characters.
constexpr char kTopLeft = '\xDA';
constexpr char kHorizontal = '\xC4';
constexpr char kTopRight = '\xBF';
constexpr char kVertical = '\xB3';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';

// What stands between the edges must come to exactly this many characters, or the right edge is
// out of line. Body rows spend three on the indent, which leaves 63 for the text.
constexpr size_t kBoxWidth = 66;  // inside the two vertical lines
constexpr int kTopRow = 2;        // the ANSI box's screen rows 2 to 18, columns 6 to 73

constexpr const char* kTitle = "Grandtusk Password Bank Inc.";
constexpr size_t kTitleIndent = 17;

// Box rows 4 to 16: the text after three blanks inside the box. Row 12 differs
// between the screens: "(N)o" on the plain screen, a bright "No" on the ANSI one.
constexpr const char* kBodyRows[] = {
    "Grandtusk refers to the Elephant, an animal reported to",
    "\"never\" forget anything. Well, we're just human, and we \"do\"",
    "forget.... things like our password.",
    "",
    "RemoteAccess stores the password as a CRC value, so it is NOT",
    "visible to the Sysop. If you give it here, it will be added to",
    "a database that ONLY the Sysop can access. You also have the",
    "option to NOT store the password. The choice is yours.",
    nullptr,  // row 12
    "All information is stored in Encrypted format, for your",
    "security protection.",
    "You will be asked for the password, and your mothers maiden",
    "name, to help verify you in the future, and your voice number.",
};
constexpr const char* kDeclineBefore = "To NOT store the info, simply answer ";
constexpr const char* kDeclinePlain = "(N)o";
constexpr const char* kDeclineAnsi = "No";
constexpr const char* kDeclineAfter = " below.";

// Sent as they stand. The wording is separate from kBodyRows, so a change to the explanation has
// to be made in both places.
constexpr const char* kRipLines[] = {
    "!|w0000271610|v0000HR9P|*|1K|w0011271310",
    "!|1B0000020PVM0500080B080300020407000000|=00000001|W00",
    "!|Y00000100|1U0U0KH86Y1U00<><>|Y04000400|c0E",
    "!|@1Y0KThe Grandtusk Password Bank Inc.|Y02000400|c00",
    "!|@1Y1YGrandtusk refers to the Elephant, an animal reported to ",
    "!|@B41YNEVER forget anything. We as humans ",
    "!|@1Y28though, often forget.... things like our Access Password.",
    "!|@B428This Door will help with that.",
    "!|@1Y2SRemoteAccess stores the password as a CRC value, so it is ",
    "!|@BE2Snot visible to the Sysop.",
    "!|@1Y32If you store it in the Bank's Database, the Sysop will be",
    "!|@B432 able to retreive it for you. ",
    "!|@1Y3CThe data is stored in Encrypted format, and ONLY the Sysop",
    "!|@BO3Ccan access and read|@F03Cthe|@1Y3Minformation. ",
    "!|@1Y46You have the option to NOT store the information. The choice",
    "!|@BO46 is yours. If you do NOT want ",
    "!|@1Y4Gto store your password, simply answer|c0B|@824G - NO -|c00|@9G4Gbelow.",
    "!|@1Y50You will be asked for your VOICE phone number, your Mother's",
    "!|@BY50MAIDEN name, (for verification) ",
    "!|@1Y5Aand your current password. Password is validated....",
    "!|@1Y5UYour Password Information is SAFE and SECURE in our Bank,",
    "!|@BE5U rest assured.|Y07000200|c0B|=00000001|W00",
    "!|@4664Serving the Public since 1994|w000X271310|#|#|#",
};

// Also shortens: a text beyond the width loses its end, which keeps the right edge in place.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// A null entry stands for the row that is put together around the decline word; for the other rows
// decline is ignored.
std::string BodyText(size_t index, const char* decline) {
  if (kBodyRows[index] != nullptr) return std::string("   ") + kBodyRows[index];
  return std::string("   ") + kDeclineBefore + decline + kDeclineAfter;
}

std::string Border(char left, char right) {
  return left + std::string(kBoxWidth, kHorizontal) + right;
}

// The ANSI screen as a stream of drawing steps: attribute changes (with the
// full attribute to set again after a cursor restore), absolute moves and
// text.
struct DrawStep {
  enum Kind { kAttribute, kMove, kText } kind;
  // Sent when the step is reached. It may build on colours already set: the title's yellow names
  // no background and keeps the cyan one.
  std::string bytes;
  // Sets the complete colour state without relying on what came before; empty for moves and text.
  std::string full_attribute;
};

const DrawStep kFace{DrawStep::kAttribute, "\x1b[0;30;46m", "\x1b[0;30;46m"};  // black on cyan
const DrawStep kRaised{DrawStep::kAttribute, "\x1b[0;1;36;46m",
                       "\x1b[0;1;36;46m"};  // bright cyan on cyan
const DrawStep kTitleColour{DrawStep::kAttribute, "\x1b[1;33m",
                            "\x1b[0;1;33;46m"};  // bright yellow on cyan
const DrawStep kAfterTitle{DrawStep::kAttribute, "\x1b[36m",
                           "\x1b[0;1;36;46m"};  // bright cyan on cyan
const DrawStep kDeclineColour{DrawStep::kAttribute, "\x1b[1;32m",
                              "\x1b[0;1;32;46m"};  // bright green on cyan

// Column 6 matches the plain screen, where a margin of five blanks precedes the box.
DrawStep Move(int row) { return {DrawStep::kMove, "\x1b[" + std::to_string(row) + ";6H", ""}; }
DrawStep Text(std::string text) { return {DrawStep::kText, std::move(text), ""}; }

std::vector<DrawStep> AnsiDrawing() {
  std::vector<DrawStep> steps;
  // Each row begins with its own Move, so the drawing depends neither on line ends nor on where
  // the row before it stopped.
  int row = kTopRow;
  auto add = [&steps](DrawStep step) { steps.push_back(std::move(step)); };

  // The top and left edges are lit, the right and bottom ones in shadow.
  add(Move(row++));
  add(kRaised);
  add(Text(kTopLeft + std::string(kBoxWidth, kHorizontal)));
  add(kFace);
  add(Text(std::string(1, kTopRight)));

  add(Move(row++));
  add(kRaised);
  add(Text(std::string(1, kVertical)));
  add(kFace);
  add(Text(std::string(kTitleIndent - 1, ' ')));
  add(kTitleColour);
  add(Text(std::string(" ") + kTitle));
  add(kAfterTitle);
  add(Text(" "));
  add(kFace);
  // The blanks left after the title: 66 - 17 - 28 - 1 = 20. The arithmetic is unsigned, so the
  // title must not exceed 48 characters, or the count wraps round to a huge one.
  add(Text(std::string(kBoxWidth - kTitleIndent - std::string(kTitle).size() - 1, ' ') +
           kVertical));

  add(Move(row++));
  add(kRaised);
  add(Text(std::string(1, kVertical)));
  add(kFace);
  add(Text(std::string(kBoxWidth, ' ') + kVertical));

  for (size_t i = 0; i < std::size(kBodyRows); ++i) {
    add(Move(row++));
    add(kRaised);
    add(Text(std::string(1, kVertical)));
    add(kFace);
    if (kBodyRows[i] != nullptr) {
      add(Text(Padded(BodyText(i, ""), kBoxWidth) + kVertical));
    } else {
      std::string before = std::string("   ") + kDeclineBefore;
      add(Text(before));
      add(kDeclineColour);
      add(Text(kDeclineAnsi));
      add(kFace);
      std::string after = kDeclineAfter;
      // The indented lead text takes 40 characters and "No" takes 2, so the rest is padded to 24
      // to make up the 66.
      add(Text(Padded(after, kBoxWidth - before.size() - std::string(kDeclineAnsi).size()) +
               kVertical));
    }
  }

  add(Move(row++));
  add(kRaised);
  add(Text(std::string(1, kBottomLeft)));
  add(kFace);
  add(Text(std::string(kBoxWidth, kHorizontal) + kBottomRight));
  return steps;
}

// Cuts the drawing into pieces. A piece that stops inside the drawing
// saves the cursor; the next one restores it and sets the attribute again
// (the kit's colour codes and the background reset come between).
std::vector<std::string> CutIntoPieces(const std::vector<DrawStep>& steps) {
  const std::string kFirstStart = "\x1b[?7h\x1b[40m";
  const std::string kResume = "\x1b[u";
  const std::string kPause = "\x1b[40m\x1b[s";
  const std::string kFinish = "\x1b[40m\x1b[0m";
  // Room is kept for the longer of the two endings, 9 of the 77 characters, which leaves 68. A
  // piece that is cut short thus has at most 76 characters and the last one at most 77.
  const size_t room = kMaxAnsiPiece - std::max(kPause.size(), kFinish.size());

  std::vector<std::string> pieces;
  std::string piece = kFirstStart;
  std::string attribute;
  auto next_piece = [&] {
    pieces.push_back(piece + kPause);
    // When the cut comes just before an attribute step, this is still the old colour; the new one
    // follows as the first step of the piece.
    piece = kResume + attribute;
  };
  for (const DrawStep& step : steps) {
    if (step.kind != DrawStep::kText) {
      // Control sequences are not split: one that does not fit goes whole into the next piece,
      // since half a sequence would not be understood by the terminal.
      if (piece.size() + step.bytes.size() > room) next_piece();
      piece += step.bytes;
      if (step.kind == DrawStep::kAttribute) attribute = step.full_attribute;
      continue;
    }
    size_t done = 0;
    // Text may be cut anywhere. The first piece already holds 28 characters when the 67 of the top
    // edge arrive: 40 go in, and the other 27 follow the 15 that open the next piece.
    while (done < step.bytes.size()) {
      // Tested before the subtraction below, so that at least one character fits and the loop
      // always moves on.
      if (piece.size() >= room) next_piece();
      size_t take = std::min(room - piece.size(), step.bytes.size() - done);
      piece += step.bytes.substr(done, take);
      done += take;
    }
  }
  pieces.push_back(piece + kFinish);
  return pieces;
}

}  // namespace

const std::vector<std::string>& PlainScreenLines() {
  static const std::vector<std::string> lines = [] {
    const std::string margin(5, ' ');
    auto boxed = [&margin](const std::string& content) {
      // 5 + 1 + 66 + 1 = 73 characters, so the right edge stands in column 73 as on the ANSI
      // screen.
      return margin + kVertical + Padded(content, kBoxWidth) + kVertical;
    };
    std::vector<std::string> result;
    result.push_back(margin + Border(kTopLeft, kTopRight));
    result.push_back(boxed(std::string(kTitleIndent, ' ') + kTitle));
    result.push_back(boxed(""));
    for (size_t i = 0; i < std::size(kBodyRows); ++i)
      result.push_back(boxed(BodyText(i, kDeclinePlain)));
    result.push_back(margin + Border(kBottomLeft, kBottomRight));
    return result;
  }();
  return lines;
}

const std::vector<std::string>& AnsiScreenPieces() {
  static const std::vector<std::string> pieces = CutIntoPieces(AnsiDrawing());
  return pieces;
}

const std::vector<std::string>& RipScreenLines() {
  static const std::vector<std::string> lines(std::begin(kRipLines), std::end(kRipLines));
  return lines;
}
