/*
 * Checks a CRC-32 without its final inversion, taken over text whose case is folded first, so that
 * a password gives one value in capitals or small letters. The raw variant skips the folding; zlib
 * serves as the reference.
 */
#include "shared/check_value.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

TEST(CheckValue, KnownValues) {
  EXPECT_EQ(CheckValue(""), 0xFFFFFFFFu);
  EXPECT_EQ(CheckValue("abc"), 0x5C7CFCB7u);
  EXPECT_EQ(CheckValue("ABC"), 0x5C7CFCB7u);
}

TEST(CheckValue, FoldsOnlyAsciiAndFourAccentedLetters) {
  EXPECT_EQ(FoldPassword("secret\x84\x82\x94\x81\x85\x87"), "SECRET\x8E\x90\x99\x9A\x85\x87");
  EXPECT_EQ(CheckValue("\x84"), CheckValue("\x8E"));  // ä and Ä
  EXPECT_NE(CheckValue("\x85"), CheckValue("A"));     // à is not A
}

TEST(CheckValue, IsTheComplementOfZlibCrcOfTheFoldedText) {
  // The fixed seed makes a failing case come back under the same number.
  std::mt19937 rng(1994);
  for (int i = 0; i < 500; ++i) {
    std::string text(rng() % 40, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    std::string folded = FoldPassword(text);
    uLong reference =
        crc32(0L, reinterpret_cast<const Bytef*>(folded.data()), static_cast<uInt>(folded.size()));
    // zlib inverts its result at the end and ~ undoes that: empty text gives 0 there and
    // 0xFFFFFFFF here.
    ASSERT_EQ(CheckValue(text), ~static_cast<uint32_t>(reference)) << "case " << i;
  }
}

TEST(CheckValue, RawValueDoesNotFold) {
  EXPECT_EQ(RawCheckValue("ABC"), 0x5C7CFCB7u);
  EXPECT_NE(RawCheckValue("abc"), 0x5C7CFCB7u);
}
