#include "app/command_line.h"

#include "app/startup.h"
#include "pack/loop.h"
#include "pack/warm_up.h"
#include "platform/codepage.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>

namespace vexmoor {

namespace {

constexpr const char *kUsage =
    "Usage: vexmoor [--print-table | --help | --version]\n"
    "\n"
    "Keeps a watch list of Bilibili videos and shows their latest figures.\n"
    "The list is kept in zuvure.ini beside the executable.\n"
    "\n"
    "  --print-table  load and query the watch list, print the table as\n"
    "                 tab-separated UTF-8 and exit (no window, list not written)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Environment: VEXMOOR_API_HOST, VEXMOOR_APP_KEY, VEXMOOR_PAGE_HOST.\n";

} // namespace

std::string EscapeCell(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      out += c;
    }
  }
  return out;
}

int PrintTable(std::FILE *out) {
  AddVideoTableColumns();
  LoadWatchList();
  std::string text;
  for (int column = 1; column <= VideoTable.ColumnCount(); ++column) {
    if (column > 1)
      text += '\t';
    text += EscapeCell(Cp936ToUtf8(VideoTable.ColumnTitle(column)));
  }
  text += '\n';
  for (int row = 1; row <= VideoTable.RowCount(); ++row) {
    for (int column = 1; column <= VideoTable.ColumnCount(); ++column) {
      if (column > 1)
        text += '\t';
      text += EscapeCell(Cp936ToUtf8(VideoTable.GetCellText(row, column)));
    }
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fflush(out) == 0 ? 0 : 1;
}

int VexmoorMain(int argc, char **argv) {
  pack::InstallOutOfMemoryHandler();
  bool printTable = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vexmoor %s\n", VEXMOOR_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--print-table") == 0) {
      printTable = true;
      continue;
    }
    std::fprintf(stderr, "vexmoor: unknown option '%s'\n\n%s", argv[i], kUsage);
    return 2;
  }
  if (printTable)
    return PrintTable(stdout);

  // Without any display Qt would abort with a core dump; say what to do instead.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr) {
    std::fputs("vexmoor: no display to open the window on (DISPLAY is not set); "
               "--print-table works without one\n",
               stderr);
    return 1;
  }

  pack::StartFontWarmUp();
  QApplication application(argc, argv);
  pack::StartImageWarmUp({QString::fromUtf8(kBackgroundImage), QString::fromUtf8(kLogoImage)});
  const int code = StartUp();
  DestroyControlWindows();
  return code;
}

} // namespace vexmoor
