// Text matching: the seven extractions of a reply, the hostile subject, the
// reply's conversion from UTF-8, search and split.

#include "platform/codepage.h"
#include "text/cp936.h"
#include "text/extract.h"
#include "text/regex_object.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor {
namespace {

const std::vector<std::pair<std::string, std::string>> kTags = {
    {"<title>", "</title>"},
    {"<play>", "</play>"},
    {"<video_review>", "</video_review>"},
    {"<review>", "</review>"},
    {"<favorites>", "</favorites>"},
    {"<coins>", "</coins>"},
    {"<author>", "</author>"}};

// A view record as the interface sends it, UTF-8, with the description given.
std::string RecordUtf8(const std::string &description) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info><tid>30</tid><typename>VOCALOID"
         "\xC2\xB7UTAU</typename><arctype>Copy</arctype><play>1234567</play><review>2345</review>"
         "<video_review>34567</video_review><favorites>45678</favorites><title>【初音ミク】"
         "千本桜【オリジナル曲PV】 高画质版</title><allow_bp>0</allow_bp><allow_feed>0"
         "</allow_feed><allow_download>1</allow_download><description>" +
         description +
         "</description><tag>初音ミク,VOCALOID,千本桜,黒うさP,神曲,殿堂入り,音乐</tag><pic>"
         "http://i0.hdslb.com/bfs/archive/5c5b4b8b1a2d1e8f0a1b2c3d4e5f6a7b8c9d0e1f.jpg</pic>"
         "<author>黒うさP</author><mid>1234567</mid><face>http://i2.hdslb.com/bfs/face/"
         "0123456789abcdef0123456789abcdef01234567.jpg</face><pages>1</pages>"
         "<instant_server>chat.bilibili.com</instant_server><created>1316604000</created>"
         "<created_at>2011-09-21 19:20</created_at><credit>0</credit><coins>56789</coins>"
         "<spid>0</spid><src>c</src><cid>1234567</cid><partname></partname><offsite>"
         "http://static.hdslb.com/miniloader.swf?aid=1234567&amp;page=1</offsite></info>";
}

const std::string kDescription =
    "自制 作词/作曲/编曲：黒うさP 呗：初音ミク 曲绘：一斗まる 动画：yama 本家 sm15630734 "
    "转载自niconico，原作者授权。大正浪漫风格的和风摇滚，歌词讲述了一个在乱世中坚守信念的故事。"
    "欢迎收藏、投币、分享，弹幕请遵守礼仪。";

// Code page 936, as FetchVideoXml hands the reply on.
const std::string &TypicalReply() {
  static const std::string reply = Utf8ToCp936(RecordUtf8(kDescription));
  return reply;
}

// About 1 MiB of mostly Chinese description, line breaks and some Latin.
std::string LongDescriptionUtf8() {
  std::string description;
  while (description.size() < 1024 * 1024)
    description += kDescription + "\n";
  return description;
}

const std::string &LongReplyUtf8() {
  static const std::string reply = RecordUtf8(LongDescriptionUtf8());
  return reply;
}

const std::string &LongReply() {
  static const std::string reply = Utf8ToCp936(LongReplyUtf8());
  return reply;
}

// 1 MiB of whole records one after the other: a tag every few bytes.
const std::string &RecordsReply() {
  static const std::string reply = [] {
    std::string text;
    while (text.size() < 1024 * 1024)
      text += TypicalReply();
    return text;
  }();
  return reply;
}

