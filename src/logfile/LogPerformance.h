#pragma once

// Acceleration timers found in a log: for each run, the time between two road speeds
// (0-100 km/h, 60-130 km/h) or between two engine speeds in one gear (4200 to 6500 rpm in
// 3rd). The log's speed column may be in km/h, mph or m/s: a range in other units is
// converted. Crossing times are interpolated between rows, so a 20 Hz log gives times
// finer than its 50 ms step.
//
// A run starts where the value rises through the range's start from at or below it, and
// ends where it reaches the range's end. It is given up (and found again only after the
// value is back at or below the start) when the value drops well below the best it has
// reached (lifting off; for engine speed, a gear change), when it stops rising for a while
// (cruising), at a break in the log's times or values, and for engine speed when the gear
// changes (the gear column's value, or the engine speed per road speed where there is no
// gear column).

#include "LogData.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

enum class TPerfUnits { Kmh, Mph, Rpm };

struct TPerfRange {
    double From = 0, To = 100;
    TPerfUnits Units = TPerfUnits::Kmh;

    bool IsEngineSpeed() const { return Units == TPerfUnits::Rpm; }
    // "0-100 km/h", "4200-6500 rpm".
    QString Text() const;
    // A range as Text() writes it (blanks and "to" allowed: "60 to 130 mph"); nothing, with
    // the reason, when it cannot be used: not two numbers, a unit not known, From not below
    // To, a negative or absurd figure.
    static std::optional<TPerfRange> Parse(const QString& text, QString* why = nullptr);
    bool operator==(const TPerfRange&) const = default;
};

// The ranges a tuner compares first.
QList<TPerfRange> DefaultPerfRanges();
// A list of ranges as the settings keep it ("0-100 km/h;60-130 km/h"), and back; the
// ranges that cannot be read are left out.
QString PerfRangesText(const QList<TPerfRange>& ranges);
QList<TPerfRange> ParsePerfRanges(const QString& text);

// The columns the timers read; -1 where the log has none.
struct TPerfColumns {
    int Speed = -1;
    int EngineSpeed = -1;
    int Gear = -1;
};
// The road speed, engine speed and gear columns found by their captions.
TPerfColumns FindPerfColumns(const TLogData& data);
// Kilometres an hour per unit of the column's value, by the units in its caption
// ("(km/h)", "(kph)", "(mph)", "(m/s)"); nothing when they are not a speed's.
std::optional<double> SpeedColumnToKmh(const QString& caption);

struct TPerfRun {
    double Start = 0, End = 0;     // log times (ms), interpolated
    int FirstRow = 0, LastRow = 0; // the rows the run spans
    double Seconds() const { return (End - Start) / 1000; }
    // For an engine speed run: the gear column's value at its start (NaN without one) and
    // the road speeds (km/h) at its ends (NaN without a speed column).
    double Gear = std::numeric_limits<double>::quiet_NaN();
    double SpeedFrom = std::numeric_limits<double>::quiet_NaN();
    double SpeedTo = std::numeric_limits<double>::quiet_NaN();
};

// The runs covering the range, in the log's order. Empty when the log has no column the
// range needs (a road speed column whose units are not known counts as none).
std::vector<TPerfRun> FindPerfRuns(const TLogData& data, const TPerfColumns& columns,
                                   const TPerfRange& range);
