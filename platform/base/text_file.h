#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/dos_file.h"

// Text files: the programs write lines ended by CR LF and read lines ended
// by CR LF or LF.
namespace dos {

// Joins lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

// A text that came from outside (a caller's name, what he typed), made fit
// for one line of a log: each control character (codes 0 to 31 and 127)
// becomes "^" and its letter (Ctrl-Z "^Z", Escape "^[", 127 "^?"), so that
// it can neither end the line or the file nor drive the terminal of whoever
// reads the log. Every other byte is kept, or with kAsHex each byte above
// 127 is written "\xHH" (for a line that must be plain ASCII).
enum class HighBytes { kKept, kAsHex };
std::string LogSafe(std::string_view text, HighBytes high = HighBytes::kKept);

// Appends `text` to the file in one write, so that lines of two programs
// appending at once never mix. When the file does not exist it is created
// and `header` goes in front of `text` (in the same write). 0 or the DOS
// error number; `created` (if given) tells whether the file was new. The
// existing file is opened as OpenExisting does (a planted link or a FIFO is
// refused with 5); a new one is never writable by others, and an existing
// one of the program's own user loses others' write.
int AppendText(const std::string& path, const std::string& text, const std::string& header = "",
               Access access = Access::kPublic, bool* created = nullptr);

// Reads a text file line by line without holding it whole in memory.
class TextReader {
 public:
  int Open(const std::string& path);  // 0 or the DOS error number
  // Next line without its line end; false at the end of the file. A read
  // error ends the lines and leaves its number in error().
  bool ReadLine(std::string& line);
  // The same without a copy: `line` stays valid until the next call.
  bool ReadLine(std::string_view& line);
  int error() const { return error_; }
  void Close() { file_.Close(); }

 private:
  bool Fill();
  File file_;
  std::string buffer_;  // bytes [pos_, end_) read and not yet taken
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

// Every line of a text file; 0 or the DOS error number.
int ReadAllLines(const std::string& path, std::vector<std::string>& lines);

}  // namespace dos
