#pragma once

// The live-data window's "Extended" page: a definition file's parameters for this ECU, each
// with its tick, current, minimum and maximum value and units. A right-click on a row
// chooses its units among the file's conversions. The user's own derived parameters are
// rows too: "Add Derived Parameter..." adds one, a right-click edits or removes it; they are
// kept in the settings store.

#include "CaptureLogic.h"
#include "ExtendedSet.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TDerivedParamDialog;

class TExtendedPage : public QWidget {
    Q_OBJECT
  public:
    TExtendedPage(TExtendedSet& set, QWidget* parent = nullptr);

    struct TRow {
        int Item = -1;
        QCheckBox* Check = nullptr;
        QLineEdit *MinEdit = nullptr, *CurEdit = nullptr, *MaxEdit = nullptr;
        QLabel* Units = nullptr;
        TValueStats Stats;
    };
    std::vector<TRow>& Rows() { return FRows; }

    // The set's latest values into the rows: an empty field for no value.
    void ShowValues();
    void ResetMinMax();
    // No current value (the ECU stopped answering); min and max keep what was measured.
    void ForgetValues();
    // The ticked items, in the page's order.
    std::vector<int> Ticked() const;
    // A row's units menu (what a right-click opens).
    void ChooseUnits(int row, int conversion);
    // The ticks or the units changed: the caller polls and logs the new selection.
    std::function<void()> OnSelectionChanged;
    // The user's derived parameters changed, and with them the set's items: these were the
    // items' ids before (by index). OnSelectionChanged follows.
    std::function<void(const QStringList& oldIds)> OnItemsChanged;
    // The row of an item, or nullptr.
    const TRow* RowOf(int item) const;

    // The add (or edit, for the user's derived parameter of that index) dialog, opened
    // without blocking; its OK saves and shows the parameter.
    TDerivedParamDialog* OpenDerivedDialog(int editing = -1);
    void RemoveDerived(int index);
    QPushButton* btnAddDerived = nullptr;
    QLabel* lblLeftOut = nullptr; // the user's parameters this ECU cannot have

  private:
    void ShowUnits(TRow& row);
    // The rows again, after the set changed; the ticks follow the set's selection.
    void Rebuild();
    void ChangeDerived(const std::vector<TUserDerived>& user);
    void RowMenu(int index, const QPoint& at);

    TExtendedSet& FSet;
    std::vector<TRow> FRows;
    QScrollArea* FScroll = nullptr;
};
