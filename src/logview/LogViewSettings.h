#pragma once

// The log viewer's keys in the settings store, under "SOFTWARE/Morvane/Quillon/LogViewer":
// whether the time graphs label their axis with the time since the log began (h:mm:ss).
// A missing or unreadable value labels it with the log's own times.

#include <QMap>
#include <QString>

class TSettingsStore;

struct TLogViewSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/Quillon/LogViewer";

    bool ElapsedTimeLabels = false;

    static TLogViewSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};

// The Table page's choices, under ".../LogViewer/Table": its columns by caption, the
// statistic, weighting, hits and knock column, and per column caption the breakpoints as
// typed and the target of the colours. Unreadable values give the defaults; breakpoints
// are checked where they are used.
struct TLogCellTableSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/Quillon/LogViewer/Table";
    // Columns remembered at most, for the breakpoints and for the targets.
    static constexpr int MaxRemembered = 100;

    QString XColumn, YColumn, ZColumn, KnockColumn;
    int Statistic = 0; // TCellStatistic
    bool Weighted = false;
    int MinimumHits = 5;
    QMap<QString, QString> Breakpoints;
    QMap<QString, double> Targets;

    static TLogCellTableSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
    bool operator==(const TLogCellTableSettings&) const = default;
};
