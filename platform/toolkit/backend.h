#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"

// What a screen backend does: show the cell buffer, read keys, sound.
// Internal to the toolkit.
namespace toolkit {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void Show(const Cell* cells, int cursor_col, int cursor_row, bool cursor_on) = 0;
  virtual KeyPress ReadKey() = 0;
  virtual bool KeyWaiting() = 0;
  virtual void Beep() = 0;
  virtual void Delay(int milliseconds) = 0;
  virtual bool HasColors() = 0;
  virtual bool Headless() = 0;
  virtual void AddKeys(std::string_view script) = 0;
  virtual void Stop() = 0;
};

std::unique_ptr<Backend> MakeTerminalBackend();
std::unique_ptr<Backend> MakeHeadlessBackend(std::string_view key_script, bool colours);
// Turns a key script into keys (keys.h describes the notation).
std::vector<KeyPress> ParseKeyScript(std::string_view script);

// Puts a key back: the next ReadKey returns it.
void PushBackKey(const KeyPress& key);
void ForgetPushedBackKeys();

// The running backend, or null.
Backend* CurrentBackend();

}  // namespace toolkit
