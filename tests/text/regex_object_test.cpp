/*
 * Checks RegexObject, whose Create runs a pattern over a subject and whose other methods then
 * answer from the result it holds: counts, texts by index, byte positions and replacement. A later
 * Create, failed or not, replaces what was held before. The tables compare the match texts in
 * order for pattern syntax and corner cases, and the resulting text for replacement. The last test
 * swaps the engine's allocator, a setting outside the object, and must put it back for the tests
 * after it.
 */
#include "text/regex_object.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <new>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

// Texts in the tests are written in UTF-8 and handed over in code page 936.
std::string Gbk(std::string_view utf8) { return Utf8ToCp936(utf8); }

// Match numbers run from 1 to MatchCount(), so the loop includes the upper bound.
std::vector<std::string> AllMatches(const RegexObject &regex) {
  std::vector<std::string> matches;
  for (int i = 1; i <= regex.MatchCount(); ++i)
    matches.push_back(regex.MatchText(i));
  return matches;
}

// The state before the first Create and after a failed one: the pattern and the subject are empty
// too, which is why ReplaceMatches gives an empty text and not the subject.
void ExpectNothingHeld(const RegexObject &regex) {
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.GetPattern(), "");
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
  // Any value other than -2 would do here; it shows that the call writes the position even when
  // there is no such match.
  int position = 7;
  regex.MatchText(1, &position);
  EXPECT_EQ(position, -2);
}

TEST(RegexObject, HoldsNothingBeforeTheFirstCreate) {
  RegexObject regex;
  ExpectNothingHeld(regex);
}

TEST(RegexObject, InvalidPatternFailsAndHoldsNothing) {
  RegexObject regex;
  // A successful run comes first, so that the failed one has matches, groups and a pattern to
  // clear.
  ASSERT_TRUE(regex.Create("a(\\d)", "a1"));
  EXPECT_FALSE(regex.Create("(abc", "abc"));
  ExpectNothingHeld(regex);
  EXPECT_FALSE(regex.Create("a{2,1}", "aa"));
  ExpectNothingHeld(regex);
}

// Unlike a failed Create, a valid pattern without a match succeeds and keeps the pattern and the
// subject, so replacement returns the subject unchanged.
TEST(RegexObject, PatternWithoutMatchGivesAnEmptyList) {
  RegexObject regex;
  EXPECT_TRUE(regex.Create("xyz", "abc"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.GetPattern(), "xyz");
  EXPECT_EQ(regex.ReplaceMatches("q"), "abc");

  EXPECT_TRUE(regex.Create("a", ""));
  EXPECT_EQ(regex.MatchCount(), 0);
}

// Matches and groups both count from 1. Group 0 does not stand for the whole match here but gives
// an empty text, as does any index out of range.
TEST(RegexObject, FindsEveryMatchWithItsGroups) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("a(\\d)", "a1 a2 a3"));
  EXPECT_EQ(regex.MatchCount(), 3);
  EXPECT_EQ(regex.SubMatchCount(), 1);
  EXPECT_EQ(regex.MatchText(2), "a2");
  EXPECT_EQ(regex.SubMatchText(2, 1), "2");
  EXPECT_EQ(regex.MatchText(0), "");
  EXPECT_EQ(regex.MatchText(4), "");
  EXPECT_EQ(regex.SubMatchText(2, 0), "");
  EXPECT_EQ(regex.SubMatchText(2, 2), "");
  EXPECT_EQ(regex.SubMatchText(0, 1), "");

  ASSERT_TRUE(regex.Create("a(\\d)", "a1 a2 a3", false, true, /*global=*/false));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.SubMatchText(1, 1), "1");
}

TEST(RegexObject, CaseInsensitiveByDefault) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("title", "<TITLE>Title</title>"));
  EXPECT_EQ(regex.MatchCount(), 3);
  ASSERT_TRUE(regex.Create("title", "<TITLE>Title</title>", /*caseSensitive=*/true));
  EXPECT_EQ(regex.MatchCount(), 1);
}

TEST(RegexObject, GroupThatTookNoPartIsEmpty) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("(x)|(y)", "y"));
  EXPECT_EQ(regex.SubMatchCount(), 2);
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.SubMatchText(1, 2), "y");
  // Starts at 0 because that is a real offset; -2 marks a group that took no part, whose empty
  // text alone would not tell it from a group that matched nothing.
  int position = 0;
  regex.SubMatchText(1, 1, &position);
  EXPECT_EQ(position, -2);
}

