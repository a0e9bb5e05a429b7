// The vault's file formats, built and checked from their documented offsets.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/little_endian.h"
#include "tests/unit/support/temp_dir.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"
#include "vault/recovery_key.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

using namespace vault;

namespace {

// Argon2id as small as libsodium allows: the format tests need not pay for
// the real cost, which the programs never go below (see WeakParameters).
constexpr KdfParams kSmall{1, 8u << 20};

// Filled by position: name, voice, maiden, password, date, as the round-trip test reads them back.
// That test also searches sealed bytes for fragments of these values, so a change here needs the
// same change in its list of fragments and in its expected fields.
DepositFields Deposit() { return {"John Smith", "555-123-4567", "JONES", "SECRET_PW", "06-15-94"}; }

// A vault with secrets made anew for each object, so tests that need a stranger's key just declare
// a second one.
struct Vault {
  VaultSecrets secrets;
  Vault() { MakeVaultSecrets(secrets); }
  // Worked out from the secret key at each call rather than stored, so it still matches after a
  // test changes secrets.
  PublicKey key() const { return PublicKeyOf(secrets.secret_key); }
};

}  // namespace

// --- VAULT.PUB ----------------------------------------------------------------

TEST(VaultPublicKeyFile, LaidOutAtItsOffsetsAndReadBack) {
  Vault v;
  std::vector<uint8_t> file = EncodePublicKeyFile(v.key());
  // 12 bytes of header, 32 of key and 16 of key id: 12 + 32 + 16 = 60. The key therefore starts at
  // 12 and the id at 44, which the comparisons below rely on.
  ASSERT_EQ(file.size(), 60u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "GTV-PUB");
  EXPECT_EQ(file[7], 0x1A);
  EXPECT_EQ(le::U16(file.data(), 8), 1);
  EXPECT_EQ(le::U16(file.data(), 10), 0);
  EXPECT_EQ(0, std::memcmp(file.data() + 12, v.key().data(), 32));
  EXPECT_EQ(0, std::memcmp(file.data() + 44, v.secrets.key_id.data(), 16));
  PublicKeyRead read = DecodePublicKeyFile(file.data(), file.size());
  ASSERT_TRUE(read.ok) << read.problem;
  EXPECT_EQ(read.key, v.key());
  EXPECT_EQ(read.id, v.secrets.key_id);
}

// The two size cases sit one byte either side of 60, so the length must match exactly. Byte 20
// lies in the key (12 to 43) and byte 59 is the last of the id; both end in the same "key id"
// reason, because key and id have to agree and a mismatch does not tell which of them changed.
TEST(VaultPublicKeyFile, DamagedFilesRefusedWithTheirReason) {
  Vault v;
  const std::vector<uint8_t> good = EncodePublicKeyFile(v.key());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  } cases[] = {
      {"cut short", [](std::vector<uint8_t>& f) { f.resize(59); }, "59 bytes"},
      {"one byte more", [](std::vector<uint8_t>& f) { f.push_back(0); }, "61 bytes"},
      {"magic", [](std::vector<uint8_t>& f) { f[0] ^= 1; }, "no vault key"},
      {"version", [](std::vector<uint8_t>& f) { f[8] = 2; }, "version 2"},
      {"a key byte", [](std::vector<uint8_t>& f) { f[20] ^= 0x40; }, "key id"},
      {"the key id", [](std::vector<uint8_t>& f) { f[59] ^= 1; }, "key id"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one case's damage never reaches the next.
    std::vector<uint8_t> file = good;
    c.change(file);
    PublicKeyRead read = DecodePublicKeyFile(file.data(), file.size());
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_NE(read.problem.find(c.reason), std::string::npos) << c.what << ": " << read.problem;
  }
}

