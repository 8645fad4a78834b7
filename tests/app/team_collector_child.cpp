// A collector on a shared list in a process of its own, for a test to kill:
// team_collector_child ADDRESS WEB_API DIRECTORY ID INTERVAL_S LEASE_S

#include "app/team_collector.h"
#include "platform/end_signals.h"

#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  if (argc != 7)
    return 2;
  vexmoor::SiteSettings settings = vexmoor::SiteSettings::Defaults();
  settings.history = argv[1];
  settings.queryInterface = vexmoor::QueryInterface::kWeb;
  settings.webApi = argv[2];
  settings.pageHost = "www.example.test";
  settings.requestGap = std::chrono::milliseconds(1);
  settings.adaptive = false;
  vexmoor::TeamSeams seams;
  seams.id = argv[4];
  seams.interval = std::chrono::seconds(std::atoi(argv[5]));
  seams.lease = std::chrono::seconds(std::atoi(argv[6]));
  seams.heartbeat = std::chrono::seconds(1);
  const vexmoor::Clock clock;
  return vexmoor::RunTeamCollector(settings, argv[3], clock, vexmoor::CatchEndSignals(), seams);
}
