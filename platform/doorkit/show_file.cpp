// ShowFile: a sysop-made screen (ANSI or RIPscrip) sent as it is, up to the
// DOS end-of-file mark that may precede a SAUCE record.
#include <string>

#include "platform/base/dos_file.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

void ShowFile(const std::string& name, const std::string& directory) {
  dos::File f;
  if (f.Open(directory + name, dos::OpenMode::kRead) != 0) return;
  internal::Debug("ShowFile " + name);
  char buffer[4096];
  for (;;) {
    long long n = f.ReadSome(buffer, sizeof buffer);
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    size_t eof = chunk.find('\x1a');
    internal::CheckPendingEnd();
    internal::Echo(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  // The file may have changed the colours: the next text sets them again.
  internal::State().caller_attr = internal::State().local_attr = -1;
}

}  // namespace doorkit
