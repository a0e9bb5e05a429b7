// ToggleUserFlag: one bit of the caller's Flags in EXITINFO.BBS, which the
// BBS takes over when the caller returns to it.
#include <cstdint>

#include "platform/base/dos_file.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

namespace {
constexpr long long kFlags = 677;  // UserInfo.Flags, Byte[4]: sets A to D
}

void ToggleUserFlag(int flag) {
  if (flag < 1 || flag > 32) return;
  std::string path = internal::ExitInfoPath().empty() ? "EXITINFO.BBS" : internal::ExitInfoPath();
  if (!dos::Exists(path)) EndProgram(kNoExitInfo);
  dos::File f;
  if (int err = f.Open(path, dos::OpenMode::kReadWrite); err != 0) RunError(err);
  const long long offset = kFlags + (flag - 1) / 8;
  uint8_t byte = 0;
  int err = f.Seek(offset);
  if (err == 0) err = f.ReadExact(&byte, 1);
  byte ^= static_cast<uint8_t>(1u << ((flag - 1) % 8));
  if (err == 0) err = f.Seek(offset);
  if (err == 0) err = f.WriteAll(&byte, 1);
  if (err == 0) err = f.Close();
  if (err != 0) RunError(err);
  internal::State().caller.user.flags[static_cast<size_t>((flag - 1) / 8)] = byte;
  internal::Debug("ToggleUserFlag " + std::to_string(flag));
}

}  // namespace doorkit
