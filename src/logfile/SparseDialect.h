#pragma once

// Logs of an ECU that samples each channel at its own rate: ";" between the fields, and
// each row holds only the channels sampled at its time, the others empty or left off the
// end of the line. Read as delimited text whose short rows are whole: the channels a row
// does not hold have no value there.

#include "DelimitedDialect.h"

class TSparseDialect : public TDelimitedDialect {
  public:
    TSparseDialect() { FShortRows = true; }
    TLogDetect Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8) override;
    // Why is the delimited dialect's to say.
    QString Why() const override { return {}; }
    // The rows it looks at to tell.
    static constexpr int RowsToTell = 8;
};