// Each refused case departs from the accepted one in a single point, a mode or the link, so the
// reason found in the message can be tied to that point.
TEST(VaultPublicKeyFile, TrustedOnlyWhereNeitherGroupNorOthersCanWrite) {
  Vault v;
  struct Case {
    const char* what;
    mode_t dir_mode, file_mode;
    bool link;
    const char* reason;  // nullptr: trusted
  } cases[] = {
      {"owner-only file and directory", 0755, 0644, false, nullptr},
      {"file writable by group", 0755, 0664, false, "writable by group or others"},
      {"file writable by others", 0755, 0646, false, "writable by group or others"},
      {"directory writable by group", 0775, 0644, false, "is writable by group or others"},
      {"a link in its place", 0755, 0644, true, "is a link"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string keys = dir / "keys";
    // Made with a private mode first; the mode under test comes from chmod further down, since
    // mkdir's own mode is cut by the umask and 0775 could silently become 0755.
    ASSERT_EQ(mkdir(keys.c_str(), 0700), 0);
    dir.Write("keys/REAL.PUB", EncodePublicKeyFile(v.key()));
    // The file was created under the umask, so its exact mode has to be set explicitly. In the
    // link case this is the mode of the link's target, 0644, which would pass if the file stood
    // there itself.
    ASSERT_EQ(chmod((keys + "/REAL.PUB").c_str(), c.file_mode), 0);
    const std::string pub = keys + "/VAULT.PUB";
    if (c.link) {
      // A relative target is resolved from the directory holding the link, so this points at
      // keys/REAL.PUB. The key behind it is valid and readable, which leaves the link itself as
      // the ground for refusal.
      ASSERT_EQ(symlink("REAL.PUB", pub.c_str()), 0);
    } else {
      ASSERT_EQ(rename((keys + "/REAL.PUB").c_str(), pub.c_str()), 0);
    }
    ASSERT_EQ(chmod(keys.c_str(), c.dir_mode), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    // This process made the files, so naming its own user as the sysop satisfies the ownership
    // rule and leaves only modes and links to decide.
    PublicKeyRead read = ReadTrustedPublicKey(keys + "/VAULT.PUB", geteuid());
    if (c.reason == nullptr) {
      EXPECT_TRUE(read.ok) << c.what << ": " << read.problem;
    } else {
      EXPECT_FALSE(read.ok) << c.what;
      EXPECT_NE(read.problem.find(c.reason), std::string::npos) << c.what << ": " << read.problem;
    }
  }
}

// Modes are set to values the previous test accepts, so ownership is the one thing left to refuse.
// The owner must be neither root nor the user passed as sysop, and how that is arranged depends on
// who runs the test.
TEST(VaultPublicKeyFile, AnotherUsersFileIsNotTrusted) {
  Vault v;
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  dir.Write("VAULT.PUB", EncodePublicKeyFile(v.key()));
  ASSERT_EQ(chmod((dir / "VAULT.PUB").c_str(), 0644), 0);
  // As root, give it to "nobody"; as anyone else, call the sysop another user.
  if (geteuid() == 0) {
    // Root's own file would count as trusted, so the file must go to a different user, and only a
    // privileged process can give files away. 4242 then stands for a sysop who is neither root nor
    // the new owner. Without a "nobody" account the test is skipped, not failed.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(chown((dir / "VAULT.PUB").c_str(), nobody->pw_uid, 0), 0);
    PublicKeyRead read = ReadTrustedPublicKey(dir / "VAULT.PUB", 4242);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.problem.find("not to root or the sysop"), std::string::npos) << read.problem;
    return;
  }
  // The file is ours; the sysop (the owner of the vault) someone else.
  PublicKeyRead read = ReadTrustedPublicKey(dir / "VAULT.PUB", geteuid() + 1);
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.problem.find("not to root or the sysop"), std::string::npos) << read.problem;
}

// --- VAULT.KEY ----------------------------------------------------------------

