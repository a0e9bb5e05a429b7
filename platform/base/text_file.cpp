/*
 * Appends blocks of text to files and reads files back line by line. An append goes to an existing
 * file in a single write; for a file not there yet, a complete one is built under a temporary name
 * and linked into place, and losing that race leads back to the plain append. Reading runs through
 * one buffer, which is refilled from the file whenever it holds no complete line.
 */
#include "platform/base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/file_calls.h"
#include "platform/base/io_error.h"

namespace dos {

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string LogSafe(std::string_view text, HighBytes high) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      // Flipping bit 6 gives the printable partner at both ends of the range: 26 becomes 90, "Z",
      // and 127 becomes 63, "?".
      out += '^';
      out += static_cast<char>(u ^ 0x40);
    } else if (u > 127 && high == HighBytes::kAsHex) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

int WriteOnce(int fd, const std::string& text) {
  ssize_t n = WriteCall(fd, text.data(), text.size());
  if (n < 0) return ErrorFromErrno(errno);
  // A short write is reported, not continued: a second write could land behind another program's
  // line.
  if (static_cast<size_t>(n) != text.size()) return kDiskWriteError;
  return 0;
}

// A new file gets its first bytes under a temporary name and is linked into
// place whole, so a second writer never appends in front of the header.
int CreateWhole(const std::string& path, const std::string& bytes, mode_t perms, bool& exists) {
  static unsigned counter = 0;
  // The process id keeps two programs apart, the counter two calls in this one. The name stays in
  // the target's directory because a hard link cannot cross file systems.
  std::string temp =
      path + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".NEW";
  int fd = CreateExclusive(temp, O_WRONLY, perms);
  if (fd < 0) return ErrorFromErrno(errno);
  int result = WriteOnce(fd, bytes);
  if (::close(fd) != 0 && result == 0) result = ErrorFromErrno(errno);
  // Unlike a rename, a link fails when the name is taken, so another program's file is never
  // replaced. In that case the result stays 0, and the caller must look at `exists` first.
  if (result == 0 && LinkCall(temp, path) != 0) {
    if (errno == EEXIST) {
      exists = true;
    } else {
      result = ErrorFromErrno(errno);
    }
  }
  UnlinkCall(temp);
  return result;
}

// A log the program's own user made, by hand or under an older version, may
// still let others write; it is not left so.
void TakeAwayOthersWrite(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & S_IWOTH) != 0) {
    fchmod(fd, st.st_mode & 07775);
  }
}

}  // namespace

int AppendText(const std::string& path, const std::string& text, const std::string& header,
               Access access, bool* created) {
  std::string resolved = ResolvePath(path);
  const mode_t perms = CreationMode(access);
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = OpenExisting(resolved, O_WRONLY | O_APPEND);
    if (fd < 0 && errno == ENOENT) {
      bool exists = false;
      int result = CreateWhole(resolved, header + text, perms, exists);
      if (exists) continue;  // another program created it first: append to theirs
      if (created != nullptr) *created = result == 0;
      return result;
    }
    if (fd < 0) return ErrorFromErrno(errno);
    TakeAwayOthersWrite(fd);
    int result = WriteOnce(fd, text);
    if (::close(fd) != 0 && result == 0) result = ErrorFromErrno(errno);
    if (created != nullptr) *created = false;
    return result;
  }
  return kAccessDenied;
}

int TextReader::Open(const std::string& path) {
  buffer_.clear();
  pos_ = end_ = 0;
  eof_ = false;
  error_ = 0;
  return file_.Open(path, OpenMode::kRead);
}

// Reads the next piece of the file straight into the buffer behind what is
// still unread (moved to the front first).
bool TextReader::Fill() {
  if (eof_) return false;
  constexpr size_t kChunk = 65536;
  const size_t rest = end_ - pos_;
  // The two ranges may overlap, hence memmove. The move, like the resize below, ends the life of
  // views handed out earlier.
  if (pos_ > 0 && rest > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
  pos_ = 0;
  end_ = rest;
  // With 100 bytes unread the buffer grows to 65636, so a line of any length ends up in one piece.
  if (buffer_.size() < end_ + kChunk) buffer_.resize(end_ + kChunk);
  long long n = file_.ReadSome(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0) {
    error_ = static_cast<int>(-n);
    eof_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

bool TextReader::ReadLine(std::string_view& line) {
  for (;;) {
    // Taken afresh on each pass, since Fill may have moved or reallocated the buffer.
    const char* start = buffer_.data() + pos_;
    const void* nl = end_ > pos_ ? std::memchr(start, '\n', end_ - pos_) : nullptr;
    if (nl != nullptr) {
      size_t at = static_cast<size_t>(static_cast<const char*>(nl) - buffer_.data());
      size_t stop = at;
      // The test against pos_ keeps an empty line from looking at a byte before its own start.
      if (stop > pos_ && buffer_[stop - 1] == '\r') --stop;
      line = std::string_view(start, stop - pos_);
      pos_ = at + 1;
      return true;
    }
    if (!Fill()) {
      // What is left without a line feed counts as a last line, also after a read error.
      if (pos_ >= end_) return false;
      size_t stop = end_;
      if (buffer_[stop - 1] == '\r') --stop;
      line = std::string_view(buffer_.data() + pos_, stop - pos_);
      pos_ = end_;
      return true;
    }
  }
}

bool TextReader::ReadLine(std::string& line) {
  std::string_view view;
  if (!ReadLine(view)) return false;
  line.assign(view);
  return true;
}

// Lines are added behind those already in `lines`; after a read error the ones read so far remain.
int ReadAllLines(const std::string& path, std::vector<std::string>& lines) {
  TextReader reader;
  if (int err = reader.Open(path)) return err;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return reader.error();
}

}  // namespace dos
