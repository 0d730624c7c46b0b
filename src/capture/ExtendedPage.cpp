#include "ExtendedPage.h"

#include "ValueEdits.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

QLineEdit* ValueField(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(70);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    e->setPalette(pal);
    return e;
}

} // namespace

TExtendedPage::TExtendedPage(TExtendedSet& set, QWidget* parent) : QWidget(parent), FSet(set)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setVerticalSpacing(1);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), rows), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Min"), rows), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current"), rows), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Max"), rows), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Units"), rows), 0, 4);
    for (int item : FSet.OfferedItems()) {
        TRow row;
        row.Item = item;
        const TExtendedItem& it = FSet.Items()[size_t(item)];
        row.Check = new QCheckBox(it.Name, rows);
        row.Check->setToolTip(it.Id + QStringLiteral(": ") +
                              FSet.Defs()->Params[size_t(it.Param)].Desc);
        row.Check->setContextMenuPolicy(Qt::CustomContextMenu);
        row.MinEdit = ValueField(rows);
        row.CurEdit = ValueField(rows);
        row.MaxEdit = ValueField(rows);
        row.Units = new QLabel(rows);
        const int r = int(FRows.size()) + 1;
        grid->addWidget(row.Check, r, 0);
        grid->addWidget(row.MinEdit, r, 1);
        grid->addWidget(row.CurEdit, r, 2);
        grid->addWidget(row.MaxEdit, r, 3);
        grid->addWidget(row.Units, r, 4);
        const int index = int(FRows.size());
        connect(row.Check, &QCheckBox::toggled, this, [this] {
            if (OnSelectionChanged) OnSelectionChanged();
        });
        connect(row.Check, &QWidget::customContextMenuRequested, this,
                [this, index](const QPoint& at) {
                    TRow& row = FRows[size_t(index)];
                    const TDefParam& p =
                        FSet.Defs()->Params[size_t(FSet.Items()[size_t(row.Item)].Param)];
                    QMenu menu;
                    for (size_t k = 0; k < p.Conversions.size(); ++k) {
                        QAction* a = menu.addAction(p.Conversions[k].Units.isEmpty()
                                                        ? QStringLiteral("(no units)")
                                                        : p.Conversions[k].Units);
                        a->setCheckable(true);
                        a->setChecked(int(k) == FSet.Items()[size_t(row.Item)].Conversion);
                        connect(a, &QAction::triggered, this,
                                [this, index, k] { ChooseUnits(index, int(k)); });
                    }
                    menu.exec(row.Check->mapToGlobal(at));
                });
        FRows.push_back(std::move(row));
        ShowUnits(FRows.back());
    }
    grid->setRowStretch(int(FRows.size()) + 1, 1);
    grid->setColumnStretch(5, 1);
    scroll->setWidget(rows);
    outer->addWidget(scroll);
    ResetMinMax();
}

void TExtendedPage::ShowUnits(TRow& row)
{
    row.Units->setText(FSet.Units(row.Item));
}

void TExtendedPage::ChooseUnits(int index, int conversion)
{
    TRow& row = FRows[size_t(index)];
    FSet.SetConversion(row.Item, conversion);
    ShowUnits(row);
    row.Stats.Reset();
    for (QLineEdit* e : {row.MinEdit, row.CurEdit, row.MaxEdit})
        e->clear();
    if (OnSelectionChanged) OnSelectionChanged();
}

void TExtendedPage::ResetMinMax()
{
    for (TRow& row : FRows) {
        row.Stats.Reset();
        row.MinEdit->clear();
        row.MaxEdit->clear();
    }
}

void TExtendedPage::ShowValues()
{
    for (TRow& row : FRows) {
        if (!row.Check->isChecked()) continue;
        ShowStatValue(row.Stats, row.CurEdit, row.MinEdit, row.MaxEdit, FSet.Values()[size_t(row.Item)],
                      [&](double) { return FSet.ValueText(row.Item); });
    }
}

std::vector<int> TExtendedPage::Ticked() const
{
    std::vector<int> ticked;
    for (const TRow& row : FRows)
        if (row.Check->isChecked()) ticked.push_back(row.Item);
    return ticked;
}