TEST(VaultKeyFile, SealedUnderThePasswordAndOpenedAgain) {
  Vault v;
  // Set by hand so that the round trip has to carry a known number, and the resealing below can be
  // told from the first file.
  v.secrets.generation = 7;
  KeyWrap wrap;
  ASSERT_TRUE(WrapWithPassword("correct horse battery", kSmall, wrap));
  std::vector<uint8_t> file = SealKeyFile(v.secrets, wrap);
  // The header runs to byte 72: fixed fields up to 32, the salt from 32 to 47 and the nonce from
  // 48 to 71. The remaining 220 bytes are the sealed part, whose tag ends the file at byte 291.
  ASSERT_EQ(file.size(), 292u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "GTV-KEY");
  EXPECT_EQ(le::U16(file.data(), 8), 1);
  EXPECT_EQ(file[10], 1);  // the access password's kind
  EXPECT_EQ(le::U32(file.data(), 12), 2u);
  EXPECT_EQ(le::U64(file.data(), 16), kSmall.passes);
  EXPECT_EQ(le::U64(file.data(), 24), kSmall.memory);

  VaultSecrets opened;
  KeyWrap again;
  // Besides the secrets, opening fills in a wrap that can seal the next file without the password
  // being asked for or hashed again.
  KeyFileResult r = OpenKeyFileWithPassword(file, "correct horse battery", kSmall, opened, again);
  ASSERT_EQ(r.status, KeyFileStatus::kOpened) << r.problem;
  // Compared through a bool, so a failing check prints no key bytes.
  EXPECT_TRUE(SameBytes(opened.secret_key.data(), v.secrets.secret_key.data(), 32));
  EXPECT_TRUE(SameBytes(opened.table_key.data(), v.secrets.table_key.data(), 32));
  EXPECT_EQ(opened.key_id, v.secrets.key_id);
  EXPECT_EQ(opened.generation, 7u);
  EXPECT_FALSE(opened.has_retired);

  // A new generation sealed with the kept wrap: same salt, new nonce.
  opened.generation = 8;
  std::vector<uint8_t> next = SealKeyFile(opened, again);
  // The first 48 bytes end with the salt. It has to stay, because the kept wrap holds a key
  // derived with that salt; under a new one the password would no longer lead to the same key.
  EXPECT_EQ(0, std::memcmp(next.data(), file.data(), 48)) << "header but the nonce kept";
  // The same key now seals different contents, so the nonce must not repeat.
  EXPECT_NE(0, std::memcmp(next.data() + 48, file.data() + 48, 24)) << "a new nonce";
  VaultSecrets third;
  KeyWrap w3;
  ASSERT_EQ(OpenKeyFileWithPassword(next, "correct horse battery", kSmall, third, w3).status,
            KeyFileStatus::kOpened);
  EXPECT_EQ(third.generation, 8u);
}

// The expected states fall into groups. A changed salt, nonce, sealed byte, tag or pass count
// looks just like a wrong password, since all that shows is that the seal does not open. A bad
// magic, version, kind or length, or an absurd memory demand (1 << 40 bytes is 1 TiB), is reported
// as damage. Another hash number counts as weak parameters.
TEST(VaultKeyFile, RefusedWhenWrongOrAltered) {
  Vault v;
  KeyWrap wrap;
  ASSERT_TRUE(WrapWithPassword("correct horse battery", kSmall, wrap));
  const std::vector<uint8_t> good = SealKeyFile(v.secrets, wrap);
  struct Case {
    const char* what;
    std::string password;
    std::function<void(std::vector<uint8_t>&)> change;
    KeyFileStatus status;
  } cases[] = {
      {"wrong password", "correct horse batterz", nullptr, KeyFileStatus::kWrongKey},
      {"password in other case", "CORRECT HORSE BATTERY", nullptr, KeyFileStatus::kWrongKey},
      {"salt", "correct horse battery", [](auto& f) { f[33] ^= 1; }, KeyFileStatus::kWrongKey},
      {"nonce", "correct horse battery", [](auto& f) { f[50] ^= 1; }, KeyFileStatus::kWrongKey},
      {"sealed secret", "correct horse battery", [](auto& f) { f[100] ^= 1; },
       KeyFileStatus::kWrongKey},
      {"tag", "correct horse battery", [](auto& f) { f[291] ^= 1; }, KeyFileStatus::kWrongKey},
      {"more passes, unauthenticated", "correct horse battery",
       [](auto& f) { le::PutU64(f.data(), 16, 2); }, KeyFileStatus::kWrongKey},
      {"magic", "correct horse battery", [](auto& f) { f[3] ^= 1; }, KeyFileStatus::kDamaged},
      {"version", "correct horse battery", [](auto& f) { f[8] = 9; }, KeyFileStatus::kDamaged},
      {"kind", "correct horse battery", [](auto& f) { f[10] = 2; }, KeyFileStatus::kDamaged},
      {"cut short", "correct horse battery", [](auto& f) { f.pop_back(); },
       KeyFileStatus::kDamaged},
      {"huge memory asked", "correct horse battery",
       [](auto& f) { le::PutU64(f.data(), 24, 1ull << 40); }, KeyFileStatus::kDamaged},
      {"another hash", "correct horse battery", [](auto& f) { le::PutU32(f.data(), 12, 1); },
       KeyFileStatus::kWeakParameters},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    // The password cases leave the file alone and have no function; calling an empty std::function
    // would throw.
    if (c.change) c.change(file);
    VaultSecrets opened;
    KeyWrap w;
    // The floor equals the cost the file was sealed with, so it refuses none of the untouched
    // headers. The case with 2 passes is above it too and gets as far as trying the key.
    KeyFileResult r = OpenKeyFileWithPassword(file, c.password, kSmall, opened, w);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.problem;
    EXPECT_FALSE(r.problem.empty()) << c.what;
  }
}

