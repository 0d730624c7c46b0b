// The command lines of quillon-log and quillon-ecu-sim: the input is the arguments, one a
// line, the first the program's name (one with "sim" in it is the simulator's). Whatever
// they are, the parse gives help, or an error, or options, and options within their bounds:
// a value outside them must be refused, never taken.
#include "EcuSimulator.h"
#include "FuzzCommon.h"
#include "LoggerOptions.h"

#include <cmath>

namespace {

bool Within(double value, double min, double max)
{
    return value >= min && value <= max; // false for NaN
}

bool Blank(const QString& s)
{
    return s.trimmed().isEmpty();
}

void CheckLogger(const QStringList& arguments)
{
    const TLoggerParse parse = ParseLoggerOptions(arguments);
    if (int(bool(parse.Options)) + int(!parse.Error.isEmpty()) + int(!parse.Help.isEmpty()) != 1)
        __builtin_trap();
    if (!parse.Options) return;
    const TLoggerOptions& o = *parse.Options;
    if (o.Demo == !o.Port.isEmpty() || o.LogDir.isEmpty()) __builtin_trap();
    if (o.DemoEcu != -1 &&
        (!o.Demo || o.DemoEcu < 0 || o.DemoEcu >= EcuIdCount || EcuInitReplies[o.DemoEcu].empty()))
        __builtin_trap();
    if (!o.ReplayFile.isEmpty() && (!o.Demo || !o.Scenario.isEmpty())) __builtin_trap();
    if (!o.Scenario.isEmpty() &&
        (!o.Demo || !ScenarioByName(o.Scenario) || *ScenarioByName(o.Scenario) == scReplay))
        __builtin_trap();
    if (o.IntervalMs != -1 && !Within(o.IntervalMs, 1, 3600000)) __builtin_trap();
    if ((o.RotateSizeMb != 0 && !Within(o.RotateSizeMb, MinRotateSizeMb, MaxRotateSizeMb)) ||
        (o.RotateTimeMin != 0 && !Within(o.RotateTimeMin, MinRotateTimeMin, MaxRotateTimeMin)))
        __builtin_trap();
    if (o.TriggerDefog && o.TriggerThrottle) __builtin_trap();
    for (const QString& name : o.Sensors)
        if (Blank(name)) __builtin_trap();
    for (const QString* port : {&o.InnovatePort, &o.AP22Port})
        if (!port->isEmpty() && Blank(*port)) __builtin_trap();
    if ((!o.InnovatePort.isEmpty() && (o.InnovatePort == o.AP22Port || o.InnovatePort == o.Port)) ||
        (!o.AP22Port.isEmpty() && o.AP22Port == o.Port))
        __builtin_trap();
    if (o.Params.none() && o.Switches.none() && o.SettingsFile.isEmpty()) __builtin_trap();
}

void CheckSimulator(const QStringList& arguments)
{
    const TEcuSimParse parse = ParseEcuSimOptions(arguments);
    if (int(bool(parse.Options)) + int(!parse.Error.isEmpty()) + int(!parse.Help.isEmpty()) != 1)
        __builtin_trap();
    if (!parse.Options) return;
    const TEcuSimOptions& o = *parse.Options;
    if (o.EcuType != -1 && !Within(o.EcuType, 0, EcuIdCount - 1)) __builtin_trap();
    if (!Within(o.DelayMs, 0, MaxSimDelayMs) || !Within(o.RoadTestGear, 1, 6)) __builtin_trap();
    if (o.Faults.Count != -1 && o.Faults.Count < 1) __builtin_trap();
    if (o.Scenario == scReplay) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QStringList arguments =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))
            .split(QLatin1Char('\n'));
    if (arguments.front().contains(QLatin1String("sim")))
        CheckSimulator(arguments);
    else
        CheckLogger(arguments);
    return 0;
}
