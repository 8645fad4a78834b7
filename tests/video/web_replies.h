#pragma once

// Replies of the JSON view interface for the tests of its source and commands.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vexmoor::testing {

// Shaped like the interface's documented reply: the video's own fields among
// many others, and a collection, pages and staff with titles and stats of
// their own that must never be taken for the video's.
constexpr std::string_view kReply = R"({"code":0,"message":"0","ttl":1,"data":{
 "bvid":"BV17x411w7KC","aid":170001,"videos":1,"tid":75,"tname":"动物圈","copyright":1,
 "pic":"http:\/\/i0.hdslb.com\/bfs\/archive\/1.jpg",
 "title":"\u665a\u98ce\u91cc\u7684\u732b\u54aa \u0026 \"\u5408\u5531\u56e2\"",
 "pubdate":1337430660,"desc":"\u4e09\u53ea\u732b","state":0,"duration":213,
 "rights":{"bp":0,"elec":0,"download":1,"movie":0,"pay":0,"no_reprint":1},
 "owner":{"mid":3810021,"name":"橘子汽水君","face":"http:\/\/i0.hdslb.com\/face.jpg"},
 "stat":{"aid":170001,"view":12890,"danmaku":1024,"reply":233,"favorite":876,"coin":310,
  "share":12,"now_rank":0,"his_rank":0,"like":930,"dislike":0},
 "cid":1700017,"dimension":{"width":1920,"height":1080,"rotate":0},
 "pages":[{"cid":1700017,"page":1,"from":"vupload","part":"P1 其他标题","duration":213}],
 "ugc_season":{"id":4021,"title":"合集","sections":[{"id":5033,"title":"正片","episodes":[
  {"aid":1070001,"title":"另一支视频","arc":{"aid":1070001,"title":"另一支视频",
   "stat":{"view":999999,"danmaku":8888,"reply":777,"favorite":6666,"coin":5555}}}]}],
  "stat":{"view":1234567,"danmaku":1,"reply":2,"fav":3,"coin":4}},
 "staff":[{"mid":1,"title":"UP主","name":"另一位作者","stat":{"view":1}}],
 "honor_reply":{}}})";

inline std::string With(std::string_view from, std::string_view to) {
  std::string reply(kReply);
  const size_t at = reply.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    reply.replace(at, from.size(), to);
  return reply;
}

inline std::string Error(std::string_view code, std::string_view message) {
  return R"({"code":)" + std::string(code) + R"(,"message":")" + std::string(message) +
         R"(","ttl":1})";
}

} // namespace vexmoor::testing
