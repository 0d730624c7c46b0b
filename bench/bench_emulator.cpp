// The emulated ECU's model, per reply of a typical live-data selection (ten parameters, 50 ms
// apart): the Drive scenario's vehicle model against Replay of an hour-long log.
#include "EcuConstData.h"
#include "FakeScenario.h"
#include "LogReader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const int Params[] = {epEngspd, epVehspd, epCooltemp, epThrotAn, epMap, epMrp, epAirTemp, epEngload, epIgntim, epBatvolt};

std::vector<int> Addresses()
{
    std::vector<int> a;
    for (int p : Params) {
        a.push_back(ParamDefs[p].LowAddress);
        if (ParamDefs[p].Size == 2) a.push_back(ParamDefs[p].HighAddress);
    }
    return a;
}

// An hour at 20 rows a second of the ten parameters, as a log reader returns it.
TLogData HourLog()
{
    TLogData d;
    const int rows = 72000;
    for (int p : Params)
        d.ParamNames << ParamDefs[p].Name;
    d.ParamValues.assign(std::size(Params), std::vector<double>(rows));
    d.Times.resize(rows);
    for (int r = 0; r < rows; ++r) {
        d.Times[size_t(r)] = r * 50.0;
        for (size_t c = 0; c < std::size(Params); ++c)
            d.ParamValues[c][size_t(r)] = ParamDefs[Params[c]].Minimum +
                                          (ParamDefs[Params[c]].Maximum - ParamDefs[Params[c]].Minimum) *
                                              (0.5 + 0.4 * std::sin(r * 0.001 * double(c + 1)));
    }
    return d;
}

void BM_Reply(benchmark::State& state)
{
    RestoreDefinitionTables();
    const std::vector<int> addresses = Addresses();
    TFakeScenario s;
    if (state.range(0) == scReplay) {
        const TReplayLog::TLoad r = s.Replay().Load(HourLog(), DefaultDemoEcu);
        if (!r.Ok) {
            state.SkipWithError(r.Error.toStdString().c_str());
            return;
        }
    }
    uint32_t now = 1000;
    s.Start(TScenario(state.range(0)), now);
    for (auto _ : state) {
        s.Advance(now += 50);
        for (int a : addresses)
            benchmark::DoNotOptimize(s.Byte(a));
    }
    state.SetLabel(state.range(0) == scReplay ? "Replay, 72000 x 10 log" : "Drive");
}
BENCHMARK(BM_Reply)->Arg(scDrive)->Arg(scReplay)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
