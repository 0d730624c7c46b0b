#include "MainSettings.h"

#include "EcuConstData.h"
#include "Paths.h"
#include "Settings.h"

#include <QDir>

TMainSettings::TMainSettings() : DemoEcu(DefaultDemoEcu), LoggingDirectory(TPaths::LogsDir()) {}

TMainSettings TMainSettings::Load(const TSettingsStore& store)
{
    TMainSettings s;
    const int start = store.ReadInteger(Key, QStringLiteral("StartWindow"), NoStartWindow);
    s.StartWindow = start >= 0 && start < NoStartWindow ? start : NoStartWindow;
    s.DemoEcu = store.ReadInteger(Key, QStringLiteral("DemoECU"), DefaultDemoEcu);
    s.Scenario = ScenarioByName(
                     store.ReadString(Key, QStringLiteral("DemoScenario"), QStringLiteral("Drive")))
                     .value_or(scDrive);
    s.ReplayLog = store.ReadString(Key, QStringLiteral("DemoReplayLog"));
    const QString logs =
        store.ReadString(FilePrefsKey, QStringLiteral("LoggingDirectory"), TPaths::LogsDir());
    s.LoggingDirectory = QDir(logs).exists() ? logs : TPaths::LogsDir();
    s.GraphBgColour =
        static_cast<uint32_t>(store.ReadInteger(GraphingKey, QStringLiteral("GraphBgColour"), 0));
    s.LogLineColour = static_cast<uint32_t>(
        store.ReadInteger(GraphingKey, QStringLiteral("GraphLogLineColour"), 0x00FF00));
    return s;
}

void TMainSettings::Save(TSettingsStore& store) const
{
    store.WriteInteger(Key, QStringLiteral("StartWindow"), StartWindow);
    store.WriteInteger(Key, QStringLiteral("DemoECU"), DemoEcu);
    store.WriteString(Key, QStringLiteral("DemoScenario"), ScenarioNames().value(Scenario));
    store.WriteString(Key, QStringLiteral("DemoReplayLog"), ReplayLog);
    store.WriteString(FilePrefsKey, QStringLiteral("LoggingDirectory"), LoggingDirectory);
    store.WriteInteger(GraphingKey, QStringLiteral("GraphBgColour"),
                       static_cast<int>(GraphBgColour));
    store.WriteInteger(GraphingKey, QStringLiteral("GraphLogLineColour"),
                       static_cast<int>(LogLineColour));
}
