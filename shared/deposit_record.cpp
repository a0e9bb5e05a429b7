#include "shared/deposit_record.h"

#include "platform/base/ascii.h"
#include "platform/base/little_endian.h"
#include "platform/base/settings.h"

namespace {}  // namespace

uint8_t DepositScrambleKey() {
  static const uint8_t key = settings::DepositKey();
  return key;
}

std::string ScrambleField(std::string_view text) {
  std::string out(text);
  uint8_t key = DepositScrambleKey();
  for (char& c : out) {
    uint8_t code = c == '_' ? ' ' : static_cast<uint8_t>(c);
    c = static_cast<char>(static_cast<uint8_t>(code + key));
  }
  return out;
}

std::string ScrambleAsTyped(std::string_view text) {
  std::string out(text);
  uint8_t key = DepositScrambleKey();
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) + key));
  return out;
}

std::string UnscrambleField(std::string_view text) {
  std::string out(text);
  uint8_t key = DepositScrambleKey();
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(c) - key));
  return out;
}

DepositRecord BuildDepositRecord(const DepositFields& plain) {
  using namespace deposit_layout;
  DepositRecord record{};
  auto put_scrambled = [&](size_t off, size_t size, const std::string& value) {
    le::PutShortString(record.data(), off, size, ScrambleField(ascii::TrimRight(value)));
  };
  put_scrambled(kNameOffset, kNameSize, plain.name);
  put_scrambled(kVoiceOffset, kVoiceSize, plain.voice);
  put_scrambled(kMaidenOffset, kMaidenSize, plain.maiden);
  // A password with "_" stored as a blank would be one the BBS refuses.
  le::PutShortString(record.data(), kPasswordOffset, kPasswordSize,
                     ScrambleAsTyped(ascii::TrimRight(plain.password)));
  le::PutShortString(record.data(), kDateOffset, kDateSize, plain.date);
  return record;
}

DepositFields ReadDepositRecord(const DepositRecord& record) {
  using namespace deposit_layout;
  const uint8_t* r = record.data();
  DepositFields fields;
  fields.name = UnscrambleField(le::ShortString(r, kNameOffset, kNameSize));
  fields.voice = UnscrambleField(le::ShortString(r, kVoiceOffset, kVoiceSize));
  fields.maiden = UnscrambleField(le::ShortString(r, kMaidenOffset, kMaidenSize));
  fields.password = UnscrambleField(le::ShortString(r, kPasswordOffset, kPasswordSize));
  fields.date = le::ShortString(r, kDateOffset, kDateSize);
  return fields;
}
