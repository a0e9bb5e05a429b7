#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The caller's bytes made into keys. Pure: bytes go in, keys come out, no
// clock and no I/O, so a caller's input is decoded the same whatever its
// timing. Each byte is looked at once (linear time), and no sequence is
// kept whole, so megabytes of an unfinished escape sequence cost no more
// than as many plain keys.
namespace doorkit::internal {

// A cursor or function key (ESC [ ... or ESC O ...), or Alt and a key (ESC
// and a printable character in one burst): one key, no character.
constexpr int kSequenceKey = 0x100;
// A sequence longer than this is not a terminal's key: it gives no key,
// and what follows of it is dropped up to its final byte.
constexpr size_t kMaxSequenceLength = 32;

class KeyDecoder {
 public:
  // Bytes from the caller, in the order they came.
  void Feed(std::string_view bytes);
  // The next key: a code page 437 character (0-255), kSequenceKey, or -1
  // when no whole key is waiting. `quiet` says that no more bytes came for
  // a while: a lone ESC is then the Escape key, and a sequence or a UTF-8
  // character cut short is taken as far as it came.
  int Next(bool quiet);
  // Keys from a UTF-8 terminal (local mode) are its characters in code
  // page 437.
  void SetUtf8(bool on) { utf8_ = on; }
  // No byte waits to be decoded.
  bool Empty() const { return pos_ >= bytes_.size() && state_ == State::kPlain; }
  // Wipes the bytes already decoded (a password just typed, say) and keeps
  // those still waiting, keys typed ahead, for the next Next.
  void ForgetDecoded();

 private:
  enum class State { kPlain, kEscape, kSequence, kOverlong, kUtf8 };
  int FinishUtf8();
  void Compact();

  std::string bytes_;
  size_t pos_ = 0;  // bytes_ before pos_ are decoded
  State state_ = State::kPlain;
  size_t sequence_length_ = 0;
  std::string utf8_char_;  // at most 4 bytes
  size_t utf8_need_ = 0;
  bool utf8_ = false;
  bool after_cr_ = false;
};

}  // namespace doorkit::internal
