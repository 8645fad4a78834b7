// Reading a reply of the batch interface. The body is checked as JSON from
// end to end, as strictly as simdjson's tree parser checks it, in one walk
// from front to back that takes out only what the round uses: a batch of
// 30 holds some 900 values (covers, introductions, links, faces, …), a few
// dozen of them wanted, and building the whole tree cost more than the rest
// of the reading.

#include "video/batch_query.h"
#include "video/json_walk.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace vexmoor {

namespace {

namespace od = simdjson::ondemand;
using Error = JsonWalk::Error;
using simdjson::SUCCESS;

// A figure as read: a number, the text the site shows in its place, or
// neither (`readable` false: the entry has no such figure to give).
struct FigureRead {
  bool present = false;
  bool readable = false;
  std::optional<std::int64_t> value;
  std::string_view shown;
};

// What one entry of the data holds of what is used; the first member of
// each name counts, as in a lookup.
struct EntryRead {
  bool hasId = false, hasType = false, hasAttr = false, hasPubtime = false;
  std::optional<std::int64_t> id, type, attr, pubtime;
  bool hasTitle = false, hasUpper = false, hasCounts = false, hasName = false;
  std::optional<std::string_view> title;
  std::optional<std::string_view> uploader; ///< upper's name, when upper is an object
  bool countsObject = false;
  std::array<FigureRead, kFigureKinds> counts;

  // True when it gives the video's figures: not marked, with its title, its
  // uploader and the table's five figures.
  bool Complete() const {
    if (!hasAttr || attr != 0 || !hasTitle || !title || !hasUpper || !uploader || !countsObject)
      return false;
    for (int i = 0; i < kTableFigures; ++i)
      if (!counts[std::size_t(i)].present || !counts[std::size_t(i)].readable)
        return false;
    return true;
  }
};

// The table's five figures in the order of its columns, then likes and
// shares, kept for the history when present.
constexpr std::array<std::string_view, kFigureKinds> kCountNames = {
    "play", "danmaku", "reply", "collect", "coin", "thumb_up", "share"};
static_assert(static_cast<int>(FigureKind::kLikes) == kTableFigures &&
              static_cast<int>(FigureKind::kShares) == kTableFigures + 1);

// The reply's members that count, read with the entries of the videos asked.
struct ReplyRead {
  bool hasCode = false, hasMessage = false, hasData = false;
  std::optional<std::int64_t> code;
  std::string message; ///< when it is a text
  enum class Data { kNull, kArray, kObject, kOther } data = Data::kNull;
  bool challenge = false;          ///< data is an object holding v_voucher and no aid
  std::vector<BatchEntry> entries; ///< one per video asked, in the order asked
  std::vector<bool> settled;       ///< the entry's video came (first of its number)
};

class BatchWalk {
public:
  BatchWalk(bool escapes, std::span<const std::uint64_t> requested, ReplyRead &reply)
      : m_walk(escapes), m_requested(requested), m_reply(reply) {}

  Error Root(od::object &root) {
    return m_walk.Members(root, [&](std::string_view key, od::value &member) {
      if (key == "code")
        return First(m_reply.hasCode, member, 2,
                     [&] { return m_walk.Integer(member, 2, m_reply.code); });
      if (key == "message")
        return First(m_reply.hasMessage, member, 2, [&] {
          std::optional<std::string_view> message;
          const Error error = m_walk.Text(member, 2, message);
          m_reply.message = message.value_or(std::string_view());
          return error;
        });
      if (key == "data")
        return First(m_reply.hasData, member, 2, [&] { return Data(member); });
      return m_walk.Check(member, 2);
    });
  }

private:
  // Reads the first member of a name with `read`, any later one by Check.
  template <typename Read> Error First(bool &seen, od::value &value, int depth, Read &&read) {
    if (seen)
      return m_walk.Check(value, depth);
    seen = true;
    return read();
  }

  Error Figure(od::value &value, int depth, FigureRead &figure) {
    figure.present = true;
    std::optional<std::string_view> shown;
    std::int64_t number = 0;
    if (value.get_int64().get(number) == SUCCESS) {
      figure.value = number;
    } else {
      if (Error error = m_walk.Text(value, depth, shown))
        return error;
      figure.shown = shown.value_or(std::string_view());
    }
    // A number above the signed range is no figure either.
    figure.readable = (figure.value || shown) && IsReadableFigure(figure.value, figure.shown);
    return SUCCESS;
  }

