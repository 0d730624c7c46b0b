#pragma once

// The in-car dash window's keys in the settings store, under "InCarDash": whether screens
// are shown full screen. A missing or unreadable value shows them in a window.

class TSettingsStore;

struct TDashScreenSettings {
    static constexpr const char* Key = "InCarDash";

    bool FullScreen = false;

    static TDashScreenSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
