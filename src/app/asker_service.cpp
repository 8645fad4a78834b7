/*
 * Carries out the requests that other sides send over the claim, working on the program's own
 * list, and tells the watchers about changes and finished rounds. Each request is told apart by
 * its verb and gets an answer with yes or no and a few text fields. Requests that alter the list
 * pass through ListChanged, which writes the file first and notifies second; the answer goes out
 * last.
 */
#include "app/asker_service.h"

#include "app/single_instance.h"
#include "platform/codepage.h"
#include "video/video_id.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/table_commands.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"

#include <algorithm>
#include <cstdio>

namespace vexmoor {

// A row matches by the exact text of its entry or, when the name parses as an AV number, by either
// of the row's numbers. Ids come in the order of the names, and a row named twice is listed once.
std::vector<std::uint64_t> RowsNamed(const ProgramParts &parts,
                                     const std::vector<std::string> &names) {
  std::vector<std::uint64_t> ids;
  for (const std::string &name : names) {
    const VideoReference named = ParseVideoText(name);
    for (int index = 0; index < parts.list.Count(); ++index) {
      const VideoRow &row = parts.list.Row(index);
      // Entries are held in code page 936 and names arrive in UTF-8, so the entry is converted
      // before comparing.
      const bool same = Cp936ToUtf8(row.entry) == name ||
                        (named.kind == VideoReference::Kind::kAv &&
                         (row.aid == named.av || PlainAvNumber(row.entry) == named.av));
      if (same && std::find(ids.begin(), ids.end(), row.id) == ids.end())
        ids.push_back(row.id);
    }
  }
  return ids;
}

AskerService::AskerService(ProgramParts &parts, SingleInstance &claim, Hooks hooks)
    : m_parts(parts), m_claim(claim), m_hooks(std::move(hooks)) {
  // Another side reads the list from the file: while one watches, every
  // change is written at once; alone, the window keeps the list's own times.
  m_parts.listChanged = [this] {
    if (m_claim.Watched() || m_hooks.writeEveryChange)
      ListChanged();
  };
  m_claim.OnRequest([this](const ClaimMessage &request, SingleInstance::Answer answer) {
    if (request.verb == kClaimStatus) {
      answer({0, kClaimOk, m_hooks.status().Fields()});
    } else if (request.verb == kClaimAdd) {
      // The callback holds its own copy of answer, so the reply can still be sent if the entry is
      // settled after this handler has returned.
      AddEntry(m_parts, Utf8ToCp936(request.Field(0)), [this, answer](const ListChange &change) {
        if (change.done)
          ListChanged();
        answer({0, change.done ? kClaimOk : kClaimNo,
                change.done ? std::vector<std::string>{change.av, change.title}
                            : std::vector<std::string>{change.why, change.av}});
      });
    } else if (request.verb == kClaimRemove) {
      const std::vector<std::pair<int, VideoRow>> gone =
          DeleteRows(m_parts, RowsNamed(m_parts, request.fields));
      std::vector<std::string> avs;
      for (const auto &[index, row] : gone)
        avs.push_back(row.aid != 0 ? std::to_string(row.aid) : Cp936ToUtf8(row.entry));
      if (!gone.empty())
        ListChanged();
      answer({0, gone.empty() ? kClaimNo : kClaimOk, avs});
    } else if (request.verb == kClaimUndo) {
      // Taken before the undo, so that the answer says whether there was a deletion to bring back,
      // not what is left afterwards.
      const bool any = !m_parts.lastDeleted.empty();
      UndoLastDelete(m_parts);
      if (any)
        ListChanged();
      answer({0, any ? kClaimOk : kClaimNo, {}});
    } else if (request.verb == kClaimRefresh) {
      // Members in braces are evaluated left to right, so the status is read after the round was
      // asked for.
      answer({0, m_hooks.refreshNow() ? kClaimOk : kClaimNo, m_hooks.status().Fields()});
    } else {
      // Answered too, or the asking side would wait until its deadline.
      answer({0, kClaimNo, {"unknown request"}});
    }
  });
}

// Both callbacks capture this, while the claim and the parts are only referenced and may live on;
// left in place, they would call into a destroyed service.
AskerService::~AskerService() {
  m_claim.OnRequest({});
  m_parts.listChanged = {};
}

void AskerService::ListChanged() {
  // Written at once: the other sides read the list from the file.
  if (!WriteWatchList(m_parts))
    std::fprintf(stderr, "vexmoor: could not save the watch list to %s\n",
                 WatchListPath(m_parts).c_str());
  // Sent after the write, since a watcher reads the file on hearing this. Id 0 marks it as a
  // notice, not an answer.
  m_claim.Notify({0, kClaimList, {}});
}

void AskerService::RoundEnded() { m_claim.Notify({0, kClaimRound, m_hooks.status().Fields()}); }

} // namespace vexmoor
