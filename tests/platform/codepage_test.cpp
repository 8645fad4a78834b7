/*
 * Checks the conversions between UTF-8, UTF-16 and code page 936 with tables of exact results, a
 * sweep over the two-byte codes, and random texts. Two rules run through it: encoding to code page
 * 936 turns a character it lacks into one "?", and decoding turns bad bytes into U+FFFD instead of
 * failing. The random test takes its expected text from the converters themselves, one piece at a
 * time, so it relies on the tables to prove the single characters right.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

// Used by two tables: one checks both directions, the other decoding alone. The name becomes part
// of the test's name, so it must be unique in its table and hold only letters and digits.
struct Cp936Case {
  const char *name;
  std::string cp936;
  std::u16string utf16;
};

// Characters that code page 936 holds: each converts both ways unchanged.
const std::vector<Cp936Case> kRoundTrips = {
    {"Empty", "", u""},
    {"Ascii", "<title>Hello, 1 + 1</title>\r\n", u"<title>Hello, 1 + 1</title>\r\n"},
    {"CommonChinese", "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2", u"中文标题"},
    {"GbkExtension", "\x81\x40\xFE\x4F", u"丂\uFA29"},
    {"SecondByteIsPatternChar", "\x81\x5C\x95\x7C\xC4\x5B\x81\x5D", u"乗晐腫乚"},
    {"EuroSign", "\x80", u"\u20AC"},
    {"EuroAmongOthers", "a\x80\xD6\xD0\x80z", u"a\u20AC中\u20ACz"},
    {"FullWidthAndPunctuation", "\xA3\xA1\xA1\xA3\xA1\xB0", u"！。“"},
    {"MixedRun", "AV\xBA\xC5 12345 \xCE\xDE\xD0\xA7", u"AV号 12345 无效"},
};

class Cp936RoundTrip : public ::testing::TestWithParam<Cp936Case> {};

// The table has pairs whose second byte is an ASCII value: 81 5C is one character, not a stray
// byte and a backslash. Code that searches the bytes for "\" or "|" would go wrong there.
TEST_P(Cp936RoundTrip, ConvertsBothWays) {
  const Cp936Case &c = GetParam();
  EXPECT_EQ(Cp936ToUtf16(c.cp936), c.utf16);
  EXPECT_EQ(Utf16ToCp936(c.utf16), c.cp936);
  // This goes through all four converters' formats and back, so it also catches a character lost
  // on the UTF-8 side, which the two lines above cannot show.
  EXPECT_EQ(Utf8ToCp936(Cp936ToUtf8(c.cp936)), c.cp936);
}

// The lambda names each test after its case, as in
// "Table/Cp936RoundTrip.ConvertsBothWays/EuroSign", so that a failure can be found and run alone.
INSTANTIATE_TEST_SUITE_P(Table, Cp936RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

// One direction only: a "?" cannot be turned back into the character it replaced.
struct EncodeCase {
  const char *name;
  std::u16string utf16;
  std::string cp936;
};

// Characters that code page 936 lacks become one "?" each.
const std::vector<EncodeCase> kEncodes = {
    {"Emoji", u"a\U0001F600b", "a?b"},
    {"TwoEmojis", u"\U0001F600\U0001F601", "??"},
    {"ExtensionA", u"\u3400", "?"},
    {"Thai", u"\u0E01x", "?x"},
    {"LoneHighSurrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
    {"LoneLowSurrogate", std::u16string{u'a', char16_t(0xDC00), u'b'}, "a?b"},
    {"HighSurrogateAtEnd", std::u16string{u'\u4E2D', char16_t(0xD83D)}, "\xD6\xD0?"},
    {"SurrogatesReversed", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "??"},
    {"ByteOrderMark", u"\uFEFFa", "?a"},
    {"UnmappableBetweenChinese", u"中\u0E01文", "\xD6\xD0?\xCE\xC4"},
};

class Utf16ToCp936Table : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16ToCp936Table, UsesOneDefaultCharPerCharacter) {
  EXPECT_EQ(Utf16ToCp936(GetParam().utf16), GetParam().cp936);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16ToCp936Table, ::testing::ValuesIn(kEncodes),
                         [](const auto &info) { return std::string(info.param.name); });

// Byte strings that are not valid code page 936 decode leniently.
const std::vector<Cp936Case> kLenientDecodes = {
    {"CutLeadByteAtEnd", "ab\xD6", u"ab\uFFFD"},
    {"LeadByteBeforeAscii", "\xD6<a>", u"\uFFFD<a>"},
    {"LeadByteBeforeLineFeed", "\xD6\n\xD6\xD0", u"\uFFFD\n中"},
    {"ByteFF", "\xFF\xD6\xD0", u"\uFFFD中"},
    {"UnassignedPair", "\xA1\x40z", u"\uFFFDz"},
    {"LeadBeforeFF",
     "\x81\xFF"
     "a",
     u"\uFFFD\uFFFDa"},
};

class Cp936LenientDecode : public ::testing::TestWithParam<Cp936Case> {};

// A lead byte followed by something that cannot complete it is replaced alone, and the next byte
// is decoded afresh: D6 3C gives U+FFFD and "<", so a cut character does not swallow markup. A1 40
// has the form of a pair but no character, so both bytes become one U+FFFD.
TEST_P(Cp936LenientDecode, GivesReplacementChars) {
  const Cp936Case &c = GetParam();
  EXPECT_EQ(Cp936ToUtf16(c.cp936), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(Table, Cp936LenientDecode, ::testing::ValuesIn(kLenientDecodes),
                         [](const auto &info) { return std::string(info.param.name); });

struct Utf8Case {
  const char *name;
  std::string utf8;
  std::u16string utf16;
};

// Some literals are split, as in "a\x80\xBF" "b", because a hex escape takes in each hex digit
// that follows and would swallow the "b".
const std::vector<Utf8Case> kUtf8Decodes = {
    {"Ascii", "plain", u"plain"},
    {"TwoThreeFourBytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"é中\U0001F600"},
    {"Limits", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", u"\U0010FFFF\uFFFF"},
    {"TruncatedAtEnd", "a\xE4\xB8", u"a\uFFFD"},
    {"TruncatedBeforeAscii", "\xE4\xB8z", u"\uFFFDz"},
    {"TruncatedFourByte", "\xF0\x9F\x98 ", u"\uFFFD "},
    {"LoneContinuation",
     "a\x80\xBF"
     "b",
     u"a\uFFFD\uFFFDb"},
    {"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveMaximum", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"BytesF5ToFF", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
    {"LeadFollowedByLead", "\xE4\xE4\xB8\xAD", u"\uFFFD中"},
    // The example of maximal subparts that Unicode gives.
    {"UnicodeExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

class Utf8Decode : public ::testing::TestWithParam<Utf8Case> {};

// A cut sequence gives one U+FFFD for as many bytes as began a valid one: E4 B8 7A gives U+FFFD
// and "z". In ED A0 80 the A0 may not follow ED, so no valid start is longer than a byte and three
// marks come out.
TEST_P(Utf8Decode, ReplacesEachMaximalSubpart) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Decode, ::testing::ValuesIn(kUtf8Decodes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"é中\U0001F600"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // The "a" keeps the halves apart; side by side, D800 DC00 would be a valid pair. Each lone half
  // becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), u'a', char16_t(0xDC00)}), "\xEF\xBF\xBD"
                                                                                   "a\xEF\xBF\xBD");
  // Here the text ends where the second half would be, so the converter must not look past the
  // end.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD");
}

TEST(Utf8ToCp936, ConvertsThroughUtf16) {
  EXPECT_EQ(Utf8ToCp936("<title>\xE4\xB8\xAD\xE6\x96\x87</title>"),
            "<title>\xD6\xD0\xCE\xC4</title>");
  // The emoji is not in code page 936 and gives "?", the euro sign gives the single byte 80, and
  // the cut E4 B8 first becomes U+FFFD, then "?".
  EXPECT_EQ(Utf8ToCp936("\xF0\x9F\x98\x80\xE2\x82\xAC\xE4\xB8"), "?\x80?");
  EXPECT_EQ(Cp936ToUtf8("\xD6\xD0\x80\xFF"), "\xE4\xB8\xAD\xE2\x82\xAC\xEF\xBF\xBD");
}

// Every pair that decodes to a character encodes back to the same two bytes.
TEST(Cp936Table, EveryDecodablePairRoundTrips) {
  int decoded = 0;
  // The loops cover 126 lead bytes and 190 trail bytes, 23940 pairs in all.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // GBK does not use 0x7F as a second byte, so there is no pair to check.
      if (trail == 0x7F)
        continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string unit = Cp936ToUtf16(pair);
      // An unassigned pair must also give exactly one unit. The check is fatal because unit[0] is
      // read next.
      ASSERT_EQ(unit.size(), 1u) << lead << " " << trail;
      // Unassigned pairs are left out, since U+FFFD would encode to "?" and not to the two bytes.
      if (unit[0] == 0xFFFD)
        continue;
      ++decoded;
      EXPECT_EQ(Utf16ToCp936(unit), pair) << std::hex << lead << " " << trail;
    }
  }
  // GBK has 21 886 characters; the count shows the table is really there.
  EXPECT_GT(decoded, 21000);
}

// One unit per character, so positions map back to bytes without searching.
TEST(Cp936OffsetOfUnit, FollowsTheDecoder) {
  const std::string text = "a\xD6\xD0\x80\xFF\xD6<\xA1\x40z";
  const std::u16string units = Cp936ToUtf16(text);
  ASSERT_EQ(units, u"a中\u20AC\uFFFD\uFFFD<\uFFFDz");
  // Two-byte characters make the offset jump: unit 1 starts at byte 1 and unit 2 at byte 3. The
  // text has 8 units in 10 bytes, so the last two entries ask for units 8 and 9, past the end, and
  // both give the length, 10.
  const std::vector<std::size_t> offsets = {0, 1, 3, 4, 5, 6, 7, 9, 10, 10};
  for (std::size_t i = 0; i < offsets.size(); ++i)
    EXPECT_EQ(Cp936OffsetOfUnit(text, i), offsets[i]) << i;
}

// Long mixed texts convert in bulk exactly as their characters do one by one;
// this exercises every place where the bulk conversion stops and resumes.
TEST(BulkConversion, EqualsCharacterByCharacter) {
  // The only lone surrogate here is a low one. A lone high one could join with it into a valid
  // pair in the whole text, and the result would then differ from the pieces converted one by one.
  const std::vector<std::u16string> pieces = {
      u"a",      u"<",      u"中",     u"文",         u"丂",
      u"\u20AC", u"\u0E01", u"\u3400", u"\U0001F600", std::u16string{char16_t(0xDC01)},
      u"\r\n"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(936);
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    std::string expected;
    std::string expectedUtf8;
    // The length runs from 0 to 59 pieces, so empty texts occur too.
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      const std::u16string &piece = pieces[random() % pieces.size()];
      text += piece;
      expected += Utf16ToCp936(piece);
      expectedUtf8 += Utf16ToUtf8(piece);
    }
    ASSERT_EQ(Utf16ToCp936(text), expected);
    // The round trip starts from the encoded bytes, where lost characters are "?" already;
    // starting from the text itself would not give the text back.
    ASSERT_EQ(Utf16ToCp936(Cp936ToUtf16(expected)), expected);
    ASSERT_EQ(Utf16ToUtf8(text), expectedUtf8);
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(expectedUtf8)), expectedUtf8);
  }
}

TEST(BulkConversion, WorksOnSeveralThreadsAtOnce) {
  const std::string cp936 = "\xD6\xD0\xCE\xC4<b>\x80\xFF";
  const std::u16string utf16 = u"中文<b>\u20AC\uFFFD";
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The thread gets its own copy of t, because the loop goes on changing the variable. Each
    // thread writes only its own element of failures, so no lock is needed, and the main thread
    // reads them after the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // The two directions are not mirror images here: FF decodes to U+FFFD, which encodes to
        // "?".
        if (Cp936ToUtf16(cp936) != utf16 || Utf16ToCp936(utf16) != "\xD6\xD0\xCE\xC4<b>\x80?")
          ++failures[t];
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
} // namespace vexmoor
