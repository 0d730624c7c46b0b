#pragma once

// Which column of a log is which: captions are matched to names the same way wherever a log
// is read for its meaning (the viewer's pull, the emulated ECU's replay). Case is ignored.

#include <QString>
#include <QStringList>

#include <initializer_list>

// A caption "Engine Speed (rpm)": the name "Engine Speed" and the units "rpm". A caption
// that does not end in units in brackets is all name. Blanks around the caption and the
// name are left out.
struct TLogCaption {
    QString Name;
    QString Units;
    bool HasUnits = false;
};
TLogCaption SplitLogCaption(const QString& caption);

// The two name the same thing: equal ignoring case; an empty name names nothing.
bool SameLogName(const QString& text, const QString& name);

// The first column whose caption starts with one of the names (in the order given for
// each column), ignoring case; -1 if none. "Engine Speed" finds "Engine Speed (rpm)" and
// another logger's "Engine Speed".
int LogColumnNamed(const QStringList& captions, std::initializer_list<const char*> names);
