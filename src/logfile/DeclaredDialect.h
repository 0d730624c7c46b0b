#pragma once

// Logs without a header line, whose columns are declared first:
//
//   %DataLog%
//   DataLogVersion : 1.00
//   Date : 13-Dec-2026
//   Channel : Engine Speed
//   ID : 1
//   Type : 0
//   DisplayMaxMin : 8000,0
//   Channel : ...
//   14:15:46.020	850	-10.2
//
// "Key : value" lines, among them one "Channel : NAME" per column in order (a "Unit" or
// "Units" line after it adds its unit); then rows of a clock time and one value per
// channel, separated by tabs, ";", "," or blanks. With a "Date" (or "DateTime") line the
// times are clock times of that day, else times of day.

#include "LogDialect.h"

#include <limits>

class TDeclaredDialect : public TLogDialect {
  public:
    TLogDetect Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8) override;
    TLogRowRead Row(QByteArrayView line, qint64 number, TLogRow& row) override;
    bool CutShort(QByteArrayView line) const override;

  private:
    // The fields of a row, split as its first row is.
    int Split(QByteArrayView line, QByteArrayView* fields, int max) const;

    double FMidnight = 0;  // of the date the header names
    char FSeparator = 0;   // 0 until the first row; ' ' for runs of blanks
    double FDayOffset = 0; // past midnight
    double FLastTime = std::numeric_limits<double>::quiet_NaN();
    mutable std::vector<QByteArrayView> FFields;
};
