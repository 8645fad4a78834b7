/*
 * Builds CSV exports as one string in memory: a row per sample, or a row per video and day. Both
 * exports take the given videos, or the store's whole list when none are given, then append a
 * header and rows ended by CRLF. Texts pass through the caller's field function, while figures and
 * times are appended as they are. Read errors gather in one Error, which reaches the caller after
 * the loops.
 */
#include "history/csv.h"

#include "history/growth.h"
#include "history/increments.h"

namespace vexmoor::history {

// For example, say "hi" comes out as "say ""hi""", while a text without special characters is
// returned unchanged.
std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

std::string FigureHeader() {
  std::string header;
  for (const char *name : kFigureNames)
    header += std::string(",") + name;
  return header;
}

} // namespace

std::string HistoryCsv(FigureStore &store, const std::vector<std::string> &avs, bool byteOrderMark,
                       Error *error, CsvFieldFunction field, const CsvForm &form) {
  std::string csv = byteOrderMark ? "\xEF\xBB\xBF" : "";
  csv += form.header.empty() ? "av,time,last_seen" + FigureHeader() + ",title,uploader"
                             : form.header;
  csv += "\r\n";
  // Times are not quoted, so a custom time function must not write commas, quotes or line breaks.
  const auto time = form.time != nullptr ? form.time : &IsoLocalTime;
  Error why;
  const std::vector<std::string> all = avs.empty() ? store.Videos(&why) : avs;
  for (const std::string &av : all) {
    const std::vector<Name> names = store.Names(av, &why);
    std::size_t name = 0;
    for (const Sample &sample : store.Samples(av, INT64_MIN, INT64_MAX, &why)) {
      // Names and samples both come in time order, so the index only moves forward. With names
      // from 100 and 500, a sample at 300 gets the first and one at 500 the second; a sample
      // before 100 also gets the first.
      while (name + 1 < names.size() && names[name + 1].time <= sample.time)
        ++name;
      csv += field(av);
      csv += ',' + time(sample.time);
      csv += ',' + time(sample.lastSeen);
      for (const auto &figure : sample.figures) {
        csv += ',';
        if (figure)
          csv += std::to_string(*figure);
      }
      csv += ',';
      // Without a name both fields stay empty, but their commas are still written so that the row
      // keeps its columns.
      if (!names.empty())
        csv += field(names[name].title) + ',' + field(names[name].uploader);
      else
        csv += ',';
      csv += "\r\n";
    }
  }
  if (why)
    Fail(error, why);
  return csv;
}

std::string DailyCsv(FigureStore &store, const std::vector<std::string> &avs, bool byteOrderMark,
                     Error *error, CsvFieldFunction field) {
  std::string csv = byteOrderMark ? "\xEF\xBB\xBF" : "";
  csv += "av,date" + FigureHeader() + "\r\n";
  Error why;
  const std::vector<std::string> all = avs.empty() ? store.Videos(&why) : avs;
  for (const std::string &av : all) {
    for (const DayIncrement &row : DailyIncrements(store, av, INT64_MIN, INT64_MAX, &why)) {
      csv += field(av) + ',' + ChinaDate(row.day);
      for (const auto &delta : row.delta) {
        csv += ',';
        if (delta)
          csv += std::to_string(*delta);
      }
      csv += "\r\n";
    }
  }
  if (why)
    Fail(error, why);
  return csv;
}

} // namespace vexmoor::history
