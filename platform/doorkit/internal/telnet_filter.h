#pragma once
#include <string>
#include <string_view>

// Telnet on an inherited socket: the caller's input with the telnet
// commands taken out, and the door's output with byte 255 doubled. Pure:
// bytes in, bytes out, no I/O. The filter keeps its state between pieces,
// so a command split across two reads is taken out whole.
namespace doorkit::internal {

class TelnetFilter {
 public:
  // Appends the data bytes of `in` to `out`: IAC IAC is one 255, IAC and
  // WILL/WONT/DO/DONT with their option, IAC SB ... IAC SE and any other
  // IAC command are dropped.
  void Filter(std::string_view in, std::string& out);

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
};

// `bytes` for the socket: each 255 (IAC) sent twice, so the caller's client
// takes it as data.
std::string DoubleIac(std::string_view bytes);

}  // namespace doorkit::internal
