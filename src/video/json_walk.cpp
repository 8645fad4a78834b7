#include "video/json_walk.h"

#include <bit>
#include <cstring>

namespace vexmoor {

namespace {

namespace od = simdjson::ondemand;
using simdjson::SUCCESS;

// Containers nest as deep as in simdjson's tree parser, which refuses one
// holding anything at the 1 024th level (the root's is the first).
constexpr int kDeepest = 1024;

// What the first stage has checked of every text (UTF-8, control
// characters, the closing quote) leaves only its escapes to check.

// A text from just after its opening quote to its closing one, when no
// escape comes first; false at an escape. Eight bytes at a time: the
// padding behind the body covers what is read past its end.
bool PlainText(const char *start, std::string_view &text) {
  const char *end = start;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (;; end += 8) {
      std::uint64_t word;
      std::memcpy(&word, end, sizeof word);
      const std::uint64_t quotes = word ^ (kOnes * '"');
      const std::uint64_t escapes = word ^ (kOnes * '\\');
      // The lowest byte each finds is exact: one that is zero here.
      const std::uint64_t found =
          (((quotes - kOnes) & ~quotes) | ((escapes - kOnes) & ~escapes)) & kHighs;
      if (found != 0) {
        end += std::countr_zero(found) / 8;
        break;
      }
    }
  } else {
    while (*end != '"' && *end != '\\')
      ++end;
  }
  if (*end == '\\')
    return false;
  text = std::string_view(start, std::size_t(end - start));
  return true;
}

// True for a container at `depth` that is too deep: an empty one never is.
bool TooDeep(od::value &container, int depth) {
  if (depth < kDeepest)
    return false;
  // Its token runs up to the next one, which closes it when it is empty.
  const std::string_view token = container.raw_json_token();
  const char next = token.data()[token.size()];
  return next != '}' && next != ']';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

JsonWalk::Error JsonWalk::Key(od::field &field, std::string_view &key) {
  const char *start = field.key().raw();
  if (!m_escapes) {
    // It closes where the value's token begins, but for the colon and blanks.
    const char *end = field.value().raw_json_token().data() - 1;
    while (*end != '"')
      --end;
    key = std::string_view(start, std::size_t(end - start));
    return SUCCESS;
  }
  if (PlainText(start, key))
    return SUCCESS;
  return field.unescaped_key().get(key);
}

JsonWalk::Error JsonWalk::StringOf(Value &value, std::string_view &text) {
  const std::string_view token = value.raw_json_token();
  bool plain = !m_escapes;
  if (plain) {
    // The token runs up to the next one: the text closes at its last quote.
    std::size_t end = token.size() - 1;
    while (token[end] != '"')
      --end;
    text = token.substr(1, end - 1);
  } else {
    plain = PlainText(token.data() + 1, text);
  }
  if (!plain)
    return value.get_string().get(text);
  od::raw_json_string consumed;
  return value.get_raw_json_string().get(consumed);
}

JsonWalk::Error JsonWalk::CheckNumber(Value &value) {
  // A whole number of up to 18 digits is sure to read; any other is read to
  // be sure (its form, and a range the tree parser holds it to).
  const std::string_view token = value.raw_json_token();
  const std::size_t first = token.front() == '-' ? 1 : 0;
  std::size_t end = first;
  while (end < token.size() && IsDigit(token[end]))
    ++end;
  const std::size_t digits = end - first;
  while (end < token.size() &&
         (token[end] == ' ' || token[end] == '\t' || token[end] == '\n' || token[end] == '\r'))
    ++end;
  if (end == token.size() && digits >= 1 && digits <= 18 && (token[first] != '0' || digits == 1))
    return SUCCESS; // left for the walk to pass over
  od::number number;
  return value.get_number().get(number);
}

JsonWalk::Error JsonWalk::CheckArray(Value &value, int depth) {
  od::array array;
  if (TooDeep(value, depth))
    return simdjson::DEPTH_ERROR;
  if (Error error = value.get_array().get(array))
    return error;
  for (simdjson::simdjson_result<od::value> item : array) {
    od::value element;
    if (Error error = std::move(item).get(element))
      return error;
    if (Error error = Check(element, depth + 1))
      return error;
  }
  return SUCCESS;
}

JsonWalk::Error JsonWalk::Check(Value &value, int depth) {
  od::json_type type;
  if (Error error = value.type().get(type))
    return error;
  switch (type) {
  case od::json_type::object: {
    od::object object;
    if (TooDeep(value, depth))
      return simdjson::DEPTH_ERROR;
    if (Error error = value.get_object().get(object))
      return error;
    return Members(object, [this, depth](std::string_view, Value &member) {
      return Check(member, depth + 1);
    });
  }
  case od::json_type::array:
    return CheckArray(value, depth);
  case od::json_type::string: {
    // Taken, so that no colon after it passes for a key's.
    if (!m_escapes) {
      od::raw_json_string text;
      return value.get_raw_json_string().get(text);
    }
    std::string_view text;
    return StringOf(value, text);
  }
  case od::json_type::number:
    return CheckNumber(value);
  case od::json_type::boolean: {
    bool truth = false;
    return value.get_bool().get(truth);
  }
  case od::json_type::null: {
    bool null = false;
    if (Error error = value.is_null().get(null))
      return error;
    return null ? SUCCESS : simdjson::N_ATOM_ERROR;
  }
  }
  return simdjson::TAPE_ERROR;
}

JsonWalk::Error JsonWalk::ObjectOf(Value &value, int depth, Object &object, bool &isObject) {
  od::json_type type;
  if (Error error = value.type().get(type))
    return error;
  isObject = type == od::json_type::object;
  if (!isObject)
    return Check(value, depth);
  if (TooDeep(value, depth))
    return simdjson::DEPTH_ERROR;
  return value.get_object().get(object);
}

JsonWalk::Error JsonWalk::Integer(Value &value, int depth, std::optional<std::int64_t> &out) {
  std::int64_t number = 0;
  if (value.get_int64().get(number) == SUCCESS) {
    out = number;
    return SUCCESS;
  }
  out.reset();
  return Check(value, depth);
}

JsonWalk::Error JsonWalk::Text(Value &value, int depth, std::optional<std::string_view> &out) {
  od::json_type type;
  if (Error error = value.type().get(type))
    return error;
  out.reset();
  if (type != od::json_type::string)
    return Check(value, depth);
  std::string_view text;
  if (Error error = StringOf(value, text))
    return error;
  out = text.substr(0, text.find('\0'));
  return SUCCESS;
}

} // namespace vexmoor
