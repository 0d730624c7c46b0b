#pragma once

// Calibration points of one sensor channel and the ".cal" file they are exchanged in:
// a header line "name,units" (split at its last comma), then one "volts,value" line per
// point, "." decimals, Windows-1252 text with CR LF.

#include "SensorTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Inserts the point where the list stays ascending and returns its index; refuses (-1,
// nothing inserted) a point at the volts of one already there.
int AddCalPoint(std::vector<TConvPoint>& points, float volts, float value);
// "a second point at 2 V": why a point at those volts is refused.
QString SecondPointText(float volts);
// Fewer points than this make no calibration: the channel would read its voltage.
constexpr int MinCalPoints = 2;
// Why a calibration of fewer than two points is refused.
QString TooFewPointsText();

struct TCalFile {
    QString Name;
    QString Units;
    std::vector<TConvPoint> Points; // ascending in volts
};

struct TCalReadResult {
    bool Ok = false;
    QString Error; // with the line number, when refused
    TCalFile File;
};

// Far more than any sensor needs; bounds what a foreign file can make us hold.
constexpr int MaxCalPoints = 10000;
constexpr qsizetype MaxCalFileBytes = 1 << 20;

// Sorts the points by volts; refuses a bad line, two points with the same volts, or fewer
// than two points.
TCalReadResult ReadCalFile(const QByteArray& bytes);
QByteArray WriteCalFile(const TCalFile& file);
