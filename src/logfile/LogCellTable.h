#pragma once

// A table made from a log, the way a tuner reads a map out of it: each row's Z value goes to
// the cell of its X and Y (engine speed and load, say) and each cell shows a statistic of
// what reached it. Also the breakpoints typed for its axes, the difference of two such
// tables, the table as text for a ROM editor, and the rows where knock correction pulled
// timing.

#include "LogData.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

enum class TCellStatistic { Mean, Minimum, Maximum, Count, StandardDeviation, KnockCount };

// The statistics' captions, in the enumeration's order.
QStringList CellStatisticNames();

struct TCellTableOptions {
    int XColumn = -1, YColumn = -1, ZColumn = -1;
    std::vector<double> XBreaks, YBreaks; // rising, at least one each
    TCellStatistic Statistic = TCellStatistic::Mean;
    // Each row spread over the four cells around it with bilinear weights, as the ECU reads
    // its maps, instead of all of it to the cell of the nearest breakpoints.
    bool Weighted = false;
    // Cells reached by fewer rows (under weighting: a smaller sum of weights) are blank.
    double MinimumHits = 5;
    // Per row, 0 to leave it out; null: every row.
    const std::vector<unsigned char>* RowMask = nullptr;
    // Per row, non-zero where knock correction pulled timing: what KnockCount counts.
    const std::vector<unsigned char>* KnockRows = nullptr;
};

constexpr double NoCellValue = std::numeric_limits<double>::quiet_NaN();

struct TLogCell {
    double Value = NoCellValue; // NaN: blank
    double Hits = 0;            // rows (under weighting, the sum of their weights)
    // The Z values of the rows that reached it, whatever their weight; NaN without rows.
    double Low = NoCellValue, High = NoCellValue;
};

struct TLogCellTable {
    std::vector<double> XBreaks, YBreaks;
    std::vector<TLogCell> Cells; // row by row of Y: [y * XBreaks.size() + x]

    int Width() const { return int(XBreaks.size()); }
    int Height() const { return int(YBreaks.size()); }
    const TLogCell& At(int x, int y) const { return Cells[size_t(y) * XBreaks.size() + size_t(x)]; }
    TLogCell& At(int x, int y) { return Cells[size_t(y) * XBreaks.size() + size_t(x)]; }
};

// The table of the log's rows. Rows without a value in X, Y or Z are left out; values
// beyond the end breakpoints count in the edge cells, as the ECU holds its maps' edges.
// Columns out of range or an axis without breakpoints give an empty table.
TLogCellTable MakeLogCellTable(const TLogData& data, const TCellTableOptions& options);

// The rows that reach the cell (under weighting, with any weight in it), in order.
std::vector<int> LogCellRows(const TLogData& data, const TCellTableOptions& options, int x, int y);

// This table minus the other, cell by cell; blank where either is. The hits are the fewer
// of the two; a difference has no range. Tables of different axes give an empty table.
TLogCellTable LogCellTableDifference(const TLogCellTable& table, const TLogCellTable& other);

// The table as a ROM editor pastes one: a first line of an empty corner then the X
// breakpoints, then per Y breakpoint that breakpoint and its cells, blank cells empty;
// values with at most the decimals, lines ended by "\n" ("\r\n" for a file, given).
QString LogCellTableText(const TLogCellTable& table, QChar separator, int decimals,
                         const QString& lineEnd = QStringLiteral("\n"));

// A cell's value with at most the decimals (no trailing zeros); nothing for a blank.
QString CellValueText(double value, int decimals);

// ---------------------------------------------------------------- breakpoints

// The most breakpoints an axis takes.
constexpr int MaxBreakpoints = 256;

struct TBreakpoints {
    std::vector<double> Values;
    QString Error; // why none are given; empty when Values are good
};

// Numbers with spaces, commas, semicolons, tabs or line ends between them (a ROM editor's
// axis pasted as one row or one column); they must rise.
TBreakpoints ParseBreakpoints(const QString& text);
// Count breakpoints evenly from first to last.
TBreakpoints EvenBreakpoints(double first, double last, int count);
// The breakpoints as typed back: separated by a comma and a blank.
QString BreakpointsText(const std::vector<double>& values);

// ---------------------------------------------------------------- knock

// The column that logs knock correction (knock sum, feedback or fine learning knock, FBKC,
// FLKC ...) by its caption in any case; -1 when none does.
int FindKnockColumn(const QStringList& names);

struct TKnockEvents {
    std::vector<unsigned char> Rows; // per row of the log: 1 where the column is below zero
    std::vector<int> Starts;         // the first row of each run of such rows
};

// Where the column falls below zero: each run of such rows is one event. An out-of-range
// column has no events.
TKnockEvents FindKnockEvents(const TLogData& data, int column);
