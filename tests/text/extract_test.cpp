/*
 * Checks three text routines by tables of cases and a few single tests: extraction of the pieces
 * between two markers, escaping of a marker for use in a pattern, and replacement by pairs of
 * texts. An extraction row runs through the direct function and the regex function, and both must
 * give the same pieces and count. Extraction and escape rows are written in UTF-8 and converted to
 * code page 936 just before the call. Pair rows and extraction rows marked raw hold the bytes
 * themselves, which lets them contain cut characters.
 */
#include "text/extract.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

std::string Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

std::vector<std::string> GbkAll(const std::vector<std::string> &utf8) {
  std::vector<std::string> out;
  for (const std::string &text : utf8)
    out.push_back(Gbk(text));
  return out;
}

struct ExtractCase {
  const char *name;
  std::string subject; // UTF-8 unless raw
  std::string left;
  std::string right;
  std::vector<std::string> expected;
  // Longest piece kept, counted in code page 936 bytes: with 4, "中文" stays and "中文字", six bytes,
  // is left out. 0 sets no limit, and a negative value leaves out even an empty piece.
  int maxLength = 0;
  // The prefix and suffix go directly around the piece, inside any included markers: left marker,
  // prefix, piece, suffix, right marker.
  std::string prefix = {};
  std::string suffix = {};
  bool includeLeft = false;
  bool includeRight = false;
  bool raw = false; // texts are code page 936 bytes already
};

// Only some characters of a marker are escaped, so ".", "|" and a backslash keep their pattern
// meaning. "<a>|<b>" makes the first branch match "<a>" alone, and the group that took no part
// gives an empty piece. A left marker ending in a backslash escapes the opening parenthesis of the
// group after it, which makes the pattern invalid and finds nothing. Two empty markers match the
// empty text at each of the three places in "ab".
const std::vector<ExtractCase> kExtractCases = {
    {"TwoElements", "<title>1</title><title>2</title>", "<title>", "</title>", {"1", "2"}},
    {"LeftMarkerAtTheLfOfCrLf", "\r\n<a>x</a>", "\\s<a>", "</a>", {"x"}},
    {"SecondStartTagInsidePiece",
     "<title>a<title>b</title>c</title>",
     "<title>",
     "</title>",
     {"a<title>b"}},
    {"PieceSpansLines", "<t>a\r\nb\nc</t>", "<t>", "</t>", {"a\r\nb\nc"}},
    {"CapitalTags", "<TITLE>x</Title>", "<title>", "</title>", {"x"}},
    {"ChinesePiece", "<title>中文标题</title>", "<title>", "</title>", {"中文标题"}},
    {"NothingFound", "<a>1</a>", "<b>", "</b>", {}},
    {"NoRightMarker", "<a>1<a>2", "<a>", "</a>", {}},
    {"EmptySubject", "", "<a>", "</a>", {}},
    {"PieceExactlyMaxLength", "<a>1234</a><a>12345</a>", "<a>", "</a>", {"1234"}, 4},
    {"MaxLengthCountsBytes", "<a>中文</a><a>中文字</a>", "<a>", "</a>", {"中文"}, 4},
    {"NegativeMaxLengthLeavesAllOut", "<a>1</a><a></a>", "<a>", "</a>", {}, -1},
    {"PrefixAndSuffix", "<a>1</a>", "<a>", "</a>", {"[1]"}, 0, "[", "]"},
    {"MarkersAsGiven",
     "<A>1</a><a>2</A>",
     "<a>",
     "</a>",
     {"<a>1</a>", "<a>2</a>"},
     0,
     "",
     "",
     true,
     true},
    {"ElementOrder", "<a>1</a>", "<a>", "</a>", {"<a>(1)"}, 0, "(", ")", true, false},
    {"QuotePlaceholder", "<a href=\"x\">", "href=#引号", "#引号", {"href=#引号x"}, 0, "", "", true},
    {"LiteralPatternCharacters", "(a)?*+[b]{c} (a)x", "(a)?*+[", "]{", {"b"}},
    {"FullStopMatchesAnything", "a1b axb", "a.", "b", {"", ""}},
    {"EmptyRightMarker", "<a>1<a>2", "<a>", "", {"", ""}},
    {"EmptyMarkers", "ab", "", "", {"", "", ""}},
    {"EmptyLeftMarker", "a;b;", "", ";", {"a", "b"}},
    {"CrLfMarkerMatchesLineFeed", "x\r\ny x\ny", "x\r\n", "y", {""}},
    {"AlternationInMarker", "<a>1</a>", "<a>|<b>", "</a>", {""}},
    {"InvalidPatternFindsNothing", "a(b)c", "a\\", "c", {}},
    // "乗" ends in a backslash byte, "乕" in "[", "乚" in "]", "晐" in "|".
    {"SecondBytesAreNotPatternCharacters", "<乗乕>1乚晐</乗乕>", "<乗乕>", "乚晐</乗乕>", {"1"}},
    {"MarkerDoesNotMatchInsideCharacter",
     "\x81[x]\x81]",
     "[",
     "]",
     {},
     0,
     "",
     "",
     false,
     false,
     true},
    {"CutCharacterAtTheEnd",
     "<a>1</a><a>\xD6",
     "<a>",
     "</a>",
     {"1"},
     0,
     "",
     "",
     false,
     false,
     true},
    {"CutCharacterInsidePiece", "<a>\xD6</a>", "<a>", "</a>", {"?"}, 0, "", "", false, false, true},
    {"UndecodableByteBecomesQuestionMark",
     "<a>\xFF\x81\x30</a>",
     "<a>",
     "</a>",
     {"??0"},
     0,
     "",
     "",
     false,
     false,
     true},
};

class ExtractTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTable, GivesThePieces) {
  const ExtractCase &c = GetParam();
  auto text = [&](const std::string &s) { return c.raw ? s : Gbk(s); };
  const std::vector<std::string> expected = c.raw ? c.expected : GbkAll(c.expected);
  // The trace tells which of the two paths failed, since both run inside one test.
  for (const bool byRegex : {false, true}) {
    SCOPED_TRACE(byRegex ? "regex" : "scan");
    // Starts with an old entry so that a function that appends without clearing the list fails,
    // also in the rows that expect no piece.
    std::vector<std::string> results = {"stale"};
    const int count =
        byRegex
            ? ExtractAllBetweenByRegex(text(c.subject), text(c.left), text(c.right), results,
                                       c.maxLength, text(c.prefix), text(c.suffix), c.includeLeft,
                                       c.includeRight)
            : ExtractAllBetween(text(c.subject), text(c.left), text(c.right), results, c.maxLength,
                                text(c.prefix), text(c.suffix), c.includeLeft, c.includeRight);
    EXPECT_EQ(results, expected);
    EXPECT_EQ(count, static_cast<int>(results.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ExtractTable, ::testing::ValuesIn(kExtractCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExtractAllBetween, BuildsTheDocumentedPattern) {
  // The parentheses of the marker are escaped while those of the group are not. The group is lazy,
  // to stop at the nearest right marker, and "[\s\S]" lets a piece run over line breaks, which "."
  // would not.
  EXPECT_EQ(ExtractPattern("<a(1)>", "</a>"), "<a\\(1\\)>([\\s\\S]*?)</a>");
}

// With 100000 left markers and no right one, a search that looked through to the end again from
// each start would take time growing with the square of the length. The added right marker then
// has to pair with the very first left marker.
TEST(ExtractAllBetween, HostileSubjectEndsWithNothing) {
  std::string subject;
  for (int i = 0; i < 100000; ++i)
    subject += "<title>";
  std::vector<std::string> results;
  EXPECT_EQ(ExtractAllBetween(subject, "<title>", "</title>", results), 0);
  subject += "x</title>";
  EXPECT_EQ(ExtractAllBetween(subject, "<title>", "</title>", results), 1);
  // The piece starts after the first "<title>" and so holds the other 99999 of them, 7 bytes each,
  // and the "x": 699994 bytes.
  EXPECT_EQ(results[0].size(), 7u * 99999 + 1);
}

struct EscapeCase {
  const char *name;
  std::string marker; // UTF-8
  std::string escaped;
};

// A CR LF pair turns into a backslash and the letter "n", two characters, while a lone CR or LF
// stays as it is. A backslash already in the marker is not doubled.
const std::vector<EscapeCase> kEscapeCases = {
    {"Unchanged", "<title>", "<title>"},
    {"BracesParenthesesQuestionMark", "{a}(b)?", "\\{a\\}\\(b\\)\\?"},
    {"EveryTableCharacter", "?*+[](){}", "\\?\\*\\+\\[\\]\\(\\)\\{\\}"},
    {"OthersPassUnchanged", "\\.^$|", "\\.^$|"},
    {"QuotePlaceholder", "a=#引号b#引号", "a=\"b\""},
    {"CrLfBecomesBackslashN", "a\r\nb\rc\nd", "a\\nb\rc\nd"},
    {"ChineseWithPatternSecondBytes", "乗乕乚晐[x]", "乗乕乚晐\\[x\\]"},
};

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesTheTableCharacters) {
  EXPECT_EQ(EscapeForPattern(Gbk(GetParam().marker)), Gbk(GetParam().escaped));
}

INSTANTIATE_TEST_SUITE_P(Table, EscapeTable, ::testing::ValuesIn(kEscapeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EscapeForPattern, LeavesSecondBytesAlone) {
  // 0x81 0x5B is one character whose second byte is "[".
  EXPECT_EQ(EscapeForPattern("\x81[["), "\x81[\\[");
  // The escaping steps run one after the other: "#引号" is only found whole.
  EXPECT_EQ(EscapeForPattern(Gbk("#引")), Gbk("#引"));
}

struct PairsCase {
  const char *name;
  std::string text;
  // Limit for each pair on its own, not for the whole call: with 1, both "a" and "b" are replaced
  // once in "aaa bbb". No value means no limit, and zero or less replaces nothing.
  std::optional<int> count;
  // First place to search, as a 1-based byte position; 0 counts as 1, and a negative value
  // replaces nothing.
  int start;
  bool caseSensitive;
  std::vector<std::string> pairs; // find, replacement, ...
  std::string expected;
};

// A start is valid up to the last place where the find text still fits, so "c" in "abc" is found
// from 3 but not from 4. A start on a second byte treats that byte as a character of its own: from
// 2, both backslash bytes of "\x81\\\\" are replaced. Literals such as "\x81" "A" are split
// because "A" is a hex digit and would otherwise become part of the escape.
const std::vector<PairsCase> kPairsCases = {
    {"PairsApplyInTurn", "x", std::nullopt, 1, false, {"x", "y", "y", "z"}, "z"},
    {"CountPerPair", "aaa bbb", 1, 1, false, {"a", "1", "b", "2"}, "1aa 2bb"},
    {"StartBeyondTheEnd", "abc", std::nullopt, 4, false, {"c", "x"}, "abc"},
    {"StartLastPlaceThatFits", "abc", std::nullopt, 3, false, {"c", "x"}, "abx"},
    {"StartZeroCountsAsOne", "abc", std::nullopt, 0, false, {"a", "x"}, "xbc"},
    {"StartNegative", "abc", std::nullopt, -1, false, {"a", "x"}, "abc"},
    {"StartSkipsEarlierOnes", "a-a-a", std::nullopt, 2, false, {"a", "x"}, "a-x-x"},
    {"CountZero", "aa", 0, 1, false, {"a", "x"}, "aa"},
    {"CountNegative", "aa", -3, 1, false, {"a", "x"}, "aa"},
    {"CaseInsensitiveAsciiOnly", "Abc ABC", std::nullopt, 1, false, {"abc", "x"}, "x x"},
    {"CaseSensitive", "Abc abc", std::nullopt, 1, true, {"abc", "x"}, "Abc x"},
    {"EmptyReplacementRemoves", "a-b-c", std::nullopt, 1, false, {"-", ""}, "abc"},
    {"EmptyFindChangesNothing", "abc", std::nullopt, 1, false, {"", "x", "b", "y"}, "ayc"},
    {"FindLongerThanText", "ab", std::nullopt, 1, false, {"abc", "x"}, "ab"},
    {"EmptyText", "", std::nullopt, 1, false, {"a", "x"}, ""},
    {"GoesOnAfterReplacement", "aaa", std::nullopt, 1, false, {"aa", "b"}, "ba"},
    {"ReplacementIsNotRescanned", "ab", std::nullopt, 1, false, {"a", "aa"}, "aab"},
    {"FivePairs",
     "12345",
     std::nullopt,
     1,
     false,
     {"1", "a", "2", "b", "3", "c", "4", "d", "5", "e"},
     "abcde"},
    // Second bytes: "\x81\x5C" is 乗, "\x95\x7C" is 晐, "\xC4\x5B" is 腫.
    {"NeverInsideACharacter",
     "\x81\\\x95|\xC4[\\|[",
     std::nullopt,
     1,
     false,
     {"\\", "1", "|", "2", "[", "3"},
     "\x81\\\x95|\xC4[123"},
    {"SecondByteLetterIsNotFolded",
     "\x81"
     "A"
     "a",
     std::nullopt,
     1,
     false,
     {"a", "x"},
     "\x81"
     "Ax"},
    {"CutCharacterAtTheEnd", "ab\xD6", std::nullopt, 1, false, {"b", "x"}, "ax\xD6"},
    {"CutCharacterMatchesItsByte", "a\xD6", std::nullopt, 1, false, {"\xD6", "x"}, "ax"},
    {"StartOnASecondByte", "\x81\\\\", std::nullopt, 2, false, {"\\", "x"}, "\x81xx"},
};

class PairsTable : public ::testing::TestWithParam<PairsCase> {};

TEST_P(PairsTable, ReplacesByTheRule) {
  const PairsCase &c = GetParam();
  std::vector<std::string> p = c.pairs;
  // Fills the row up to five pairs with empty texts, so that p[0] to p[9] all exist. An empty find
  // text changes nothing, so the added pairs have no effect.
  p.resize(10);
  EXPECT_EQ(ReplacePairs(c.text, c.count, c.start, c.caseSensitive, p[0], p[1], p[2], p[3], p[4],
                         p[5], p[6], p[7], p[8], p[9]),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PairsTable, ::testing::ValuesIn(kPairsCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexmoor
