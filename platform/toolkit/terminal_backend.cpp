#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/cp437.h"
#include "platform/base/error_handler.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"
#include "platform/toolkit/internal/backend.h"
#include "platform/toolkit/orderly_end.h"

// The screen on a real terminal through ncursesw.
namespace toolkit {
namespace {

// User key codes for keys terminfo may not name.
constexpr int kCodeCtrlLeft = KEY_MAX + 1;
constexpr int kCodeCtrlRight = KEY_MAX + 2;

// curses numbers colours in ANSI order, the PC attribute in CGA order: blue
// and red (and cyan and brown) trade places.
constexpr std::array<short, 8> kCursesColor{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

volatile sig_atomic_t curses_active = 0;
// A signal that asks the program to end (hang-up, Ctrl-C, kill, Ctrl-\),
// caught here and acted on at the next key wait: the table is closed and
// the screen cleared there, which a signal handler cannot do.
volatile sig_atomic_t ending_signal = 0;

// How often a key wait looks for a caught signal and a terminal that has
// gone.
constexpr int kKeyWaitSliceMs = 200;
// A terminal whose reads keep ending at once without a key has no more
// input (read() gives 0 or an error again and again).
constexpr int kEmptyReadsOfAGoneTerminal = 20;

// What wipes the screen on the way out, taken from terminfo at the start so
// that a fatal signal's handler can write it: colours off, then every row
// erased where it stands, then the cursor home. Not a clear of the whole
// screen: tmux, PuTTY and VTE keep a cleared screen in their scrollback,
// and with it a deposit's password.
constexpr int kWipedRows = 60;  // a terminal made taller after the start too
char wipe_screen[2048] = "\x1b[0m\x1b[H\x1b[2J";
size_t wipe_length = 11;

constexpr std::array<int, 7> kFatalSignals{SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                           SIGABRT, SIGTRAP, SIGSYS};
// Every signal whose default would end the program with the screen as it
// is (a CPU limit's SIGXCPU among them). SIGXFSZ stays ignored: a file size
// limit is a write error the manager reports.
constexpr std::array<int, 14> kEndingSignals{SIGHUP,  SIGTERM,   SIGINT,  SIGQUIT, SIGUSR1,
                                             SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU, SIGVTALRM,
                                             SIGPROF, SIGSTKFLT, SIGIO,   SIGPWR};

void OnEndingSignal(int sig) {
  if (ending_signal == 0) ending_signal = sig;
}

void CatchEndingSignals(bool catching) {
  struct sigaction action {};
  action.sa_handler = catching ? OnEndingSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kEndingSignals) sigaction(sig, &action, nullptr);
}

// A terminfo string without its padding ("$<50>" on a vt100), which only
// tputs reads; "" when the terminal lacks it.
std::string Capability(const char* name, int row = -1) {
  const char* seq = tigetstr(const_cast<char*>(name));
  if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) return "";
  if (row >= 0) seq = tiparm(seq, row, 0);
  std::string out;
  for (const char* c = seq; c != nullptr && *c != 0; ++c) {
    if (c[0] == '$' && c[1] == '<' && std::strchr(c, '>') != nullptr) {
      c = std::strchr(c, '>');
    } else {
      out += *c;
    }
  }
  return out;
}

void RememberWipe() {
  const std::string erase_row = Capability("el");
  if (erase_row.empty() || Capability("cup", 0).empty()) return;  // keep the ANSI default
  std::string wipe = Capability("sgr0");
  for (int row = 0; row < kWipedRows; ++row) wipe += Capability("cup", row) + erase_row;
  wipe += Capability("cup", 0);
  if (wipe.size() >= sizeof wipe_screen) return;
  std::memcpy(wipe_screen, wipe.data(), wipe.size());
  wipe_length = wipe.size();
}

// Gives the terminal back with the screen wiped, so that nothing the
// manager showed (a deposit's password) stays on a terminal without an
// alternate screen (the Linux console, a vt100). From a fatal signal's
// handler only the direct write is safe (and endwin, needed all the same).
void RestoreTerminal(bool from_signal) {
  if (!curses_active) return;
  curses_active = 0;
  // First every row blanked where it stands; only then may curses clear
  // (a screen that goes to the scrollback is empty by then).
  (void)!write(STDOUT_FILENO, wipe_screen, wipe_length);
  if (!from_signal) {
    // curses' own copies of the screen are blanked too.
    attrset(A_NORMAL);
    erase();
    refresh();
  }
  curs_set(1);
  endwin();
  std::fflush(stdout);
  CatchEndingSignals(false);
}

void RestoreTerminalAtExit() { RestoreTerminal(false); }

// A fatal signal gives the terminal back before the program dies of it.
void OnFatalSignal(int sig) {
  RestoreTerminal(true);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The terminal has gone when its input reports a hang-up or an error.
bool InputGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct KeyCode {
  int code;
  Key key;
};
constexpr std::array<KeyCode, 22> kKeyCodes{{
    {KEY_UP, Key::kUp},
    {KEY_DOWN, Key::kDown},
    {KEY_LEFT, Key::kLeft},
    {KEY_RIGHT, Key::kRight},
    {KEY_PPAGE, Key::kPgUp},
    {KEY_NPAGE, Key::kPgDn},
    {KEY_HOME, Key::kHome},
    {KEY_END, Key::kEnd},
    {KEY_A1, Key::kHome},
    {KEY_C1, Key::kEnd},
    {KEY_A3, Key::kPgUp},
    {KEY_C3, Key::kPgDn},
    {KEY_FIND, Key::kHome},
    {KEY_SELECT, Key::kEnd},
    {KEY_BTAB, Key::kShiftTab},
    {KEY_ENTER, Key::kEnter},
    {KEY_BACKSPACE, Key::kBackspace},
    {KEY_DC, Key::kDel},
    {KEY_IC, Key::kIns},
    {KEY_F(10), Key::kF10},
    {kCodeCtrlLeft, Key::kCtrlLeft},
    {kCodeCtrlRight, Key::kCtrlRight},
}};

// Control characters that are keys of their own.
KeyPress ControlKey(int ch) {
  switch (ch) {
    case 9: return {Key::kTab, 0};
    case 10:
    case 13: return {Key::kEnter, 0};
    case 8:
    case 127: return {Key::kBackspace, 0};
    case 21: return {Key::kCtrlU, 0};
    case 23: return {Key::kCtrlW, 0};
    case 27: return {Key::kEsc, 0};
    default: return {Key::kOther, 0};
  }
}

class TerminalBackend : public Backend {
 public:
  TerminalBackend() {
    // Code page 437 glyphs go out as UTF-8: without a UTF-8 locale in the
    // environment (LANG unset, as under many BBS set-ups), take C.UTF-8.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "This program needs a terminal.\n");
      std::exit(1);
    }
    // No Ctrl-Z: a stopped manager would hand the shell a screen with a
    // deposit on it (curses takes SIGTSTP over only when it is not ignored).
    std::signal(SIGTSTP, SIG_IGN);
    // A terminal curses does not know, or one that cannot place the
    // cursor (TERM=dumb), would show a garbled screen.
    if (!CanAddressCursor() || !newterm(nullptr, stdout, stdin)) {
      std::fprintf(stderr, "This terminal (TERM=%s) cannot be used.\n",
                   settings::TerminalName().c_str());
      std::exit(1);
    }
    curses_active = 1;
    RememberWipe();
    for (int sig : kFatalSignals) std::signal(sig, OnFatalSignal);
    ending_signal = 0;
    CatchEndingSignals(true);
    static bool exit_step_added = false;
    if (!exit_step_added) {
      std::atexit(RestoreTerminalAtExit);
      exit_step_added = true;
    }
    if (LINES < kScreenRows || COLS < kScreenCols) {
      int have_cols = COLS, have_rows = LINES;
      RestoreTerminal(false);
      std::fprintf(stderr,
                   "This program needs a terminal of at least 80 x 25 characters; "
                   "this one is %d x %d.\n",
                   have_cols, have_rows);
      std::exit(1);
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    leaveok(stdscr, FALSE);
    SetUpColors();
    DefineCtrlArrows();
    DefineOtherTerminalsKeys();
    curs_set(0);
    shown_.fill(Cell{0, 0xFF});  // nothing matches: the first Show draws all
  }

  void Show(const Cell* cells, int cursor_col, int cursor_row, bool cursor_on) override {
    last_cells_ = cells;
    last_cursor_ = {cursor_col, cursor_row, cursor_on ? 1 : 0};
    if (too_small_) return;
    for (int row = 0; row < kScreenRows; ++row)
      for (int col = 0; col < kScreenCols; ++col) {
        const Cell& c = cells[row * kScreenCols + col];
        Cell& old = shown_[row * kScreenCols + col];
        if (c == old) continue;
        old = c;
        DrawCell(col, row, c);
      }
    curs_set(cursor_on ? 1 : 0);
    move(cursor_row - 1, cursor_col - 1);
    refresh();
  }

  KeyPress ReadKey() override {
    int empty_reads = 0;
    for (;;) {
      if (ending_signal != 0) {
        if (errors::ReportingError()) return {Key::kEsc, 0};  // the error's own end follows
        EndOrderly(128 + ending_signal);
      }
      wint_t wc = 0;
      const long long asked = NowMs();
      int kind = ReadWithin(kKeyWaitSliceMs, &wc);
      if (kind == ERR) {
        // No key in the slice, a signal, or a terminal with no more input.
        const bool at_once = NowMs() - asked < kKeyWaitSliceMs / 2;
        empty_reads = at_once ? empty_reads + 1 : 0;
        if (ending_signal == 0 && (InputGone() || empty_reads >= kEmptyReadsOfAGoneTerminal)) {
          if (errors::ReportingError()) return {Key::kEsc, 0};
          EndOrderly(kTerminalGoneCode);
        }
        continue;
      }
      empty_reads = 0;
      bool resize = kind == KEY_CODE_YES && static_cast<int>(wc) == KEY_RESIZE;
      if (too_small_ && !resize) continue;  // keys typed blind are dropped
      if (kind == KEY_CODE_YES) {
        if (static_cast<int>(wc) == KEY_RESIZE) {
          Redraw();
          continue;
        }
        for (const auto& e : kKeyCodes)
          if (e.code == static_cast<int>(wc)) return {e.key, 0};
        int mapped = MappedCode(static_cast<int>(wc));
        if (mapped) return {mapped == kCodeCtrlLeft ? Key::kCtrlLeft : Key::kCtrlRight, 0};
        return {Key::kOther, 0};
      }
      if (wc == 27) return AfterEscape();
      if (wc < 0x20 || wc == 0x7F) return ControlKey(static_cast<int>(wc));
      int byte = cp437::FromUnicode(static_cast<char32_t>(wc));
      if (byte < 0x20) return {Key::kOther, 0};
      return CharKey(static_cast<uint8_t>(byte));
    }
  }

  bool KeyWaiting() override {
    nodelay(stdscr, TRUE);
    wint_t wc = 0;
    int kind = get_wch(&wc);
    nodelay(stdscr, FALSE);
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES)
      ungetch(static_cast<int>(wc));
    else
      unget_wch(static_cast<wchar_t>(wc));
    return true;
  }

  // Terminals send Alt with a key as Escape and the key; what follows an
  // Escape within the escape delay decides. curses has waited that delay
  // already before it gave the Escape alone: whatever came in it is in its
  // queue, so it is looked at without a second wait. A printable key makes
  // it Alt+key. "[" or "O" starts a sequence curses did not know (Alt with
  // a cursor key, say): it is read to its end and given as kNone. Anything
  // else, or nothing, leaves a lone Escape, and the next key is put back.
  // PuTTY and rxvt send Alt with a cursor key as Escape and the key's own
  // sequence (ESC ESC [ A), which curses may or may not have decoded.
  KeyPress AfterEscape() {
    wint_t next = 0;
    int kind = ReadWithin(0, &next);
    if (kind == ERR) return {Key::kEsc, 0};
    if (kind == KEY_CODE_YES && static_cast<int>(next) != KEY_RESIZE) return {Key::kNone, 0};
    if (kind == OK && next == 27) {
      kind = ReadWithin(0, &next);
      if (kind == ERR) return {Key::kEsc, 0};  // two Escapes at once count as one
      if (kind == KEY_CODE_YES && static_cast<int>(next) != KEY_RESIZE) return {Key::kNone, 0};
    }
    if (kind == OK && (next == '[' || next == 'O')) {
      // Parameter and intermediate bytes, then one final byte; the Linux
      // console's function keys (PuTTY's "Linux" mode too) are ESC [ [ and
      // a letter, which is part of the key, not a key of its own.
      const bool csi = next == '[';
      bool first = true;
      while (ReadWithin(ESCDELAY, &next) == OK && next >= 0x20 && next < 0x40) first = false;
      if (csi && first && next == '[') ReadWithin(ESCDELAY, &next);
      return {Key::kNone, 0};
    }
    if (kind == OK && next >= 0x20 && next != 0x7F) {
      int byte = cp437::FromUnicode(static_cast<char32_t>(next));
      return {Key::kAlt, static_cast<uint8_t>(byte > 0 ? byte : 0)};
    }
    if (kind == KEY_CODE_YES)
      ungetch(static_cast<int>(next));
    else
      unget_wch(static_cast<wchar_t>(next));
    return {Key::kEsc, 0};
  }

  static int ReadWithin(int milliseconds, wint_t* wc) {
    timeout(milliseconds);
    int kind = get_wch(wc);
    timeout(-1);
    return kind;
  }

  static bool CanAddressCursor() {
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return false;
    const char* cup = tigetstr(const_cast<char*>("cup"));
    bool addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != 0;
    del_curterm(cur_term);
    return addressing;
  }

  void Beep() override { beep(); }
  void Delay(int milliseconds) override { napms(milliseconds); }
  bool HasColors() override { return colors_; }
  bool Headless() override { return false; }
  void AddKeys(std::string_view) override {}
  void Stop() override {
    RestoreTerminal(false);
    secret::Wipe(shown_.data(), sizeof shown_);
  }
  ~TerminalBackend() override { Stop(); }

 private:
  void SetUpColors() {
    colors_ = has_colors() && start_color() == OK && COLORS >= 8;
    if (!colors_) return;
    sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < (sixteen_ ? 16 : 8); ++fg) {
        short cf = kCursesColor[fg & 7];
        if (fg >= 8) cf = static_cast<short>(cf + 8);
        init_pair(static_cast<short>(PairFor(fg, bg)), cf, kCursesColor[bg]);
      }
  }

