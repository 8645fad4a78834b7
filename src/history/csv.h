#pragma once

#include "history/history_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::history {

/// A field quoted as RFC 4180 asks: in double quotes, with quotes doubled,
/// when it holds a comma, a quote, a CR or an LF; as it is otherwise.
std::string CsvField(std::string_view utf8);

/// The header line and one line per kept sample of the given videos (every
/// recorded one when `avs` is empty), oldest first, lines ended by CRLF, in
/// UTF-8; `byteOrderMark` puts U+FEFF first. Times are ISO 8601 local times
/// with their offset; a hidden figure is an empty field. The title and
/// uploader are those in force at the sample's time. A failed read ends the
/// text early and goes to `error`. `field` writes the text fields (AV,
/// title, uploader): a terminal's export gives one that escapes controls.
using CsvFieldFunction = std::string (*)(std::string_view utf8);

/// How a file saved for people reads, instead of the export's form for
/// scripts: its header line (without CRLF) and how its times are written.
struct CsvForm {
  std::string header;                          ///< empty: "av,time,last_seen,...,uploader"
  std::string (*time)(std::int64_t) = nullptr; ///< null: ISO 8601 local time with its offset
};

std::string HistoryCsv(FigureStore &store, const std::vector<std::string> &avs, bool byteOrderMark,
                       Error *error = nullptr, CsvFieldFunction field = &CsvField,
                       const CsvForm &form = {});

/// The same for daily increments (China Standard Time): the header
/// "av,date,plays,...,shares" and one line per video and day seen, `date` as
/// YYYY-MM-DD, a hidden figure an empty field.
std::string DailyCsv(FigureStore &store, const std::vector<std::string> &avs, bool byteOrderMark,
                     Error *error = nullptr, CsvFieldFunction field = &CsvField);

} // namespace vexmoor::history
