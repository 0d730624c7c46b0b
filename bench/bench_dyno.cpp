// CalcRunData on a full trace (20000 samples) at each smoothing level the window offers, and
// the engine-speed samples per second a road test gets over the emulated link, streamed and
// polled.
#include "EcuConstData.h"
#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "IgaCalcs.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<TRunData> FullRun()
{
    auto run = std::make_unique<TRunData>();
    SetDefaultSetup(*run);
    // A slow pull that peaks at the end, so that the whole trace is used.
    for (int i = 0; i < MaxRevSamples; ++i)
        run->Samples[i] = {i * 0.012, 2000 + 5100 * std::sin(i * 1.5707 / MaxRevSamples)};
    run->SampleCount = MaxRevSamples;
    return run;
}

void BM_CalcRunData(benchmark::State& state)
{
    const auto run = FullRun();
    TCalcData calc;
    for (auto _ : state) {
        CalcRunData(*run, calc, int(state.range(0)));
        benchmark::DoNotOptimize(calc.MaxWheelPower);
    }
    state.SetItemsProcessed(state.iterations() * MaxRevSamples);
}
BENCHMARK(BM_CalcRunData)->Arg(6)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond);

// Engine-speed readings for two seconds of the Road Test, as the dyno asks for them: one
// request per reply (0), or one streamed request (1). Counter: samples per second.
void BM_RoadTestSampleRate(benchmark::State& state)
{
    const bool stream = state.range(0) != 0;
    const TLongWordArray rpm{0x0E, 0x0F};
    double perSecond = 0;
    for (auto _ : state) {
        TFakeEcuInterface link;
        TFakeEcu ecu(1u);
        ecu.Connect(&link);
        link.SetActive(true);
        ecu.SetScenario(scRoadTest);
        int replies = 0;
        link.OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) {
            ++replies;
            if (!stream) link.ReadAddresses(rpm);
        };
        if (stream)
            link.StartFastPoll(TParamSet(), TSwitchSet(), rpm);
        else
            link.ReadAddresses(rpm);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        perSecond = replies * 1000.0 / double(clock.elapsed());
        link.OnReadAddressesResponse = nullptr;
        if (stream) link.StopFastPoll();
        link.SetActive(false);
    }
    state.counters["samples_per_s"] = perSecond;
}
BENCHMARK(BM_RoadTestSampleRate)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RestoreDefinitionTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
