#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// GTV.CFG: fixed 53-byte records of which only the first is used. It holds
// the check value of the access password and 49 reserved bytes that the
// manager keeps exactly as it found them.
constexpr size_t kConfigRecordSize = 53;
constexpr size_t kConfigReservedSize = 49;
//
// The crash invariant: after a crash or a power cut at any moment,
//   1. GTV.CFG is the old one (none, at the first start) or the new one,
//      whole. A new file is created whole (dos::FileReplacement); a new
//      password is one 53-byte write into the file's first sector, synced.

// The stored value while no access password has been set. The empty text
// has this check value, and a password is never shorter than five
// characters, so no password that can be set is known to give it.
constexpr uint32_t kPasswordNotSet = 0xFFFFFFFFu;

struct ConfigRecord {
  uint32_t check_value = kPasswordNotSet;
  std::array<uint8_t, kConfigReservedSize> reserved{};
};

// The 53 bytes of a record: check value little-endian at 0, reserved at 4.
std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& record);
ConfigRecord DecodeConfigRecord(const uint8_t* bytes);

// Creates `path` with one record (the not-set marker, zero reserved bytes)
// when it is missing, then reads its first record. 0 or the DOS error
// number (100 for a file shorter than one record).
int ReadConfigFile(const std::string& path, ConfigRecord& record);
// Writes `record` over the first record of `path`; the rest of the file
// stays. 0 or the DOS error number.
int WriteConfigFile(const std::string& path, const ConfigRecord& record);