  Error Upper(od::value &value, int depth, EntryRead &entry) {
    od::object upper;
    bool isObject = false;
    if (Error error = m_walk.ObjectOf(value, depth, upper, isObject); error || !isObject)
      return error;
    return m_walk.Members(upper, [&](std::string_view key, od::value &member) {
      if (key == "name")
        return First(entry.hasName, member, depth + 1,
                     [&] { return m_walk.Text(member, depth + 1, entry.uploader); });
      return m_walk.Check(member, depth + 1);
    });
  }

  Error Counts(od::value &value, int depth, EntryRead &entry) {
    od::object counts;
    if (Error error = m_walk.ObjectOf(value, depth, counts, entry.countsObject);
        error || !entry.countsObject)
      return error;
    return m_walk.Members(counts, [&](std::string_view key, od::value &member) {
      const auto name = std::find(kCountNames.begin(), kCountNames.end(), key);
      if (name == kCountNames.end() ||
          entry.counts[std::size_t(name - kCountNames.begin())].present)
        return m_walk.Check(member, depth + 1);
      return Figure(member, depth + 1, entry.counts[std::size_t(name - kCountNames.begin())]);
    });
  }

  Error Entry(od::object &object, int depth, EntryRead &entry) {
    const int at = depth + 1;
    return m_walk.Members(object, [&](std::string_view key, od::value &member) {
      if (key == "id")
        return First(entry.hasId, member, at, [&] { return m_walk.Integer(member, at, entry.id); });
      if (key == "type")
        return First(entry.hasType, member, at,
                     [&] { return m_walk.Integer(member, at, entry.type); });
      if (key == "attr")
        return First(entry.hasAttr, member, at,
                     [&] { return m_walk.Integer(member, at, entry.attr); });
      if (key == "title")
        return First(entry.hasTitle, member, at,
                     [&] { return m_walk.Text(member, at, entry.title); });
      if (key == "upper")
        return First(entry.hasUpper, member, at, [&] { return Upper(member, at, entry); });
      if (key == "cnt_info")
        return First(entry.hasCounts, member, at, [&] { return Counts(member, at, entry); });
      if (key == "pubtime")
        return First(entry.hasPubtime, member, at,
                     [&] { return m_walk.Integer(member, at, entry.pubtime); });
      return m_walk.Check(member, at);
    });
  }

  static void Fill(const EntryRead &read, std::uint64_t aid, VideoFigures &video) {
    video.aid = aid;
    video.title.assign(*read.title);
    video.uploader.assign(*read.uploader);
    for (std::size_t i = 0; i < read.counts.size(); ++i) {
      const FigureRead &figure = read.counts[i];
      if (!figure.readable)
        continue; // likes or shares: left out when not given
      video.figures[i].value = figure.value;
      if (!figure.value)
        video.figures[i].shown.assign(figure.shown);
    }
    video.published = std::max<std::int64_t>(read.pubtime.value_or(0), 0);
  }

  // An entry of the data: the first video (type 2) of each number asked
  // gives that number's figures, or shows that it has none to give; an
  // entry of another type (an audio, a collection) may share the number.
  Error DataEntry(od::value &value) {
    constexpr int kAt = 3;
    od::object object;
    bool isObject = false;
    if (Error error = m_walk.ObjectOf(value, kAt, object, isObject); error || !isObject)
      return error;
    EntryRead entry;
    if (Error error = Entry(object, kAt, entry))
      return error;
    if (!entry.id || entry.type != 2)
      return SUCCESS;
    const auto aid = static_cast<std::uint64_t>(*entry.id);
    const bool complete = entry.Complete();
    for (std::size_t k = 0; k < m_requested.size(); ++k) {
      if (m_requested[k] != aid || m_reply.settled[k])
        continue;
      m_reply.settled[k] = true;
      if (complete) {
        m_reply.entries[k].hasFigures = true;
        Fill(entry, aid, m_reply.entries[k].video);
      }
    }
    return SUCCESS;
  }

