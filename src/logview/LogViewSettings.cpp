#include "LogViewSettings.h"

#include "Settings.h"

TLogViewSettings TLogViewSettings::Load(const TSettingsStore& store)
{
    TLogViewSettings s;
    s.ElapsedTimeLabels =
        store.ReadBool(QString::fromLatin1(Key), QStringLiteral("ElapsedTimeLabels"), false);
    return s;
}

void TLogViewSettings::Save(TSettingsStore& store) const
{
    store.WriteBool(QString::fromLatin1(Key), QStringLiteral("ElapsedTimeLabels"),
                    ElapsedTimeLabels);
}