// The programs accept nothing below 3 passes and 256 MiB: a file that asks
// for less, however it came to be (an attacker lowering the header to make
// guessing cheap), is refused by name before Argon2id runs.
TEST(VaultKeyFile, WeakParametersRefusedByName) {
  // Pinned here because the messages expected below spell out 3 passes and 256 MiB as text.
  EXPECT_EQ(kKdfFloor.passes, 3u);
  EXPECT_EQ(kKdfFloor.memory, 256ull << 20);
  Vault v;
  struct Case {
    const char* what;
    KdfParams params;
    const char* named;
  } cases[] = {
      {"small memory", {3, 64ull << 20}, "3 pass(es) and 64 MiB, below the 3 passes and 256 MiB"},
      {"one pass", {1, 256ull << 20}, "1 pass(es) and 256 MiB, below"},
  };
  for (const Case& c : cases) {
    KeyWrap wrap;
    // Sealed for real with the weak parameters (small memory) or only
    // claiming them (the header rewritten): both refused before the hash.
    std::vector<uint8_t> file;
    // 64 MiB is below the limit, so the first case is hashed for real. The second asks for exactly
    // 256 MiB and takes the other branch: it is sealed cheaply with 8 MiB, then its header is
    // rewritten at offsets 16 and 24. That file could not be opened even with the right password,
    // so getting kWeakParameters instead of kWrongKey shows that the floor is checked first.
    if (c.params.memory < (256ull << 20)) {
      ASSERT_TRUE(WrapWithPassword("correct horse battery", c.params, wrap));
      file = SealKeyFile(v.secrets, wrap);
    } else {
      ASSERT_TRUE(WrapWithPassword("correct horse battery", kSmall, wrap));
      file = SealKeyFile(v.secrets, wrap);
      le::PutU64(file.data(), 16, c.params.passes);
      le::PutU64(file.data(), 24, c.params.memory);
    }
    VaultSecrets opened;
    KeyWrap w;
    KeyFileResult r = OpenKeyFileWithPassword(file, "correct horse battery", kKdfFloor, opened, w);
    EXPECT_EQ(r.status, KeyFileStatus::kWeakParameters) << c.what;
    EXPECT_NE(r.problem.find("Argon2id"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find(c.named), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find("refused"), std::string::npos) << r.problem;
  }
}

// Ties the two constants together: if the default cost ever fell below the floor, the programs
// would write key files that they then refuse to open. It pays the full cost twice, once to wrap
// and once to open, so it is slower than its neighbours.
TEST(VaultKeyFile, TheProgramsCostOpensWithTheFloor) {
  Vault v;
  KeyWrap wrap;
  ASSERT_TRUE(WrapWithPassword("correct horse battery", kKdfDefault, wrap));
  std::vector<uint8_t> file = SealKeyFile(v.secrets, wrap);
  VaultSecrets opened;
  KeyWrap w;
  KeyFileResult r = OpenKeyFileWithPassword(file, "correct horse battery", kKdfFloor, opened, w);
  EXPECT_EQ(r.status, KeyFileStatus::kOpened) << r.problem;
}

TEST(VaultKeyFile, RecoveryKeyOpensItsOwnCopy) {
  Vault v;
  Secret recovery(32);
  // A fixed pattern that makes failures repeatable; the largest value, 31 * 7 = 217, still fits a
  // byte.
  for (size_t i = 0; i < 32; ++i) recovery.data()[i] = static_cast<uint8_t>(i * 7);
  KeyWrap wrap;
  WrapWithRecoveryKey(recovery, wrap);
  std::vector<uint8_t> file = SealKeyFile(v.secrets, wrap);
  EXPECT_EQ(file[10], 2);
  EXPECT_EQ(KindOfKeyFile(file), KeyKind::kRecovery);
  VaultSecrets opened;
  KeyWrap w;
  ASSERT_EQ(OpenKeyFileWithRecoveryKey(file, recovery, opened, w).status, KeyFileStatus::kOpened);
  EXPECT_EQ(opened.key_id, v.secrets.key_id);
  // Changed in place, so this must come after the successful opening. One flipped bit gives a
  // wrong key, while a password offered to a recovery copy is refused as damaged, because the kind
  // in the header does not match the way of opening.
  recovery.data()[5] ^= 1;
  EXPECT_EQ(OpenKeyFileWithRecoveryKey(file, recovery, opened, w).status, KeyFileStatus::kWrongKey);
  EXPECT_EQ(OpenKeyFileWithPassword(file, "x", kSmall, opened, w).status, KeyFileStatus::kDamaged);
}

// --- UPW.SEA's records ----------------------------------------------------------

TEST(SealedDeposit, LaidOutAtItsOffsetsAndOpenedByTheVault) {
  Vault v;
  // Sealing takes only the public key; the secrets come in when the record is opened. The BBS name
  // travels inside the record next to the typed fields and may differ from the typed name, here in
  // its case.
  SealedDeposit record = SealDeposit(v.key(), Deposit(), "JOHN SMITH");
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "GTVS");
  EXPECT_EQ(record[4], 1);
  // The OR is zero only when each of the three reserved bytes is zero.
  EXPECT_EQ(record[5] | record[6] | record[7], 0);
  EXPECT_EQ(0, std::memcmp(record.data() + 8, v.secrets.key_id.data(), 16));
  // Built from the iterators, so zero bytes inside the record do not end the search early. The
  // fragments are shorter than the fields, so a field left partly readable is found too.
  const std::string bytes(record.begin(), record.end());
  for (const char* field : {"John", "Smith", "555-123", "JONES", "SECRET", "06-15-94"}) {
    EXPECT_EQ(bytes.find(field), std::string::npos) << field << " in the clear";
  }
  OpenedDeposit opened;
  ASSERT_EQ(OpenSealedDeposit(record.data(), v.secrets, opened), SealedDepositState::kOpened);
  EXPECT_EQ(opened.fields.name, "John Smith");
  EXPECT_EQ(opened.fields.voice, "555-123-4567");
  EXPECT_EQ(opened.fields.maiden, "JONES");
  EXPECT_EQ(opened.fields.password, "SECRET_PW");  // as typed
  EXPECT_EQ(opened.fields.date, "06-15-94");
  EXPECT_EQ(opened.bbs_name, "JOHN SMITH");
}

