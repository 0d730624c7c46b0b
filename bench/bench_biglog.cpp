// The log viewer on a ten-hour log: 1,000,000 rows of 20 columns (about 130 MB of text), as
// the live-data window writes it.
//
// BM_BigLogRead: the file read into columns.
// BM_BigLogOpenAndFirstPaint: read, every page built, the window shown and its time-graph
// page painted once. peak_rss_MB is the whole process's peak, so run it in a process of its
// own to read it (--benchmark_filter=BM_BigLogOpenAndFirstPaint); values_MB is rows x
// columns x 8 bytes. The targets: at most 1.5 s, and a peak of at most 60 MB + 1.5 x
// values_MB.
// BM_BigLogZoomStep: one zoom in one graph (every graph follows), replotted and painted.

#include "BenchLogFile.h"
#include "BenchViewer.h"
#include "Dialogs.h"
#include "LogPlot.h"
#include "LogReader.h"
#include "LogTimeGraphsPage.h"
#include "LogViewForm.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int Rows = 1000000;
constexpr int Columns = 20;

QString LogFile;

void BM_BigLogRead(benchmark::State& state)
{
    for (auto _ : state) {
        TLogReadResult r = ReadLogFile(LogFile);
        benchmark::DoNotOptimize(r.Data.Times.data());
        if (r.Data.RowCount() != Rows) state.SkipWithError("wrong row count");
    }
    state.counters["MB"] = QFileInfo(LogFile).size() / 1048576.0;
}
BENCHMARK(BM_BigLogRead)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BigLogOpenAndFirstPaint(benchmark::State& state)
{
    TRecordingDialogs dialogs;
    for (auto _ : state) {
        auto viewer = OpenViewer(dialogs, LogFile);
        state.PauseTiming();
        if (viewer->Data.RowCount() != Rows) state.SkipWithError("wrong row count");
        viewer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["values_MB"] = double(Rows) * Columns * 8 / 1048576.0;
}
BENCHMARK(BM_BigLogOpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BigLogZoomStep(benchmark::State& state)
{
    TRecordingDialogs dialogs;
    auto viewer = OpenViewer(dialogs, LogFile);
    QCPAxis* x = viewer->TimeGraphsPage->Graphs[0].Plot->xAxis;
    const double length = Rows * 36.0;
    int i = 0;
    for (auto _ : state) {
        // Zoom in step by step, then start again: each step a different window.
        const double span = length / (1 + i % 20);
        x->setRange(1000.0 * (i % 7), 1000.0 * (i % 7) + span);
        ++i;
        QCoreApplication::processEvents();
        viewer->repaint();
    }
}
BENCHMARK(BM_BigLogZoomStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    LogFile = dir.filePath("ten-hours.csv");
    WriteDriveLog(LogFile, Rows, Columns, 36);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
