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

double PeakRssMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Values shaped like a drive: speeds, pressures, temperatures with decimals, switches.
void WriteLog(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header = "Time,";
    for (int c = 0; c < Columns; ++c)
        header += (c % 10 == 9 ? "Switch " : "Parameter ") + QByteArray::number(c) +
                  (c % 10 == 9 ? "," : " (unit),");
    f.write(header + "\r\n");
    QByteArray block;
    for (int r = 0; r < Rows; ++r) {
        const double t = r * 0.036;
        block += QByteArray::number(r * 36).rightJustified(8, ' ') + ", ";
        for (int c = 0; c < Columns; ++c) {
            if (c % 10 == 9)
                block += (int(t / (7 + c)) % 2 ? "1,  " : "0,  ");
            else if (c % 3 == 0)
                block += QByteArray::number(std::round(2500 + 1800 * std::sin(t / (3 + c)))) + ", ";
            else
                block += QByteArray::number(20 * std::sin(t / (5 + c)) + c, 'f', 1 + c % 3) + ", ";
        }
        block += "\r\n";
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
}

std::unique_ptr<TfrmLogViewer> OpenViewer(TDialogs& dialogs)
{
    TToolWindowHost host;
    host.DialogsImpl = &dialogs;
    auto viewer = std::make_unique<TfrmLogViewer>(host);
    viewer->setAttribute(Qt::WA_DeleteOnClose, false);
    viewer->LoadLog(LogFile);
    viewer->setGeometry(0, 30, 1280, 450);
    viewer->show();
    viewer->repaint();
    QCoreApplication::processEvents();
    return viewer;
}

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
        auto viewer = OpenViewer(dialogs);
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
    auto viewer = OpenViewer(dialogs);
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
    WriteLog(LogFile);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
