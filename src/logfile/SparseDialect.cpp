#include "SparseDialect.h"

#include "LogFields.h"

TLogDetect TSparseDialect::Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8)
{
    const TLogDetect header = TDelimitedDialect::Detect(lines, more, utf8);
    if (header != TLogDetect::Yes) return header;
    if (Separator() != ';') return TLogDetect::No;
    const std::vector<size_t> rows = FirstRows(lines, RowsToTell);
    if (int(rows.size()) < RowsToTell && more) return TLogDetect::More;
    // Rows that stop short of the header, or leave at least half their fields empty.
    int fields = 0, empty = 0;
    for (size_t r : rows) {
        if (lines[r].Cut) continue; // short because it was cut off, perhaps
        TLogFields split(LogTrimmed(lines[r].Text, ';'), ';');
        QByteArrayView field;
        int n = 0;
        while (split.Next(field) && n < HeaderFields()) {
            empty += LogUnquoted(field).isEmpty();
            ++n;
        }
        if (n < HeaderFields()) return TLogDetect::Yes;
        fields += n - 1;
    }
    return fields > 0 && 2 * empty >= fields ? TLogDetect::Yes : TLogDetect::No;
}
