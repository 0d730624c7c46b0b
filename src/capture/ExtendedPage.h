#pragma once

// The live-data window's "Extended" page: a definition file's parameters for this ECU, each
// with its tick, current, minimum and maximum value and units. A right-click on a row
// chooses its units among the file's conversions.

#include "CaptureLogic.h"
#include "ExtendedSet.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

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
    // The ticked items, in the page's order.
    std::vector<int> Ticked() const;
    // A row's units menu (what a right-click opens).
    void ChooseUnits(int row, int conversion);
    // The ticks or the units changed: the caller polls and logs the new selection.
    std::function<void()> OnSelectionChanged;

  private:
    void ShowUnits(TRow& row);

    TExtendedSet& FSet;
    std::vector<TRow> FRows;
};