void ExtractSeven(benchmark::State &state, const std::string &reply) {
  std::vector<std::string> results;
  for (const auto &[left, right] : kTags) {
    if (ExtractAllBetween(reply, left, right, results) < 1) {
      state.SkipWithError("an element is missing from the reply");
      return;
    }
  }
  for (auto _ : state) {
    for (const auto &[left, right] : kTags) {
      ExtractAllBetween(reply, left, right, results);
      benchmark::DoNotOptimize(results.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size() * kTags.size()));
}

void BM_ExtractSevenTypicalReply(benchmark::State &state) { ExtractSeven(state, TypicalReply()); }
BENCHMARK(BM_ExtractSevenTypicalReply)->Unit(benchmark::kMicrosecond);

// The same through the regular-expression engine, for comparison.
void BM_ExtractSevenTypicalReplyByRegex(benchmark::State &state) {
  std::vector<std::string> results;
  for (auto _ : state) {
    for (const auto &[left, right] : kTags) {
      ExtractAllBetweenByRegex(TypicalReply(), left, right, results);
      benchmark::DoNotOptimize(results.data());
    }
  }
}
BENCHMARK(BM_ExtractSevenTypicalReplyByRegex)->Unit(benchmark::kMicrosecond);

void BM_ExtractSeven1MiBReply(benchmark::State &state) { ExtractSeven(state, LongReply()); }
BENCHMARK(BM_ExtractSeven1MiBReply)->Unit(benchmark::kMillisecond);

// Every piece of the seven tags found with memmem alone: the floor for a
// scan of the reply, case-sensitive and blind to two-byte characters.
void MemmemSeven(benchmark::State &state, const std::string &reply) {
  for (auto _ : state) {
    std::size_t pieces = 0;
    for (const auto &[left, right] : kTags) {
      const char *pos = reply.data();
      const char *end = reply.data() + reply.size();
      for (;;) {
        const void *l = memmem(pos, end - pos, left.data(), left.size());
        if (l == nullptr)
          break;
        const char *pieceStart = static_cast<const char *>(l) + left.size();
        const void *r = memmem(pieceStart, end - pieceStart, right.data(), right.size());
        if (r == nullptr)
          break;
        std::string piece(pieceStart, static_cast<const char *>(r));
        benchmark::DoNotOptimize(piece.data());
        ++pieces;
        pos = static_cast<const char *>(r) + right.size();
      }
    }
    benchmark::DoNotOptimize(pieces);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size() * kTags.size()));
}
void BM_MemmemSeven1MiBReply(benchmark::State &state) { MemmemSeven(state, LongReply()); }
BENCHMARK(BM_MemmemSeven1MiBReply)->Unit(benchmark::kMillisecond);

void BM_ExtractSeven1MiBOfRecords(benchmark::State &state) { ExtractSeven(state, RecordsReply()); }
BENCHMARK(BM_ExtractSeven1MiBOfRecords)->Unit(benchmark::kMillisecond);

void BM_MemmemSeven1MiBOfRecords(benchmark::State &state) { MemmemSeven(state, RecordsReply()); }
BENCHMARK(BM_MemmemSeven1MiBOfRecords)->Unit(benchmark::kMillisecond);

// The left marker 100 000 times and no right marker, filled up to 1 MiB.
void BM_ExtractHostile1MiB(benchmark::State &state) {
  std::string subject;
  for (int i = 0; i < 100000; ++i)
    subject += "<title>";
  subject.resize(1024 * 1024, 'x');
  std::vector<std::string> results;
  for (auto _ : state) {
    ExtractAllBetween(subject, "<title>", "</title>", results);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_ExtractHostile1MiB)->Unit(benchmark::kMillisecond);

// A pattern that backtracks without bound over 1 MiB: the work limits stop it
// (at most 1 s is the target).
void BM_RegexBacktracking1MiB(benchmark::State &state) {
  const std::string subject(1024 * 1024, 'x');
  for (auto _ : state) {
    RegexObject regex;
    regex.Create("(x+x+)+[yz]", subject);
    benchmark::DoNotOptimize(regex.MatchCount());
  }
}
BENCHMARK(BM_RegexBacktracking1MiB)->Unit(benchmark::kMillisecond);

// A lazy scan over a piece of 1 MiB and the pieces after it, through the
// engine: linear work, never stopped by a limit.
void BM_RegexLongPiece1MiB(benchmark::State &state) {
  const std::string subject = "<a>" + std::string(1024 * 1024, 'x') + "</a><a>tail</a>";
  std::vector<std::string> results;
  for (auto _ : state) {
    if (ExtractAllBetweenByRegex(subject, "<a>", "</a>", results) != 2)
      state.SkipWithError("a piece was lost");
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_RegexLongPiece1MiB)->Unit(benchmark::kMillisecond);

void BM_Utf8ToCp936Of1MiBReply(benchmark::State &state) {
  const std::string &reply = LongReplyUtf8();
  for (auto _ : state) {
    std::string text = Utf8ToCp936(reply);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_Utf8ToCp936Of1MiBReply)->Unit(benchmark::kMillisecond);

void BM_Cp936ContainsMissIn1MiBReply(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Cp936Contains(LongReply(), "no such doc"));
}
BENCHMARK(BM_Cp936ContainsMissIn1MiBReply)->Unit(benchmark::kMillisecond);

// A watch list of 100 000 entries.
void BM_Cp936Split100000Entries(benchmark::State &state) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += std::to_string(1000000 + i) + "|";
  for (auto _ : state) {
    std::vector<std::string> pieces = Cp936Split(text, '|');
    benchmark::DoNotOptimize(pieces.data());
  }
}
BENCHMARK(BM_Cp936Split100000Entries)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vexmoor
