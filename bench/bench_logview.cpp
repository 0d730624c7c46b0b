// The log viewer on an hour-long log: 72,000 rows of 30 columns (20 rows a second, about
// 17 MB), as the live-data window writes it.
//
// BM_ReadLog: the file read into columns.
// BM_OpenAndFirstPaint: read, every page built, the window shown and its time-graph page
// painted once; /0 at 1280 x 450, /1 tall enough for all 30 graphs on screen.
// BM_WideLog: a log of 2,000 rows and 200 or 1,000 columns opened and painted.
// peak_rss_MB is the whole process's peak, so run one benchmark per process to read it
// (--benchmark_filter=BM_WideLog/1000); values_MB is rows x columns x 8 bytes. The target
// for a log is a peak of at most 60 MB + 1.5 x values_MB.
// BM_ZoomStep: one zoom in one graph (every graph follows, the custom graph's range
// moves), replotted and painted; /0 at the opening size, /1 with all 30 graphs on screen.
// BM_Rotate3D: one auto-rotation tick of 10,000 points drawn in a 600 x 600 view.

#include "BenchLogFile.h"
#include "BenchViewer.h"
#include "Dialogs.h"
#include "LogPlot.h"
#include "LogReader.h"
#include "LogTimeGraphsPage.h"
#include "LogViewForm.h"
#include "Rot3D.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int Rows = 72000;
constexpr int Columns = 30;

QString LogFile;

void BM_ReadLog(benchmark::State& state)
{
    for (auto _ : state) {
        TLogReadResult r = ReadLogFile(LogFile);
        benchmark::DoNotOptimize(r.Data.Times.data());
        if (r.Data.RowCount() != Rows) state.SkipWithError("wrong row count");
    }
    state.counters["MB"] = QFileInfo(LogFile).size() / 1048576.0;
}
BENCHMARK(BM_ReadLog)->Unit(benchmark::kMillisecond);

void BM_OpenAndFirstPaint(benchmark::State& state)
{
    TRecordingDialogs dialogs;
    for (auto _ : state) {
        auto viewer = OpenViewer(dialogs, LogFile, state.range(0) ? 200 + Columns * 92 : 450);
        state.PauseTiming();
        viewer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["values_MB"] = Rows * Columns * 8 / 1048576.0;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WideLog(benchmark::State& state)
{
    const int columns = int(state.range(0)), rows = 2000;
    QTemporaryDir dir;
    const QString file = dir.filePath("wide.csv");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray text = "Time,";
        for (int c = 0; c < columns; ++c)
            text += "Sensor " + QByteArray::number(c) + ",";
        text += "\r\n";
        for (int r = 0; r < rows; ++r) {
            text += QByteArray::number(r * 50);
            for (int c = 0; c < columns; ++c)
                text += ", " + QByteArray::number(std::sin(r / (10.0 + c)) * 100, 'f', 2);
            text += ",\r\n";
        }
        f.write(text);
    }
    TRecordingDialogs dialogs;
    for (auto _ : state) {
        auto viewer = OpenViewer(dialogs, file);
        state.PauseTiming();
        viewer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["values_MB"] = rows * columns * 8 / 1048576.0;
}
BENCHMARK(BM_WideLog)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZoomStep(benchmark::State& state)
{
    TRecordingDialogs dialogs;
    auto viewer = OpenViewer(dialogs, LogFile);
    if (state.range(0)) viewer->resize(1280, 200 + Columns * 92);
    viewer->repaint();
    QCoreApplication::processEvents();
    QCPAxis* x = viewer->TimeGraphsPage->Graphs[0].Plot->xAxis;
    int i = 0;
    for (auto _ : state) {
        // Zoom in step by step, then start again: each step a different window.
        const double span = Rows * 50.0 / (1 + i % 20);
        x->setRange(1000.0 * (i % 7), 1000.0 * (i % 7) + span);
        ++i;
        QCoreApplication::processEvents();
        viewer->repaint();
    }
    int shown = 0;
    for (auto& g : viewer->TimeGraphsPage->Graphs)
        shown += !g.Plot->visibleRegion().isEmpty();
    state.counters["graphs_on_screen"] = shown;
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_ZoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Rotate3D(benchmark::State& state)
{
    TRot3D view;
    view.resize(600, 600);
    view.SetCentre(QPoint(300, 300));
    view.SetMagnification(600 * 0.7 / 400);
    for (int i = 0; i < 10000; ++i)
        view.AddPoint(std::sin(i * 0.01) * 1000, (i % 100) * 20.0, (i / 100) * 20.0,
                      TRot3D::PointDot);
    for (int a = 0; a < 3; ++a)
        view.SetScale(a, 1);
    view.SetOrigin(1, 1000);
    view.SetOrigin(2, 1000);
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    double angle = 0;
    for (auto _ : state) {
        angle += 1;
        view.SetViewAngles(angle, angle, 270);
        QPainter p(&image);
        view.Render(p);
    }
}
BENCHMARK(BM_Rotate3D)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    LogFile = dir.filePath("hour.csv");
    WriteDriveLog(LogFile, Rows, Columns, 50);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
