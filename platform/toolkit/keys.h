#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/key_press.h"

// Keys as the manager sees them, whatever the terminal sends.
namespace toolkit {

// Waits for the next key (the screen is shown first). Alt keys, and key
// sequences no key stands for, are dropped here: no routine is bound to one.
KeyPress ReadKey();
// True when a key (not a dropped one) is already waiting.
bool KeyWaiting();
// True for the keys that carry no character (cursor and function keys),
// the ones a PC reports with character code 0.
bool IsSpecialKey(const KeyPress& k);

// Key scripts for the headless screen: plain characters stand for
// themselves (UTF-8 is taken as code page 437), names in angle brackets for
// the other keys: <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End>
// <Tab> <ShiftTab> <CtrlLeft> <CtrlRight> <Esc> <Enter> <Bs> <Del> <Ins>
// <CtrlW> <CtrlU> <F10> <Alt> (an Alt key) <lt> (a literal '<').
// Headless: queue more keys. ReadKey on an empty queue throws
// NoMoreKeys, so a test never hangs.
void AddKeys(std::string_view script);
struct NoMoreKeys {};
// A printable name of a key, for test messages.
std::string KeyName(const KeyPress& k);

}  // namespace toolkit
