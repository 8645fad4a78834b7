/*
 * Writes JSON by hand and wraps it as an HTTP reply. JsonString quotes one text, ErrorJson builds
 * a complete error body around it, and JsonReply adds status and headers, passing the body through
 * Gzip when the request names gzip. Nothing is kept between calls, so they need no order or lock.
 */
#include "sample_site/json_reply.h"

#include <zlib.h>

#include <optional>

namespace vexmoor::site {

namespace {

// gzip, as the site compresses its replies for a client that accepts it.
std::optional<std::string> Gzip(std::string_view data) {
  z_stream stream{};
  // Window bits 15 plus 16 make zlib write a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return std::nullopt;
  // deflateBound sizes the buffer for the worst case, so one deflate call with Z_FINISH can end
  // the stream; the resize below drops the unused rest.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    return std::nullopt;
  return out;
}

} // namespace

std::string JsonString(std::string_view text, bool ascii) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto unit = [](std::string &out, unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      out.push_back(kHex[(value >> shift) & 0xF]);
  };
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte == '/') {
      out += "\\/";
    } else if (byte < 0x20) {
      unit(out, byte);
    } else if (byte < 0x80 || !ascii) {
      out.push_back(static_cast<char>(byte));
    } else {
      // The data file is well-formed UTF-8; decode one character.
      const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      // Strips the lead byte's length marker: for three bytes the mask is 0x3F >> 2 = 0x0F, so
      // 0xE7 gives 7.
      unsigned value = byte & (0x3F >> (length - 1));
      for (int k = 1; k < length && i + 1 < text.size(); ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
      if (value >= 0x10000) {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, hence d83d and de00.
        value -= 0x10000;
        unit(out, 0xD800 + (value >> 10));
        unit(out, 0xDC00 + (value & 0x3FF));
      } else {
        unit(out, value);
      }
    }
  }
  out.push_back('"');
  return out;
}

std::string ErrorJson(int code, std::string_view message) {
  return "{\"code\":" + std::to_string(code) + ",\"message\":" + JsonString(message, true) +
         ",\"ttl\":1}";
}

Reply JsonReply(std::string body, const Request &request, bool keepAlive) {
  Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json; charset=utf-8"};
  if (!keepAlive)
    reply.headers.push_back("Connection: close");
  reply.body = std::move(body);
  if (request.Header("Accept-Encoding").find("gzip") != std::string::npos) {
    // If packing fails, the plain body stays and no Content-Encoding is sent, so header and body
    // agree.
    if (std::optional<std::string> packed = Gzip(reply.body)) {
      reply.body = std::move(*packed);
      reply.headers.push_back("Content-Encoding: gzip");
    }
  }
  return reply;
}

} // namespace vexmoor::site