  Error Data(od::value &value) {
    constexpr int kAt = 2;
    od::json_type type;
    if (Error error = value.type().get(type))
      return error;
    if (type == od::json_type::array) {
      m_reply.data = ReplyRead::Data::kArray;
      od::array array;
      if (Error error = value.get_array().get(array))
        return error;
      for (simdjson::simdjson_result<od::value> item : array) {
        od::value element;
        if (Error error = std::move(item).get(element))
          return error;
        if (Error error = DataEntry(element))
          return error;
      }
      return SUCCESS;
    }
    if (type == od::json_type::object) {
      m_reply.data = ReplyRead::Data::kObject;
      od::object object;
      if (Error error = value.get_object().get(object))
        return error;
      bool voucher = false;
      bool aid = false;
      if (Error error = m_walk.Members(object, [&](std::string_view key, od::value &member) {
            voucher = voucher || key == "v_voucher";
            aid = aid || key == "aid";
            return m_walk.Check(member, kAt + 1);
          }))
        return error;
      m_reply.challenge = voucher && !aid;
      return SUCCESS;
    }
    m_reply.data = type == od::json_type::null ? ReplyRead::Data::kNull : ReplyRead::Data::kOther;
    return m_walk.Check(value, kAt);
  }

  JsonWalk m_walk;
  std::span<const std::uint64_t> m_requested;
  ReplyRead &m_reply;
};

// False when the body is no JSON (or, being JSON, no object).
bool ReadReply(const std::string &body, std::span<const std::uint64_t> requested,
               ReplyRead &reply) {
  // One parser and one padded copy of the body a thread: their buffers,
  // grown for the first reply, serve every reply after it. An odd reply far
  // larger than a batch's gets its own, so that their memory goes with it.
  constexpr std::size_t kKeptBytes = 1u << 20;
  thread_local od::parser keptParser;
  thread_local std::vector<char> keptCopy;
  od::parser onceParser;
  std::vector<char> onceCopy;
  const bool kept = body.size() <= kKeptBytes;
  od::parser &parser = kept ? keptParser : onceParser;
  std::vector<char> &copy = kept ? keptCopy : onceCopy;
  copy.resize(body.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(copy.data(), body.data(), body.size());
  std::memset(copy.data() + body.size(), 0, simdjson::SIMDJSON_PADDING);

  reply.entries.resize(requested.size());
  for (std::size_t k = 0; k < requested.size(); ++k)
    reply.entries[k].aid = requested[k];
  reply.settled.assign(requested.size(), false);

  od::document document;
  od::object root;
  if (parser.iterate(copy.data(), body.size(), copy.size()).get(document) != SUCCESS ||
      document.get_object().get(root) != SUCCESS)
    return false;
  BatchWalk walk(std::memchr(body.data(), '\\', body.size()) != nullptr, requested, reply);
  // Nothing may follow the object.
  const char *after = nullptr;
  return walk.Root(root) == SUCCESS &&
         document.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
}

BatchOutcome Whole(BatchOutcome::Kind kind, FailureKind why, long status, std::int64_t code,
                   std::string message, RefusalKind refusal = RefusalKind::kNone) {
  BatchOutcome outcome;
  outcome.kind = kind;
  outcome.failure = {why, status, code, std::move(message), 0, refusal};
  return outcome;
}

} // namespace

BatchOutcome ParseBatchReply(const HttpReply &reply, std::span<const std::uint64_t> requested) {
  using Kind = BatchOutcome::Kind;
  if (!reply.Ok())
    return Whole(Kind::kFailed, FailureOf(reply.error), reply.status, 0, reply.detail);

  ReplyRead read;
  if (!ReadReply(reply.body, requested, read))
    read = ReplyRead(); // not JSON: no code, no message, no data
  std::string &message = read.message;
  // A refusal is told by its status before its body, which may be a page.
  if (const RefusalKind refusal =
          RefusalOf(reply.status, read.code, read.hasData && read.challenge);
      refusal != RefusalKind::kNone)
    return Whole(Kind::kRefused, FailureKind::kRefused, reply.status, read.code.value_or(0),
                 std::move(message), refusal);
  if (!read.code)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});
  if (*read.code != 0)
    return Whole(Kind::kAskEach, FailureKind::kSiteError, reply.status, *read.code,
                 std::move(message));
  if (read.hasData && read.data != ReplyRead::Data::kNull && read.data != ReplyRead::Data::kArray)
    return Whole(Kind::kAskEach, FailureKind::kUnreadable, reply.status, 0, {});

  // Without a data array every video asked is left out.
  BatchOutcome outcome;
  outcome.kind = Kind::kAnswered;
  outcome.entries = std::move(read.entries);
  return outcome;
}

} // namespace vexmoor