  int PairFor(int fg, int bg) const {
    return 1 + bg * (sixteen_ ? 16 : 8) + (sixteen_ ? fg : fg & 7);
  }

  attr_t AttrsFor(uint8_t pc, short* pair) const {
    int fg = Foreground(pc), bg = Background(pc);
    attr_t a = Blinks(pc) ? A_BLINK : A_NORMAL;
    if (colors_) {
      *pair = static_cast<short>(PairFor(fg, bg));
      if (!sixteen_ && fg >= 8) a |= A_BOLD;
    } else {
      *pair = 0;
      if (fg >= 8) a |= A_BOLD;
      if (bg > (fg & 7)) a |= A_REVERSE;
    }
    return a;
  }

  void DrawCell(int col, int row, const Cell& c) {
    short pair = 0;
    attr_t a = AttrsFor(c.attr, &pair);
    wchar_t text[2] = {static_cast<wchar_t>(cp437::ToUnicode(c.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    // The bottom-right cell reports ERR although it is drawn.
    mvadd_wch(row, col, &cc);
  }

  // After a resize: the whole screen again, or while the terminal is too
  // small for it, a line that says so.
  void Redraw() {
    too_small_ = LINES < kScreenRows || COLS < kScreenCols;
    erase();
    shown_.fill(Cell{0, 0xFF});
    if (too_small_) {
      attrset(A_NORMAL);
      mvprintw(0, 0, "Please make the terminal at least 80 x 25 (it is %d x %d).", COLS, LINES);
      refresh();
      return;
    }
    clearok(stdscr, TRUE);
    if (last_cells_) Show(last_cells_, last_cursor_[0], last_cursor_[1], last_cursor_[2] != 0);
  }

  // A terminal may send other sequences for the keys the manager uses than
  // its terminfo entry names: PuTTY and the Linux console Home and End as
  // ESC [1~ and ESC [4~, rxvt as ESC [7~ and ESC [8~, xterm its cursor keys
  // as ESC [A... when they are not in application mode. Those curses does not
  // know yet are taught, so that they arrive as their keys.
  static void DefineOtherTerminalsKeys() {
    static constexpr struct {
      const char* sequence;
      int code;
    } kSequences[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
        {"\033[H", KEY_HOME},   {"\033[F", KEY_END},    {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
        {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},
    };
    for (const auto& s : kSequences)
      if (key_defined(s.sequence) == 0) define_key(s.sequence, s.code);
  }

  // Ctrl-Left/Right have no fixed curses code: take terminfo's kLFT5/kRIT5
  // when the terminal names them, else teach curses the xterm sequences.
  void DefineCtrlArrows() {
    DefineKey("kLFT5", kCodeCtrlLeft, &ctrl_left_code_);
    DefineKey("kRIT5", kCodeCtrlRight, &ctrl_right_code_);
    for (const char* seq : {"\033[1;5D", "\033[5D", "\033Od"})
      if (key_defined(seq) == 0) define_key(seq, kCodeCtrlLeft);
    for (const char* seq : {"\033[1;5C", "\033[5C", "\033Oc"})
      if (key_defined(seq) == 0) define_key(seq, kCodeCtrlRight);
  }

  void DefineKey(const char* capname, int own_code, int* found_code) {
    char* seq = tigetstr(const_cast<char*>(capname));
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1) || *seq == 0) return;
    int code = key_defined(seq);
    if (code > 0) {
      *found_code = code;
    } else if (code == 0) {
      define_key(seq, own_code);
    }
  }

  int MappedCode(int code) const {
    if (code == ctrl_left_code_) return kCodeCtrlLeft;
    if (code == ctrl_right_code_) return kCodeCtrlRight;
    return 0;
  }

  const Cell* last_cells_ = nullptr;
  std::array<int, 3> last_cursor_{1, 1, 0};
  bool too_small_ = false;
  bool colors_ = false;
  bool sixteen_ = false;
  int ctrl_left_code_ = -2;
  int ctrl_right_code_ = -2;
  std::array<Cell, kScreenCols * kScreenRows> shown_;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace toolkit