// The option rewrites the pattern only. The subject keeps its placeholder characters, so the
// second "id=" in it is found only by the run without the option, where the placeholder is plain
// text.
TEST(RegexObject, QuotePlaceholderStandsForADoubleQuote) {
  const std::string pattern = Gbk("id=#引号(\\d+)#引号");
  const std::string subject = Gbk("<a id=\"12\"> id=#引号3#引号");
  RegexObject regex;
  ASSERT_TRUE(regex.Create(pattern, subject, false, true, true, /*quotePlaceholder=*/true));
  EXPECT_EQ(AllMatches(regex), std::vector<std::string>{"id=\"12\""});
  EXPECT_EQ(regex.GetPattern(), "id=\"(\\d+)\"");

  ASSERT_TRUE(regex.Create(pattern, subject));
  EXPECT_EQ(AllMatches(regex), std::vector<std::string>{Gbk("id=#引号3#引号")});
  EXPECT_EQ(regex.GetPattern(), pattern);
}

TEST(RegexObject, SecondCreateReplacesTheFirstRun) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("(a)(b)", "ab ab"));
  ASSERT_TRUE(regex.Create("c", "xcx", true));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.GetPattern(), "c");
  // Shows that the second subject is in use as well: "xcx" with its "c" doubled gives "xccx".
  EXPECT_EQ(regex.ReplaceMatches("$&$&"), "xccx");
}

struct SyntaxCase {
  const char *name;
  std::string pattern; // UTF-8
  std::string subject; // UTF-8
  std::vector<std::string> matches;
  // When false, "^" and "$" hold only at the two ends of the subject, and "$" does not hold before
  // a final line feed either.
  bool multiline = true;
};

// Patterns mean what they mean in ECMAScript.
const std::vector<SyntaxCase> kSyntaxCases = {
    {"AnyCharacterClass",
     "<b>([\\s\\S]*?)</b>",
     "<b>1\r\n2</b><b></b>",
     {"<b>1\r\n2</b>", "<b></b>"}},
    {"LazyQuantifier", "<b>.*?</b>", "<b>1</b><b>2</b>", {"<b>1</b>", "<b>2</b>"}},
    {"GreedyQuantifier", "<b>.*</b>", "<b>1</b><b>2</b>", {"<b>1</b><b>2</b>"}},
    {"DotStopsAtLineFeed", "a.b", "a\nb a\rb a-b", {"a-b"}},
    {"DigitsAndWordBoundaries", "\\b\\d+\\b", "12 a34 56_ 78", {"12", "78"}},
    {"SpaceClass",
     "a\\sb",
     "a b a\tb a\xE3\x80\x80"
     "b",
     {"a b", "a\tb"}},
    {"WordClassIsAscii", "\\w+", "ab_1 中文", {"ab_1"}},
    {"Lookahead", "a(?=b)", "ab ac", {"a"}},
    {"NegativeLookahead", "a(?!b)", "ab ac", {"a"}},
    {"NonCapturingGroup", "(?:ab)+", "ababx", {"abab"}},
    {"BackReference", "(a)\\1", "aa a", {"aa"}},
    {"Alternation", "cat|dog", "dog cat", {"dog", "cat"}},
    {"BoundedRepeat", "a{2,3}", "aaaa", {"aaa"}},
    {"UnicodeEscape", "\\u4E2D.", "中文中国", {"中文", "中国"}},
    {"HexEscape", "\\x41", "A", {"A"}},
    {"ChineseClass", "[中国]+", "中国人中", {"中国", "中"}},
    {"EmptyMatchesAdvanceOneUnit", "x*", "axxb", {"", "xx", "", ""}},
    {"EmptyMatchesBetweenChinese", "", "中文", {"", "", ""}},
    {"MultilineAnchors", "^\\w+$", "ab\ncd\r\nef", {"ab", "cd", "ef"}},
    {"SingleLineAnchors", "^\\w+$", "ab\ncd", {}, false},
    {"SingleLineDollarOnlyAtTheEnd", "ab$", "ab\n", {}, false},
    {"DollarAtTheVeryEnd", "b$", "ab", {"b"}, false},
    {"NoCaseFoldingBeyondAscii", "ａ", "Ａ", {}},
};

class RegexSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// The matches are compared as a whole list, so an extra, missing or misplaced match fails the row.
// "x*" on "axxb" has to give four: empty before "a", "xx", empty before "b", and empty at the end.
TEST_P(RegexSyntax, FindsTheExpectedMatches) {
  const SyntaxCase &c = GetParam();
  RegexObject regex;
  ASSERT_TRUE(regex.Create(Gbk(c.pattern), Gbk(c.subject), false, c.multiline));
  std::vector<std::string> expected;
  for (const std::string &match : c.matches)
    expected.push_back(Gbk(match));
  EXPECT_EQ(AllMatches(regex), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RegexSyntax, ::testing::ValuesIn(kSyntaxCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RegexObject, PositionsAreByteOffsetsInTheSubject) {
  RegexObject regex;
  // "中" and "文" take two bytes each; the second byte of "乗" is a backslash.
  ASSERT_TRUE(regex.Create(Gbk("文(\\d)"), Gbk("a中文1 乗文2")));
  // Byte offsets in the subject: "a" is 0, "中" 1 and 2, "文" 3 and 4, "1" 5, the space 6, "乗" 7 and
  // 8, "文" 9 and 10, "2" 11. A count in characters would give 2 for the first match.
  int position = -1;
  EXPECT_EQ(regex.MatchText(1, &position), Gbk("文1"));
  EXPECT_EQ(position, 3);
  EXPECT_EQ(regex.SubMatchText(1, 1, &position), "1");
  EXPECT_EQ(position, 5);
  EXPECT_EQ(regex.SubMatchText(2, 1, &position), "2");
  EXPECT_EQ(position, 11);
  regex.MatchText(3, &position);
  EXPECT_EQ(position, -2);

  ASSERT_TRUE(regex.Create("x*", "ab"));
  // An empty match reports -2 as well, so the position alone does not tell it from a missing
  // match; MatchCount() does.
  EXPECT_EQ(regex.MatchText(1, &position), "");
  EXPECT_EQ(position, -2);
}

struct ReplaceCase {
  const char *name;
  std::string pattern;
  std::string subject;
  std::string replacement;
  std::string expected;
  bool global = true;
};

// Two digits name a group when there is one with that number and otherwise fall back to one digit,
// so with a single group "$10" is group 1 followed by "0". A reference to no group, "$0" and a
// lone "$" stay as written. "$`" and "$'" are the texts before and after the match: in "abc" the
// "b" becomes "a|c", which gives "aa|cc".
const std::vector<ReplaceCase> kReplaceCases = {
    {"Groups", "(\\w)(\\d)", "a1 b2", "$2$1", "1a 2b"},
    {"WholeMatch", "\\d+", "a12b3", "[$&]", "a[12]b[3]"},
    {"BeforeAndAfter", "b", "abc", "$`|$'", "aa|cc"},
    {"Dollar", "b", "abc", "$$1", "a$1c"},
    {"UnsetGroupIsEmpty", "(x)|(y)", "y", "<$1$2>", "<y>"},
    {"MissingGroupStaysLiteral", "(a)", "a", "$2$0$", "$2$0$"},
    {"TwoDigitsFallBackToOne", "(a)", "a", "$10", "a0"},
    {"TwoDigitsNameGroupTen", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10$01", "ja"},
    {"OtherCharacterAfterDollar", "a", "a", "$x", "$x"},
    {"EmptyReplacementRemoves", "\\s", "a b\tc", "", "abc"},
    {"EmptyMatchesInsert", "x*", "ab", "-", "-a-b-"},
    {"OnlyFirstWithoutGlobal", "a", "aaa", "b", "baa", false},
    {"ChineseSubject", "文", "中文字", "$&$&", "中文文字"},
};

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, SubstitutesTheClassSyntax) {
  const ReplaceCase &c = GetParam();
  RegexObject regex;
  ASSERT_TRUE(regex.Create(Gbk(c.pattern), Gbk(c.subject), false, true, c.global));
  EXPECT_EQ(regex.ReplaceMatches(Gbk(c.replacement)), Gbk(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, RegexReplace, ::testing::ValuesIn(kReplaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CornerCase {
  const char *name;
  std::string pattern;
  std::string subject;
  std::vector<std::string> matches;
};

// Every start position is tried, the LF of a CR LF too; multiline "^" also at
// the very end; an empty class takes a quantifier; a start position where the
// pattern backtracks past the work limit is given up, not the matches after it.
const std::vector<CornerCase> kCornerCases = {
    {"MatchFromTheLfOfCrLf", "\\s\\w", "\r\nb", {"\nb"}},
    {"LineStartBetweenCrAndLf", "^\\n", "\r\n", {"\n"}},
    {"LineStartAfterFinalBreak", "^", "a\n", {"", ""}},
    {"LineEndsAroundCrLf", "$", "\r\n", {"", "", ""}},
    {"OptionalEmptyClass", "a[]?", "a", {"a"}},
    {"StarredEmptyClass", "[]*", "ab", {"", "", ""}},
    {"EmptyClassTakesNothing", "a[]+|a[]{1,2}", "a", {}},
    {"EscapedBracketsAreNoClass", "\\[]|\\Q[]\\E", "[]", {"[]"}},
    {"PastTheLimitAtEveryX", "(x+x+)+y|z", std::string(30, 'x') + "z", {"z"}},
    {"PastTheLimitThenMore", "(a+)+b", "ab " + std::string(24, 'a') + "!b ab", {"ab", "ab"}},
};

class RegexCorners : public ::testing::TestWithParam<CornerCase> {};

// In the first row about the limit no "y" follows the 30 "x", and the ways to divide such a run
// between the nested repeats grow exponentially with its length. The "z" after it must be found
// all the same, and Create must still return true.
TEST_P(RegexCorners, FindsEveryMatch) {
  const CornerCase &c = GetParam();
  RegexObject regex;
  ASSERT_TRUE(regex.Create(c.pattern, c.subject));
  EXPECT_EQ(AllMatches(regex), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, RegexCorners, ::testing::ValuesIn(kCornerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Escapes the README lists: PCRE2's own, identity escapes of letters refused.
TEST(RegexObject, EscapesAsDocumented) {
  RegexObject regex;
  const struct {
    const char *pattern;
    std::string subject;
    // Number of matches, not their text: "\R" finds 2 in "\r\n\n" because it takes CR LF as one
    // line break, while "\v" takes each of its three characters singly.
    int matches;
  } cases[] = {
      {"\\a\\e\\f\\t", "\a\x1B\f\t", 1},
      {"\\x41\\u0042", "AB", 1},
      {"\\x4", "x4", 1},
      {"\\h+", " \t", 1},
      {"\\v", "\n\v\r", 3},
      {"\\R", "\r\n\n", 2},
      {"\\Q.*\\E", ".*x", 1},
      {"\\d\\D\\w\\W\\s\\S", "1a_ \nx", 1},
      {"\\.\\/\\-", "./-", 1},
      {"a\\b", "a b", 1},
      {"(a)\\1", "aa", 1},
      {"\\0", std::string(1, '\0'), 1},
  };
  // "\x4" lacks its second hex digit and therefore matches the plain text "x4". The NUL subject is
  // built with a length because a string literal would end at the NUL.
  for (const auto &c : cases) {
    ASSERT_TRUE(regex.Create(c.pattern, c.subject, true)) << c.pattern;
    EXPECT_EQ(regex.MatchCount(), c.matches) << c.pattern;
  }
  for (const char *refused : {"\\y", "\\i", "\\m", "\\q"})
    EXPECT_FALSE(regex.Create(refused, "y")) << refused;
}

// The counters are globals because the allocator and the new handler are plain function pointers,
// and a lambda that captures cannot become one.
int g_failedAllocations = 0;
int g_handlerCalls = 0;

void *FailingAllocate(std::size_t) {
  ++g_failedAllocations;
  return nullptr;
}

// Memory for the engine that cannot be had runs the new handler, as for
// operator new; here the handler frees the way, and the run goes on whole.
TEST(RegexObject, EngineOutOfMemoryRunsTheNewHandler) {
  SetRegexAllocatorForTests(&FailingAllocate);
  const std::new_handler previous = std::set_new_handler([] {
    ++g_handlerCalls;
    // Takes the failing allocator away, so that the next attempt succeeds; a handler that changed
    // nothing would be called again after each failure.
    SetRegexAllocatorForTests(nullptr);
  });
  RegexObject regex;
  const bool created = regex.Create("a(\\d)", "a1 a2");
  // The handler and the allocator go back before any check, because a failing ASSERT leaves the
  // test at once and would pass them on to later tests.
  std::set_new_handler(previous);
  SetRegexAllocatorForTests(nullptr);
  // Exactly one failure and one handler call: the request was tried again once and then served.
  EXPECT_EQ(g_failedAllocations, 1);
  EXPECT_EQ(g_handlerCalls, 1);
  ASSERT_TRUE(created);
  EXPECT_EQ(regex.SubMatchText(2, 1), "2");

  // Without a handler the failure only makes Create fail.
  SetRegexAllocatorForTests(&FailingAllocate);
  EXPECT_FALSE(regex.Create("a", "a"));
  SetRegexAllocatorForTests(nullptr);
  EXPECT_EQ(regex.MatchCount(), 0);
}

} // namespace
} // namespace vexmoor