// A record is 204 bytes: a 24-byte header with the key id at 8 to 23, then a 180-byte box. Header
// changes each have their own state, and a nonzero reserved byte counts as a bad version. Changes
// inside the box give kNotAuthentic wherever they fall. A record of zeros is told apart from one
// with a bad magic.
TEST(SealedDeposit, TamperedOrForeignRecordsRefused) {
  Vault v;
  Vault other;
  const SealedDeposit good = SealDeposit(v.key(), Deposit(), "JOHN SMITH");
  // A well-formed record for a different vault. Copied whole it is turned away by its key id; with
  // only its box placed under our id it gets past that check and fails when the box is opened.
  const SealedDeposit foreign = SealDeposit(other.key(), Deposit(), "JOHN SMITH");
  struct Case {
    const char* what;
    std::function<void(SealedDeposit&)> change;
    SealedDepositState state;
  } cases[] = {
      {"magic", [](SealedDeposit& r) { r[1] ^= 1; }, SealedDepositState::kBadMagic},
      {"version", [](SealedDeposit& r) { r[4] = 2; }, SealedDepositState::kBadVersion},
      {"reserved", [](SealedDeposit& r) { r[6] = 1; }, SealedDepositState::kBadVersion},
      {"key id", [](SealedDeposit& r) { r[12] ^= 1; }, SealedDepositState::kOtherKey},
      {"sealed to another key", [&](SealedDeposit& r) { r = foreign; },
       SealedDepositState::kOtherKey},
      {"another key's box under our id",
       [&](SealedDeposit& r) { std::memcpy(r.data() + 24, foreign.data() + 24, 180); },
       SealedDepositState::kNotAuthentic},
      {"ephemeral key", [](SealedDeposit& r) { r[30] ^= 1; }, SealedDepositState::kNotAuthentic},
      {"tag", [](SealedDeposit& r) { r[60] ^= 1; }, SealedDepositState::kNotAuthentic},
      {"sealed bytes", [](SealedDeposit& r) { r[150] ^= 0x80; }, SealedDepositState::kNotAuthentic},
      {"last byte", [](SealedDeposit& r) { r[203] ^= 1; }, SealedDepositState::kNotAuthentic},
      {"zeros", [](SealedDeposit& r) { r.fill(0); }, SealedDepositState::kZero},
  };
  for (const Case& c : cases) {
    SealedDeposit record = good;
    c.change(record);
    OpenedDeposit opened;
    EXPECT_EQ(OpenSealedDeposit(record.data(), v.secrets, opened), c.state) << c.what;
    // A refused record must leave the output empty, so a caller that overlooks the state has no
    // name to show.
    EXPECT_TRUE(opened.fields.name.empty()) << c.what << ": nothing shown";
  }
}

