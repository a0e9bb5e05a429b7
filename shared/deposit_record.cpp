/*
 * Packs the five strings of a deposit into a fixed 96-byte record and unpacks them, shifting the
 * bytes of the four personal fields by a key. The overloads that take a key do the work; the
 * shorter ones pass them the configured key. Nothing in a record tells which key built it, so
 * reading with another key gives wrong text and no error.
 */
#include "shared/deposit_record.h"

#include "platform/base/ascii.h"
#include "platform/base/little_endian.h"
#include "platform/base/settings.h"

uint8_t DepositScrambleKey() {
  // Read at the first call and kept, so a later change of the setting has no effect on a running
  // program.
  static const uint8_t key = settings::DepositKey();
  return key;
}

namespace {

std::string ScrambleWith(std::string_view text, uint8_t key) {
  std::string out(text);
  for (char& c : out) {
    // Unscrambling cannot undo this: "A_B" comes back as "A B".
    uint8_t code = c == '_' ? ' ' : static_cast<uint8_t>(c);
    c = static_cast<char>(static_cast<uint8_t>(code + key));
  }
  return out;
}

std::string AsTypedWith(std::string_view text, uint8_t key) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) + key));
  return out;
}

std::string UnscrambleWith(std::string_view text, uint8_t key) {
  std::string out(text);
  // The cast wraps a negative difference: with key 200, "A" (65) is stored as 9, and 9 - 200 =
  // -191 becomes 65 again.
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) - key));
  return out;
}

}  // namespace

std::string ScrambleField(std::string_view text) {
  return ScrambleWith(text, DepositScrambleKey());
}

std::string ScrambleAsTyped(std::string_view text) {
  return AsTypedWith(text, DepositScrambleKey());
}

std::string UnscrambleField(std::string_view text) {
  return UnscrambleWith(text, DepositScrambleKey());
}

DepositRecord BuildDepositRecord(const DepositFields& plain) {
  return BuildDepositRecord(plain, DepositScrambleKey());
}

DepositFields ReadDepositRecord(const DepositRecord& record) {
  return ReadDepositRecord(record, DepositScrambleKey());
}

DepositRecord BuildDepositRecord(const DepositFields& plain, uint8_t key) {
  using namespace deposit_layout;
  DepositRecord record{};
  auto put_scrambled = [&](size_t off, size_t size, const std::string& value) {
    // Trimmed before the shift, since a nonzero key turns blanks into other codes.
    le::PutShortString(record.data(), off, size, ScrambleWith(ascii::TrimRight(value), key));
  };
  put_scrambled(kNameOffset, kNameSize, plain.name);
  put_scrambled(kVoiceOffset, kVoiceSize, plain.voice);
  put_scrambled(kMaidenOffset, kMaidenSize, plain.maiden);
  // A password with "_" stored as a blank would be one the BBS refuses.
  le::PutShortString(record.data(), kPasswordOffset, kPasswordSize,
                     AsTypedWith(ascii::TrimRight(plain.password), key));
  le::PutShortString(record.data(), kDateOffset, kDateSize, plain.date);
  return record;
}

DepositFields ReadDepositRecord(const DepositRecord& record, uint8_t key) {
  using namespace deposit_layout;
  const uint8_t* r = record.data();
  DepositFields fields;
  fields.name = UnscrambleWith(le::ShortString(r, kNameOffset, kNameSize), key);
  fields.voice = UnscrambleWith(le::ShortString(r, kVoiceOffset, kVoiceSize), key);
  fields.maiden = UnscrambleWith(le::ShortString(r, kMaidenOffset, kMaidenSize), key);
  // The same way back fits the password, as both scramblings add the key.
  fields.password = UnscrambleWith(le::ShortString(r, kPasswordOffset, kPasswordSize), key);
  fields.date = le::ShortString(r, kDateOffset, kDateSize);
  return fields;
}
