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

void TLogTableModel::SetCompared(const TLogData* other, const std::vector<int>* columns,
                                 const std::vector<double>* times)
{
    beginResetModel();
    FOther = other;
    FOtherTimes = times;
    FCompared.clear();
    if (other && columns && times)
        for (int c = 0; c < int(columns->size()) && c < FData.ColumnCount(); ++c)
            if (const int o = (*columns)[size_t(c)]; o >= 0 && o < other->ColumnCount())
                FCompared.emplace_back(c, o);
    endResetModel();
}

double TLogTableModel::ComparedValue(size_t comparedRow, double time) const
{
    // As the graphs' read-out: the compared log's row at or before the time.
    const std::vector<double>& times = *FOtherTimes;
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    const std::vector<double>& values = FOther->ParamValues[size_t(FCompared[comparedRow].second)];
    const auto row = size_t(it - times.begin());
    if (row == 0 || row > values.size()) return std::numeric_limits<double>::quiet_NaN();
    return values[row - 1];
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
        if (mine >= FData.ColumnCount() || theirs >= FOther->ColumnCount()) return {};
        switch (index.column()) {
        case 0:
            return FData.ParamNames[mine] + QStringLiteral(" (compared)");
        case 1:
            return LogValueText(FOther->Minimum[size_t(theirs)]);
        case 2:
            return LogValueText(FOther->Maximum[size_t(theirs)]);
        default:
            return LogValueText(
                ComparedValue(k, FData.Times[size_t(index.column() - FixedColumns)]));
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
