#pragma once

// Formulas over a log's rows: math channels (a formula's values as one more column of the
// log) and row filters (a formula that keeps or drops each row).
//
// A formula names the log's columns in square brackets, with its caption
// ("[Engine Speed (rpm)]") or with the caption's name alone ("[Engine Speed]") when only
// one column has that name; case is ignored when no caption matches as written. "[Time]"
// is the row's time in milliseconds (unless the log has a column called that). Two forms
// look back:
//   [Boost][-1]       the column's value n rows earlier ([-n]); none before the n-th row
//   [Boost]@-0.5s     its value that long before the row's time ("s" or "ms"): the value
//                     of the last row at or before then; none before the log starts (or
//                     before the start of the run of rows whose times go forwards)
// Any value a row's formula reads that is missing, or a result that is not a finite number,
// gives that row no value (NaN).

#include "LogData.h"

#include "Expression.h"

#include <QString>

#include <deque>
#include <vector>

// A channel a user made: its caption is "Name (units)", or the name alone without units.
struct TMathChannel {
    static constexpr int MaxDecimals = 6;
    static constexpr int MaxNameLength = 80;
    static constexpr int MaxExpressionLength = 4000;

    QString Name;
    QString Units;
    int Decimals = 2;
    QString Expression;

    QString Caption() const;
    // Why the name, units or decimals cannot make a column (empty when they can); the
    // expression is checked against a log.
    QString FieldsError() const;
    bool operator==(const TMathChannel&) const = default;
};

// A formula compiled once against a log's columns, then evaluated over its rows.
class TLogFormula {
  public:
    TLogFormula() = default;
    TLogFormula(const TLogFormula&) = delete;
    TLogFormula& operator=(const TLogFormula&) = delete;

    // False with Error() set when the text is wrong or names a column the log lacks.
    bool Compile(const QString& text, const TLogData& data);
    bool Ok() const { return FExpression.Ok(); }
    // "Unexpected end of formula at position 7"; "needs the column "Boost"".
    const QString& Error() const { return FError; }
    // The error is a column the log does not have (the text itself is right).
    bool NeedsColumn() const { return FNeedsColumn; }

    // The value at every row of the log it was compiled against.
    std::vector<double> Evaluate(const TLogData& data);

  private:
    enum class TKind { Now, RowsBack, TimeBack };
    struct TTerm {
        QString Name; // as written in the brackets
        TKind Kind = TKind::Now;
        int Rows = 0;     // RowsBack
        double Ms = 0;    // TimeBack
        int Column = -2;  // -1: the row times; -2: not yet resolved
        double Value = 0; // what the formula reads at the row being evaluated
    };
    // The column a bracketed name stands for (-1 the times), or -2 with FError set.
    int ResolveColumn(const QString& name, const TLogData& data);

    TExpression FExpression;
    std::deque<TTerm> FTerms; // stable addresses: the formula reads their Value
    QString FError;
    bool FNeedsColumn = false;
};

// Why the channel cannot be a column of a log with these captions (empty when it can):
// its fields, a caption the log has already, or its formula.
QString MathChannelProblem(const QStringList& captions, const TMathChannel& channel);

// Adds the channel's values to the log as its last column, rounded to its decimals, with
// its extremes. Empty when added, else why not ("needs the column "Boost"").
QString AddMathChannel(TLogData& data, const TMathChannel& channel);

// The log's math channels made again: the columns after its first ownColumns (the log's own)
// give way to the channels, each added where the log has what it names. Per channel, empty
// or why it is not there.
QStringList SetMathChannels(TLogData& data, int ownColumns,
                            const std::vector<TMathChannel>& channels);

// The rows a filter keeps: 1 where the formula gives a value other than 0, 0 where it
// gives 0 or no value. Empty when the formula is right, else its error (mask then empty).
QString LogRowMask(const TLogData& data, const QString& text, std::vector<unsigned char>& mask);

// The filters offered for a log: only those whose columns it has.
struct TLogFilterPreset {
    QString Caption; // "Full throttle only"
    QString Expression;
};
std::vector<TLogFilterPreset> LogFilterPresets(const TLogData& data);
