#pragma once

// The viewer's data table: one line per column of the log (and per column a compared log
// shares), one column per row, its caption column as wide as its longest caption.

#include "LogCompare.h"
#include "LogData.h"

#include <QWidget>

class TLogDataGrid;
class TLogTableModel;

class TLogTablePage : public QWidget {
    Q_OBJECT
  public:
    // The data stays owned by the caller.
    explicit TLogTablePage(const TLogData& data, QWidget* parent = nullptr);

    // Call after the data has been read.
    void Fill();
    // The compared log's lines, below the log's own; null clears them.
    void SetCompared(const TLogComparison* comparison);
    // Shows and selects the cell of the log's row on the line (1 for the first column).
    void Select(int row, int line);
    void FitCaptions();

    TLogDataGrid* DataGrid;

  private:
    TLogTableModel* FModel;
};
