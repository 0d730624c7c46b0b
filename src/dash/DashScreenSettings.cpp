/*
 * Reads and writes the in-car dash's full-screen flag in the settings store, in the section named
 * by Key.
 */
#include "DashScreenSettings.h"

#include "Settings.h"

TDashScreenSettings TDashScreenSettings::Load(const TSettingsStore& store)
{
    TDashScreenSettings s;
    s.FullScreen = store.ReadBool(QString::fromLatin1(Key), QStringLiteral("FullScreen"), false);
    return s;
}

void TDashScreenSettings::Save(TSettingsStore& store) const
{
    store.WriteBool(QString::fromLatin1(Key), QStringLiteral("FullScreen"), FullScreen);
}
