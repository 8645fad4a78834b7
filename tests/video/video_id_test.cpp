/*
 * Pins the conversions between AV numbers and BV ids, and the parser that finds a video in typed
 * or pasted text. Known pairs and round trips check AvToBv and BvToAv against each other,
 * malformed ids check that BvToAv refuses, and ParseVideoText then meets both spellings inside
 * addresses and share texts. The tests walk tables of literals, share no state and may run in any
 * order.
 */
#include "video/video_id.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

using Kind = VideoReference::Kind;

TEST(VideoIdTest, BvAndAvBothWays) {
  struct Pair {
    std::uint64_t av;
    const char *bv;
  };
  // Pairs the site publishes; the last one is past 2^32.
  const Pair pairs[] = {
      {170001, "BV17x411w7KC"},
      {455017605, "BV1Q541167Qg"},
      {882584971, "BV1mK4y1C7Bz"},
      {111298867365120, "BV1L9Uoa9EUx"},
  };
  // BvToAv returns an optional, so comparing it with the plain number fails on nullopt instead of
  // reading a missing value.
  for (const Pair &pair : pairs) {
    SCOPED_TRACE(pair.bv);
    EXPECT_EQ(AvToBv(pair.av), pair.bv);
    EXPECT_EQ(BvToAv(pair.bv), pair.av);
  }
  // Every number round-trips up to the last below 2^51, and none from there on.
  constexpr std::uint64_t kLimit = 1ULL << 51;
  // kLimit - 1 is 2251799813685247, the largest number ParseVideoText takes below; one more is
  // refused there and gives an empty string here.
  for (std::uint64_t av : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{57}, std::uint64_t{58},
                           kLimit / 2, kLimit - 2, kLimit - 1}) {
    SCOPED_TRACE(av);
    const std::string bv = AvToBv(av);
    // An empty string is how AvToBv refuses, so a refused number ends the test here, before its
    // text is taken apart.
    ASSERT_EQ(bv.size(), 12u);
    EXPECT_EQ(bv.substr(0, 3), "BV1");
    EXPECT_EQ(BvToAv(bv), av);
  }
  EXPECT_EQ(AvToBv(0), "");
  EXPECT_EQ(AvToBv(kLimit), "");
  EXPECT_EQ(AvToBv(~0ULL), "");
}

TEST(VideoIdTest, MalformedBvIds) {
  // In order: empty, one character short, one too many, a wrong third character, a wrong prefix,
  // then characters no id may hold. The last has the right 12 bytes, but two are above 0x7F and
  // negative where char is signed, so a lookup must not index with them unconverted.
  for (const char *bv :
       {"", "BV17x411w7K", "BV17x411w7KCC", "BV27x411w7KC", "XY17x411w7KC", "BV17x411w7K0",
        "BV17x411w7KI", "BV17x411w7Kl", "BV17x411w7KO", "BV17x411w7K-", "BV1\xB0\xA1x411w7K"}) {
    SCOPED_TRACE(bv);
    EXPECT_EQ(BvToAv(bv), std::nullopt);
  }
}

