#include "history/history.h"

#include <cstdio>
#include <memory>

namespace vexmoor::history {

namespace {
std::unique_ptr<Store> g_store;
} // namespace

bool OpenHistory(const std::string &directory) {
  g_store.reset();
  std::string error, notice;
  g_store = Store::Open(directory + "/" + kHistoryFileName, &error, &notice);
  if (!notice.empty())
    std::fprintf(stderr, "vexmoor: history: %s\n", notice.c_str());
  if (!g_store) {
    std::fprintf(stderr, "vexmoor: history: %s; going on without history\n", error.c_str());
    return false;
  }
  return true;
}

void CloseHistory() { g_store.reset(); }

Store *ActiveHistory() { return g_store.get(); }

void GiveUpHistory(const std::string &why) {
  if (!g_store)
    return;
  g_store->Rollback();
  g_store.reset();
  std::fprintf(stderr, "vexmoor: history: %s; going on without history\n", why.c_str());
}

} // namespace vexmoor::history
