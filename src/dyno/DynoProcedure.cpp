#include "DynoProcedure.h"

#include <cmath>
#include <memory>

void TDynoProcedure::Start(TTestState from)
{
    FState = from;
    FPeakRpm = 0;
}

TDynoProcedure::TStep TDynoProcedure::Feed(int rpm, uint32_t timeMs)
{
    switch (FState) {
    case WaitLowRevs:
        if (rpm >= LowRevs) return psRevsTooHigh;
        FState = WaitLaunch;
        return psArmed;
    case WaitLaunch:
        if (rpm < LaunchRevs) return psWaiting;
        FState = Recording;
        FPeakRpm = rpm;
        FRun.SampleCount = 0;
        FStartTime = timeMs;
        return Store(rpm, timeMs) ? psStarted : psFull;
    case Recording:
        break;
    }
    if (rpm < FPeakRpm - EndDrop) return psComplete;
    if (!Store(rpm, timeMs)) return psFull;
    FPeakRpm = std::max(FPeakRpm, rpm);
    return psRecorded;
}

bool TDynoProcedure::Store(int rpm, uint32_t timeMs)
{
    if (FRun.SampleCount < 0 || FRun.SampleCount >= MaxRevSamples) return false;
    // Unsigned: a wrap of the tick counter during the test does no harm.
    const uint32_t elapsed = timeMs - FStartTime;
    FRun.Samples[FRun.SampleCount] = {elapsed / 1000.0, double(rpm)};
    ++FRun.SampleCount;
    return true;
}

QString RunFromLoggedPull(const TLoggedPull& pull, TRunData& run)
{
    const size_t n = std::min(pull.Times.size(), pull.Rpms.size());
    if (n > size_t(MaxRevSamples) * 4) return QStringLiteral("The pull is too long for a run.");
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(pull.Times[i]) || !std::isfinite(pull.Rpms[i]) ||
            pull.Rpms[i] < 0 || pull.Rpms[i] > 20000 ||
            std::fabs(pull.Times[i] - pull.Times[0]) > 3600)
            return QStringLiteral("The pull has readings the road dyno cannot use.");
        if (i > 0 && pull.Times[i] < pull.Times[i - 1])
            return QStringLiteral("The pull's readings are not in time order.");
    }
    // A scratch run, so that a refused pull leaves the current one as it was.
    auto scratch = std::make_unique<TRunData>(run);
    scratch->SampleCount = 0;
    TDynoProcedure procedure(*scratch);
    procedure.Start(TDynoProcedure::WaitLaunch);
    for (size_t i = 0; i < n; ++i) {
        const auto ms = static_cast<uint32_t>(std::llround((pull.Times[i] - pull.Times[0]) * 1000));
        const TDynoProcedure::TStep step = procedure.Feed(int(std::lround(pull.Rpms[i])), ms);
        if (step == TDynoProcedure::psComplete) break;
        if (step == TDynoProcedure::psFull)
            return QStringLiteral("The pull is too long for a run.");
    }
    if (scratch->SampleCount < 2)
        return QStringLiteral("The pull has no engine speed rising from %1 RPM.")
            .arg(TDynoProcedure::LaunchRevs);
    run = *scratch;
    return {};
}

int ImpliedGear(const TRunData& run, double rpm, double kmh)
{
    // Below 20 km/h one step of the speed byte is a large part of the speed.
    if (!(kmh >= 20) || !(rpm > 0) || !(run.FinalDrive > 0)) return 0;
    const double ratio = rpm * TyreCircumference(run) / (kmh / 3.6) / run.FinalDrive / 60;
    int best = 0;
    double bestError = 0.08; // gears lie 25 % and more apart
    for (int g = 1; g <= 6; ++g) {
        const double r = run.Ratios[g - 1];
        if (!(r > 0)) continue;
        const double error = std::fabs(std::log(ratio / r));
        if (error < bestError) {
            bestError = error;
            best = g;
        }
    }
    return best;
}

QString GearCheckWarning(const TRunData& run, double rpm, double kmh)
{
    static const char* const Names[6] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
    const int gear = ImpliedGear(run, rpm, kmh);
    if (gear == 0 || gear == run.TestGear || run.TestGear < 1 || run.TestGear > 6) return {};
    return QStringLiteral("The road speed says %1 gear; the test was set for %2.")
        .arg(QLatin1String(Names[gear - 1]), QLatin1String(Names[run.TestGear - 1]));
}
