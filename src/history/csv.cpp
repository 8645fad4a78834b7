#include "history/csv.h"

#include "history/growth.h"

namespace vexmoor::history {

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

std::string HistoryCsv(Store &store, const std::vector<std::string> &avs, bool byteOrderMark) {
  std::string csv = byteOrderMark ? "\xEF\xBB\xBF" : "";
  csv += "av,time,last_seen,plays,danmaku,comments,favourites,coins,title,uploader\r\n";
  const std::vector<std::string> all = avs.empty() ? store.Videos() : avs;
  for (const std::string &av : all) {
    const std::vector<Name> names = store.Names(av);
    std::size_t name = 0;
    for (const Sample &sample : store.Samples(av)) {
      while (name + 1 < names.size() && names[name + 1].time <= sample.time)
        ++name;
      csv += CsvField(av);
      csv += ',' + IsoLocalTime(sample.time);
      csv += ',' + IsoLocalTime(sample.lastSeen);
      for (const auto &figure : sample.figures) {
        csv += ',';
        if (figure)
          csv += std::to_string(*figure);
      }
      csv += ',';
      if (!names.empty())
        csv += CsvField(names[name].title) + ',' + CsvField(names[name].uploader);
      else
        csv += ',';
      csv += "\r\n";
    }
  }
  return csv;
}

} // namespace vexmoor::history