// The record carries the id of the key it was sealed to, which now equals the retired id and not
// the current one. That match picks the retired secret key for opening.
TEST(SealedDeposit, TheRetiredKeyStillOpensWaitingRecords) {
  Vault old_vault;
  const SealedDeposit waiting = SealDeposit(old_vault.key(), Deposit(), "JOHN SMITH");
  Vault rotated;
  rotated.secrets.has_retired = true;
  std::memcpy(rotated.secrets.retired_key.data(), old_vault.secrets.secret_key.data(), 32);
  rotated.secrets.retired_id = old_vault.secrets.key_id;
  OpenedDeposit opened;
  EXPECT_EQ(OpenSealedDeposit(waiting.data(), rotated.secrets, opened),
            SealedDepositState::kOpened);
  // The retired key and id are still filled in; clearing the flag alone must be enough to stop
  // their use.
  rotated.secrets.has_retired = false;
  EXPECT_EQ(OpenSealedDeposit(waiting.data(), rotated.secrets, opened),
            SealedDepositState::kOtherKey);
}

// --- GTV.VLT --------------------------------------------------------------------

namespace {

// Three lengths on purpose: 23 bytes of text, 700 repeated bytes and an empty image. The size sum
// and the search for "SMITH" in the sealing test depend on them, as does the altered byte at 200.
std::vector<TableImage> SomeImages() {
  std::vector<TableImage> images(3);
  images[0].name = "GTV.DBF";
  images[1].name = "PNAME.IND";
  images[2].name = "PMAID.IND";
  const std::string dbf = "JOHN SMITH record bytes";
  images[0].bytes.assign(dbf.begin(), dbf.end());
  images[1].bytes.assign(700, 0x41);
  return images;  // PMAID.IND empty
}

// The views only point at the images' bytes, so the images must live until SealTable returns; a
// temporary passed as the argument does. The generation is a parameter of its own and is not taken
// from the vault's secrets.
std::vector<uint8_t> Seal(const std::vector<TableImage>& images, const Vault& v, uint64_t gen) {
  std::vector<TableImageView> views;
  for (const TableImage& image : images)
    views.push_back({image.name, image.bytes.data(), image.bytes.size()});
  return SealTable(views, v.secrets.table_key, v.secrets.key_id, gen);
}

}  // namespace

TEST(SealedTable, ImagesSealedAndOpenedWhole) {
  Vault v;
  std::vector<uint8_t> file = Seal(SomeImages(), v, 42);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "GTV-VLT");
  EXPECT_EQ(le::U16(file.data(), 8), 1);
  EXPECT_EQ(0, std::memcmp(file.data() + 12, v.secrets.key_id.data(), 16));
  EXPECT_EQ(le::U64(file.data(), 28), 42u);
  // 60 bytes of header, 4 once, 24 for each of the three images, the image bytes (23 + 700 + 0)
  // and 16 at the end: 875 in all. The empty image still costs its 24.
  EXPECT_EQ(file.size(), 60u + 4 + 3 * 24 + 23 + 700 + 16);
  EXPECT_EQ(std::string(file.begin(), file.end()).find("SMITH"), std::string::npos);
  // The generation can be read from the header without any key.
  EXPECT_EQ(ReadSealedTableHeader(file).generation, 42u);

  std::vector<TableImage> images;
  SealedTableHeader h = OpenSealedTable(file, v.secrets.table_key, v.secrets.key_id, images);
  ASSERT_EQ(h.status, SealedTableStatus::kOpened) << h.problem;
  // Stops the test here on a wrong count, since the loop below indexes three images.
  ASSERT_EQ(images.size(), 3u);
  const std::vector<TableImage> expected = SomeImages();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i].name, expected[i].name);
    // Compared inside EXPECT_TRUE so that a mismatch names the image instead of printing 700
    // bytes.
    EXPECT_TRUE(images[i].bytes == expected[i].bytes) << images[i].name;
  }
}

