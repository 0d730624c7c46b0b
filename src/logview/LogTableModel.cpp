#include "LogTableModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

TLogTableModel::TLogTableModel(const TLogData& data, QObject* parent)
    : QAbstractTableModel(parent), FData(data)
{
}

void TLogTableModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void TLogTableModel::SetCompared(const TLogComparison* comparison)
{
    beginResetModel();
    FComparison = comparison;
    FCompared.clear();
    if (comparison) {
        const std::vector<int>& columns = comparison->Columns;
        for (int c = 0; c < int(columns.size()) && c < FData.ColumnCount(); ++c)
            if (const int o = columns[size_t(c)]; o >= 0 && o < comparison->Other.ColumnCount())
                FCompared.emplace_back(c, o);
    }
    endResetModel();
}

int TLogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FData.ColumnCount() + ComparedRows();
}

int TLogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || FData.Times.empty() ? 0 : FData.RowCount() + FixedColumns;
}

QVariant TLogTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    if (index.row() >= FData.ColumnCount()) {
        const auto k = size_t(index.row() - FData.ColumnCount());
        const auto [mine, theirs] = FCompared[k];
        if (mine >= FData.ColumnCount() || theirs >= FComparison->Other.ColumnCount()) return {};
        switch (index.column()) {
        case 0:
            return FData.ParamNames[mine] + QStringLiteral(" (compared)");
        case 1:
            return LogValueText(FComparison->Other.Minimum[size_t(theirs)]);
        case 2:
            return LogValueText(FComparison->Other.Maximum[size_t(theirs)]);
        default:
            // As the graphs' read-out: the compared log's row at or before the time.
            return LogValueText(
                FComparison->ValueAt(mine, FData.Times[size_t(index.column() - FixedColumns)]));
        }
    }
    const auto c = size_t(index.row());
    switch (index.column()) {
    case 0:
        return FData.ParamNames[index.row()];
    case 1:
        return LogValueText(FData.Minimum[c]);
    case 2:
        return LogValueText(FData.Maximum[c]);
    default:
        return LogValueText(FData.ParamValues[c][size_t(index.column() - FixedColumns)]);
    }
}

QVariant TLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    switch (section) {
    case 0:
        return QStringLiteral("Time (ms)");
    case 1:
        return QStringLiteral("Minimum");
    case 2:
        return QStringLiteral("Maximum");
    default:
        if (section - FixedColumns < FData.RowCount())
            return LogValueText(FData.Times[size_t(section - FixedColumns)]);
        return {};
    }
}
