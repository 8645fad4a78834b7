// The report list under load: filling 10 000 rows (AppendRow and seven
// SetCellText each) and one Redraw with the view shown; fitting a column to
// its widest text over those rows; and the resident
// memory of a shown main window holding 1 000 rows. Runs offscreen.

#include "pack/controls.h"
#include "pack/report_list.h"
#include "pack/window_host.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace vexmoor;

// Converted once at program start, so the timed fill does not pay for the code page conversion.
const std::string kTitle = Utf8ToCp936("【测试】一个相当长的视频标题，用来占满第一列");
const std::string kUploader = Utf8ToCp936("某位UP主");

// Titles and widths are paired by index, so a new column needs an entry in both arrays and a
// higher loop bound. The widths add up to 720, within the 740 given to the table.
void AddColumns(pack::ReportList &table) {
  const char *titles[] = {"视频名称", "AV号",     "播放次数", "弹幕数量",
                          "评论数量", "收藏次数", "硬币数量", "UP主"};
  const int widths[] = {120, 100, 80, 80, 80, 80, 80, 100};
  for (int c = 0; c < 8; ++c)
    table.AddColumn(Utf8ToCp936(titles[c]), widths[c]);
}

// What a refresh writes into one row.
void FillRow(pack::ReportList &table, int row) {
  // Cell columns count from 1. Column 2, the AV number, is left out here, and the benchmarks that
  // need it write it themselves. The row is added to each figure so the texts differ: row 1 gets
  // 1234568 in column 3.
  table.SetCellText(row, 1, kTitle);
  table.SetCellText(row, 3, std::to_string(1234567 + row));
  table.SetCellText(row, 4, std::to_string(23456 + row));
  table.SetCellText(row, 5, std::to_string(3456 + row));
  table.SetCellText(row, 6, std::to_string(45678 + row));
  table.SetCellText(row, 7, std::to_string(5678 + row));
  table.SetCellText(row, 8, kUploader);
}

void BM_FillTenThousandRowsAndRedraw(benchmark::State &state) {
  pack::WindowHost host;
  host.Create("Vexmoor", 800, 500);
  host.Attach(":/assets/background.jpg", 23, 100);
  host.Show(0);
  (void)QTest::qWaitForWindowExposed(host.widget());
  for (auto _ : state) {
    state.PauseTiming();
    // A new table each time makes every fill start from no rows; building it and its columns is
    // not timed.
    auto table = std::make_unique<pack::ReportList>();
    table->Create(host, 30, 130, 740, 340);
    AddColumns(*table);
    // Handles the events that creating the table left behind, which would otherwise be charged to
    // the timed part.
    QCoreApplication::processEvents();
    state.ResumeTiming();

    for (int i = 0; i < 10000; ++i)
      FillRow(*table, table->AppendRow());
    table->Redraw();
    QCoreApplication::processEvents(); // the repaint itself

    state.PauseTiming();
    table.reset();
    // Google Benchmark expects a running timer both at the next iteration's PauseTiming and at the
    // end of the loop, so timing resumes even though nothing is left to measure.
    state.ResumeTiming();
  }
  state.counters["rows"] = 10000;
  host.Destroy();
}
BENCHMARK(BM_FillTenThousandRowsAndRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

// What every Redraw of the program's table adds: the AV column measured
// over every row to fit its longest number.
void BM_FitTheAvColumnOverTenThousandRows(benchmark::State &state) {
  pack::WindowHost host;
  host.Create("Vexmoor", 800, 500);
  host.Attach(":/assets/background.jpg", 23, 100);
  host.Show(0);
  (void)QTest::qWaitForWindowExposed(host.widget());
  pack::ReportList table;
  table.Create(host, 30, 130, 740, 340);
  AddColumns(table);
  // The rows are filled once, before timing, and every iteration measures the same 10 000 texts.
  for (int i = 0; i < 10000; ++i) {
    const int row = table.AppendRow();
    // The multiplier spreads the numbers while keeping them at nine digits: row 1 gives 100007919
    // and row 10000 gives 179190000, well within an int.
    table.SetCellText(row, 2, std::to_string(100000000 + row * 7919));
    FillRow(table, row);
  }
  table.Redraw();
  for (auto _ : state)
    benchmark::DoNotOptimize(table.FitColumn(2, 200, true));
  state.counters["rows"] = 10000;
  host.Destroy();
}
BENCHMARK(BM_FitTheAvColumnOverTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(20);

// Reads the first word of each line and drops the rest until the VmRSS line, whose figure is in
// kB: 51200 gives 50.0. Returns 0 when the file cannot be read or has no such line.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// The counter is the result here, not the time. It covers the whole process, so memory still held
// from benchmarks run earlier is included; run this one alone, through the benchmark filter, for a
// figure without them.
void BM_ShownWindowWithThousandRowsMemory(benchmark::State &state) {
  for (auto _ : state) {
    pack::WindowHost host;
    pack::Label label;
    pack::EditBox edit;
    pack::Button add, remove;
    pack::Picture picture;
    pack::ReportList table;
    const pack::FontSpec ui{Utf8ToCp936("微软雅黑"), 20};
    host.Create("Vexmoor", 800, 500);
    host.Attach(":/assets/background.jpg", 23, 100);
    label.Create(host, 30, 50, 70, 50, Utf8ToCp936("AV号："), ui, 0xFF0090, 210);
    edit.Create(host, 120, 55, 200, 40, ui, pack::kInputDigitsOnly);
    add.Create(host, 350, 55, 80, 40, Utf8ToCp936("添加"), {ui.family, 15});
    remove.Create(host, 450, 55, 80, 40, Utf8ToCp936("删除"), {ui.family, 15});
    picture.Create(host, 600, 35, 80, 80, ":/assets/logo.gif");
    table.Create(host, 30, 130, 740, 340);
    AddColumns(table);
    for (int i = 0; i < 1000; ++i) {
      const int row = table.AppendRow();
      table.SetCellText(row, 2, std::to_string(100000 + row));
      FillRow(table, row);
    }
    table.Redraw();
    host.Show(pack::kEffectZoomFade);
    // Several passes, because handling one event can post others, such as the paints that follow
    // showing the window.
    for (int i = 0; i < 10; ++i)
      QCoreApplication::processEvents();
    // Taken before Destroy, while the window, its controls and all the rows are still alive.
    state.counters["rss_mb"] = ResidentMegabytes();
    host.Destroy();
  }
}
BENCHMARK(BM_ShownWindowWithThousandRowsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication removes Qt's own options from argv and Initialize removes the benchmark ones, so
  // whatever the check below still finds is unknown to both and ends the program with 1.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
