#pragma once

// Pieces the viewer's chart pages share: a combo box of the log's columns (and the row
// times) and the sliders that pick a span of rows.

#include "LogData.h"

class QComboBox;
class QSlider;
class QWidget;

// The combo-box item that stands for the row times.
constexpr int LogTimeItem = 999;

// Lists the log's columns, then "Time".
void FillColumnCombo(QComboBox* combo, const TLogData& data);
// The values behind a combo box's selection: a column, the times, or null.
const double* ColumnOf(const TLogData& data, const QComboBox* combo);
// The first item whose caption holds the text (any case), else the fallback.
int FindItem(const QComboBox* combo, const QString& text, int fallback);
// A combo box of columns, as wide as a long caption.
QComboBox* NewColumnCombo(QWidget* parent);
// A slider over the rows, ticked below; empty until SetRowCount.
QSlider* NewTrackBar(QWidget* parent);
// The slider's range and steps for a log of that many rows.
void SetRowCount(QSlider* bar, int rows);

