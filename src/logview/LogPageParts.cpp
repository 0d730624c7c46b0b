#include "LogPageParts.h"

#include <QComboBox>
#include <QSlider>

#include <algorithm>

void FillColumnCombo(QComboBox* combo, const TLogData& data)
{
    combo->clear(); // filled again when the log's math channels change
    for (int p = 0; p < data.ColumnCount(); ++p)
        combo->addItem(data.ParamNames[p], p);
    combo->addItem(QStringLiteral("Time"), LogTimeItem);
}

const double* ColumnOf(const TLogData& data, const QComboBox* combo)
{
    if (combo->currentIndex() < 0) return nullptr;
    const int column = combo->currentData().toInt();
    if (column == LogTimeItem) return data.Times.data();
    if (column >= 0 && column < data.ColumnCount()) return data.ParamValues[size_t(column)].data();
    return nullptr;
}

int FindItem(const QComboBox* combo, const QString& text, int fallback)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(text, Qt::CaseInsensitive)) return i;
    return fallback;
}

QComboBox* NewColumnCombo(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setMinimumContentsLength(22);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QSlider* NewTrackBar(QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setTickPosition(QSlider::TicksBelow);
    s->setRange(0, 0);
    return s;
}

void SetRowCount(QSlider* bar, int rows)
{
    bar->setRange(0, rows - 1);
    bar->setSingleStep(rows / 500 + 1);
    bar->setPageStep(rows / 50 + 1);
    bar->setTickInterval(std::max(1, rows / 20));
}
