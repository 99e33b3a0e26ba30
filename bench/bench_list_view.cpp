// The result-list widget with 100,000 rows of 30 columns: memory, painting while scrolling,
// a header-click sort, the workbook export, and rows appended from a worker thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <fstream>
#include <random>
#include <thread>

#include "lists/export_file.h"
#include "lists/result_list_widgets.h"
#include "ui/ui_seams.h"

using namespace korvalo;
using namespace korvalo::lists;

namespace {

// Reads the VmRSS line of /proc/self/status, whose figure is in kilobytes; returns 0 if no such
// line is found, which makes the printed growth meaningless.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::vector<std::vector<Text>> batchRows(int count, int first) {
    std::mt19937 random(first + 1);
    // Each call builds `count` rows of 30 cells, numbered from first + 1, with figures drawn from
    // a generator seeded by `first`, so every block of 10,000 differs but repeats from run to run.
    std::vector<std::vector<Text>> rows(count, std::vector<Text>(30));
    for (int r = 0; r < count; ++r) {
        rows[r][0] = std::to_string(first + r + 1);
        rows[r][1] = "\xC1\xAC\xD2\xC2\xC8\xB9" + std::to_string(first + r);
        for (int c = 2; c < 30; ++c) rows[r][c] = std::to_string(random() % 5000) + ".5";
    }
    return rows;
}

CheckListView* bigList() {
    // Built once and shared by every view benchmark below, so a sort in one leaves the rows in
    // that order for the next; the list is never deleted.
    static CheckListView* list = [] {
        const long before = residentKilobytes();
        auto* view = createResultList(ResultListKind::Batch);
        view->resize(1004, 440);
        for (int first = 0; first < 100000; first += 10000)
            view->appendRows(batchRows(10000, first));
        view->show();
        QApplication::processEvents();
        // The printed growth covers appending the ten blocks and the first show and paint.
        const long after = residentKilobytes();
        std::printf("100,000 x 30 rows: RSS %ld MB -> %ld MB (+%ld MB)\n", before / 1024,
                    after / 1024, (after - before) / 1024);
        return view;
    }();
    return list;
}

void BM_View_PaintAfterScroll(benchmark::State& state) {
    CheckListView* list = bigList();
    QScrollBar* bar = list->verticalScrollBar();
    std::mt19937 random(3);
    for (auto _ : state) {
        // The modulo by maximum + 1 allows every position, the last one included; repaint() paints
        // right away, so each iteration times one full paint at a new place.
        bar->setValue(static_cast<int>(random() % (bar->maximum() + 1)));
        list->viewport()->repaint();
    }
}
BENCHMARK(BM_View_PaintAfterScroll)->Unit(benchmark::kMillisecond);

void BM_View_HeaderSort100k(benchmark::State& state) {
    CheckListView* list = bigList();
    list->setSelectedRow(1234);
    for (auto _ : state) {
        sortByHeaderClick(list, ResultListKind::Batch, 5);
        // Lets what the sort queued run inside the timed loop.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_View_HeaderSort100k)->Unit(benchmark::kMillisecond);

void BM_View_CopyChecked100k(benchmark::State& state) {
    CheckListView* list = bigList();
    // Every row is checked so each copy takes all 100,000; the message hook is replaced by one
    // that does nothing, so copying runs without showing anything.
    checkAll(list);
    ui::seams().message = [](QWidget*, const QString&) {};
    for (auto _ : state) copyCheckedRows(list, nullptr);
}
BENCHMARK(BM_View_CopyChecked100k)->Unit(benchmark::kMillisecond);

void BM_View_ExportWorkbook100k(benchmark::State& state) {
    CheckListView* list = bigList();
    QTemporaryDir dir;
    // The temporary folder and the workbook in it go away when `dir` leaves scope.
    const std::filesystem::path path = dir.filePath("big.xlsx").toStdString();
    for (auto _ : state)
        list->readRows([&](const ListStore& store) { writeListWorkbook(store, path); });
}
BENCHMARK(BM_View_ExportWorkbook100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// One row per blocking call from a worker, as a query job appends, while the GUI thread runs.
void BM_View_WorkerAppends(benchmark::State& state) {
    auto* list = createResultList(ResultListKind::Related);
    const std::vector<Text> row = {"1", "k", "10", "0.5", "1.2", "0.3", "2.5", "high"};
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 2000; ++i)
                list->setCellsById(list->appendRow(row), 2, {"11", "12"});
            done = true;
        });
        while (!done) QApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
        // Each iteration starts from an empty list.
        list->deleteAllRows();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    delete list;
}
BENCHMARK(BM_View_WorkerAppends)->Unit(benchmark::kMillisecond);

}  // namespace
