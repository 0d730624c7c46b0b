#include "EcuLinkSettings.h"

#include "Settings.h"

TEcuLinkSettings TEcuLinkSettings::Load(const TSettingsStore& store)
{
    TEcuLinkSettings s;
    const QString port = store.ReadString(Key, QStringLiteral("ComPort"), QString());
    if (!port.isEmpty())
        s.ComPort = port;
    s.X8Baud = store.ReadBool(Key, QStringLiteral("x8Baud"), false);
    return s;
}

void TEcuLinkSettings::Save(TSettingsStore& store) const
{
    store.WriteString(Key, QStringLiteral("ComPort"), ComPort);
    store.WriteBool(Key, QStringLiteral("x8Baud"), X8Baud);
}
