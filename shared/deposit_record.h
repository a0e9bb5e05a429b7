#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One deposit as it crosses from the door to the manager in UPW.DAT: five
// short strings in 96 bytes, the four personal fields scrambled, the date
// (MM-DD-YY) plain.
constexpr size_t kDepositRecordSize = 96;
using DepositRecord = std::array<uint8_t, kDepositRecordSize>;

namespace deposit_layout {
constexpr size_t kNameOffset = 0, kNameSize = 35;
constexpr size_t kVoiceOffset = 36, kVoiceSize = 18;
constexpr size_t kMaidenOffset = 55, kMaidenSize = 15;
constexpr size_t kPasswordOffset = 71, kPasswordSize = 15;
constexpr size_t kDateOffset = 87, kDateSize = 8;
}  // namespace deposit_layout

// The fields of a deposit in plain text.
struct DepositFields {
  std::string name;
  std::string voice;
  std::string maiden;
  std::string password;
  std::string date;  // MM-DD-YY
};

// The scrambling key both programs share. Its built-in value can be changed
// with the setting GTV_DEPOSIT_KEY (a number 0-255 in the environment of
// both programs); door and manager must agree on it.
uint8_t DepositScrambleKey();

// "_" becomes a blank, then every code moves up by the key (mod 256).
std::string ScrambleField(std::string_view text);
// Every code moves up by the key, "_" included: the password, which must
// come back exactly as the BBS knows it.
std::string ScrambleAsTyped(std::string_view text);
// Every code moves down by the key (mod 256).
std::string UnscrambleField(std::string_view text);

// The record for a deposit: each personal field without its trailing
// blanks, scrambled (the password as typed, the other three with "_" as a
// blank); the date plain; unused slots zero.
DepositRecord BuildDepositRecord(const DepositFields& plain);
// The plain fields of a record: the four personal fields unscrambled, the
// date as stored.
DepositFields ReadDepositRecord(const DepositRecord& record);
// The same with another key than the setting's: the vault seals the record
// as plain text (key 0) inside its own encryption.
DepositRecord BuildDepositRecord(const DepositFields& plain, uint8_t key);
DepositFields ReadDepositRecord(const DepositRecord& record, uint8_t key);
