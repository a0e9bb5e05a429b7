#pragma once
#include <cstddef>
#include <string>

// Keeping secrets (typed passwords, the access password, plain deposits)
// out of core files and out of memory once they are done with.
namespace secret {

// Makes the process not dumpable (no core file, /proc/<pid>/mem and
// environ owned by root, no ptrace by the same user) and sets the core
// size limit to 0. Both programs call it first thing.
void ForbidDumps();

// Overwrites the bytes with zeros in a way the compiler keeps.
void Wipe(void* bytes, size_t count);
// The string's whole buffer (its capacity, not only its length) is
// overwritten, then the string is emptied.
void Wipe(std::string& text);

// A string that is wiped when it goes out of scope.
class WipedString {
 public:
  WipedString() = default;
  explicit WipedString(std::string text) : text_(std::move(text)) {}
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  ~WipedString() { Wipe(text_); }
  std::string& get() { return text_; }
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

}  // namespace secret
