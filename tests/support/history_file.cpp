#include "support/history_file.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace vexmoor::testing {

namespace {

// Polls `sql` (with `text` bound to its one parameter, if any) until its
// first column reaches `least`. A write there may wait a while on a disk
// busy syncing, so each read waits out a lock for up to a second.
bool WaitForCount(const std::string &path, const char *sql, const std::string *text, int least) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    sqlite3 *db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 1000);
      sqlite3_stmt *query = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
        if (text != nullptr)
          sqlite3_bind_text(query, 1, text->c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW)
          count = sqlite3_column_int(query, 0);
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
    if (count >= least)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace

bool WaitForRecordedVideos(const std::string &path, int count) {
  return WaitForCount(path, "SELECT count(*) FROM video", nullptr, count);
}

bool WaitForRecordedVideo(const std::string &path, const std::string &av) {
  return WaitForCount(path, "SELECT count(*) FROM video WHERE av = ?", &av, 1);
}

} // namespace vexmoor::testing
