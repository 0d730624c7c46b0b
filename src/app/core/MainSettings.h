#pragma once

// The main window's keys in the settings store: the tool window opened at start, the demo
// ECU type, scenario and replayed log, the logging folder and the graph colours. Colours
// are kept as the store holds them, $00BBGGRR; the window converts them.

#include "FakeScenario.h"

#include <QString>

#include <cstdint>

class TSettingsStore;

struct TMainSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/Quillon";
    static constexpr const char* FilePrefsKey = "SOFTWARE/Morvane/Quillon/Dashboard/FilePrefs";
    static constexpr const char* GraphingKey = "SOFTWARE/Morvane/Graphing";
    static constexpr const char* RecentKey = "SOFTWARE/Morvane/Quillon/LogMRU";
    // The code of "no window" among the tool window codes; the others are 0 up to it.
    static constexpr int NoStartWindow = 7;

    int StartWindow = NoStartWindow; // a code outside 0..NoStartWindow reads as none
    // Read as stored: a type the demo menu does not offer ticks nothing there, and the
    // emulator then plays the default.
    int DemoEcu;
    TScenario Scenario = scDrive; // a name no scenario has reads as "Drive"
    QString ReplayLog;
    QString LoggingDirectory; // a folder that is gone reads as the default
    uint32_t GraphBgColour = 0;
    uint32_t LogLineColour = 0x00FF00;

    TMainSettings();
    static TMainSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
