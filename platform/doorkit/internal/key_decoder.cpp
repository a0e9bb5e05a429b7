#include "platform/doorkit/internal/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/base/cp437.h"
#include "platform/base/secret_memory.h"

namespace doorkit::internal {

namespace {

constexpr unsigned char kEsc = 27;

// ECMA-48: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, final
// byte 0x40-0x7E.
bool InsideSequence(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool EndsSequence(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  Compact();
  // Grown by hand: a string that grows itself frees its old buffer, keys
  // and all, unwiped.
  if (bytes_.size() + bytes.size() > bytes_.capacity()) {
    std::string grown;
    grown.reserve(std::max(2 * bytes_.capacity(), bytes_.size() + bytes.size()));
    grown.append(bytes_);
    secret::Wipe(bytes_);
    bytes_ = std::move(grown);
  }
  bytes_.append(bytes);
}

// Decoded bytes are dropped now and then, never one by one from the front.
void KeyDecoder::Compact() {
  if (pos_ == 0) return;
  if (pos_ >= bytes_.size() || (pos_ >= 4096 && pos_ * 2 >= bytes_.size())) ForgetDecoded();
}

// The keys read may be a password: what is dropped is wiped, in place, so
// that no copy of it is left behind in a freed or a moved-from buffer.
void KeyDecoder::ForgetDecoded() {
  const size_t waiting = bytes_.size() - pos_;
  std::memmove(bytes_.data(), bytes_.data() + pos_, waiting);
  secret::Wipe(bytes_.data() + waiting, bytes_.size() - waiting);
  bytes_.resize(waiting);
  pos_ = 0;
}

int KeyDecoder::FinishUtf8() {
  state_ = State::kPlain;
  after_cr_ = false;
  std::string ch = cp437::FromUtf8(utf8_char_);
  utf8_char_.clear();
  return ch.empty() ? -1 : static_cast<unsigned char>(ch[0]);
}

int KeyDecoder::Next(bool quiet) {
  while (pos_ < bytes_.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes_[pos_]);
    switch (state_) {
      case State::kEscape:
        if (c == '[' || c == 'O') {
          ++pos_;
          state_ = State::kSequence;
          sequence_length_ = 2;
          continue;
        }
        state_ = State::kPlain;
        if (c >= 0x20 && c < 0x7F) {
          // Alt and a key, as xterm's metaSendsEscape and PuTTY send it: one
          // key with no character, never a letter typed into a field.
          ++pos_;
          return kSequenceKey;
        }
        return kEsc;  // ESC and a control key: Escape, then that key
      case State::kSequence:
        if (EndsSequence(c)) {
          ++pos_;
          state_ = State::kPlain;
          after_cr_ = false;
          return kSequenceKey;
        }
        if (!InsideSequence(c)) {
          state_ = State::kPlain;  // broken off: the byte is a key of its own
          continue;
        }
        ++pos_;
        if (++sequence_length_ > kMaxSequenceLength) state_ = State::kOverlong;
        continue;
      case State::kOverlong:
        if (InsideSequence(c)) {
          ++pos_;
          continue;
        }
        if (EndsSequence(c)) ++pos_;
        state_ = State::kPlain;
        continue;
      case State::kUtf8:
        if ((c & 0xC0) != 0x80) {
          if (int key = FinishUtf8(); key >= 0) return key;
          continue;
        }
        ++pos_;
        utf8_char_ += static_cast<char>(c);
        if (utf8_char_.size() == utf8_need_) {
          if (int key = FinishUtf8(); key >= 0) return key;
        }
        continue;
      case State::kPlain: break;
    }
    ++pos_;
    if (c == kEsc) {
      state_ = State::kEscape;
      continue;
    }
    if (c >= 0xC0 && utf8_) {
      state_ = State::kUtf8;
      utf8_char_.assign(1, static_cast<char>(c));
      utf8_need_ = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      continue;
    }
    // Enter arrives as CR, CR LF, CR NUL or LF alone: each is one CR.
    if ((c == '\n' || c == 0) && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = (c == '\r');
    return c == '\n' ? '\r' : c;
  }
  if (!quiet) return -1;
  // Nothing more came: what is pending is taken as far as it came.
  switch (state_) {
    case State::kEscape: state_ = State::kPlain; return kEsc;
    case State::kSequence:
    case State::kOverlong: state_ = State::kPlain; return -1;  // a cut-off sequence is no key
    case State::kUtf8: return FinishUtf8();
    case State::kPlain: return -1;
  }
  return -1;
}

}  // namespace doorkit::internal
