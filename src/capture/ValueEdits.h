#pragma once

// A value's current, minimum and maximum fields, kept through its statistics: the live-data
// window's parameter rows and its Extended page show values the same way.

#include "CaptureLogic.h"

#include <QLineEdit>

#include <cmath>

// Each field is rewritten only when its text changes. A value that is not finite empties
// the current field and leaves what was measured in the other two. format(v) gives the text.
template <class TFormat>
void ShowStatValue(TValueStats& stats, QLineEdit* cur, QLineEdit* min, QLineEdit* max, double v,
                   const TFormat& format)
{
    if (!std::isfinite(v)) {
        if (stats.Forget()) cur->clear();
        return;
    }
    const unsigned changed = stats.Update(v);
    if (!changed) return;
    const QString text = format(v);
    if (changed & TValueStats::CurChanged) cur->setText(text);
    if (changed & TValueStats::MaxChanged) max->setText(text);
    if (changed & TValueStats::MinChanged) min->setText(text);
}
