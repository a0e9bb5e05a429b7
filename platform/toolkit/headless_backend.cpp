/*
 * Serves keys from a queue and discards pictures, beeps and delays, so screen code can run
 * unattended at full speed.
 */
#include <deque>

#include "platform/toolkit/internal/backend.h"
#include "platform/toolkit/keys.h"

// The test screen: keys from a script, nothing shown, no waiting.
namespace toolkit {
namespace {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(std::string_view script, bool colours) : colours_(colours) { AddKeys(script); }
  void Show(const Cell*, int, int, bool) override {}
  KeyPress ReadKey() override {
    // Throws instead of waiting, since nobody is there to type: a loop that reads keys ends here
    // rather than hanging. KeyWaiting tells beforehand whether a key is left.
    if (keys_.empty()) throw NoMoreKeys{};
    KeyPress k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool KeyWaiting() override { return !keys_.empty(); }
  void Beep() override {}
  void Delay(int) override {}
  bool HasColors() override { return colours_; }
  bool Headless() override { return true; }
  void AddKeys(std::string_view script) override {
    // Added behind the keys not yet read, so scripts play in the order they were given.
    for (const KeyPress& k : ParseKeyScript(script)) keys_.push_back(k);
  }
  void Stop() override {}

 private:
  bool colours_;
  std::deque<KeyPress> keys_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(std::string_view key_script, bool colours) {
  return std::make_unique<HeadlessBackend>(key_script, colours);
}

}  // namespace toolkit