// The header is readable but bound to the contents: writing 41 over generation 42 makes the whole
// file fail authentication. The loss of one byte is found the same way, while a file of just the
// 60 header bytes is reported as damaged because nothing sealed is left to check.
TEST(SealedTable, AlteredOrForeignRefusedByName) {
  Vault v;
  Vault other;
  const std::vector<uint8_t> good = Seal(SomeImages(), v, 42);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    SealedTableStatus status;
    const char* named;
  } cases[] = {
      {"magic", [](auto& f) { f[2] ^= 1; }, SealedTableStatus::kDamaged, "no sealed table"},
      {"version", [](auto& f) { f[8] = 3; }, SealedTableStatus::kDamaged, "version 3"},
      {"key id", [](auto& f) { f[20] ^= 1; }, SealedTableStatus::kOtherKey, "another vault"},
      {"generation lowered", [](auto& f) { le::PutU64(f.data(), 28, 41); },
       SealedTableStatus::kNotAuthentic, "altered"},
      {"nonce", [](auto& f) { f[40] ^= 1; }, SealedTableStatus::kNotAuthentic, "altered"},
      {"an image byte", [](auto& f) { f[200] ^= 1; }, SealedTableStatus::kNotAuthentic, "altered"},
      {"cut short", [](auto& f) { f.resize(f.size() - 1); }, SealedTableStatus::kNotAuthentic,
       "altered"},
      {"cut to its header", [](auto& f) { f.resize(60); }, SealedTableStatus::kDamaged,
       "cut short"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.change(file);
    std::vector<TableImage> images;
    SealedTableHeader h = OpenSealedTable(file, v.secrets.table_key, v.secrets.key_id, images);
    EXPECT_EQ(h.status, c.status) << c.what;
    EXPECT_NE(h.problem.find("GTV.VLT"), std::string::npos) << c.what << ": " << h.problem;
    EXPECT_NE(h.problem.find(c.named), std::string::npos) << c.what << ": " << h.problem;
    // No image may be handed out from a refused file, not even those before the altered byte.
    EXPECT_TRUE(images.empty()) << c.what;
  }
  std::vector<TableImage> images;
  // The key id is the right one here, so the check by id passes and the wrong table key shows only
  // when the seal is tried.
  EXPECT_EQ(OpenSealedTable(good, other.secrets.table_key, v.secrets.key_id, images).status,
            SealedTableStatus::kNotAuthentic)
      << "another table key";
}

// --- The recovery key -------------------------------------------------------------

TEST(RecoveryKey, WrittenInCheckedGroupsAndReadBackInAnyCase) {
  Secret key(32);
  // The cast keeps the low byte, so the values wrap: the last is 31 * 37 + 11 = 1158, stored as
  // 134.
  for (size_t i = 0; i < 32; ++i) key.data()[i] = static_cast<uint8_t>(i * 37 + 11);
  const std::string text = RecoveryKeyText(key);
  // 13 groups of four data symbols and a check symbol, with 12 blanks between them: 65 + 12 = 77.
  // The 52 data symbols carry 5 bits each, 260 in all, 4 more than the 256-bit key needs.
  ASSERT_EQ(text.size(), 13u * 5 + 12);
  // Each group with its blank takes 6 places, so blanks stand at 5, 11 and so on up to 71.
  for (size_t i = 5; i < text.size(); i += 6) EXPECT_EQ(text[i], ' ');
  struct Case {
    const char* what;
    std::string typed;
  } cases[] = {
      {"as shown", text},
      {"small letters",
       [&] {
         std::string t = text;
         // The cast to unsigned char is needed because tolower is undefined for negative values.
         // Digits, blanks and the check signs pass through unchanged.
         for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return t;
       }()},
      {"dashes, no blanks",
       [&] {
         std::string t = text;
         for (char& c : t)
           if (c == ' ') c = '-';
         return t;
       }()},
  };
  for (const Case& c : cases) {
    Secret back(32);
    RecoveryKeyRead read = ReadRecoveryKey(c.typed, back);
    ASSERT_TRUE(read.ok) << c.what << ": " << read.problem;
    EXPECT_TRUE(SameBytes(back.data(), key.data(), 32)) << c.what;
  }
}

