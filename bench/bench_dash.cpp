// The dash screen's drawing cost on the default screen (640 x 480).
//
// BM_DashValueUpdate: one reply's worth of value changes (every ECU gauge of the default
//   screen gets a new value), each drawing only its moving part on the back buffer.
// BM_DashNeedleOnly: one dial's needle moved (erase and draw, XOR).
// BM_DashFullRepaint: the whole screen painted from the cached faces.
// BM_DashColdRepaint: every face drawn afresh, then the whole screen (a load or a property change).
// BM_DashAtReplyRate/0: the real window at the designed size against the emulated ECU for one
//   second; counters give the replies per second and the process CPU time spent per second.
// BM_DashAtReplyRate/1: the same full screen at 1920 x 1080 (the design drawn 2.25 times
//   as large).
// BM_DashScaledRepaint: the whole screen painted at 1920 x 1080 from the cached faces.
// BM_DashTiledBackground: a full repaint of an 8192 x 8192 screen tiled with a 1 x 1 picture.

#include "DashScreen.h"
#include "EcuConstData.h"
#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "ReloadForm.h"
#include "RoundGauge.h"
#include "Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

struct TDefaultScreen {
    TDashScreen Screen;
    std::vector<TDashGauge*> Gauges;
    TDefaultScreen()
    {
        Screen.Load(ParseScreenText(TDashScreen::DefaultDashText()));
        for (auto& e : Screen.Elements)
            if (auto* g = dynamic_cast<TDashGauge*>(e.get())) Gauges.push_back(g);
        (void)Screen.Buffer();
    }
};

void BM_DashValueUpdate(benchmark::State& state)
{
    TDefaultScreen s;
    double v = 0;
    for (auto _ : state) {
        v = v > 90 ? 0 : v + 1.7;
        for (TDashGauge* g : s.Gauges)
            g->SetValueAnalogue(v);
        benchmark::DoNotOptimize(s.Screen.Buffer().constBits());
    }
}
BENCHMARK(BM_DashValueUpdate);

void BM_DashNeedleOnly(benchmark::State& state)
{
    TDefaultScreen s;
    auto* rpm = dynamic_cast<TRoundGauge*>(s.Screen.Elements[4].get());
    double v = 0;
    for (auto _ : state) {
        v = v > 7000 ? 0 : v + 37;
        rpm->SetValueAnalogue(v);
    }
}
BENCHMARK(BM_DashNeedleOnly);

void BM_DashFullRepaint(benchmark::State& state)
{
    TDefaultScreen s;
    for (auto _ : state) {
        s.Screen.RepaintAll();
        benchmark::DoNotOptimize(s.Screen.Buffer().constBits());
    }
}
BENCHMARK(BM_DashFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_DashColdRepaint(benchmark::State& state)
{
    TDefaultScreen s;
    uint32_t colour = 0x004000;
    for (auto _ : state) {
        colour ^= 0x000001;
        s.Screen.SetColor(colour); // every face takes the screen's colour or font
        for (auto& e : s.Screen.Elements)
            e->Invalidate();
        benchmark::DoNotOptimize(s.Screen.Buffer().constBits());
    }
}
BENCHMARK(BM_DashColdRepaint)->Unit(benchmark::kMillisecond);

void BM_DashScaledRepaint(benchmark::State& state)
{
    TDefaultScreen s;
    s.Screen.SetScale(2.25);
    (void)s.Screen.Buffer();
    for (auto _ : state) {
        s.Screen.RepaintAll();
        benchmark::DoNotOptimize(s.Screen.Buffer().constBits());
    }
}
BENCHMARK(BM_DashScaledRepaint)->Unit(benchmark::kMillisecond);

void BM_DashTiledBackground(benchmark::State& state)
{
    QTemporaryDir dir;
    QImage tile(1, 1, QImage::Format_RGB32);
    tile.fill(Qt::darkGreen);
    tile.save(dir.filePath("t.png"));
    TDashScreen screen;
    screen.SetBaseDirectory(dir.path());
    screen.Load(ParseScreenText(QStringLiteral(
        "object F: TDashGaugeForm\n  ClientWidth = 8192\n  ClientHeight = 8192\n"
        "  object B: TDashBackground\n    Position = dbTiled\n    BitmapFile = 't.png'\n"
        "  end\nend\n")));
    (void)screen.Buffer(); // the tiled image is made once, on the first paint
    for (auto _ : state) {
        screen.RepaintAll();
        benchmark::DoNotOptimize(screen.Buffer().constBits());
    }
}
BENCHMARK(BM_DashTiledBackground)->Unit(benchmark::kMillisecond);

void BM_DashAtReplyRate(benchmark::State& state)
{
    QTemporaryDir dir;
    TSettingsStore::Instance().Open(dir.filePath("s.ini"));
    TFakeEcuInterface link;
    TFakeEcu ecu(7u);
    ecu.Connect(&link);
    link.SetActive(true);
    bool identified = false;
    link.OnInitResponse = [&](uint8_t, uint8_t, const TByteArray&) { identified = true; };
    link.RequestInit();
    QElapsedTimer wait;
    wait.start();
    while (!identified && wait.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    link.OnInitResponse = nullptr;
    TToolWindowHost host;
    host.Link = [&] { return static_cast<TEcuInterface*>(&link); };
    host.DashScreensDirectory = [&] { return dir.filePath("InCarDashScreens"); };
    TDashGaugeForm* form = OpenInCarDash(host);
    if (state.range(0) == 1) {
        form->SetFullScreen(true);
        QCoreApplication::processEvents();
    }
    int replies = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        auto inner = link.OnParamValues;
        link.OnParamValues = [&, inner](const TParamSet& r, const TParamValues& v,
                                        const TParamRaw& raw, const TSwitchSet& p,
                                        const TSwitchSet& s) {
            ++replies;
            inner(r, v, raw, p, s);
        };
        const std::clock_t c0 = std::clock();
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += double(std::clock() - c0) / CLOCKS_PER_SEC;
        wall += t.elapsed() / 1000.0;
        link.OnParamValues = inner;
    }
    state.counters["replies_per_s"] = replies / wall;
    state.counters["cpu_share_of_core"] = cpu / wall;
    state.counters["width"] = form->width();
    state.counters["scale"] = form->Screen().Scale();
    form->SetFullScreen(false);
    delete form;
    link.SetActive(false);
}
BENCHMARK(BM_DashAtReplyRate)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // An offscreen monitor of 1920 x 1080, so that full screen is that size.
    QTemporaryDir config;
    QFile monitor(config.filePath("screens.json"));
    if (monitor.open(QIODevice::WriteOnly))
        monitor.write(R"({"screens": [{"name": "car", "x": 0, "y": 0, "width": 1920,
                          "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    monitor.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + monitor.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    RestoreDefinitionTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
