#include "LogTablePage.h"

#include "LogDataGrid.h"
#include "LogTableModel.h"

#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

TLogTablePage::TLogTablePage(const TLogData& data, QWidget* parent) : QWidget(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    DataGrid = new TLogDataGrid(this);
    FModel = new TLogTableModel(data, this);
    DataGrid->setModel(FModel);
    page->addWidget(DataGrid);
}

void TLogTablePage::Fill()
{
    FModel->Reset();
    FitCaptions();
}

void TLogTablePage::SetCompared(const TLogComparison* comparison)
{
    FModel->SetCompared(comparison);
}

void TLogTablePage::Select(int row, int line)
{
    DataGrid->Select(row + TLogTableModel::FixedColumns, line);
}

void TLogTablePage::FitCaptions()
{
    // The caption column as wide as its longest caption (a compared log's rows included).
    const QFontMetrics cells(DataGrid->font());
    int widest = 0;
    for (int r = 0; r < FModel->rowCount(); ++r)
        widest = std::max(widest, cells.horizontalAdvance(FModel->index(r, 0).data().toString()));
    QHeaderView* header = DataGrid->horizontalHeader();
    const int pad =
        2 * DataGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DataGrid) + 4;
    DataGrid->SetFixedWidths(std::max(widest + pad, header->sectionSizeHint(0)),
                             header->sectionSizeHint(1) + 4, header->sectionSizeHint(2) + 4);
}