// Every symbol of every group changed to every other one: the group's
// check catches it and names the group.
TEST(RecoveryKey, EveryOneSymbolChangeIsCaughtByItsGroup) {
  Secret key(32);
  for (size_t i = 0; i < 32; ++i) key.data()[i] = static_cast<uint8_t>(255 - i * 5);
  const std::string text = RecoveryKeyText(key);
  // The order matters, as a symbol's place is its value. The first 32 are data symbols; the last
  // five occur only as check symbols, which need 37 values.
  const std::string symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U";
  int tried = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == ' ') continue;
    // Places 0 to 3 of a group hold data, 4 the check symbol and 5 the blank. For example, place
    // 10 is the check symbol of the second group: 10 % 6 = 4 and 10 / 6 + 1 = 2.
    const bool check_symbol = at % 6 == 4;
    for (char other : symbols.substr(0, check_symbol ? 37 : 32)) {
      if (other == text[at]) continue;
      std::string typed = text;
      typed[at] = other;
      Secret back(32);
      RecoveryKeyRead read = ReadRecoveryKey(typed, back);
      // The check is the group's value modulo 37. One changed data symbol moves that value by a
      // difference of at most 31 times a power of 32, which the prime 37 never divides, so no
      // single change can slip through.
      ASSERT_FALSE(read.ok) << "symbol " << at << " as " << other;
      EXPECT_EQ(read.bad_group, static_cast<int>(at / 6) + 1) << "symbol " << at;
      ++tried;
    }
  }
  // Guards against loops that tried too little. The data symbols alone give 13 * 4 * 31 = 1612
  // changes; the 36 other values of each check symbol bring the full count to 2080.
  EXPECT_GT(tried, 13 * 4 * 31);
  Secret back(32);
  EXPECT_FALSE(ReadRecoveryKey(text.substr(0, text.size() - 1), back).ok) << "one symbol short";
}

// A symbol changed together with its group's check symbol passes the
// check; it must then read as another key. The last group's spare low bits
// would otherwise give a second text for the very key shown.
TEST(RecoveryKey, NoOtherTextThatPassesTheChecksReadsAsTheKeyShown) {
  const std::string symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U";
  Secret key(32);
  for (size_t i = 0; i < 32; ++i) key.data()[i] = static_cast<uint8_t>(i * 53 + 7);
  const std::string text = RecoveryKeyText(key);
  for (size_t group = 0; group < 13; ++group) {
    for (size_t at = group * 6; at < group * 6 + 4; ++at) {
      for (char other : symbols.substr(0, 32)) {
        if (other == text[at]) continue;
        std::string typed = text;
        typed[at] = other;
        // Recomputes the check after the change, reading the four symbols as base-32 digits,
        // highest first. A group starting "0012" has the value 1 * 32 + 2 = 34, and 34 % 37 = 34
        // picks '$'. The result always passes the group's check, so only the key itself or the
        // spare bits can still differ.
        uint32_t value = 0;
        for (size_t s = group * 6; s < group * 6 + 4; ++s)
          value = value << 5 | static_cast<uint32_t>(symbols.find(typed[s]));
        typed[group * 6 + 4] = symbols[value % 37];
        Secret back(32);
        RecoveryKeyRead read = ReadRecoveryKey(typed, back);
        // Either outcome is right as long as the text does not read as the key shown. Changes that
        // touch only the 4 spare bits of the last data symbol cannot give another key, so they
        // have to be refused, and the refusal must name the group that was changed.
        if (read.ok) {
          EXPECT_FALSE(SameBytes(back.data(), key.data(), 32))
              << "symbol " << at << " as " << other << " reads as the key shown";
        } else {
          EXPECT_EQ(read.bad_group, static_cast<int>(group) + 1) << "symbol " << at;
        }
      }
    }
  }
}
