#pragma once

// "Add Derived Parameter..." and its edit: a name, units, decimals and a formula over
// parameter identifiers and a definition file's ids, checked as typed against what this ECU
// offers. The error shows under the formula box and OK stays disabled while there is one.

#include "ExtendedSet.h"
#include "UserDerived.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TDerivedParamDialog : public QDialog {
    Q_OBJECT
  public:
    // editing: the index in set.UserDerived() of the one edited, -1 for a new one.
    TDerivedParamDialog(const TExtendedSet& set, int editing, QWidget* parent = nullptr);

    TUserDerived Value() const;
    // Why the entries cannot be saved ("" when they can).
    QString Problem() const;

    QLineEdit *edtName = nullptr, *edtUnits = nullptr, *edtFormula = nullptr;
    QSpinBox* spnDecimals = nullptr;
    QLabel* lblError = nullptr;
    QDialogButtonBox* Buttons = nullptr;

  private:
    void Check();

    const TExtendedSet& FSet;
    int FEditing;
};
