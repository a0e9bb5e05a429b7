/*
 * Moves the configuration record between memory and its 53 bytes on disk. A missing file is
 * created by replacement through a temporary file, while an existing one is overwritten in place,
 * and each step hands its DOS error number straight back to the caller.
 */
#include "manager/common/config_file.h"

#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"
#include "platform/base/little_endian.h"

// The value goes low byte first: 0x12345678 is stored as 78 56 34 12. DecodeConfigRecord must
// mirror any change here.
std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& record) {
  std::array<uint8_t, kConfigRecordSize> bytes{};
  le::PutU32(bytes.data(), 0, record.check_value);
  for (size_t i = 0; i < kConfigReservedSize; ++i) bytes[4 + i] = record.reserved[i];
  return bytes;
}

ConfigRecord DecodeConfigRecord(const uint8_t* bytes) {
  ConfigRecord record;
  record.check_value = le::U32(bytes, 0);
  for (size_t i = 0; i < kConfigReservedSize; ++i) record.reserved[i] = bytes[4 + i];
  return record;
}

namespace {

// Whole or not at all, even after a power cut: a GTV.CFG cut short would
// read as a damaged file at the next start.
int CreateConfigFile(const std::string& path) {
  auto bytes = EncodeConfigRecord(ConfigRecord{});
  // The temporary name is built from the resolved path, so it lies beside the file that is
  // replaced.
  std::string resolved = dos::ResolvePath(path);
  return dos::ReplaceFile(resolved, resolved + ".TMP", bytes.data(), bytes.size(),
                          dos::Access::kPrivate);
}

}  // namespace

int ReadConfigFile(const std::string& path, ConfigRecord& record) {
  if (!dos::Exists(path)) {
    if (int err = CreateConfigFile(path)) return err;
  }
  dos::File file;
  if (int err = file.Open(path, dos::OpenMode::kRead)) return err;
  std::array<uint8_t, kConfigRecordSize> bytes{};
  if (int err = file.ReadExact(bytes.data(), bytes.size())) return err;
  if (int err = file.Close()) return err;
  // Reached only after a whole record was read and the file closed; on an error the caller's
  // record stays as it was.
  record = DecodeConfigRecord(bytes.data());
  return 0;
}

int WriteConfigFile(const std::string& path, const ConfigRecord& record) {
  dos::File file;
  if (int err = file.Open(path, dos::OpenMode::kReadWrite)) return err;
  auto bytes = EncodeConfigRecord(record);
  if (int err = file.WriteAll(bytes.data(), bytes.size())) return err;
  // Synced before the close, so success is reported only once the system has been asked to put the
  // bytes on disk.
  if (int err = file.Sync()) return err;
  return file.Close();
}
