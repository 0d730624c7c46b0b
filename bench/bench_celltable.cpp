// The log viewer's Table page on a ten-hour log: 1,000,000 rows into a 16 x 16 table.
//
// BM_CellTable/w/s: the table made from the rows; w 0 to the nearest breakpoints, 1 weighted
// over four cells; s the statistic (0 mean, 4 standard deviation, 5 knock count).
// BM_CellTablePage: the page's table made again and shown (its cells coloured, with their
// tips), as when a control changes. The target: at most 50 ms.

#include "Dialogs.h"
#include "LogCellTable.h"
#include "LogCellTablePage.h"
#include "Settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Rows = 1000000;

// Engine speed, load, an A/F ratio and knock correction, shaped like a drive.
const TLogData& Drive()
{
    static const TLogData data = [] {
        TLogData d;
        d.ParamNames = {"Engine Speed (rpm)", "Engine Load (g/rev)", "A/F Sensor #1 (AFR)",
                        "Knock Correction (degrees)"};
        d.ParamValues.assign(4, std::vector<double>(Rows));
        d.Times.resize(Rows);
        for (int r = 0; r < Rows; ++r) {
            const double t = r * 0.036;
            d.Times[size_t(r)] = r * 36.0;
            const double rpm = 3500 + 2500 * std::sin(t / 23) + 400 * std::sin(t / 3.1);
            d.ParamValues[0][size_t(r)] = rpm;
            d.ParamValues[1][size_t(r)] = 0.3 + rpm / 3000 + 0.4 * std::sin(t / 5);
            d.ParamValues[2][size_t(r)] = 14.7 - rpm / 2000 + 0.3 * std::sin(t);
            d.ParamValues[3][size_t(r)] = std::min(0.0, std::round(4 * std::sin(t / 7)) / 2);
        }
        for (const auto& column : d.ParamValues) {
            const auto [lo, hi] = std::minmax_element(column.begin(), column.end());
            d.Minimum.push_back(*lo);
            d.Maximum.push_back(*hi);
        }
        return d;
    }();
    return data;
}

void BM_CellTable(benchmark::State& state)
{
    const TLogData& d = Drive();
    static const TKnockEvents knock = FindKnockEvents(d, 3);
    TCellTableOptions o;
    o.XColumn = 0, o.YColumn = 1, o.ZColumn = 2;
    o.XBreaks = EvenBreakpoints(500, 8000, 16).Values;
    o.YBreaks = EvenBreakpoints(0.2, 3.2, 16).Values;
    o.Weighted = state.range(0) != 0;
    o.Statistic = TCellStatistic(state.range(1));
    o.KnockRows = &knock.Rows;
    for (auto _ : state) {
        TLogCellTable t = MakeLogCellTable(d, o);
        benchmark::DoNotOptimize(t.Cells.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_CellTable)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 4})
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond);

void BM_CellTablePage(benchmark::State& state)
{
    QTemporaryDir dir;
    TSettingsStore::Instance().Open(dir.filePath("settings.ini"));
    TRecordingDialogs dialogs;
    TToolWindowHost host;
    host.DialogsImpl = &dialogs;
    static const TLogComparison none;
    TLogCellTablePage page(Drive(), none, host);
    page.Fill();
    page.edtXBreaks->setText(BreakpointsText(EvenBreakpoints(500, 8000, 16).Values));
    page.edtYBreaks->setText(BreakpointsText(EvenBreakpoints(0.2, 3.2, 16).Values));
    page.Recalculate();
    if (page.Shown().Width() != 16 || page.Shown().Height() != 16)
        state.SkipWithError("not a 16 x 16 table");
    for (auto _ : state)
        page.Recalculate();
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_CellTablePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
