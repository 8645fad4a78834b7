// Claims a list as the program does and says what it got:
//   single_instance_child LIST WAIT_MS
// "first" (then waits, printing "activated" for each request), "notified" or
// "unreachable", one line each.
#include "app/single_instance.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3)
    return 2;
  using vexmoor::SingleInstance;
  SingleInstance::Result result =
      SingleInstance::Claim(argv[1], std::chrono::milliseconds(std::stoi(argv[2])));
  const auto say = [](const char *line) {
    std::puts(line);
    std::fflush(stdout);
  };
  switch (result.outcome) {
  case SingleInstance::Outcome::kFirst:
    result.instance->OnActivateRequest([&say] { say("activated"); });
    say("first");
    return app.exec();
  case SingleInstance::Outcome::kOtherRunningNotified:
    say("notified");
    return 0;
  case SingleInstance::Outcome::kAskerRuns:
    say("follows");
    return 0;
  case SingleInstance::Outcome::kOtherRunningUnreachable:
    say("unreachable");
    std::fprintf(stderr, "%s\n", result.detail.c_str());
    return 1;
  }
  return 2;
}
