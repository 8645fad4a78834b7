/*
 * Checks substring search and splitting of code page 936 text against tables of byte strings. Many
 * rows turn on two-byte characters whose second byte equals an ASCII character such as a backslash
 * or a bar, which must not count as that character. Each row runs as a parameterized test named
 * after it, so row names must be unique within a table and hold only letters, digits and
 * underscores.
 */
#include "text/cp936.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

TEST(Cp936, QuotePlaceholderIsHashYinHao) { EXPECT_EQ(kQuotePlaceholder, Utf8ToCp936("#引号")); }

// The two-byte characters the tests use for their second bytes.
TEST(Cp936, SecondByteCharactersAreRealCharacters) {
  const std::vector<std::pair<std::string, std::u16string>> chars = {
      {"\x81\x5C", u"乗"}, {"\x81\x5B", u"乕"}, {"\x81\x5D", u"乚"},
      {"\x95\x7C", u"晐"}, {"\xC4\x5B", u"腫"}, {"\x81\x7B", u"亄"}};
  for (const auto &[bytes, character] : chars)
    EXPECT_EQ(Cp936ToUtf16(bytes), character);
}

struct ContainsCase {
  const char *name;
  std::string text;
  std::string needle;
  bool contains;
};

// An empty text contains nothing, not even the empty needle, while any other text contains the
// empty needle. In "SecondByteRunIsNotAStart" the needle's bytes do occur at offset 1, but that
// byte is the second half of a character, so the answer is false.
const std::vector<ContainsCase> kContainsCases = {
    {"Found", "<info>no such doc</info>", "no such doc", true},
    {"CaseMatters", "No such doc", "no such doc", false},
    {"AtTheStart", "<play>1", "<play>", true},
    {"AtTheEnd", "x<play>", "<play>", true},
    {"TextShorterThanNeedle", "<pla", "<play>", false},
    {"EmptyText", "", "", false},
    {"EmptyNeedle", "a", "", true},
    {"NotOnASecondByte", "\x81\\", "\\", false},
    {"AfterATwoByteCharacter", "\x81\\\\", "\\", true},
    {"SecondByteRunIsNotAStart", "\x95|\x95|", "|\x95", false},
    {"TwoByteNeedle", "a\xD6\xD0", "\xD6\xD0", true},
    {"TwoByteNeedleNotAcrossCharacters", "\xB0\xD6\xD0\xB0", "\xD6\xD0", false},
    {"CutCharacterAtTheEnd", "ab\xD6", "\xD6", true},
};

class ContainsTable : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsTable, FindsOnlyWholeCharacters) {
  EXPECT_EQ(Cp936Contains(GetParam().text, GetParam().needle), GetParam().contains);
}

INSTANTIATE_TEST_SUITE_P(Table, ContainsTable, ::testing::ValuesIn(kContainsCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct SplitCase {
  const char *name;
  std::string text;
  std::vector<std::string> pieces;
};

// A separator ends a piece rather than standing between two, so "||a||" has four separators and
// four pieces, with no fifth empty one. In "\x95|1|\x95|" the first and last bars are second
// bytes, which leaves one cut, after the "1".
const std::vector<SplitCase> kSplitCases = {
    {"WatchList", "3|2|1|", {"3", "2", "1"}},
    {"NoFinalSeparator", "3|2", {"3", "2"}},
    {"EmptyPieces", "||a||", {"", "", "a", ""}},
    {"Empty", "", {}},
    {"OnlySeparator", "|", {""}},
    {"NoSeparator", "abc", {"abc"}},
    {"SecondByteIsNotASeparator", "\x95|1|\x95|", {"\x95|1", "\x95|"}},
    {"CutCharacterAtTheEnd", "1|\x95", {"1", "\x95"}},
    {"CutCharacterTakesNoSeparator", "1|\x95|", {"1", "\x95|"}},
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, CutsAtWholeSeparators) {
  EXPECT_EQ(Cp936Split(GetParam().text, '|'), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitTable, ::testing::ValuesIn(kSplitCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexmoor
