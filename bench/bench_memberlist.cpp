// The main window's member list with 100,000 rows, as after an Execute on a
// big group: filling it with the marked list, and laying it out and drawing
// it again after the window was resized. Runs without a display under Qt's
// offscreen platform (QT_QPA_PLATFORM=offscreen, set here when unset).
// TARNEL_BENCH_ROWS overrides the number of rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QListWidget>
#include <memory>
#include <string>

#include "bench/support/BenchHome.h"
#include "desktop/MemberList.h"
#include "engine/MemberChanges.h"

namespace {

using tarnel::bench::SizeFromEnv;

/// rows names of the shape of the big tree's users, the markers of all five kinds.
StringList MarkedList(size_t rows) {
  StringList marked;
  for (size_t i = 0; i < rows; ++i) {
    char name[40];
    snprintf(name, sizeof name, "u%06zu.ou%03zu.BIG", i, i % 100);
    marked.AddNumber(name, static_cast<int64_t>(i % 5));
  }
  return marked;
}

/// A shown member list of the size it has in the main window.
std::unique_ptr<QListWidget> ShownMemberList() {
  auto list = std::make_unique<QListWidget>();
  SetUpMemberList(list.get());
  list->resize(580, 260);
  list->show();
  return list;
}

/// What the event loop does next: the delayed layout, then one paint.
void LayOutAndDraw(QListWidget& list) {
  list.doItemsLayout();
  list.viewport()->repaint();
}

void BM_MemberListFill(benchmark::State& state) {
  const StringList marked = MarkedList(SizeFromEnv("TARNEL_BENCH_ROWS", 100000));
  auto list = ShownMemberList();
  for (auto _ : state) {
    FillMemberList(list.get(), marked);
    LayOutAndDraw(*list);
  }
  state.counters["rows"] = static_cast<double>(list->count());
}
BENCHMARK(BM_MemberListFill)->Unit(benchmark::kMillisecond);

void BM_MemberListResize(benchmark::State& state) {
  const StringList marked = MarkedList(SizeFromEnv("TARNEL_BENCH_ROWS", 100000));
  auto list = ShownMemberList();
  FillMemberList(list.get(), marked);
  LayOutAndDraw(*list);
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    list->resize(wide ? 760 : 580, wide ? 420 : 260);
    LayOutAndDraw(*list);
  }
  state.counters["rows"] = static_cast<double>(list->count());
}
BENCHMARK(BM_MemberListResize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
