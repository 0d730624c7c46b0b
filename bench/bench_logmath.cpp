// Math channels and row filters over a ten-hour log held in memory: 1,000,000 rows, 36 ms
// apart, of engine speed, boost and throttle.
//
// BM_MathChannel: a channel with an earlier row and a time before
// ("([Boost (psi)] - [Boost (psi)][-1]) * 1000 / ([Time] - [Time][-1]) + [Engine Speed
// (rpm)]@-0.5s / 1000") compiled once, worked out over every row, rounded and added as a
// column. Target: at most 100 ms in a Release build.
// BM_RowFilter: the steady-state preset (the throttle's change over the last second) as a
// row mask over the same rows.

#include "LogMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Rows = 1000000;

TLogData MakeLog()
{
    TLogData d;
    d.ParamNames = {"Engine Speed (rpm)", "Boost (psi)", "Throttle Opening Angle (%)"};
    d.ParamValues.assign(3, std::vector<double>(size_t(Rows)));
    d.Times.resize(size_t(Rows));
    for (int r = 0; r < Rows; ++r) {
        const double t = r * 0.036;
        d.Times[size_t(r)] = r * 36.0;
        d.ParamValues[0][size_t(r)] = std::round(2500 + 1800 * std::sin(t / 7));
        d.ParamValues[1][size_t(r)] = std::round(100 * (4 + 12 * std::sin(t / 11))) / 100;
        d.ParamValues[2][size_t(r)] = std::round(50 + 50 * std::sin(t / 13));
    }
    for (const auto& column : d.ParamValues) {
        d.Minimum.push_back(*std::min_element(column.begin(), column.end()));
        d.Maximum.push_back(*std::max_element(column.begin(), column.end()));
    }
    return d;
}

void BM_MathChannel(benchmark::State& state)
{
    TLogData data = MakeLog();
    const TMathChannel channel{"Boost rate", "psi/s", 2,
                               "([Boost (psi)] - [Boost (psi)][-1]) * 1000 / ([Time] - "
                               "[Time][-1]) + [Engine Speed (rpm)]@-0.5s / 1000"};
    for (auto _ : state) {
        if (!AddMathChannel(data, channel).isEmpty()) state.SkipWithError("not added");
        state.PauseTiming();
        data.ParamNames.removeLast();
        data.ParamValues.pop_back();
        data.Minimum.pop_back();
        data.Maximum.pop_back();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_MathChannel)->Unit(benchmark::kMillisecond);

void BM_RowFilter(benchmark::State& state)
{
    const TLogData data = MakeLog();
    const std::vector<TLogFilterPreset> presets = LogFilterPresets(data);
    std::vector<unsigned char> mask;
    for (auto _ : state) {
        if (!LogRowMask(data, presets.at(1).Expression, mask).isEmpty())
            state.SkipWithError("no mask");
        benchmark::DoNotOptimize(mask.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_RowFilter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
