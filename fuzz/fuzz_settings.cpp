// The typed values the program reads from its settings, whatever the store holds: each input
// line "key/name=value" is put into an in-memory store ("@b:" before a value makes it
// binary: its characters up to U+00FF are the bytes), then the readers of the live-data
// window, the recent list, the sensor hub and the link read their values. A hostile store
// must give usable values, never a hang or a crash.
#include "DashBoardSettings.h"
#include "EcuLinkSettings.h"
#include "FuzzCommon.h"
#include "GraphModel.h"
#include "RecentFiles.h"
#include "SensorHub.h"

#include <cmath>

namespace {

// What a reading of the channel gives over the whole input range, and at its points.
bool ConvertsToNumbers(const TSensorConv& conv)
{
    for (int i = 0; i <= 100; ++i)
        if (!std::isfinite(conv.Convert(float(i) * 0.05f)))
            return false;
    for (const TConvPoint& p : conv.Points)
        if (!std::isfinite(p.Volts) || !std::isfinite(p.Value) || !std::isfinite(conv.Convert(p.Volts)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    // Made once: every input is read into the same store and the same hub, as the program
    // reads its one store (loading sets everything the hub holds for a present channel).
    TSettingsStore& store = TSettingsStore::Instance();
    static TDashBoardSettings dash(store);
    static TSensorHub& hub = *new TSensorHub;

    store.OpenInMemory();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString path = line.left(eq);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0 || slash == path.size() - 1)
            continue;
        const QString value = line.mid(eq + 1);
        if (value.startsWith(QLatin1String("@b:")))
            store.WriteBinary(path.left(slash), path.mid(slash + 1), value.mid(3).toLatin1());
        else
            store.WriteString(path.left(slash), path.mid(slash + 1), value);
    }

    TDashBoardSelection sel;
    TParamSet allParams;
    allParams.set();
    TSwitchSet allSwitches;
    allSwitches.set();
    TSensorChannels allChannels;
    allChannels.set();
    dash.LoadSelection(sel, allParams, allSwitches, allChannels);
    int sink = dash.LoadCaptureInterval() + dash.LoadDataPoints();
    if (dash.LoadCaptureInterval() <= 0 || dash.LoadDataPoints() <= 0)
        __builtin_trap();  // values that stop capture must never come out
    bool defog = false, throttle = false;
    dash.LoadTriggers(defog, throttle);
    TGraphModel graphs;
    dash.LoadGraphs(graphs);
    TDisplayUnits units;
    dash.LoadUnits(units);

    TRecentFiles recent(QStringLiteral("SOFTWARE/Morvane/Quillon/LogMRU"));
    recent.Load(store);
    sink += int(recent.Files().size());

    // The channels the store holds settings for are present, and one that has none: a
    // channel without settings reads the same whatever else the store holds.
    TSensorChannels present;
    present.set(lj0);
    for (const QString& name : store.KeyNames(QString::fromLatin1(SensorSettingsRoot))) {
        bool number = false;
        const int ch = name.toInt(&number);
        if (number && ch >= 0 && ch < SensorChannelCount)
            present.set(ch);
    }
    hub.SetAvailableChannels(present);
    hub.LoadChannelSettings();
    for (int ch = 0; ch < SensorChannelCount; ++ch) {
        if (!present.test(ch))
            continue;
        sink += int(hub.GetSensorName(TSensorChannel(ch)).size());
        // A calibration that gives no number (or an infinity) would make every reading of
        // its channel one, in the log and on the gauges.
        if (!ConvertsToNumbers(hub.Conversion(TSensorChannel(ch))))
            __builtin_trap();
    }

    // The link's port name and x8Baud.
    sink += int(TEcuLinkSettings::Load(store).ComPort.size());
    return sink == -1 ? 1 : 0;
}
