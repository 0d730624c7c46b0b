// Breakpoints as typed or pasted, and a table made with them: the input's first line is the
// X breakpoints, its second the Y ones, then each line a row of X, Y and Z (any numbers,
// "nan" and "inf" too). A list must be refused with a reason or give finite rising values,
// and a table must hold one cell per pair of breakpoints whatever the rows hold.
#include "FuzzCommon.h"
#include "LogCellTable.h"

#include <QRegularExpression>

#include <cmath>

namespace {

bool Good(const TBreakpoints& b)
{
    if (b.Error.isEmpty() == b.Values.empty()) return false;
    for (size_t i = 0; i < b.Values.size(); ++i)
        if (!std::isfinite(b.Values[i]) || (i > 0 && !(b.Values[i - 1] < b.Values[i])))
            return false;
    return b.Values.size() <= size_t(MaxBreakpoints);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    const TBreakpoints x = ParseBreakpoints(lines.value(0)), y = ParseBreakpoints(lines.value(1));
    if (!Good(x) || !Good(y)) __builtin_trap();

    TLogData d;
    d.ParamNames = {"X", "Y", "Z"};
    d.ParamValues.assign(3, {});
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (qsizetype l = 2; l < lines.size() && l < 10000; ++l) {
        const QStringList words = lines[l].split(blanks, Qt::SkipEmptyParts);
        d.Times.push_back(double(l));
        for (int c = 0; c < 3; ++c)
            d.ParamValues[size_t(c)].push_back(words.value(c).toDouble());
    }
    TCellTableOptions o;
    o.XColumn = 0, o.YColumn = 1, o.ZColumn = 2;
    o.XBreaks = x.Values;
    o.YBreaks = y.Values;
    o.Statistic = TCellStatistic(size % 6);
    o.Weighted = size % 2;
    o.MinimumHits = double(size % 3);
    const TKnockEvents knock = FindKnockEvents(d, 2);
    o.KnockRows = &knock.Rows;
    const TLogCellTable t = MakeLogCellTable(d, o);
    if (t.Cells.size() != x.Values.size() * y.Values.size()) __builtin_trap();
    const QString text = LogCellTableText(t, QLatin1Char('\t'), int(size % 8));
    if (text.count(QLatin1Char('\n')) != (t.Cells.empty() ? 1 : qsizetype(y.Values.size()) + 1))
        __builtin_trap();
    if (!t.Cells.empty()) {
        for (int row : LogCellRows(d, o, 0, 0))
            if (row < 0 || row >= d.RowCount()) __builtin_trap();
        const TLogCellTable diff = LogCellTableDifference(t, t);
        if (diff.Cells.size() != t.Cells.size()) __builtin_trap();
    }
    const TBreakpoints even =
        EvenBreakpoints(d.RowCount() ? d.ParamValues[0][0] : 0,
                        d.RowCount() ? d.ParamValues[1][0] : 1, int(size % 300));
    if (!Good(even)) __builtin_trap();
    return 0;
}
