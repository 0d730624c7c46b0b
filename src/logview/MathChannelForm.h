#pragma once

// "Add Math Channel": a channel's name, units, decimals and expression, with what is wrong
// said under the expression as it is typed; OK only while nothing is. The log's columns are
// listed beside it: a double click puts one into the expression.

#include "LogMath.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

class TfrmMathChannel : public QDialog {
    Q_OBJECT
  public:
    // columns: the captions the expression may name; taken: captions the channel's own
    // cannot be (the log's columns, the other channels).
    TfrmMathChannel(const QStringList& columns, const QStringList& taken,
                    QWidget* parent = nullptr);

    void SetChannel(const TMathChannel& channel);
    TMathChannel Channel() const;
    // What is wrong, as shown under the expression; empty when OK can be pressed.
    QString Problem() const;

    QLineEdit *edtName, *edtUnits, *edtExpression;
    QSpinBox* spnDecimals;
    QLabel* lblError;
    QListWidget* lstColumns;
    QDialogButtonBox* btnsOkCancel;

  private:
    void Check();

    TLogData FColumns; // captions only: what a formula is compiled against
    QStringList FTaken;
};
