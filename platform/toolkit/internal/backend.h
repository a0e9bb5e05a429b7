#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/toolkit/cell.h"
#include "platform/toolkit/key_press.h"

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
// Turns a key script into keys (keys.h describes the notation); keys.cpp.
std::vector<KeyPress> ParseKeyScript(std::string_view script);

// Puts a key back: the next ReadKey returns it; keys.cpp.
void PushBackKey(const KeyPress& key);
void ForgetPushedBackKeys();

// The running backend, or null; screen.cpp.
Backend* CurrentBackend();
// Stops the running backend and shows a blank buffer on `backend` instead;
// screen.cpp. The toolkit's other settings are screen_session.cpp's.
void AttachBackend(std::unique_ptr<Backend> backend);

}  // namespace toolkit
