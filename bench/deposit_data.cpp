/*
 * Makes the benchmark's input: invented deposits from a seeded generator, the files that carry
 * them to the manager, and the drop and configuration files its programs start on. A measure takes
 * a directory from FreshDirectory, opens the table there, writes deposits to UPW.DAT for an
 * import, and closes the table again. Paths are built by plain concatenation, so each directory
 * passed in must end in a slash. A file that cannot be written ends the process, so no measure
 * runs on partial data.
 */
#include "bench/deposit_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "manager/common/manager_state.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "platform/base/little_endian.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "shared/check_value.h"

namespace bench {

namespace {

const char* const kFirst[] = {"John",  "Mary",  "Ellis", "Li",   "Anna",  "Pedro", "Olga", "Kofi",
                              "Sven",  "Maria", "Ahmed", "Yuki", "Jean",  "Rosa",  "Ivan", "Chloe",
                              "Tariq", "Ines",  "Hans",  "Mei",  "Piotr", "Nadia", "Omar", "Greta"};
const char* const kSyllables[] = {"son", "berg", "ham",  "ley",   "mar",   "ton",
                                  "ski", "ov",   "wood", "field", "stein", "ard",
                                  "ell", "ros",  "kin",  "dal",   "vic",   "ner"};
const char* const kStart[] = {"And",  "Bar",  "Cal",  "Dun", "Eck", "Fitz", "Gor", "Hal",  "Ivan",
                              "Jor",  "Kal",  "Lind", "Mac", "Nor", "Ost",  "Pat", "Quin", "Ric",
                              "Stan", "Thor", "Ul",   "Van", "Wal", "Yor",  "Zim"};

// The cast to unsigned char matters: toupper is undefined for a negative char.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// A key is the name cut or padded with spaces to 35 characters (15 for a maiden name), then the
// record number right-aligned in five. The first deposit, John Andson, gives JOHN ANDSON, 24
// spaces and "    1", 40 characters in all. Maiden names are taken as they stand, since
// MakeDeposits already uppercases them.
std::vector<std::string> IndexKeys(const std::vector<DepositFields>& deposits, bool maiden) {
  std::vector<std::string> keys;
  keys.reserve(deposits.size());
  for (size_t i = 0; i < deposits.size(); ++i) {
    std::string key = maiden ? deposits[i].maiden : Upper(deposits[i].name);
    key.resize(maiden ? 15 : 35, ' ');
    char number[24];
    std::snprintf(number, sizeof number, "%5ld", static_cast<long>(i) + 1);
    keys.push_back(key + number);
  }
  return keys;
}

std::vector<DepositFields> MakeDeposits(long count, bool sorted, unsigned seed) {
  std::mt19937 generator(seed);
  auto random = [&generator] { return static_cast<unsigned>(generator()); };
  // The list is taken by reference so that it stays an array; as a pointer, sizeof would give the
  // wrong count.
  auto pick = [&random](auto& list) {
    return std::string(list[random() % (sizeof list / sizeof list[0])]);
  };
  std::vector<DepositFields> deposits(static_cast<size_t>(count));
  for (DepositFields& d : deposits) {
    std::string surname = pick(kStart) + pick(kSyllables) + (random() % 2 ? pick(kSyllables) : "");
    d.name = pick(kFirst) + " " + surname;
    char phone[24];
    std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", 200 + random() % 800, random() % 1000,
                  random() % 10000);
    d.voice = phone;
    d.maiden = Upper(pick(kStart) + pick(kSyllables));
    d.password = Upper(pick(kSyllables) + std::to_string(random() % 100000));
    char date[16];
    // Days stop at 28, so the date exists in every month.
    std::snprintf(date, sizeof date, "%02u-%02u-26", 1 + random() % 12, 1 + random() % 28);
    d.date = date;
  }
  if (sorted) {
    // Compares in upper case, as IndexKeys builds its keys; being stable, it leaves equal names in
    // the order they were made.
    std::stable_sort(deposits.begin(), deposits.end(),
                     [](const DepositFields& a, const DepositFields& b) {
                       return Upper(a.name) < Upper(b.name);
                     });
  }
  return deposits;
}

void WriteHandOverFile(const std::string& directory, const std::vector<DepositFields>& deposits) {
  std::string bytes;
  bytes.reserve(deposits.size() * kDepositRecordSize);
  for (const DepositFields& d : deposits) {
    DepositRecord record = BuildDepositRecord(d);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const std::string path = directory + "UPW.DAT";
  FILE* out = std::fopen(path.c_str(), "wb");
  // fclose is checked too, because buffered bytes may fail to reach the file only then.
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// Deletes whatever already stands under that name, so an earlier run's files cannot leak in.
std::string FreshDirectory(const std::string& parent, const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(parent) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

void OpenManagerTable(const std::string& directory, const std::string& keys) {
  Manager().directory = directory;
  toolkit::StartHeadlessScreen(keys);
  OpenDepositTable();
}

void CloseManagerTable() {
  dbf::CloseAll();
  toolkit::StopScreen();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

namespace {

// Writes a length byte, then the text over the bytes after it, so the record keeps its size: 12
// characters at 644 fill 645 to 656. The text must fit its field.
void PutShort(std::string& record, size_t at, const std::string& text) {
  record[at] = static_cast<char>(text.size());
  record.replace(at + 1, text.size(), text);
}

}  // namespace

std::string ExitInfo(const std::string& name, const std::string& password) {
  std::string record(2363, '\0');
  PutShort(record, 241, name);  // user name, String[35]
  uint8_t crc[4];
  le::PutU32(crc, 0, CheckValue(password));
  record.replace(624, 4, reinterpret_cast<const char*>(crc), 4);  // password check value
  PutShort(record, 644, "555-123-4567");                          // voice phone, String[15]
  // Low byte of the Word; the zero already at 1294 is its high byte.
  record[1293] = 60;                                              // minutes left, Word
  return record;
}

// The check value stored here must match the password that the start measures type at the prompt.
std::vector<std::string> PrepareManagerStart(const std::string& directory) {
  std::string config(53, '\0');
  uint8_t value[4];
  le::PutU32(value, 0, CheckValue(kBenchPassword));
  config.replace(0, 4, reinterpret_cast<const char*>(value), 4);
  WriteFile(directory + "GTV.CFG", config);
  return {"PATH=/usr/bin:/bin", "GTV_HOME=" + directory, "LANG=C.UTF-8", "TERM=xterm-256color"};
}

}  // namespace bench