TEST(VideoIdTest, WhatAPersonPastes) {
  struct Case {
    std::string text;
    Kind kind;
    // The defaults make a kNone case also demand av 0 and an empty code.
    std::uint64_t av = 0;
    std::string code = {};
  };
  // Apart from blanks around it, a bare number must be the whole text, so "12 34" names nothing.
  // An address may stand anywhere, and the first one wins: av170001 beats the later b23.tv/zzz. A
  // host must match whole, which rules out xb23.tv. A b23.tv path that is itself a BV id comes
  // back as kAv, while a code such as aB3xY9z stays unresolved, with av 0.
  const Case cases[] = {
      {"170001", Kind::kAv, 170001},
      {"  170001 \t", Kind::kAv, 170001},
      {"0170001", Kind::kAv, 170001},
      {"av170001", Kind::kAv, 170001},
      {"AV170001", Kind::kAv, 170001},
      {"BV17x411w7KC", Kind::kAv, 170001},
      {" BV17x411w7KC\r\n", Kind::kAv, 170001},
      {"https://www.bilibili.com/video/BV17x411w7KC/?spm_id_from=333.1007.tianma.1-1-1.click",
       Kind::kAv, 170001},
      {"https://www.bilibili.com/video/BV17x411w7KC?p=2#reply", Kind::kAv, 170001},
      {"http://www.bilibili.com/video/av170001", Kind::kAv, 170001},
      {"www.bilibili.com/video/av170001/", Kind::kAv, 170001},
      {"HTTPS://WWW.BILIBILI.COM/video/BV17x411w7KC", Kind::kAv, 170001},
      {"https://m.bilibili.com/video/BV17x411w7KC?share_source=copy", Kind::kAv, 170001},
      {"m.bilibili.com/video/av170001", Kind::kAv, 170001},
      {"bilibili.com/video/BV17x411w7KC", Kind::kAv, 170001},
      {"https://b23.tv/aB3xY9z", Kind::kShortLink, 0, "aB3xY9z"},
      {"b23.tv/aB3xY9z?share=1", Kind::kShortLink, 0, "aB3xY9z"},
      {"2251799813685247", Kind::kAv, 2251799813685247},
      // What people paste: the first address anywhere in a share text.
      {"【视频标题-哔哩哔哩】 https://b23.tv/aB3xY9z", Kind::kShortLink, 0, "aB3xY9z"},
      {"【标题】https://www.bilibili.com/video/BV17x411w7KC?share_source=copy 看看", Kind::kAv,
       170001},
      {"看这个：bilibili.com/video/av170001，然后 https://b23.tv/zzz", Kind::kAv, 170001},
      {"链接:https://b23.tv/aB3xY9z", Kind::kShortLink, 0, "aB3xY9z"},
      {"https://bili2233.cn/aB3xY9z", Kind::kShortLink, 0, "aB3xY9z"},
      {"分享 bili2233.cn/aB3xY9z", Kind::kShortLink, 0, "aB3xY9z"},
      {"https://b23.tv/BV17x411w7KC", Kind::kAv, 170001},
      {"b23.tv/BV17x411w7KC?share=1", Kind::kAv, 170001},
      // Nothing that names a video.
      {"", Kind::kNone},
      {"   ", Kind::kNone},
      {"0", Kind::kNone},
      {"av", Kind::kNone},
      {"av0", Kind::kNone},
      {"2251799813685248", Kind::kNone},
      {"99999999999999999999999", Kind::kNone},
      {"170001abc", Kind::kNone},
      {"12 34", Kind::kNone},
      {"BV17x411w7K0", Kind::kNone},
      {"BV17x411w7KCx", Kind::kNone},
      {"https://www.bilibili.com/video/BV17x411w7KCx", Kind::kNone},
      {"https://www.bilibili.com/video/", Kind::kNone},
      {"https://www.bilibili.com/bangumi/play/ep1", Kind::kNone},
      {"https://www.bilibili.com.evil.example/video/BV17x411w7KC", Kind::kNone},
      {"https://evil.example/www.bilibili.com/video/BV17x411w7KC", Kind::kNone},
      {"https://www.youtube.com/watch?v=BV17x411w7KC", Kind::kNone},
      {"https://b23.tv/", Kind::kNone},
      {"b23.tv/a-b", Kind::kNone},
      {"ftp://www.bilibili.com/video/av170001", Kind::kNone},
      {"\xCE\xDE\xD0\xA7"
       "AV\xBA\xC5",
       Kind::kNone},
      {"hello", Kind::kNone},
      {"看 https://evil.example/www.bilibili.com/video/BV17x411w7KC", Kind::kNone},
      {"xb23.tv/aB3xY9z", Kind::kNone},
      {"【标题-哔哩哔哩】 https://b23.tv/", Kind::kNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const VideoReference reference = ParseVideoText(c.text);
    EXPECT_EQ(reference.kind, c.kind);
    EXPECT_EQ(reference.av, c.av);
    EXPECT_EQ(reference.shortCode, c.code);
  }
}

} // namespace
} // namespace vexmoor
