#pragma once

// The log viewer's keys in the settings store, under "SOFTWARE/Morvane/Quillon/LogViewer":
// whether the time graphs label their axis with the time since the log began (h:mm:ss).
// A missing or unreadable value labels it with the log's own times.

class TSettingsStore;

struct TLogViewSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/Quillon/LogViewer";

    bool ElapsedTimeLabels = false;

    static TLogViewSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
