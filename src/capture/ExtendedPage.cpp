#include "ExtendedPage.h"

#include "DerivedParamDialog.h"
#include "Settings.h"
#include "ValueEdits.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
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
    auto* bar = new QHBoxLayout;
    btnAddDerived = new QPushButton(QStringLiteral("Add Derived Parameter..."), this);
    connect(btnAddDerived, &QPushButton::clicked, this, [this] { OpenDerivedDialog(); });
    bar->addWidget(btnAddDerived);
    bar->addStretch(1);
    outer->addLayout(bar);
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    outer->addWidget(FScroll, 1);
    lblLeftOut = new QLabel(this);
    lblLeftOut->setWordWrap(true);
    outer->addWidget(lblLeftOut);
    Rebuild();
}

void TExtendedPage::Rebuild()
{
    FRows.clear();
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setVerticalSpacing(1);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), rows), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Min"), rows), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current"), rows), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Max"), rows), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Units"), rows), 0, 4);
    const std::vector<int>& selected = FSet.Selected();
    for (int item : FSet.OfferedItems()) {
        TRow row;
        row.Item = item;
        const TExtendedItem& it = FSet.Items()[size_t(item)];
        row.Check = new QCheckBox(it.Name, rows);
        row.Check->setChecked(std::find(selected.begin(), selected.end(), item) != selected.end());
        row.Check->setToolTip(it.User >= 0 ? QStringLiteral("Your derived parameter: ") +
                                                 FSet.UserDerived()[size_t(it.User)].Expr
                                           : it.Id + QStringLiteral(": ") +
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
                [this, index](const QPoint& at) { RowMenu(index, at); });
        FRows.push_back(std::move(row));
        ShowUnits(FRows.back());
    }
    grid->setRowStretch(int(FRows.size()) + 1, 1);
    grid->setColumnStretch(5, 1);
    FScroll->setWidget(rows); // the old rows go with it
    const QStringList leftOut = FSet.UserLeftOut();
    lblLeftOut->setText(leftOut.isEmpty() ? QString()
                                          : QStringLiteral("Not offered by this ECU: ") +
                                                leftOut.join(QStringLiteral("; ")));
    lblLeftOut->setVisible(!leftOut.isEmpty());
    ResetMinMax();
}

void TExtendedPage::RowMenu(int index, const QPoint& at)
{
    TRow& row = FRows[size_t(index)];
    const int item = row.Item;
    QMenu menu;
    for (int k = 0; k < FSet.ConversionCount(item); ++k) {
        const QString units = FSet.ConversionAt(item, k).Units;
        QAction* a = menu.addAction(units.isEmpty() ? QStringLiteral("(no units)") : units);
        a->setCheckable(true);
        a->setChecked(k == FSet.Items()[size_t(item)].Conversion);
        connect(a, &QAction::triggered, this, [this, index, k] { ChooseUnits(index, k); });
    }
    const int user = FSet.Items()[size_t(item)].User;
    if (user >= 0) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Edit Derived Parameter...")), &QAction::triggered,
                this, [this, user] { OpenDerivedDialog(user); });
        connect(menu.addAction(QStringLiteral("Remove Derived Parameter")), &QAction::triggered,
                this, [this, user] { RemoveDerived(user); });
    }
    menu.exec(row.Check->mapToGlobal(at));
}

TDerivedParamDialog* TExtendedPage::OpenDerivedDialog(int editing)
{
    auto* dialog = new TDerivedParamDialog(FSet, editing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, editing] {
        std::vector<TUserDerived> user = FSet.UserDerived();
        if (editing >= 0 && size_t(editing) < user.size())
            user[size_t(editing)] = dialog->Value();
        else
            user.push_back(dialog->Value());
        ChangeDerived(user);
    });
    dialog->open();
    return dialog;
}

void TExtendedPage::RemoveDerived(int index)
{
    std::vector<TUserDerived> user = FSet.UserDerived();
    if (index < 0 || size_t(index) >= user.size()) return;
    user.erase(user.begin() + index);
    ChangeDerived(user);
}

void TExtendedPage::ChangeDerived(const std::vector<TUserDerived>& user)
{
    SaveUserDerived(TSettingsStore::Instance(), user);
    QStringList oldIds;
    for (const TExtendedItem& it : FSet.Items())
        oldIds << it.Id;
    FSet.SetUserDerived(user);
    Rebuild();
    if (OnItemsChanged) OnItemsChanged(oldIds);
    if (OnSelectionChanged) OnSelectionChanged();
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

const TExtendedPage::TRow* TExtendedPage::RowOf(int item) const
{
    for (const TRow& row : FRows)
        if (row.Item == item) return &row;
    return nullptr;
}

void TExtendedPage::ForgetValues()
{
    for (TRow& row : FRows)
        if (row.Stats.Forget()) row.CurEdit->clear();
}

void TExtendedPage::ShowValues()
{
    for (TRow& row : FRows) {
        if (!row.Check->isChecked()) continue;
        ShowStatValue(row.Stats, row.CurEdit, row.MinEdit, row.MaxEdit,
                      FSet.Values()[size_t(row.Item)],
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
