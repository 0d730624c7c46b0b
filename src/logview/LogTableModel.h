#pragma once

// The data table of a log as a model: one row per column of the log (its caption, minimum
// and maximum, then its value in every row), headed by "Time (ms)", "Minimum", "Maximum"
// and the time of every row. A log laid over it for comparison adds, below the log's own
// rows, one row for each column the two share: the compared log's value at (or last
// before) each time. Texts are made only for the cells on the screen, so a log of
// an hour costs nothing here until it is scrolled to.

#include "LogCompare.h"
#include "LogReader.h"

#include <QAbstractTableModel>

#include <utility>
#include <vector>

class TLogTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int FixedColumns = 3;

    explicit TLogTableModel(const TLogData& data, QObject* parent = nullptr);

    // Call after the data behind it has changed.
    void Reset();
    // The compared log, its column for each of this log's columns and its times on this
    // log's clock; it stays owned by the caller. Null clears it.
    void SetCompared(const TLogComparison* comparison);
    int ComparedRows() const { return int(FCompared.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const TLogData& FData;
    const TLogComparison* FComparison = nullptr;
    std::vector<std::pair<int, int>> FCompared; // this log's column, the compared log's column
};
