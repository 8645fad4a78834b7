#pragma once

// One walk over a JSON body from front to back with simdjson's On-Demand
// parser, taking out only the values wanted, yet checking the whole body as
// strictly as simdjson's tree parser does: a body that one refuses, the
// walk refuses too (at the first fault, with its error).

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vexmoor {

/// Walks one body. Texts it gives point into the body or into the parser,
/// and last until the parser reads its next body.
class JsonWalk {
public:
  using Value = simdjson::ondemand::value;
  using Object = simdjson::ondemand::object;
  using Error = simdjson::error_code;

  /// `escapes`: a backslash is somewhere in the body; without one, keys and
  /// texts are taken as they stand, with nothing left to check in them.
  explicit JsonWalk(bool escapes) : m_escapes(escapes) {}

  /// Calls `take(key, value)` for each member of `object` in order, with
  /// its key unescaped; the first error ends it, and is returned.
  template <typename Take> Error Members(Object &object, Take &&take) {
    for (simdjson::simdjson_result<simdjson::ondemand::field> member : object) {
      simdjson::ondemand::field field;
      if (Error error = std::move(member).get(field))
        return error;
      std::string_view key;
      if (Error error = Key(field, key))
        return error;
      if (Error error = take(key, field.value()))
        return error;
    }
    return simdjson::SUCCESS;
  }

  /// Checks a value that is not used, whatever it holds; `depth` is its
  /// level (the root's is 1).
  Error Check(Value &value, int depth);

  /// The object that `value` holds, at `depth`; `isObject` false (and the
  /// value checked) for any other value.
  Error ObjectOf(Value &value, int depth, Object &object, bool &isObject);

  /// A whole number of the signed range, or nullopt (the value checked).
  Error Integer(Value &value, int depth, std::optional<std::int64_t> &out);

  /// A text cut at a zero character, or nullopt (the value checked).
  Error Text(Value &value, int depth, std::optional<std::string_view> &out);

private:
  Error Key(simdjson::ondemand::field &field, std::string_view &key);
  Error StringOf(Value &value, std::string_view &text);
  Error CheckNumber(Value &value);
  Error CheckArray(Value &value, int depth);

  bool m_escapes;
};

} // namespace vexmoor
